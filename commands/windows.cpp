// Window commands: wait for windows to open, close or change, bring them forward, move, resize,
// minimise, maximise, restore and close them, and report their titles, handles, classes,
// positions and sizes. Every search goes through windowsearch.
#include <optional>

#include "commands/commands.h"
#include "commands/params.h"
#include "commands/wait.h"
#include "components/regex/regex.h"
#include "components/windowsearch/windowsearch.h"
#include "engine/commandcontext.h"
#include "engine/numformat.h"

namespace {

using tl::WindowId;

const QString kSubsequentKeys =
    QStringLiteral("Any Subsequent Key Sends In Script May Cause Exceptions.");

QString NotPresent(const QString& title, const QString& where = QString()) {
    return QStringLiteral("Specified Window \"") + title + QStringLiteral("\" ") + where +
           QStringLiteral("Not Present.\r\n") + kSubsequentKeys;
}

bool UseHandles(CommandContext& e, tVarArray& vars) {
    return e.FlagIsOne("WIN_USEHANDLE", vars);
}

// A window handle as a script writes it: decimal, read leniently into 32 bits.
WindowId HandleOf(const QString& text) {
    return WindowId(std::uint32_t(MyStrToInt(text)));
}

// The window a command names, by title search (found tells whether a title matched) or, with
// WIN_USEHANDLE "1", by handle (found always; a stale handle makes the calls fail silently).
WindowId FindWindowParam(CommandContext& e, const QString& window, tVarArray& vars, bool& found) {
    if (UseHandles(e, vars)) {
        found = true;
        return HandleOf(window);
    }
    const TitleSearch search = ReadTitleSearch(e, vars, false);
    QString matched;
    found = MatchWindowTitle(e, window, search, matched);
    return found ? HandleFromTitle(e, matched, search.wfType) : 0;
}

bool SameSearch(const TitleSearch& a, const TitleSearch& b) {
    return a.wfType == b.wfType && a.regex == b.regex && a.pause == b.pause;
}

// WaitWindowOpen and WaitWindowClosed: search until the window is there (or gone), the time
// limit passes (one more search follows) or the stop flag is set.
void WaitForWindowState(CommandContext& e, const QString& params, tVarArray& vars, bool open) {
    const QString window = e.ResolveParam(params, vars);
    WaitOptions options;
    options.resultVariable = QStringLiteral("WW_RESULT");
    options.limitMs = ReadTimeLimit(e, vars, "WW_TIMEOUT");
    options.pace = WaitPace::DesktopChange;
    options.lookAfterLimit = true;
    tl::IWindows& windows = e.desktop().windows();
    const bool byHandle = UseHandles(e, vars);
    const WindowId handle = byHandle ? HandleOf(window) : 0;
    // A search gives the same answer until the desktop or the search settings change: waits
    // search again only then, so waiting costs next to nothing.
    std::optional<std::uint64_t> searched;
    std::optional<TitleSearch> lastSearch;
    bool present = false;
    WaitUntil(e, vars, options, [&] {
        const std::uint64_t seen = windows.changeCounter();
        if (byHandle) {
            if (searched != seen) present = windows.exists(handle);
        } else {
            const TitleSearch search = ReadTitleSearch(e, vars, true);
            if (searched != seen || !lastSearch || !SameSearch(search, *lastSearch)) {
                QString matched;
                present = MatchWindowTitle(e, window, search, matched);
                lastSearch = search;
            }
        }
        searched = seen;
        return present == open;
    });
}

void WaitForWindow(CommandContext& e, const QString& params, tVarArray& vars) {
    WaitForWindowState(e, params, vars, true);
}

void WaitForCloseWindow(CommandContext& e, const QString& params, tVarArray& vars) {
    WaitForWindowState(e, params, vars, false);
}

void msWaitWindowChange(CommandContext& e, const QString& params, tVarArray& vars) {
    WaitOptions options;
    options.resultVariable = QStringLiteral("WWC_RESULT");
    options.limitMs = TimeLimitMs(e.ResolveParam(params, vars), SecondsText::Integer);
    options.pace = WaitPace::DesktopChange;
    tl::IWindows& windows = e.desktop().windows();
    const WindowId start = windows.foreground();
    WaitUntil(e, vars, options, [&] { return windows.foreground() != start; });
}

// SetFocus, CloseWindow and the title mode of WindowAction: the window by title or handle,
// with the not-present message when no title matches.
WindowId FindOrReport(CommandContext& e, const QString& window, tVarArray& vars) {
    bool found = false;
    const WindowId w = FindWindowParam(e, window, vars, found);
    if (!found) e.PerformError(NotPresent(window), vars);
    return found ? w : 0;
}

void msSetFocus(CommandContext& e, const QString& params, tVarArray& vars) {
    const QString window = e.ResolveParam(params, vars);
    if (const WindowId w = FindOrReport(e, window, vars)) ForceForeground(e, w);
}

void msCloseWindow(CommandContext& e, const QString& params, tVarArray& vars) {
    const QString window = e.ResolveParam(params, vars);
    if (const WindowId w = FindOrReport(e, window, vars)) e.desktop().windows().requestClose(w);
}

void msWindowAction(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 2);
    const int action = MyStrToInt(e.ResolveParam(f[0], vars));
    const QString window = e.ResolveParam(f[1], vars);
    WindowId w = 0;
    if (UseHandles(e, vars)) {
        w = HandleOf(window);
    } else {
        bool found = false;
        w = FindWindowParam(e, window, vars, found);
        if (!found) return e.PerformError(NotPresent(window), vars);
        ForceForeground(e, w);
    }
    tl::IWindows& windows = e.desktop().windows();
    switch (action) {
        case 0:
            windows.show(w, tl::ShowCommand::Restore);
            break;
        case 1:
            windows.show(w, tl::ShowCommand::Maximize);
            break;
        case 2:
            windows.show(w, tl::ShowCommand::Minimize);
            break;
        case 3:
            windows.requestClose(w);
            break;
        default:
            break;
    }
}

