// The simulated desktop's controls: buttons, check boxes, edits, menus, tool bars, trees and
// lists of the scene's windows.
#include "platform/sim/simdesktop.h"

namespace tl::sim {

// --- IControls ---

bool SimDesktop::clickButton(WindowId id) {
    // Every press is counted in clicks. A window that has a check state also flips it: 1 becomes 0
    // and any other value, such as 0 or 2, becomes 1. touch() then bumps the change counter, so a
    // waiting script looks again.
    SimWindow* w = window(id);
    if (!w) return false;
    ++w->clicks;
    if (w->checkState) w->checkState = *w->checkState == 1 ? 0 : 1;
    touch();
    return true;
}

std::optional<int> SimDesktop::checkState(WindowId id) {
    SimWindow* w = window(id);
    return w ? w->checkState : std::nullopt;
}

bool SimDesktop::setCheckState(WindowId id, int state) {
    SimWindow* w = window(id);
    // Only a window that already has a check state takes a new one, and the value is stored as
    // given, with no range check.
    if (!w || !w->checkState) return false;
    w->checkState = state;
    touch();
    return true;
}

bool SimDesktop::setText(WindowId id, const QString& value) {
    SimWindow* w = window(id);
    if (!w) return false;
    w->text = value;
    touch();
    return true;
}

std::optional<QList<MenuItem>> SimDesktop::menuBar(WindowId id) {
    SimWindow* w = window(id);
    // An empty menu is reported the same way as an unknown window: no menu bar at all.
    if (!w || w->menu.isEmpty()) return std::nullopt;
    return w->menu;
}

bool SimDesktop::postMenuCommand(WindowId id, int commandId) {
    SimWindow* w = window(id);
    if (!w) return false;
    // The command is only recorded for tests to read back, so the change counter is not bumped.
    w->menuCommands << commandId;
    return true;
}

QList<Rect> SimDesktop::toolbarButtons(WindowId id) {
    SimWindow* w = window(id);
    return w ? w->toolbarButtons : QList<Rect>();
}

QStringList SimDesktop::treeItems(WindowId id) {
    SimWindow* w = window(id);
    return w ? w->treeItems : QStringList();
}

QStringList SimDesktop::listItems(WindowId id, int column) {
    SimWindow* w = window(id);
    QStringList out;
    if (!w) return out;
    // row.value() gives an empty string for a column the row lacks, so each row adds exactly one
    // entry and positions stay aligned with rows.
    for (const QStringList& row : w->listRows)
        out << row.value(column);
    return out;
}

}  // namespace tl::sim
