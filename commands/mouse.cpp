// Mouse commands: moving the pointer, the clicks, downs and ups (with the button order of the
// user's settings), the pointer and caret positions and MouseOver.
#include "commands/commands.h"
#include "commands/params.h"
#include "commands/strictint.h"
#include "components/windowsearch/windowsearch.h"
#include "engine/commandcontext.h"
#include "engine/strutil.h"
#include "platform/regstore.h"

namespace {

using tl::MouseButton;

// "0" is the normal order; any other text, an empty one included, exchanges the buttons. A
// value that is missing or not text cannot be read as text: normal order.
bool ReadSwapSetting() {
    // Read from the current user's Control Panel\Mouse key through the default store.
    const std::optional<tl::reg::RegValue> value = tl::reg::RegStore::Default().readValue(
        tl::reg::Root::CurrentUser, QStringLiteral("Control Panel\\Mouse"),
        QStringLiteral("SwapMouseButtons"));
    if (!value) return false;
    if (value->type != tl::reg::RegType::String && value->type != tl::reg::RegType::ExpandString)
        return false;
    return value->text != QLatin1String("0");
}

// The button order read when the run started.
bool ButtonsSwapped(CommandContext& e) {
    return e.mouseButtonsSwapped();
}

// Messages are processed once, then each press is a down followed by an up. A double click is two
// such pairs with no pause between them.
void Buttons(CommandContext& e, MouseButton button, int presses) {
    e.ProcessMessages();
    tl::IMouse& mouse = e.desktop().mouse();
    for (int i = 0; i < presses; ++i) {
        mouse.button(button, true);
        mouse.button(button, false);
    }
}

MouseButton Primary(CommandContext& e) {
    // When the buttons are swapped, the primary button is the physical right one, so LClick clicks
    // whichever button acts as primary.
    return ButtonsSwapped(e) ? MouseButton::Right : MouseButton::Left;
}
MouseButton Secondary(CommandContext& e) {
    return ButtonsSwapped(e) ? MouseButton::Left : MouseButton::Right;
}

void msLClick(CommandContext& e, const QString&, tVarArray&) {
    Buttons(e, Primary(e), 1);
}
void msRClick(CommandContext& e, const QString&, tVarArray&) {
    Buttons(e, Secondary(e), 1);
}
void msMClick(CommandContext& e, const QString&, tVarArray&) {
    Buttons(e, MouseButton::Middle, 1);
}
void msLDblClick(CommandContext& e, const QString&, tVarArray&) {
    Buttons(e, Primary(e), 2);
}
void msRDblClick(CommandContext& e, const QString&, tVarArray&) {
    Buttons(e, Secondary(e), 2);
}
void msMDblClick(CommandContext& e, const QString&, tVarArray&) {
    Buttons(e, MouseButton::Middle, 2);
}

// One event of a physical button, whatever the button order.
void OneButton(CommandContext& e, MouseButton button, bool down) {
    e.ProcessMessages();
    e.desktop().mouse().button(button, down);
}

void msLDown(CommandContext& e, const QString&, tVarArray&) {
    // Unlike LClick, LDown always acts on the physical left button, even when the buttons are
    // swapped.
    OneButton(e, MouseButton::Left, true);
}
void msLUp(CommandContext& e, const QString&, tVarArray&) {
    OneButton(e, MouseButton::Left, false);
}
void msRDown(CommandContext& e, const QString&, tVarArray&) {
    OneButton(e, MouseButton::Right, true);
}
void msRup(CommandContext& e, const QString&, tVarArray&) {
    OneButton(e, MouseButton::Right, false);
}
void msMDown(CommandContext& e, const QString&, tVarArray&) {
    OneButton(e, MouseButton::Middle, true);
}
void msMup(CommandContext& e, const QString&, tVarArray&) {
    OneButton(e, MouseButton::Middle, false);
}

// A relative move by the target, then the pointer set on it: what the system's mouse input
// and cursor placement give together.
void PlacePointer(CommandContext& e, tl::Point target) {
    tl::IMouse& mouse = e.desktop().mouse();
    mouse.moveBy(target.x, target.y);
    // moveTo comes last, so the pointer ends exactly on the target.
    mouse.moveTo(target);
}

tl::Point ForegroundCorner(CommandContext& e) {
    tl::IWindows& windows = e.desktop().windows();
    const tl::WindowId fg = windows.foreground();
    const std::optional<tl::Rect> r = fg != 0 ? windows.rect(fg) : std::nullopt;
    // The top-left corner of the foreground window. With no foreground window or no rectangle it
    // is (0,0), which makes a relative move absolute.
    return r ? tl::Point{r->left, r->top} : tl::Point{};
}

void msMouseMove(CommandContext& e, const QString& params, tVarArray& vars, bool relative) {
    // The x text is everything before the last comma: "10,20" gives x 10 and y 20. A missing comma
    // or a field StrictInt refuses raises the error, and the pointer does not move.
    const qsizetype comma = params.lastIndexOf(u',');
    std::optional<qint64> x, y;
    if (comma >= 0) {
        x = StrictInt(e.ResolveParam(params.left(comma), vars));
        y = StrictInt(e.ResolveParam(params.mid(comma + 1), vars));
    }
    if (!x || !y)
        return e.PerformError(QStringLiteral("Invalid Numeric Value for MouseMove command."), vars);
    tl::Point target{int(*x), int(*y)};
    if (relative) {
        const tl::Point corner = ForegroundCorner(e);
        // With the window at (100,50), "10,20" moves the pointer to (110,70).
        target = {target.x + corner.x, target.y + corner.y};
    }
    PlacePointer(e, target);
}

void msMouseMoveAbs(CommandContext& e, const QString& params, tVarArray& vars) {
    msMouseMove(e, params, vars, false);
}
void msMouseMoveRel(CommandContext& e, const QString& params, tVarArray& vars) {
    msMouseMove(e, params, vars, true);
}

void msGetCursorPos(CommandContext& e, const QString& params, tVarArray& vars) {
    // The first two fields name the variables that receive x and y.
    const QStringList f = SplitParams(params, 2);
    const tl::Point p = e.desktop().mouse().position();
    e.PutVariable(f[0], QString::number(p.x), vars);
    e.PutVariable(f[1], QString::number(p.y), vars);
}

void msGetCaretPos(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 3);
    // Only a resolved third field of "1" makes the position relative to the foreground window.
    // With the caret at (300,200) and the window at (100,50), it stores 200 and 150.
    const bool windowRelative = e.ResolveParam(f[2], vars) == QLatin1String("1");
    const std::optional<tl::Point> caret = e.desktop().screen().caretPosition();
    if (!caret) {
        e.PutVariable(f[0], QStringLiteral("NO_CARET"), vars);
        e.PutVariable(f[1], QStringLiteral("NO_CARET"), vars);
        return;
    }
    tl::Point p = *caret;
    if (windowRelative) {
        const tl::Point corner = ForegroundCorner(e);
        p = {p.x - corner.x, p.y - corner.y};
    }
    e.PutVariable(f[0], QString::number(p.x), vars);
    e.PutVariable(f[1], QString::number(p.y), vars);
}