// MoveWindow and ResizeWindow: a window that is not found is left alone without a word.
void MoveOrResize(CommandContext& e, const QString& params, tVarArray& vars, bool move) {
    const QStringList f = SplitParams(params, 3);
    const QString window = e.ResolveParam(f[0], vars);
    const tl::Point value{MyStrToInt(e.ResolveParam(f[1], vars)),
                          MyStrToInt(e.ResolveParam(f[2], vars))};
    bool found = false;
    const WindowId w = FindWindowParam(e, window, vars, found);
    if (!found || w == 0) return;
    if (move) {
        e.desktop().windows().moveResize(w, value, std::nullopt);
    } else {
        e.desktop().windows().moveResize(w, std::nullopt, value);
    }
}

void msMoveWindow(CommandContext& e, const QString& params, tVarArray& vars) {
    MoveOrResize(e, params, vars, true);
}

void msResizeWindow(CommandContext& e, const QString& params, tVarArray& vars) {
    MoveOrResize(e, params, vars, false);
}

void msGetWindowHandle(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 2);
    const QString title = e.ResolveParam(f[0], vars);
    const TitleSearch search = ReadTitleSearch(e, vars, false);
    QString matched;
    if (!MatchWindowTitle(e, title, search, matched)) return;
    e.PutVariable(f[1], QString::number(HandleFromTitle(e, matched, search.wfType)), vars);
}

// GetWindowPos and GetWindowSize: two numbers of the outer rectangle.
void WindowGeometry(CommandContext& e, const QString& params, tVarArray& vars, bool size) {
    const QStringList f = SplitParams(params, 3);
    const QString window = e.ResolveParam(f[0], vars);
    bool found = false;
    const WindowId w = FindWindowParam(e, window, vars, found);
    if (!found) {
        const QString where =
            size ? QStringLiteral("in GetWindowSize ") : QStringLiteral("in GetWindowPos ");
        return e.PerformError(NotPresent(window, where), vars);
    }
    const tl::Rect r = e.desktop().windows().rect(w).value_or(tl::Rect{});
    e.PutVariable(f[1], QString::number(size ? r.width() : r.left), vars);
    e.PutVariable(f[2], QString::number(size ? r.height() : r.top), vars);
}

