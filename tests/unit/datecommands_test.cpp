// Date and time commands read the engine's clock and write its parts in the user's formats.
#include <gtest/gtest.h>

#include <QDateTime>

#include "engine/datetimefmt.h"
#include "tests/support/testengine.h"

namespace {

// Pins the locale of the date and time texts for one test.
struct LocaleScope {
    explicit LocaleScope(const char* name) {
        SetDateTimeLocale(QLocale(QString::fromLatin1(name)));
    }
    ~LocaleScope() { ResetDateTimeLocale(); }
};

QString RunAt(const QDateTime& now, const char* script) {
    TestEngine t;
    t.engine.context().setClock([now] { return now; });
    t.run(QString::fromUtf8(script));
    return t.host.output;
}

const char* const kParts =
    "Year>y\nMonth>m\nDay>d\nHour>h\nMin>mi\nSec>s\nDayOfWeek>w\n"
    "SOWrite>%y%-%m%-%d% %h%:%mi%:%s% %w%";

TEST(DateCommands, PartsOfTheClock) {
    const struct {
        QDateTime now;
        const char* output;
    } cases[] = {
        {{{2026, 3, 1}, {14, 5, 9}}, "2026-03-01 14:05:09 1"},  // a Sunday: 1
        {{{2026, 2, 28}, {0, 0, 0}}, "2026-02-28 00:00:00 7"},  // a Saturday: 7
        {{{2024, 2, 29}, {23, 59, 59}}, "2024-02-29 23:59:59 5"},
        {{{999, 12, 31}, {9, 30, 0}}, "0999-12-31 09:30:00 3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunAt(c.now, kParts), QString::fromUtf8(c.output)) << c.output;
}

TEST(DateCommands, DateAndTimeInTheLocaleFormats) {
    const struct {
        const char* locale;
        QDateTime now;
        const char* output;
    } cases[] = {
        // The C locale: month/day/year and a 24-hour clock.
        {"C", {{2026, 3, 1}, {14, 5, 9}}, "3/1/2026 14:05:09"},
        {"C", {{2026, 12, 31}, {0, 0, 7}}, "12/31/2026 00:00:07"},
        // Two-digit years of the locale's short format become four digits; no time zone.
        {"de_DE", {{2026, 3, 1}, {14, 5, 9}}, "01.03.2026 14:05:09"},
        {"en_GB", {{2026, 3, 1}, {14, 5, 9}}, "01/03/2026 14:05:09"},
    };
    for (const auto& c : cases) {
        LocaleScope locale(c.locale);
        EXPECT_EQ(RunAt(c.now, "GetDate>d\nGetTime>t\nSOWrite>%d% %t%"),
                  QString::fromUtf8(c.output))
            << c.locale;
    }
}

TEST(DateCommands, ShortDatesReadBackInTheSameFormat) {
    LocaleScope locale("de_DE");
    EXPECT_EQ(ParseShortDate(QStringLiteral(" 01.03.2026 ")), QDate(2026, 3, 1));
    EXPECT_FALSE(ParseShortDate(QStringLiteral("3/1/2026")).isValid());
}

TEST(DateCommands, AnEmptyClockMeansTheSystemClock) {
    TestEngine t;
    t.engine.context().setClock([] { return QDateTime({1990, 1, 1}, {}); });
    t.engine.context().setClock(nullptr);
    const int before = QDate::currentDate().year();
    t.run(QStringLiteral("Year>y\nSOWrite>%y%"));
    EXPECT_GE(t.host.output.toInt(), before);
    EXPECT_LE(t.host.output.toInt(), before + 1);
}

}  // namespace
