// System commands: PlayWav, ShutDownWindows, IsConnectedToInternet and Assigned.
#include <QFileInfo>
#include <cstring>

#include "commands/commands.h"
#include "commands/params.h"
#include "commands/strictint.h"
#include "components/netstate/netstate.h"
#include "components/programrunner/programrunner.h"
#include "engine/commandcontext.h"
#include "engine/variables.h"

namespace {

constexpr int kPollMs = 10;

// A program started with its standard output and error going nowhere.
tl::StartRequest QuietStart(const QString& program, const QStringList& arguments) {
    tl::StartRequest request;
    request.program = program;
    request.arguments = arguments;
    request.quiet = true;
    return request;
}

// The first sound player of the system: PulseAudio's, PipeWire's, then ALSA's.
QStringList SoundPlayerFor(tl::IProcesses& processes, const QString& file) {
    const struct {
        const char* name;
        const char* option;
    } players[] = {{"paplay", nullptr}, {"pw-play", nullptr}, {"aplay", "-q"}};
    for (const auto& p : players) {
        const QString path = processes.findProgram(QLatin1String(p.name));
        if (path.isEmpty()) continue;
        QStringList argv{path};
        if (p.option) argv << QLatin1String(p.option);
        return argv << file;
    }
    return {};
}

// Plays the file and returns when it has finished; the stop key ends the playback. Failures
// (no file, no player, a format the player refuses) are silent.
void msPlayWav(CommandContext& e, const QString& params, tVarArray& vars) {
    const QFileInfo info(ScriptPath(e.ResolveParam(params, vars)));
    if (!info.isFile()) return;
    // An absolute path never reads as a player option.
    tl::IProcesses& processes = e.desktop().processes();
    const QStringList argv = SoundPlayerFor(processes, info.absoluteFilePath());
    if (argv.isEmpty()) return;
    int error = 0;
    std::unique_ptr<ChildProcess> player =
        ChildProcess::start(processes, QuietStart(argv.front(), argv.mid(1)), error);
    while (player && !player->waitForEnd(kPollMs)) {
        e.ProcessMessages();
        if (!e.stopFlag()) continue;
        player->terminate();
        break;
    }
}

// What ends the session or the system for one mode of ShutDownWindows, through systemd.
struct ShutdownAction {
    QString tool;
    QStringList arguments;
    QString what;  // for the report when the system refuses
};

ShutdownAction ActionFor(int mode) {
    const QString session = qEnvironmentVariableIsEmpty("XDG_SESSION_ID")
                                ? QStringLiteral("auto")
                                : qEnvironmentVariable("XDG_SESSION_ID");
    const QString systemctl = QStringLiteral("systemctl"), loginctl = QStringLiteral("loginctl");
    const QString force = QStringLiteral("--ignore-inhibitors");
    switch (mode) {
        case 0:
            return {systemctl, {QStringLiteral("poweroff")}, QStringLiteral("shut down")};
        case 1:
            return {systemctl, {QStringLiteral("reboot")}, QStringLiteral("restart")};
        case 3:
            return {systemctl, {QStringLiteral("poweroff"), force}, QStringLiteral("shut down")};
        case 4:
            return {systemctl, {QStringLiteral("reboot"), force}, QStringLiteral("restart")};
        default:
            break;
    }
    // A log off lets the session's programs end on SIGTERM; the forced one kills them.
    if (mode >= 3)
        return {loginctl,
                {QStringLiteral("kill-session"), QStringLiteral("--signal=SIGKILL"), session},
                QStringLiteral("log off")};
    return {loginctl, {QStringLiteral("terminate-session"), session}, QStringLiteral("log off")};
}

// Runs the tool, found through PATH only, and waits for it; empty when it succeeded, else why
// it did not.
QString RunShutdownTool(CommandContext& e, const ShutdownAction& action) {
    tl::IProcesses& processes = e.desktop().processes();
    const QString tool = processes.findProgram(action.tool);
    if (tool.isEmpty()) return action.tool + QStringLiteral(" is not available");
    tl::StartRequest request = QuietStart(tool, action.arguments);
    request.captureErrors = true;
    int error = 0;
    std::unique_ptr<ChildProcess> child = ChildProcess::start(processes, request, error);
    if (!child) return tool + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(error));
    // The script is stopped already, so this wait cannot end on the stop flag.
    while (!child->waitForEnd(kPollMs))
        e.ProcessMessages();
    const int code = child->exitCode().value_or(0);
    if (code == 0) return {};
    for (const QByteArray& line : child->errorOutput().split('\n'))
        if (!line.trimmed().isEmpty()) return QString::fromLocal8Bit(line.trimmed());
    return action.tool + QStringLiteral(" ended with code ") + QString::number(code);
}

