// The tray's quick-launch menu: the macros listed in it, in name order, with their readable
// hot keys, split into columns of twenty.
#pragma once

#include <QList>
#include <QString>

class MacroList;

struct QuickLaunchEntry {
    int index = -1;  // in the list
    QString name;
    QString hotKeyText;        // the readable hot key, shown as the item's shortcut
    bool columnBreak = false;  // the item starts a new menu column
    bool operator==(const QuickLaunchEntry&) const = default;
};

inline constexpr int kQuickLaunchColumn = 20;

// Every record whose quick-launch flag is not "N", sorted by name without regard to case.
QList<QuickLaunchEntry> QuickLaunchEntries(const MacroList& macros);
