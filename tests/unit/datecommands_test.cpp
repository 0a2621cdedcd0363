// Date and time commands read the local clock and format it.
#include <gtest/gtest.h>

#include <QDateTime>

#include "engine/datetimefmt.h"
#include "tests/support/testengine.h"

namespace {

TEST(DateCommands, PartsOfTheLocalClock) {
    // Run twice when the clock passed a second between reading it and running the script.
    for (int attempt = 0; attempt < 3; ++attempt) {
        TestEngine t;
        const QDateTime before = QDateTime::currentDateTime();
        t.run(
            "GetDate>d\nGetTime>t\nYear>y\nMonth>m\nDay>dd\nHour>h\nMin>mi\nSec>s\n"
            "DayOfWeek>w\nSOWrite>%d%|%t%|%y%|%m%|%dd%|%h%|%mi%|%s%|%w%");
        const QDateTime after = QDateTime::currentDateTime();
        if (before.toSecsSinceEpoch() != after.toSecsSinceEpoch()) continue;
        const QString expected = QStringList{ShortDateText(before.date()),
                                             LongTimeText(before.time()),
                                             before.toString("yyyy"),
                                             before.toString("MM"),
                                             before.toString("dd"),
                                             before.toString("HH"),
                                             before.toString("mm"),
                                             before.toString("ss"),
                                             QString::number(before.date().dayOfWeek() % 7 + 1)}
                                     .join(u'|');
        EXPECT_EQ(t.host.output, expected);
        return;
    }
    FAIL() << "the clock never held still for a second";
}

}  // namespace
