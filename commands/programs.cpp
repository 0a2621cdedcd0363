// Starting programs and opening documents: Run (RunProgram) and ExecuteFile, through the
// desktop's process table; the desktop's windows tell when a program's first window appears.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>

#include "commands/commands.h"
#include "commands/params.h"
#include "commands/strictint.h"
#include "components/programrunner/programrunner.h"
#include "engine/commandcontext.h"

namespace {

// How often waits look at the program, the desktop and the event loop.
constexpr int kPollMs = 10;
// How long the window mode still waits for the first window of a program the command has left
// running.
constexpr qint64 kLateWindowMs = 30000;

// The value of a system variable, or nothing while the script has never set it: resolution
// then gives back the name in percent signs.
std::optional<QString> SetValue(CommandContext& e, const char* name, tVarArray& vars) {
    const QString token = u'%' + QLatin1String(name) + u'%';
    QString value = e.ResolveParam(token, vars);
    if (value == token) return std::nullopt;
    return value;
}

tl::WindowMode ReadWindowMode(CommandContext& e, tVarArray& vars) {
    const std::optional<QString> text = SetValue(e, "RP_WINDOWMODE", vars);
    switch (text ? StrictInt(*text).value_or(1) : 1) {
        case 0:
            return tl::WindowMode::Hidden;
        case 2:
            return tl::WindowMode::Minimized;
        case 3:
            return tl::WindowMode::Maximized;
        default:
            return tl::WindowMode::Normal;
    }
}

// Waits for the first visible top-level window of a started program and gives it the window
// mode the script asked for. The window list is read again only when the desktop changed.
class FirstWindow {
public:
    FirstWindow(tl::IWindows& windows, std::int64_t pid, tl::WindowMode mode)
        : windows_(windows), pid_(pid), mode_(mode) {}

    bool seen() {
        if (found_) return true;
        const std::uint64_t counter = windows_.changeCounter();
        if (scanned_ && counter == counter_) return false;
        scanned_ = true;
        counter_ = counter;
        for (const tl::WindowId w : windows_.topLevelWindows()) {
            if (windows_.processId(w) != pid_ || !windows_.isVisible(w)) continue;
            apply(w);
            found_ = true;
            return true;
        }
        return false;
    }

private:
    void apply(tl::WindowId w) {
        switch (mode_) {
            case tl::WindowMode::Hidden:
                windows_.show(w, tl::ShowCommand::Hide);
                break;
            case tl::WindowMode::Minimized:
                windows_.show(w, tl::ShowCommand::Minimize);
                break;
            case tl::WindowMode::Maximized:
                windows_.show(w, tl::ShowCommand::Maximize);
                break;
            case tl::WindowMode::Normal:
                break;
        }
    }

