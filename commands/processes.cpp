// Process commands: ProcessExists, KillProcess, WaitProcessExists and WaitProcessTerminated,
// over the desktop's process snapshots.
#include <unistd.h>
#include <algorithm>

#include "commands/commands.h"
#include "commands/params.h"
#include "commands/wait.h"
#include "engine/commandcontext.h"

namespace {

// Upper-casing of ASCII letters only, as process names are compared.
QString AsciiUpper(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
    return out;
}

QString FileNamePart(const QString& path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// A process matches when the file-name part of its executable, or the whole executable path,
// equals the name (ASCII letters compared without case; the name's "\" separators read as "/").
// The name it was started under counts too: a script runs as its interpreter, a link as its
// target, yet users know them by that name.
bool Matches(const tl::ProcessInfo& p, const QString& upperName) {
    return AsciiUpper(FileNamePart(p.exeName)) == upperName || AsciiUpper(p.exeName) == upperName ||
           (!p.startName.isEmpty() && AsciiUpper(p.startName) == upperName) ||
           (!p.fullPath.isEmpty() && (AsciiUpper(p.fullPath) == upperName ||
                                      AsciiUpper(FileNamePart(p.fullPath)) == upperName));
}

bool AnyProcessMatches(CommandContext& e, const QString& name) {
    const QString upper = AsciiUpper(ScriptPath(name));
    const QList<tl::ProcessInfo> processes = e.desktop().processes().list();
    return std::any_of(processes.begin(), processes.end(),
                       [&upper](const tl::ProcessInfo& p) { return Matches(p, upper); });
}

void msProcessExists(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 2);
    const bool exists = AnyProcessMatches(e, e.ResolveParam(f[0], vars));
    e.PutVariable(f[1], exists ? QStringLiteral("True") : QStringLiteral("False"), vars);
}

bool IsProcessId(const QString& text, std::int64_t& pid) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 18 ||
        !std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    pid = t.toLongLong();
    return true;
}

// A number ends that process; a name ends every process it matches. Our own process, when it
// matches, is ended last so the others are not spared. Failures are silent.
void msKillProcess(CommandContext& e, const QString& params, tVarArray& vars) {
    const QString target = e.ResolveParam(params, vars);
    tl::IProcesses& processes = e.desktop().processes();
    std::int64_t pid = 0;
    if (IsProcessId(target, pid)) {
        processes.terminate(pid);
        return;
    }
    const QString upper = AsciiUpper(ScriptPath(target));
    const std::int64_t self = getpid();
    bool killSelf = false;
    for (const tl::ProcessInfo& p : processes.list()) {
        if (!Matches(p, upper)) continue;
        if (p.pid == self)
            killSelf = true;
        else
            processes.terminate(p.pid);
    }
    if (killSelf) processes.terminate(self);
}

// Takes new process snapshots until a matching process exists (or none does), the time limit
// passes (WFP_RESULT "FALSE") or the stop key is pressed.
void WaitForProcess(CommandContext& e, const QString& params, tVarArray& vars, bool awaitExists) {
    const QString name = e.ResolveParam(params, vars);
    WaitOptions options;
    options.resultVariable = QStringLiteral("WFP_RESULT");
    options.limitMs = ReadTimeLimit(e, vars, "WFP_TIMEOUT");
    WaitUntil(e, vars, options, [&] { return AnyProcessMatches(e, name) == awaitExists; });
}

void msWaitProcExists(CommandContext& e, const QString& params, tVarArray& vars) {
    WaitForProcess(e, params, vars, true);
}

void msWaitProcTerminated(CommandContext& e, const QString& params, tVarArray& vars) {
    WaitForProcess(e, params, vars, false);
}

constexpr HandlerEntry kProcessHandlers[] = {
    {"msProcessExists", msProcessExists},
    {"msKillProcess", msKillProcess},
    {"msWaitProcExists", msWaitProcExists},
    {"msWaitProcTerminated", msWaitProcTerminated},
};

void Register(FamilySetup& setup) {
    setup.handlers.add(kProcessHandlers);
}

}  // namespace

TASKLOOM_COMMAND_FAMILY(processes, Register);
