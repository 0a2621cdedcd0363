#include "components/windowsearch/windowsearch.h"

#include <unistd.h>

#include <QThread>

#include "components/regex/regex.h"
#include "engine/commandcontext.h"
#include "engine/numformat.h"

namespace {

using tl::WindowId;

// The search pauses of WIN_SLEEP and of the regular-expression mode.
void PauseOneMs() {
    QThread::usleep(1000);
}

// The exclusion is the interpreter's: a flag and two window handles.
struct WindowSearchState : FamilyState {
    OwnWindowExclusion exclusion;
};

// One of the two recorded windows of the program while the exclusion is on.
bool IsExcluded(const OwnWindowExclusion& exclusion, WindowId topLevel) {
    return exclusion.on && topLevel != 0 &&
           (topLevel == exclusion.editor || topLevel == exclusion.properties);
}

// Walks the windows a search sees, in enumeration order, and calls visit with each window whose
// title the search collects; visit returns true to stop. The excluded windows of the program
// and taskbar thumbnails are skipped with their descendants.
template <typename Visit>
bool WalkSearchedWindows(CommandContext& e, int wfType, Visit visit) {
    tl::IWindows& windows = e.desktop().windows();
    const OwnWindowExclusion& exclusion = OwnWindows(e);
    for (WindowId top : windows.topLevelWindows()) {
        if (IsExcluded(exclusion, top)) continue;
        if (windows.className(top) == QLatin1String("ThumbnailClass") &&
            windows.className(windows.parent(top)) == QLatin1String("Shell_TrayWnd"))
            continue;
        const QString title = windows.title(top);
        if (!title.isEmpty() &&
            (wfType == 0 || wfType == 1 || (wfType == 2 && windows.isVisible(top))) &&
            visit(top, title))
            return true;
        if (wfType <= 0) continue;
        const bool stopped = VisitDescendants(windows, top, [&](WindowId w) {
            const QString childTitle = windows.title(w);
            return !childTitle.isEmpty() && (wfType == 1 || windows.isVisible(w)) &&
                   visit(w, childTitle);
        });
        if (stopped) return true;
    }
    return false;
}

}  // namespace

QString AsciiUpper(QString text) {
    for (QChar& c : text)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
    return text;
}

TitleSearch ReadTitleSearch(CommandContext& e, tVarArray& vars, bool withPause) {
    TitleSearch search;
    search.wfType = MyStrToInt(e.ResolveParam(QStringLiteral("%WF_TYPE%"), vars));
    search.regex = e.FlagIsOne("WIN_REGEX", vars);
    search.pause = withPause && e.FlagIsOne("WIN_SLEEP", vars);
    return search;
}

bool IsOwnWindow(tl::IWindows& windows, WindowId window) {
    static const std::int64_t ownPid = getpid();
    return windows.processId(window) == ownPid;
}

OwnWindowExclusion& OwnWindows(CommandContext& e) {
    return e.engineState<WindowSearchState>().exclusion;
}

QStringList CollectWindowTitles(CommandContext& e, int wfType) {
    QStringList titles;
    WalkSearchedWindows(e, wfType, [&](WindowId, const QString& title) {
        titles << title;
        return false;
    });
    return titles;
}

bool MatchWindowTitle(CommandContext& e, const QString& pattern, const TitleSearch& search,
                      QString& matched) {
    tl::IWindows& windows = e.desktop().windows();
    if (search.regex) {
        // A pattern that does not compile matches no title.
        QString error;
        const std::shared_ptr<const CompiledRegex> regex = CompileRegex(pattern, error);
        if (!regex) return false;
        for (const QString& title : CollectWindowTitles(e, search.wfType)) {
            if (RegexMatches(*regex, title)) {
                matched = title;
                return true;
            }
            if (e.stopFlag()) return false;
            PauseOneMs();
        }
        return false;
    }
    const bool contains = pattern.endsWith(u'*');
    const QString needle = contains ? pattern.left(pattern.size() - 1) : pattern;
    // The exact lookup ends the search when it finds a window, even a hidden one that the
    // visible-only types then reject. An empty needle names no window here, and an excluded
    // window leaves the search to the collected titles, which skip it.
    if (!needle.isEmpty()) {
        const WindowId exact = windows.findTopLevelByTitle(needle);
        if (exact != 0 && !IsExcluded(OwnWindows(e), exact)) {
            if ((search.wfType == 2 || search.wfType == 3) && !windows.isVisible(exact))
                return false;
            matched = needle;
            return true;
        }
    }
    const QString upperNeedle = contains ? AsciiUpper(needle) : QString();
    const QStringList titles = CollectWindowTitles(e, search.wfType);
    for (const QString& title : titles) {
        const bool hit = contains ? AsciiUpper(title).contains(upperNeedle) : title == needle;
        if (hit) {
            matched = title;
            return true;
        }
        e.ProcessMessagesIfDue();
        if (search.pause) PauseOneMs();
    }
    return false;
}

WindowId HandleFromTitle(CommandContext& e, const QString& title, int wfType) {
    WindowId found = 0;
    WalkSearchedWindows(e, wfType, [&](WindowId w, const QString& t) {
        if (t != title) return false;
        found = w;
        return true;
    });
    return found;
}

void ForceForeground(CommandContext& e, WindowId window) {
    if (window == 0) return;
    tl::IWindows& windows = e.desktop().windows();
    // Placed on top with the window shown: a hidden window comes into view (a minimised one
    // is restored below).
    if (!windows.isVisible(window) && !windows.isMinimized(window))
        windows.show(window, tl::ShowCommand::Show);
    windows.bringToFront(window, true);
}

QString WindowTreeEntry::line() const {
    return (parent ? QStringLiteral("PARENT:") : QStringLiteral("CHILD:")) +
           QString::number(handle) + QStringLiteral(" - ") + className + QStringLiteral(" \"") +
           text + u'"';
}

QString WindowText(tl::IWindows& windows, WindowId window) {
    const QString title = windows.title(window);
    return title.isEmpty() ? windows.text(window) : title;
}

std::vector<WindowTreeEntry> ListWindowTree(CommandContext& e) {
    tl::IWindows& windows = e.desktop().windows();
    std::vector<WindowTreeEntry> out;
    for (WindowId top : windows.topLevelWindows()) {
        if (e.stopFlag()) break;
        const QString text = WindowText(windows, top);
        if (!text.isEmpty()) out.push_back({true, top, windows.className(top), text});
        VisitDescendants(windows, top, [&](WindowId w) {
            if (e.stopFlag()) return true;
            const QString childText = WindowText(windows, w);
            if (!childText.isEmpty()) out.push_back({false, w, windows.className(w), childText});
            return false;
        });
    }
    return out;
}
