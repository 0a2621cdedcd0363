// The tray's quick-launch menu: which macros, in which order, and where columns break.
#include <gtest/gtest.h>

#include "manager/macrolist.h"
#include "manager/quicklaunch.h"

namespace {

TEST(QuickLaunch, ListedMacrosByNameWithTheirKeysInColumnsOfTwenty) {
    MacroList macros;
    for (int i = 25; i >= 1; --i) {
        TSchedFields f = ParseSchedFields(DefaultMacroLine(
            QStringLiteral("m%1").arg(i, 2, 10, QChar(u'0')), QStringLiteral("g")));
        f.quickLaunch = i == 3 ? QStringLiteral("N") : i == 4 ? QString() : QStringLiteral("Y");
        if (i == 1) f.hotKey = QStringLiteral("5K");
        macros.lines() << FormatSchedFields(f);
    }
    const QList<QuickLaunchEntry> entries = QuickLaunchEntries(macros);
    ASSERT_EQ(entries.size(), 24);  // "N" is left out; an empty flag counts as listed
    EXPECT_EQ(entries.first().name, "m01");
    EXPECT_EQ(entries.first().hotKeyText, "CTRL+K");
    EXPECT_EQ(entries.at(2).name, "m04");
    EXPECT_EQ(entries.first().index, 24);
    for (qsizetype i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries.at(i).columnBreak, i == 20) << i;
}

}  // namespace
