// The scheduler service as a user starts it: its command line, and thirty simulated days of a
// thousand macros with mixed schedules, checked run by run against an expectation computed
// here from the schedules alone, in UTC and across both changes of summer time.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>

#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>

#include "manager/macrolist.h"
#include "manager/schedulerservice.h"

namespace {

const QString kScheduler = QStringLiteral(TASKLOOM_SCHEDULER);

struct ServiceRun {
    int exitCode = -1;
    QStringList lines;
    QString errors;
};

ServiceRun RunService(const QStringList& args, const QString& zone, const QString& configHome) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), zone);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.remove(QStringLiteral("DISPLAY"));
    process.setProcessEnvironment(env);
    process.start(kScheduler, args);
    process.waitForFinished(600000);
    ServiceRun run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TEST(SchedulerServiceArgs, BadArgumentsAndFoldersCannotStart) {
    QTemporaryDir config;
    for (const QStringList& args : {
             QStringList{QStringLiteral("--speed=fast"), QStringLiteral("--from=2026-01-01 00:00")},
             QStringList{QStringLiteral("--from=yesterday")},
             QStringList{QStringLiteral("--speed=2")},
             QStringList{QStringLiteral("--from=2026-01-02 00:00"),
                         QStringLiteral("--until=2026-01-01 00:00")},
             QStringList{QStringLiteral("--frobnicate")},
             QStringList{QStringLiteral("--data-folder=/nonexistent/taskloom"),
                         QStringLiteral("--desktop=sim")},
         }) {
        QElapsedTimer wall;
        wall.start();
        const ServiceRun run = RunService(args, QStringLiteral("UTC"), config.path());
        EXPECT_EQ(run.exitCode, 2) << args.join(u' ').toStdString();
        EXPECT_FALSE(run.errors.isEmpty());
    }
    const auto parsed =
        ParseSchedulerServiceArgs({QStringLiteral("--from=2026-03-01 08:00:30"),
                                   QStringLiteral("--speed=max"), QStringLiteral("--dry-run")},
                                  nullptr);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->maxSpeed && parsed->dryRun);
    EXPECT_EQ(parsed->from->time(), QTime(8, 0, 30));
}

// One macro of the generated library and the times it must run in.
struct Plan {
    QString name;
    QString days;  // weekday digits, 1 = Sunday
    int dayOfMonth = 0;
    int minute = 0;  // minute of the day of the (first) slot
    int repeat = 0;
    int stop = -1;  // minute of the day; -1: no stop time
    int recovery = 0;
};