// A refusal for want of rights (polkit said no), as systemd's tools word it.
bool RefusedForRights(const QString& refusal) {
    for (const char* words : {"access denied", "permission denied", "not authorized",
                              "authentication", "authorization"})
        if (refusal.contains(QLatin1String(words), Qt::CaseInsensitive)) return true;
    return false;
}

// Modes: 0 shut down, 1 restart, 2 log off, 3-5 their forced forms; any other mode of 3 or more
// is a forced log off, any other below 3 a log off. The script stops first. A refusal for want
// of rights gets the report of a missing shutdown privilege; other refusals name the reason.
void ShutDownWindows(CommandContext& e, const QString& params, tVarArray& vars) {
    const QString text = e.ResolveParam(params, vars);
    const std::optional<qint64> mode = StrictInt(text.trimmed());
    if (!mode) {
        e.PerformError(QStringLiteral("'%1' is not a valid integer value").arg(text), vars);
        return;
    }
    const ShutdownAction action = ActionFor(int(*mode));
    e.StopScript();
    const QString refusal = RunShutdownTool(e, action);
    if (refusal.isEmpty()) return;
    if (RefusedForRights(refusal))
        e.PerformError(QStringLiteral("Unable to modify security rights for shutdown privileges."),
                       vars);
    else
        e.PerformError(QStringLiteral("Unable to ") + action.what + QStringLiteral(": ") + refusal,
                       vars);
}

void IsConnectedToInternet(CommandContext& e, const QString& params, tVarArray& vars) {
    e.PutVariable(params, HasDefaultRouteUp() ? QStringLiteral("True") : QStringLiteral("False"),
                  vars);
}

// Assigned: TRUE when the store holds the variable (any level) or the command line gives it as
// /name=value.
bool CommandLineAssigns(CommandContext& e, const QString& upperName) {
    const QString prefix = u'/' + upperName + u'=';
    const QStringList& args = e.processArgs();
    for (qsizetype i = 1; i < args.size(); ++i)
        if (UpperName(QStringView(args[i]).left(prefix.size())) == prefix) return true;
    return false;
}

void msAssigned(CommandContext& e, const QString& params, tVarArray& vars) {
    const qsizetype comma = params.indexOf(u',');
    const QString name =
        UpperName(comma < 0 ? QStringView(params) : QStringView(params).left(comma));
    const QString result = comma < 0 ? QString() : params.mid(comma + 1);
    e.PutVariable(result, QStringLiteral("FALSE"), vars);
    bool assigned = CommandLineAssigns(e, name);
    for (const tVarTable& level : vars)
        assigned = assigned || level.find(name) >= 0;
    if (assigned) e.PutVariable(result, QStringLiteral("TRUE"), vars);
}

constexpr HandlerEntry kSystemHandlers[] = {
    {"msPlayWav", msPlayWav},
    {"ShutDownWindows", ShutDownWindows},
    {"IsConnectedToInternet", IsConnectedToInternet},
    {"msAssigned", msAssigned},
};

void Register(FamilySetup& setup) {
    setup.handlers.add(kSystemHandlers);
}

}  // namespace

TASKLOOM_COMMAND_FAMILY(system, Register);