void GetWindowCoord(CommandContext& e, const QString& params, tVarArray& vars) {
    WindowGeometry(e, params, vars, false);
}

void msGetWindowSize(CommandContext& e, const QString& params, tVarArray& vars) {
    WindowGeometry(e, params, vars, true);
}

// The first descendant of a window, in child enumeration order, that is shown and has a title.
WindowId FirstVisibleTitledChild(tl::IWindows& windows, WindowId top) {
    WindowId found = 0;
    VisitDescendants(windows, top, [&](WindowId w) {
        if (windows.isVisible(w) && !windows.title(w).isEmpty()) found = w;
        return found != 0;
    });
    return found;
}

// GetActiveWindow and GAC: title (or handle), left, top and optionally width and height of the
// foreground window or of its first shown titled descendant.
void ActiveWindow(CommandContext& e, const QString& params, tVarArray& vars, bool child) {
    const QStringList names = SplitParams(params, 5);
    tl::IWindows& windows = e.desktop().windows();
    const WindowId foreground = windows.foreground();
    WindowId w = foreground;
    QString title;
    if (child) {
        w = foreground != 0 ? FirstVisibleTitledChild(windows, foreground) : 0;
        title = w != 0 ? windows.title(w) : QString();
    } else if (UseHandles(e, vars)) {
        title = QString::number(w);
    } else {
        title = w != 0 ? windows.text(w) : QString();
    }
    const tl::Rect r = w != 0 ? windows.rect(w).value_or(tl::Rect{}) : tl::Rect{};
    e.PutVariable(names[0], title, vars);
    e.PutVariable(names[1], QString::number(r.left), vars);
    e.PutVariable(names[2], QString::number(r.top), vars);
    if (!names[3].isEmpty()) e.PutVariable(names[3], QString::number(r.width()), vars);
    if (!names[4].isEmpty()) e.PutVariable(names[4], QString::number(r.height()), vars);
}

void msGetActiveWindowMain(CommandContext& e, const QString& params, tVarArray& vars) {
    const bool child = e.ResolveParam(QStringLiteral("%GAW_TYPE%"), vars) == QLatin1String("1");
    ActiveWindow(e, params, vars, child);
}

void msGetActiveChildWindow(CommandContext& e, const QString& params, tVarArray& vars) {
    ActiveWindow(e, params, vars, true);
}

void msGetWindowList(CommandContext& e, const QString& params, tVarArray& vars) {
    tl::IWindows& windows = e.desktop().windows();
    const bool handles = UseHandles(e, vars);
    QString list;
    for (WindowId w : windows.topLevelWindows()) {
        if (!windows.isVisible(w)) continue;
        const QString text = WindowText(windows, w);
        if (text.isEmpty()) continue;
        list += (handles ? QString::number(w) : text) + QStringLiteral("\r\n");
    }
    e.PutVariable(params, list, vars);
}

void msGetWindowNames(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 3);
    const WindowId w = HandleOf(e.ResolveParam(f[0], vars));
    tl::IWindows& windows = e.desktop().windows();
    e.PutVariable(f[1], w != 0 ? windows.title(w) : QString(), vars);
    e.PutVariable(f[2], w != 0 ? windows.className(w) : QString(), vars);
}

void NewFWWT(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 3);
    const QString wanted = AsciiUpper(e.ResolveParam(f[0], vars));
    const bool handles = UseHandles(e, vars);
    WindowTreeEntry parent;  // handle 0 and no text until a PARENT line comes
    for (const WindowTreeEntry& entry : ListWindowTree(e)) {
        if (entry.parent) {
            parent = entry;
            continue;
        }
        if (!AsciiUpper(entry.line()).contains(wanted)) continue;
        e.PutVariable(f[2], handles ? QString::number(parent.handle) : parent.text, vars);
        if (f[1] == QLatin1String("1")) ForceForeground(e, parent.handle);
        return;
    }
    // Nothing found: no window's handle is the answer in handle mode.
    e.PutVariable(f[2], handles ? QStringLiteral("0") : QStringLiteral("NOT FOUND"), vars);
}

