// GetWindowProcess: the process that owns a window, by id and full executable path.
#include "commands/commands.h"
#include "commands/params.h"
#include "components/windowsearch/windowsearch.h"
#include "engine/commandcontext.h"
#include "engine/numformat.h"

namespace {

// The full path of a running process's executable, else its executable name; empty when the
// process is unknown.
QString ProcessPath(tl::IProcesses& processes, std::int64_t pid) {
    if (pid <= 0) return {};
    for (const tl::ProcessInfo& p : processes.list()) {
        if (p.pid == pid) return p.fullPath.isEmpty() ? p.exeName : p.fullPath;
    }
    return {};
}

void msGetProcId(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 3);
    const QString window = e.ResolveParam(f[0], vars);
    tl::WindowId w = 0;
    if (e.FlagIsOne("WIN_USEHANDLE", vars)) {
        w = tl::WindowId(std::uint32_t(MyStrToInt(window)));
    } else {
        const TitleSearch search = ReadTitleSearch(e, vars, false);
        QString matched;
        if (MatchWindowTitle(e, window, search, matched))
            w = HandleFromTitle(e, matched, search.wfType);
    }
    const std::int64_t pid = w != 0 ? e.desktop().windows().processId(w) : 0;
    e.PutVariable(f[1], QString::number(pid), vars);
    e.PutVariable(f[2], ProcessPath(e.desktop().processes(), pid), vars);
}

constexpr HandlerEntry kWindowProcessHandlers[] = {
    {"msGetProcId", msGetProcId},
};

void Register(FamilySetup& setup) {
    setup.handlers.add(kWindowProcessHandlers);
}

}  // namespace

TASKLOOM_COMMAND_FAMILY(windowprocess, Register);
