/*
 * Builds the tray's quick-launch entries: each record with a name and a quick-launch flag other
 * than "N" becomes an entry carrying its list index and readable hot key.
 */
#include "manager/quicklaunch.h"

#include <algorithm>

#include "manager/hotkeys.h"
#include "manager/macrolist.h"

QList<QuickLaunchEntry> QuickLaunchEntries(const MacroList& macros) {
    QList<QuickLaunchEntry> entries;
    for (int i = 0; i < macros.count(); ++i) {
        const TSchedFields f = macros.ReadSchedFields(i);
        if (f.quickLaunch == u'N' || f.name.isEmpty()) continue;
        entries.append({i, f.name, f.hotKey.isEmpty() ? QString() : HotKeyText(f.hotKey), false});
    }
    // A stable sort keeps list order for names that differ only in case.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    // Each twentieth entry opens a column: with 45 entries, entries 20 and 40 get the break.
    for (qsizetype i = kQuickLaunchColumn; i < entries.size(); i += kQuickLaunchColumn)
        entries[i].columnBreak = true;
    return entries;
}