QString Two(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

TSchedFields Record(const Plan& p) {
    TSchedFields f = ParseSchedFields(DefaultMacroLine(p.name, QString()));
    f.days = p.days;
    f.dayOfMonth = QString::number(p.dayOfMonth);
    f.nextHour = f.startHour = Two(p.minute / 60);
    f.nextMinute = f.startMinute = Two(p.minute % 60);
    f.repeat = QString::number(p.repeat);
    f.stopHour = p.stop < 0 ? QStringLiteral("nn") : Two(p.stop / 60);
    f.stopMinute = p.stop < 0 ? QStringLiteral("nn") : Two(p.stop % 60);
    f.recovery = QString::number(p.recovery);
    f.scheduleEnabled = QStringLiteral("1");
    return f;
}

// A thousand macros: daily ones on chosen weekdays, monthly ones, ones repeating all day and
// ones repeating within a window; recovery "0" or "1".
QList<Plan> MakePlans() {
    QRandomGenerator random(20261213);
    const int repeats[] = {10, 15, 20, 30, 60};
    QList<Plan> plans;
    for (int i = 0; i < 1000; ++i) {
        Plan p;
        p.name = QStringLiteral("M%1").arg(i, 4, 10, QLatin1Char('0'));
        p.recovery = int(random.bounded(2));
        // One in eight repeats all day: they make most of the runs.
        switch (i % 8 == 2 ? 2 : i % 8 == 6 ? 0 : i % 4) {
            case 0:
                for (char d = '1'; d <= '7'; ++d)
                    if (random.bounded(2)) p.days += QLatin1Char(d);
                // Every fifth one in the small hours, where summer time begins and ends.
                p.minute = i % 5 == 0 ? 120 + int(random.bounded(60)) : int(random.bounded(1440));
                break;
            case 1:
                p.dayOfMonth = 1 + int(random.bounded(31));
                p.minute = int(random.bounded(1440));
                break;
            case 2:
                p.days = QStringLiteral("1234567");
                p.repeat = repeats[random.bounded(5)];
                p.minute = int(random.bounded(p.repeat));
                break;
            default:
                p.days = QStringLiteral("23456");
                p.repeat = repeats[1 + random.bounded(4)];
                p.minute = 360 + 60 * int(random.bounded(4));
                p.stop = p.minute + 240 + 60 * int(random.bounded(4));
                break;
        }
        plans.append(p);
    }
    return plans;
}

bool ScheduledOn(const Plan& p, const QDate& date) {
    return p.days.contains(QChar(u'0' + date.dayOfWeek() % 7 + 1)) ||
           (p.dayOfMonth > 0 && date.day() == p.dayOfMonth);
}

// The local time of a wall-clock minute, when that minute exists in the zone on that day.
std::optional<QDateTime> Existing(const QDate& date, int minute, const QTimeZone& zone) {
    const QTime time(minute / 60, minute % 60);
    const QDateTime at(date, time, zone);
    if (!at.isValid() || at.time() != time || at.date() != date) return std::nullopt;
    return at;
}

// The first minute of the day after a skipped hour, if the day has one.
std::optional<int> GapEnd(const QDate& date, const QTimeZone& zone) {
    for (int m = 0; m < 1440; ++m)
        if (!Existing(date, m, zone))
            for (int e = m; e < 1440; ++e)
                if (Existing(date, e, zone)) return e;
    return std::nullopt;
}

// What each macro must do, from the schedules alone: every slot that exists once, at its
// wall-clock time. Slots that summer time skips: a macro with recovery "1" catches up once
// at the first tick after the gap (a repeating one then counts on from there); with "0" they
// are lost, as the user chose.
QStringList Expected(const QList<Plan>& plans, const QDate& first, const QDate& last,
                     const QTimeZone& zone) {
    QStringList lines;
    // The first tick comes one second after the start.
    const auto add = [&](const QDate& d, int minute, const char* path, const QString& name) {
        const char* second = d == first && minute == 0 ? ":01 " : ":00 ";
        lines << d.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + Two(minute / 60) + u':' +
                     Two(minute % 60) + QLatin1String(second) + QLatin1String(path) + u' ' + name;
    };
    QMap<QDate, std::optional<int>> gaps;
    for (QDate d = first; d <= last; d = d.addDays(1))
        gaps[d] = GapEnd(d, zone);
    for (const Plan& p : plans) {
        int phase = p.minute % (p.repeat ? p.repeat : 1440);
        for (QDate d = first; d <= last; d = d.addDays(1)) {
            if (!ScheduledOn(p, d)) continue;
            const std::optional<int> gapEnd = gaps.value(d);
            QList<int> times;
            if (p.repeat == 0) {
                times << p.minute;
            } else if (p.stop < 0) {
                for (int m = phase; m < 1440; m += p.repeat)
                    times << m;
            } else {
                for (int m = p.minute; m < p.stop; m += p.repeat)
                    times << m;
            }
            bool caughtUp = false;
            for (int m : times) {
                if (!gapEnd || Existing(d, m, zone)) {
                    if (caughtUp && gapEnd && m <= *gapEnd) continue;  // folded into the catch-up
                    add(d, m, "schedule", p.name);
                } else if (p.recovery == 1 && !caughtUp && gapEnd) {
                    add(d, *gapEnd, "recovery", p.name);
                    caughtUp = true;
                }
            }
            if (caughtUp && p.repeat) {
                // The repetition counts on from the catch-up.
                lines.removeIf([&](const QString& l) {
                    return l.startsWith(d.toString(QStringLiteral("yyyy-MM-dd"))) &&
                           l.endsWith(QStringLiteral(" schedule ") + p.name);
                });
                for (int m : times)
                    if (m < *gapEnd && Existing(d, m, zone)) add(d, m, "schedule", p.name);
                phase = *gapEnd % p.repeat;
                for (int m = *gapEnd + p.repeat; m < 1440; m += p.repeat)
                    add(d, m, "schedule", p.name);
            }
        }
    }
    return lines;
}

// Thirty days from the first day's midnight to the last day's 23:59:59; a change of summer
// time falls in the first week.
struct Month {
    const char* zone;
    const char* first;
    const char* last;
};

void PrintTo(const Month& month, std::ostream* os) {
    *os << month.zone << ' ' << month.first << ".." << month.last;
}

// The sanitizer tree runs the first week only: it looks for memory faults, which a week of
// runs shows as well as a month.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSanitizerDays = 7;
#else
constexpr int kSanitizerDays = 0;
#endif

class ThirtyDays : public ::testing::TestWithParam<Month> {};

TEST_P(ThirtyDays, EverySlotRunsOnceAndOnlyOnce) {
    const Month& month = GetParam();
    QTemporaryDir data, config;
    const QList<Plan> plans = MakePlans();
    const QDate first = QDate::fromString(QLatin1String(month.first), Qt::ISODate);
    const QDate last = kSanitizerDays ? first.addDays(kSanitizerDays - 1)
                                      : QDate::fromString(QLatin1String(month.last), Qt::ISODate);
    MacroList library;
    for (const Plan& p : plans)
        library.lines().append(FormatSchedFields(Record(p)));
    ASSERT_TRUE(library.save(data.filePath(QStringLiteral("macros12.dat"))));

    QElapsedTimer wall;
    wall.start();
    const ServiceRun run = RunService(
        {QStringLiteral("--data-folder=") + data.path(), QStringLiteral("--desktop=sim"),
         QStringLiteral("--from=") + first.toString(Qt::ISODate) + QStringLiteral(" 00:00"),
         QStringLiteral("--until=") + last.toString(Qt::ISODate) + QStringLiteral(" 23:59:59"),
         QStringLiteral("--speed=max"), QStringLiteral("--dry-run")},
        QLatin1String(month.zone), config.path());
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // The figure a user sees for a month's preview of a large library.
    RecordProperty("service_wall_ms", int(wall.elapsed()));
    std::printf("thirty days, %s: %lld runs in %lld ms\n", month.zone,
                static_cast<long long>(run.lines.size()), static_cast<long long>(wall.elapsed()));

    const QTimeZone zone(QByteArray(month.zone));
    QStringList expected = Expected(plans, first, last, zone);
    QStringList actual = run.lines;
    expected.sort();
    actual.sort();
    // Report the first differences by name, not a wall of text.
    QStringList missing, extra;
    std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(),
                        std::back_inserter(missing));
    std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(),
                        std::back_inserter(extra));
    EXPECT_TRUE(missing.isEmpty())
        << missing.size() << " missing, first: " << missing.mid(0, 5).join(u" | ").toStdString();
    EXPECT_TRUE(extra.isEmpty()) << extra.size()
                                 << " extra, first: " << extra.mid(0, 5).join(u" | ").toStdString();
    EXPECT_GT(actual.size(), 1000 * first.daysTo(last));

    // The library was written at the end, with the last runs in it.
    MacroList written;
    ASSERT_TRUE(written.load(data.filePath(QStringLiteral("macros12.dat"))));
    EXPECT_EQ(written.count(), 1000);
    EXPECT_NE(written.lines(), library.lines());
}

INSTANTIATE_TEST_SUITE_P(Service, ThirtyDays,
                         ::testing::Values(Month{"UTC", "2026-03-25", "2026-04-23"},
                                           Month{"Europe/Berlin", "2026-03-25", "2026-04-23"},
                                           Month{"Europe/Berlin", "2026-10-22", "2026-11-20"}),
                         [](const auto& info) {
                             return (QString::fromLatin1(info.param.zone).remove(u'/') +
                                     QString::fromLatin1(info.param.first).left(7).remove(u'-'))
                                 .toStdString();
                         });

}  // namespace
