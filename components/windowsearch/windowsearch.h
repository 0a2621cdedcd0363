// The one window search of the window commands, IfWindowOpen, the mouse and the control
// commands: titles collected in enumeration order, a title matched by pattern, the handle of a
// matched title, bringing a window forward, and the listing of the whole window tree.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "engine/commandcontext.h"
#include "platform/desktop.h"

// How a title search runs: which windows it sees (WF_TYPE 0-3), whether the pattern is a
// regular expression (WIN_REGEX) and whether it pauses 1 ms per title (WIN_SLEEP).
struct TitleSearch {
    int wfType = 1;
    bool regex = false;
    bool pause = false;
};

// The search settings as the run's variables hold them now; the pause only where asked for
// (the two wait commands).
TitleSearch ReadTitleSearch(CommandContext& e, tVarArray& vars, bool withPause);

// A window of this program (of this process): the foreground test of GetFocusedObject,
// WaitReady and the cursor watch.
bool IsOwnWindow(tl::IWindows& windows, tl::WindowId window);

// Calls visit with each descendant of a window, depth first, each before its own children, in
// child enumeration order, until visit returns true; true when it did.
template <typename Visit>
bool VisitDescendants(tl::IWindows& windows, tl::WindowId top, Visit visit) {
    std::vector<tl::WindowId> pending;
    const QList<tl::WindowId> kids = windows.childWindows(top);
    pending.assign(kids.rbegin(), kids.rend());
    while (!pending.empty()) {
        const tl::WindowId w = pending.back();
        pending.pop_back();
        if (visit(w)) return true;
        const QList<tl::WindowId> grandchildren = windows.childWindows(w);
        pending.insert(pending.end(), grandchildren.rbegin(), grandchildren.rend());
    }
    return false;
}

// The program's own windows that title searches and HandleFromTitle skip with their
// descendants: on whenever scripts run inside the full application; the editor records its
// window and the macro-properties window when it starts a run. Off by default, so a script
// finds the program's other windows (its message windows and dialogs) like any other.
struct OwnWindowExclusion {
    bool on = false;
    tl::WindowId editor = 0;
    tl::WindowId properties = 0;
};
// The exclusion of this interpreter's searches, for the application to set.
OwnWindowExclusion& OwnWindows(CommandContext& e);

// Titles of the windows a search with this WF_TYPE sees, duplicates kept, in enumeration
// order: top-level windows, each followed by its descendants.
QStringList CollectWindowTitles(CommandContext& e, int wfType);

// Upper case of the ASCII letters only, as title searches compare without case.
QString AsciiUpper(QString text);

// Looks for a window title that matches the pattern: "text*" contains the text (ASCII letters
// in any case), anything else equals it exactly; or a regular expression. matched receives
// the title that matched.
bool MatchWindowTitle(CommandContext& e, const QString& pattern, const TitleSearch& search,
                      QString& matched);

// The first window, walked as CollectWindowTitles walks, whose title equals the text; 0 when
// there is none.
tl::WindowId HandleFromTitle(CommandContext& e, const QString& title, int wfType);

// Shows a window at the top and makes it the foreground window, restoring it when minimised.
void ForceForeground(CommandContext& e, tl::WindowId window);

// One line of the window tree: a top-level window ("PARENT:") or a descendant ("CHILD:").
struct WindowTreeEntry {
    bool parent = false;
    tl::WindowId handle = 0;
    QString className;
    QString text;
    // "PARENT:<handle> - <class> "<text>"" or the same with "CHILD:".
    QString line() const;
};

// Every window with a text, hidden ones included, with no exclusion: each top-level window
// with a text, then its descendants with a text. Ends early on the stop flag.
std::vector<WindowTreeEntry> ListWindowTree(CommandContext& e);

// The text of a window as the tree listing reads it: its title, else its "get text" text.
QString WindowText(tl::IWindows& windows, tl::WindowId window);