    tl::IWindows& windows_;
    std::int64_t pid_;
    tl::WindowMode mode_;
    bool scanned_ = false;
    bool found_ = false;
    std::uint64_t counter_ = 0;
};

// RP_WAIT 1: until the program ends. Only painting and timers go on meanwhile; the stop key
// takes effect once the program has ended.
int WaitForEnd(CommandContext& e, ChildProcess& child, tl::WindowMode mode) {
    FirstWindow window(e.desktop().windows(), child.pid(), mode);
    while (!child.waitForEnd(kPollMs)) {
        e.ProcessMessages();
        if (mode != tl::WindowMode::Normal) window.seen();
    }
    return child.exitCode().value_or(kStillActive);
}

// The default wait: until the program is ready for input, that is until its first top-level
// window is shown or it has idled for a moment (a program without windows), or it ended.
int WaitUntilReady(CommandContext& e, ChildProcess& child, FirstWindow& window) {
    while (!child.waitForEnd(kPollMs)) {
        e.ProcessMessages();
        if (e.stopFlag() || window.seen() || child.ready()) break;
    }
    return child.exitCode().value_or(kStillActive);
}

QString SystemMessage(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A start that failed with the given result. RP_DISPLAYERROR "0": RP_RESULT gets the result;
// else the report, and RP_RESULT "-1:" and the error number. The elevated start writes no
// RP_RESULT at all.
void ReportFailure(CommandContext& e, const QString& line, int result, int error,
                   const QString& reason, bool writeResult, tVarArray& vars) {
    const QString name = QStringLiteral("RP_RESULT");
    if (SetValue(e, "RP_DISPLAYERROR", vars) == QLatin1String("0")) {
        if (writeResult) e.PutVariable(name, QString::number(result), vars);
        return;
    }
    e.PerformError(QStringLiteral("Error Executing ") + line + QStringLiteral(" (") +
                       QString::number(error) + u':' + reason + u')',
                   vars);
    if (writeResult) e.PutVariable(name, QStringLiteral("-1:") + QString::number(error), vars);
}

void ReportFailure(CommandContext& e, const QString& line, int error, bool writeResult,
                   tVarArray& vars) {
    ReportFailure(e, line, -1, error, SystemMessage(error), writeResult, vars);
}

// The elevated start's split: a quoted program runs to its closing quote; otherwise, unless the
// whole line names an existing file, the program ends at the first blank.
void SplitProgram(const QString& line, QString& program, QString& parameters) {
    qsizetype end = line.size();
    if (line.startsWith(u'"')) {
        const qsizetype close = line.indexOf(u'"', 1);
        if (close > 0) end = close + 1;
    } else if (!QFileInfo::exists(ScriptPath(line)) && line.contains(u' ')) {
        end = line.indexOf(u' ');
    }
    program = line.left(end);
    parameters = line.mid(end + (end < line.size() && line[end] == u' ' ? 1 : 0));
    if (program.size() >= 2 && program.startsWith(u'"') && program.endsWith(u'"'))
        program = program.mid(1, program.size() - 2);
    program = ScriptPath(program);
}

// Started programs keep none of the interpreter's descriptors, its standard output and error
// included: like a program given a console of its own, they never write into the script's
// output, and nobody reading that output waits for them to end.
tl::StartRequest OwnConsole(const QString& program, const QStringList& arguments,
                            tl::WindowMode mode = tl::WindowMode::Normal) {
    tl::StartRequest request;
    request.program = program;
    request.arguments = arguments;
    request.windowMode = mode;
    request.quiet = true;
    return request;
}

// RP_ADMIN 1: the program runs through pkexec, which asks for the administrator's consent.
// RP_RESULT is not written on this path; RP_WAIT 1 waits for the end, or for the stop key.
void RunElevated(CommandContext& e, const QString& line, tl::WindowMode mode, bool waitForEnd,
                 tVarArray& vars) {
    QString program, parameters;
    SplitProgram(line, program, parameters);
    QStringList arguments;
    if (!SplitCommandLine(parameters, arguments))
        return ReportFailure(e, line, EINVAL, false, vars);
    tl::IProcesses& processes = e.desktop().processes();
    const QString target = processes.findProgram(program);
    if (target.isEmpty()) return ReportFailure(e, line, ENOENT, false, vars);
    const QString pkexec = processes.findProgram(QStringLiteral("pkexec"));
    if (pkexec.isEmpty())
        return ReportFailure(e, line, -1, ENOENT, QStringLiteral("pkexec is not installed"), false,
                             vars);
    int error = 0;
    std::unique_ptr<ChildProcess> child = ChildProcess::start(
        processes, OwnConsole(pkexec, QStringList{target} + arguments, mode), error);
    if (!child) return ReportFailure(e, line, error, false, vars);
    // pkexec becomes the program once allowed, so its windows carry the same process id.
    FirstWindow window(e.desktop().windows(), child->pid(), mode);
    while (waitForEnd && !child->waitForEnd(kPollMs)) {
        e.ProcessMessages();
        if (e.stopFlag() || QCoreApplication::closingDown()) break;
        if (mode != tl::WindowMode::Normal) window.seen();
    }
}

// The program is the first word; "\" in its path is a folder separator.
std::unique_ptr<ChildProcess> StartCommandLine(CommandContext& e, const QString& line,
                                               tl::WindowMode mode, int& error) {
    QStringList argv;
    error = EINVAL;
    if (!SplitCommandLine(line, argv)) return nullptr;
    const QString program = argv.isEmpty() ? QString() : ScriptPath(argv.takeFirst());
    return ChildProcess::start(e.desktop().processes(), OwnConsole(program, argv, mode), error);
}

void msRunProgram(CommandContext& e, const QString& params, tVarArray& vars) {
    const QString line = e.ResolveParam(params, vars);
    const tl::WindowMode mode = ReadWindowMode(e, vars);
    const QString wait = SetValue(e, "RP_WAIT", vars).value_or(QStringLiteral("0"));
    if (e.FlagIsOne("RP_ADMIN", vars))
        return RunElevated(e, line, mode, wait == QLatin1String("1"), vars);

    int error = 0;
    std::unique_ptr<ChildProcess> child = StartCommandLine(e, line, mode, error);
    if (!child) return ReportFailure(e, line, error, true, vars);
    int result;
    FirstWindow window(e.desktop().windows(), child->pid(), mode);
    if (wait == QLatin1String("1"))
        result = WaitForEnd(e, *child, mode);
    else if (wait == QLatin1String("2"))
        result = child->exitCode().value_or(kStillActive);
    else
        result = WaitUntilReady(e, *child, window);
    // A program still running whose window has not shown yet gets its window mode when the
    // window comes, while the run goes on processing messages (for at most half a minute).
    if (result == kStillActive && mode != tl::WindowMode::Normal && !window.seen()) {
        QElapsedTimer since;
        since.start();
        e.AddMessageWatcher([window, since]() mutable {
            return !window.seen() && since.elapsed() < kLateWindowMs;
        });
    }
    // Without the wait for the end, a start succeeds with an exit code above 31 (259 while the
    // program runs); one that has already ended with a lower code counts as failed, error 0.
    if (wait != QLatin1String("1") && result <= 31)
        return ReportFailure(e, line, result, 0, SystemMessage(0), true, vars);
    e.PutVariable(QStringLiteral("RP_RESULT"), QString::number(result), vars);
}

// "http://...", "mailto:..." and the like go to the handler as they are; "C:" is no scheme.
bool HasUrlScheme(const QString& text) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(text).hasMatch();
}

// A file ExecuteFile runs itself rather than handing it to the desktop: an executable file,
// or, when there is nothing of that name here, a program the process table knows by it.
QString RunnableProgram(tl::IProcesses& processes, const QString& file) {
    const QFileInfo info(file);
    if (info.isFile()) return info.isExecutable() ? info.absoluteFilePath() : QString();
    return info.exists() ? QString() : processes.findProgram(file);
}

// ExecuteFile: programs run with the parameters; documents, folders and addresses open in the
// desktop's default application through xdg-open, which takes no parameters. No waiting, no
// result, and failures stay silent.
void msExecuteFile(CommandContext& e, const QString& params, tVarArray& vars) {
    const QString text = e.ResolveParam(params, vars);
    const qsizetype comma = text.lastIndexOf(u',');
    QString file = comma < 0 ? text : text.left(comma);
    const QString parameters = comma < 0 ? QString() : text.mid(comma + 1);
    if (!HasUrlScheme(file)) file = ScriptPath(file);
    if (file.isEmpty()) return;
    tl::IProcesses& processes = e.desktop().processes();
    int error = 0;
    const QString program = RunnableProgram(processes, file);
    if (!program.isEmpty()) {
        QStringList arguments;
        if (!SplitCommandLine(parameters, arguments)) return;
        // Files that only look executable (every file on some mounted volumes) are documents.
        if (ChildProcess::start(processes, OwnConsole(program, arguments), error) ||
            (error != ENOEXEC && error != EACCES))
            return;
    }
    ChildProcess::start(processes, OwnConsole(QStringLiteral("xdg-open"), {file}), error);
}

constexpr HandlerEntry kProgramHandlers[] = {
    {"msRunProgram", msRunProgram},
    {"msExecuteFile", msExecuteFile},
};

void Register(FamilySetup& setup) {
    setup.handlers.add(kProgramHandlers);
}

}  // namespace

TASKLOOM_COMMAND_FAMILY(programs, Register);