void GWT(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 2);
    QString title = e.ResolveParam(f[0], vars);
    const bool regex = e.FlagIsOne("WIN_REGEX", vars);
    const bool handles = UseHandles(e, vars);
    QStringList collected;
    WindowTreeEntry parent;
    for (const WindowTreeEntry& entry : ListWindowTree(e)) {
        if (entry.parent) {
            if (!collected.isEmpty()) break;
            parent = entry;
            continue;
        }
        if (regex && RegexFinds(title, parent.text)) title = parent.text;
        if (parent.text == title || (handles && title == QString::number(parent.handle)))
            collected << entry.text;
    }
    e.PutVariable(f[1], collected.join(QStringLiteral("\r\n")), vars);
}

// The foreground window belongs to this program (its own thread on the original platform).
bool ForegroundIsOwn(CommandContext& e) {
    tl::IWindows& windows = e.desktop().windows();
    const WindowId foreground = windows.foreground();
    return foreground != 0 && IsOwnWindow(windows, foreground);
}

void GetFocusedObject(CommandContext& e, const QString& params, tVarArray& vars) {
    if (ForegroundIsOwn(e)) return;
    e.PutVariable(params, QString::number(e.desktop().windows().focus()), vars);
}

// WaitReady: until the foreground program has been idle for a while (the interpreter's idle
// counters, which user input and painting reset).
void msWaitReady(CommandContext& e, const QString& params, tVarArray& vars) {
    if (ForegroundIsOwn(e)) return;
    const bool paint = e.ResolveParam(params, vars) == QLatin1String("1");
    if (paint) e.setBlinking(false);
    // Both forms end on the stop flag: a wait the stop key cannot end would trap the user
    // while another program stays busy.
    WaitOptions options;
    options.pace = WaitPace::DesktopChange;
    WaitUntil(e, vars, options,
              [&] { return paint ? e.paintIdleCount() >= 10 : e.inputIdleCount() >= 2; });
    if (paint) e.setBlinking(true);
}

// IfWindowOpen in title mode: the title match of the window commands.
void InstallIfWindowOpen(FamilySetup& setup) {
    CommandContext& e = setup.context;
    setup.hooks.ifWindowOpenTest = [&e](const QString& title, tVarArray& vars) {
        QString matched;
        return MatchWindowTitle(e, title, ReadTitleSearch(e, vars, false), matched);
    };
}

constexpr HandlerEntry kWindowHandlers[] = {
    {"WaitForWindow", WaitForWindow},
    {"WaitForCloseWindow", WaitForCloseWindow},
    {"msWaitWindowChange", msWaitWindowChange},
    {"msSetFocus", msSetFocus},
    {"msCloseWindow", msCloseWindow},
    {"msWindowAction", msWindowAction},
    {"msMoveWindow", msMoveWindow},
    {"msResizeWindow", msResizeWindow},
    {"msGetWindowHandle", msGetWindowHandle},
    {"GetWindowCoord", GetWindowCoord},
    {"msGetWindowSize", msGetWindowSize},
    {"msGetActiveWindowMain", msGetActiveWindowMain},
    {"msGetActiveChildWindow", msGetActiveChildWindow},
    {"msGetWindowList", msGetWindowList},
    {"msGetWindowNames", msGetWindowNames},
    {"NewFWWT", NewFWWT},
    {"GWT", GWT},
    {"GetFocusedObject", GetFocusedObject},
    {"msWaitReady", msWaitReady},
};

void Register(FamilySetup& setup) {
    setup.handlers.add(kWindowHandlers);
    InstallIfWindowOpen(setup);
}

}  // namespace

TASKLOOM_COMMAND_FAMILY(windows, Register);