// The first descendant, in child enumeration order, whose trimmed title is the text.
tl::WindowId FindControl(tl::IWindows& windows, tl::WindowId parent, const QString& text,
                         int depth = 0) {
    if (depth > 256) return 0;  // a cycle in a broken tree must not loop forever
    // The search is depth-first: a child's title is checked, then its descendants, then the next
    // sibling. The trimmed title must equal the resolved control text exactly.
    for (tl::WindowId child : windows.childWindows(parent)) {
        if (TrimLow(windows.title(child)) == text) return child;
        if (const tl::WindowId found = FindControl(windows, child, text, depth + 1)) return found;
    }
    return 0;
}

void msMouseOver(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 2);
    const QString title = e.ResolveParam(f[0], vars);
    const QString controlText = e.ResolveParam(f[1], vars);
    const TitleSearch search = ReadTitleSearch(e, vars, false);
    QString matched;
    // With no matching window the command ends without an error. matched carries the title
    // actually found, which HandleFromTitle uses.
    if (!MatchWindowTitle(e, title, search, matched)) return;
    tl::IWindows& windows = e.desktop().windows();
    const tl::WindowId window = HandleFromTitle(e, matched, search.wfType);
    const tl::WindowId control = window ? FindControl(windows, window, controlText) : 0;
    const std::optional<tl::Rect> r = control ? windows.rect(control) : std::nullopt;
    if (!r) return;
    // The center uses integer halves: a rectangle with left 10 and width 31 puts x at 25.
    PlacePointer(e, {r->left + r->width() / 2, r->top + r->height() / 2});
}

constexpr HandlerEntry kMouseHandlers[] = {
    {"msMouseMoveAbs", msMouseMoveAbs},
    {"msMouseMoveRel", msMouseMoveRel},
    {"msLClick", msLClick},
    {"msRClick", msRClick},
    {"msMClick", msMClick},
    {"msLDblClick", msLDblClick},
    {"msRDblClick", msRDblClick},
    {"msMDblClick", msMDblClick},
    {"msLDown", msLDown},
    {"msLUp", msLUp},
    {"msRDown", msRDown},
    {"msRup", msRup},
    {"msMDown", msMDown},
    {"msMup", msMup},
    {"msGetCursorPos", msGetCursorPos},
    {"msGetCaretPos", msGetCaretPos},
    {"msMouseOver", msMouseOver},
};

void Register(FamilySetup& setup) {
    setup.handlers.add(kMouseHandlers);
    // Register only supplies the reader. The order the context keeps is what ButtonsSwapped
    // returns, so the setting is not read again at each click.
    setup.hooks.readMouseButtonOrder = ReadSwapSetting;
}

}  // namespace

TASKLOOM_COMMAND_FAMILY(mouse, Register);
