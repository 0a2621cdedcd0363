// The scheduler on a settable clock: due times, repeats and stop times, days, triggers, custom
// triggers, recovery and gaps, password modes, hot keys and the command-line run.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "engine/datetimefmt.h"
#include "engine/vovadir.h"
#include "manager/clock.h"
#include "manager/groups.h"
#include "manager/hotkeys.h"
#include "manager/scheduler.h"
#include "manager/settings.h"
#include "platform/vkeys.h"
#include "tests/support/testengine.h"

namespace {

// Records what the scheduler asks of its host.
class RecordingHost : public ManagerHost {
public:
    // Records every name asked for and hands out the queued answers in order. Once the queue is
    // empty it returns no answer, which tests use to leave a prompt unanswered.
    std::optional<QString> askPassword(const QString& name) override {
        asked << name;
        if (passwords.isEmpty()) return std::nullopt;
        return passwords.takeFirst();
    }
    void showMessage(const QString& text, MsgKind) override { messages << text; }
    // Each run becomes "yyyy-MM-dd hh:mm path name". Seconds are dropped, so runs within one
    // minute share a stamp.
    void runStarting(const QDateTime& at, RunPath path, const QString& name) override {
        runs << at.toString(QStringLiteral("yyyy-MM-dd hh:mm")) + u' ' + RunPathName(path) + u' ' +
                    name;
    }
    void runningChanged(bool on) override { runningLog << on; }
    void pauseChanged(bool paused, const QString& text) override {
        // A pause logs its message text and a resume logs "resumed", so the log reads as a
        // sequence of transitions.
        pauseLog << (paused ? text : QStringLiteral("resumed"));
    }
    void libraryWriteFailed(const QString& message) override { writeFailures << message; }

    // The host only appends to these lists, in call order; tests compare them or clear them.
    QStringList asked, messages, runs, pauseLog, writeFailures;
    // Answers for askPassword, consumed from the front.
    QList<std::optional<QString>> passwords;
    QList<bool> runningLog;
};

// A record with the fields the scheduler reads; the rest as a new macro has them.
TSchedFields Macro(const QString& name) {
    // Starts from the default record for group {G} and makes it due daily at 09:30. Start equals
    // next, so a repeat that passes its stop time resets to the same slot. Repeat and recovery are
    // off, the schedule is on, the run state is "I" and the trigger state is "H".
    TSchedFields f = ParseSchedFields(DefaultMacroLine(name, QStringLiteral("{G}")));
    f.nextHour = QStringLiteral("09");
    f.nextMinute = QStringLiteral("30");
    f.startHour = f.nextHour;
    f.startMinute = f.nextMinute;
    f.days = QStringLiteral("1234567");
    f.dayOfMonth = QStringLiteral("0");
    f.repeat = QStringLiteral("0");
    f.scheduleEnabled = QStringLiteral("1");
    f.recovery = QStringLiteral("0");
    f.runState = QStringLiteral("I");
    f.triggerState = QStringLiteral("H");
    f.passwordMode = QStringLiteral("0");
    return f;
}

// The scheduler is built from t, host, macros and clock, which are declared above it and so are
// constructed first; that member order must stay. The C locale keeps date text such as lastRun the
// same on any machine.
struct SchedulerTest : ::testing::Test {
    SchedulerTest() : scheduler(macros, t.engine, host) {
        SetDateTimeLocale(QLocale::c());
        scheduler.setClock(&clock);
        scheduler.setDataFolder(t.dir.path());
        scripts = t.dir.filePath(QStringLiteral("scripts"));
        QDir().mkpath(scripts);
        // The groups ini maps group {G} to the scripts folder, so the files written by script()
        // are the ones a run of a {G} macro reads.
        QFile ini(t.dir.filePath(QLatin1String(kGroupsIniName)));
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(("[{G}]\r\nName=Work\r\nPath=" + scripts.toUtf8() + "\r\n").constData());
    }
    // add appends a formatted line to the macro list, and record rereads a macro's fields by name,
    // so tests see what the scheduler wrote back.
    void add(const TSchedFields& f) { macros.lines().append(FormatSchedFields(f)); }
    TSchedFields record(const QString& name) const {
        return macros.ReadSchedFields(macros.FindMacro(name));
    }
    void script(const QString& name, const QString& text) {
        QFile file(scripts + u'/' + name + QStringLiteral(".scp"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    // Ticks every `step` seconds from `from` up to and including `to`, running what was posted.
    void simulate(const QDateTime& from, const QDateTime& to, int step = 1) {
        for (QDateTime at = from; at <= to; at = at.addSecs(step)) {
            clock.set(at);
            scheduler.Tick();
            scheduler.RunPendingRequests();
        }
    }
    // Builds a local time; seconds default to zero.
    static QDateTime At(int y, int mo, int d, int h, int mi, int s = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
    }

    TestEngine t;
    RecordingHost host;
    MacroList macros;
    TestClock clock;
    MacroScheduler scheduler;
    QString scripts;
};

// ---- Due times ----

TEST_F(SchedulerTest, RepeatEndsAtTheStopTimeAndStartsAgainNextDay) {
    // Dry run is on and no script is written for this macro, yet its runs still reach the host's
    // runStarting.
    scheduler.setDryRun(true);
    TSchedFields f = Macro(QStringLiteral("Every15"));
    f.repeat = QStringLiteral("15");
    f.stopHour = QStringLiteral("10");
    f.stopMinute = QStringLiteral("00");
    add(f);
    // Trace: 09:30 runs and moves next to 09:45. 09:45 runs and moves it to 10:00. 10:00 is the
    // stop time, so it does not run, and next goes back to the 09:30 start.
    simulate(At(2026, 3, 2, 9, 29), At(2026, 3, 2, 10, 1));
    EXPECT_EQ(host.runs, (QStringList{"2026-03-02 09:30 schedule Every15",
                                      "2026-03-02 09:45 schedule Every15"}));
    EXPECT_EQ(record("Every15").nextHour + record("Every15").nextMinute, "0930");
    // The next day's twenty-second window around 09:30 adds exactly a third run.
    simulate(At(2026, 3, 3, 9, 29, 50), At(2026, 3, 3, 9, 30, 10));
    EXPECT_EQ(host.runs.size(), 3);
}

TEST_F(SchedulerTest, RepeatWrapsPastMidnight) {
    scheduler.setDryRun(true);
    TSchedFields f = Macro(QStringLiteral("Late"));
    f.nextHour = f.startHour = QStringLiteral("23");
    f.nextMinute = f.startMinute = QStringLiteral("50");
    f.repeat = QStringLiteral("20");
    // "nn" leaves the stop time unset, so repeats go on across midnight.
    f.stopHour = f.stopMinute = QStringLiteral("nn");
    add(f);
    // Trace, ticking every 5 seconds: 23:50 runs. Adding 20 minutes gives 00:10 on the next date,
    // which runs, and next becomes 00:30.
    simulate(At(2026, 3, 2, 23, 49, 30), At(2026, 3, 3, 0, 10, 30), 5);
    EXPECT_EQ(host.runs,
              (QStringList{"2026-03-02 23:50 schedule Late", "2026-03-03 00:10 schedule Late"}));
    EXPECT_EQ(record("Late").nextHour + record("Late").nextMinute, "0030");
}

TEST_F(SchedulerTest, DaysAndDayOfMonthChooseTheDays) {
    scheduler.setDryRun(true);
    struct Case {
        const char* name;
        const char* days;
        const char* dayOfMonth;
        const char* enabled;
    };
    // Day digits count Sunday as 1: 2026-03-01 is a Sunday, and "2" picks the Mondays 2, 9, 16, 23
    // and 30. An empty day list with a day of month picks that date. A disabled schedule runs on
    // no day, even with all seven digits.
    const Case cases[] = {
        {"MondayOnly", "2", "0", "1"},
        {"The15th", "", "15", "1"},
        {"The7th", "", "7", "1"},  // read as "07"
        {"Disabled", "1234567", "0", "0"},
    };
    for (const Case& c : cases) {
        TSchedFields f = Macro(QLatin1String(c.name));
        f.days = QLatin1String(c.days);
        f.dayOfMonth = QLatin1String(c.dayOfMonth);
        f.scheduleEnabled = QLatin1String(c.enabled);
        add(f);
    }
    // 2026-03-01 is a Sunday; every day of March at the due minute.
    for (int day = 1; day <= 31; ++day)
        simulate(At(2026, 3, day, 9, 29, 40), At(2026, 3, day, 9, 31, 0), 20);
    EXPECT_EQ(host.runs, (QStringList{
                             "2026-03-02 09:30 schedule MondayOnly",
                             "2026-03-07 09:30 schedule The7th",
                             "2026-03-09 09:30 schedule MondayOnly",
                             "2026-03-15 09:30 schedule The15th",
                             "2026-03-16 09:30 schedule MondayOnly",
                             "2026-03-23 09:30 schedule MondayOnly",
                             "2026-03-30 09:30 schedule MondayOnly",
                         }));
}

// A real script runs here, not a dry run.
TEST_F(SchedulerTest, OnlyIdleRecordsAreLookedAtAndAMinuteRunsOnce) {
    TSchedFields f = Macro(QStringLiteral("Once"));
    add(f);
    // A run that ticks while it runs: the record is not idle, so nothing is posted again.
    script(QStringLiteral("Once"), QStringLiteral("Wait>2\n"));
    int nestedPosts = 0;
    // While the script waits, each event poll moves the clock one second and ticks again. Nothing
    // may be posted, because the record is not idle during its own run.
    t.host.onProcessEvents = [&] {
        clock.advance(1);
        scheduler.Tick();
        nestedPosts += scheduler.hasPendingRequests();
    };
    // Ticks at 09:30:00, :10 and on to :50. The record is idle again after the first run, so the
    // later ticks check that a minute runs only once.
    simulate(At(2026, 3, 2, 9, 30), At(2026, 3, 2, 9, 30, 59), 10);
    t.host.onProcessEvents = nullptr;
    EXPECT_EQ(host.runs, QStringList{"2026-03-02 09:30 schedule Once"});
    EXPECT_EQ(nestedPosts, 0);
    EXPECT_EQ(record("Once").runState, "I");
    // lastRun holds the date of the run as short date text, and runningChanged was called exactly
    // once on and once off.
    EXPECT_EQ(record("Once").lastRun, ShortDateText(QDate(2026, 3, 2)));
    EXPECT_EQ(host.runningLog, (QList<bool>{true, false}));
}

// ---- Triggers ----

TEST_F(SchedulerTest, FileTriggerFiresOnceUntilTheFileGoesAndComesBack) {
    scheduler.setDryRun(true);
    const QString target = t.dir.filePath(QStringLiteral("flag.txt"));
    QFile(target).open(QIODevice::WriteOnly);
    TSchedFields f = Macro(QStringLiteral("OnFile"));
    // With an empty due time only the trigger remains. The trigger text is a code, a U+00A4
    // separator and the file path.
    f.nextHour = f.nextMinute = QString();
    f.trigger = QStringLiteral("10\u00A4") + target;
    add(f);
    QDateTime at = At(2026, 3, 2, 12, 0);
    // Each tick happens one second after the last and covers a single instant.
    const auto tick = [&] {
        simulate(at, at);
        at = at.addSecs(1);
    };
    tick();
    // The file still exists at the second tick, yet the trigger does not fire again.
    tick();
    EXPECT_EQ(host.runs.size(), 1);
    QFile::remove(target);
    // Once the file is gone the trigger state returns to "H", which lets its next appearance fire.
    tick();
    EXPECT_EQ(record("OnFile").triggerState, "H");
    QFile(target).open(QIODevice::WriteOnly);
    tick();
    tick();
    EXPECT_EQ(host.runs.size(), 2);
    EXPECT_TRUE(host.runs.last().endsWith(" trigger OnFile"));
}

// The folder holds 11 .txt files, a hidden file and a subfolder. The stored count of 12 shows that
// the hidden file counts and the subfolder does not.
TEST_F(SchedulerTest, FolderContentTriggersCountEveryFile) {
    scheduler.setDryRun(true);
    const QString folder = t.dir.filePath(QStringLiteral("inbox"));
    QDir().mkpath(folder + QStringLiteral("/sub"));
    for (int i = 0; i < 11; ++i)
        QFile(folder + QStringLiteral("/f%1.txt").arg(i)).open(QIODevice::WriteOnly);
    QFile(folder + QStringLiteral("/.hidden")).open(QIODevice::WriteOnly);  // 12 files
    TSchedFields added = Macro(QStringLiteral("Added"));
    added.trigger = QStringLiteral("22\u00A4") + folder;
    TSchedFields removed = Macro(QStringLiteral("Removed"));
    removed.trigger = QStringLiteral("23\u00A4") + folder;
    add(added);
    add(removed);
    QDateTime at = At(2026, 3, 2, 12, 0);
    const auto tick = [&] {
        simulate(at, at);
        at = at.addSecs(1);
    };
    // The first tick only records the count, so neither trigger fires.
    tick();
    EXPECT_TRUE(host.runs.isEmpty());
    EXPECT_EQ(record("Added").triggerState, "12");
    QFile(folder + QStringLiteral("/noext")).open(QIODevice::WriteOnly);  // the 13th
    // Going from 12 to 13 files fires only the code 22 trigger. The stamp stays 12:00 because the
    // ticks are seconds apart.
    tick();
    EXPECT_EQ(host.runs, QStringList{"2026-03-02 12:00 trigger Added"});
    QFile::remove(folder + QStringLiteral("/f0.txt"));
    // Dropping back to 12 files fires the code 23 trigger, which stores the new count.
    tick();
    EXPECT_EQ(host.runs.last(), "2026-03-02 12:00 trigger Removed");
    EXPECT_EQ(record("Removed").triggerState, "12");
}

// A bare window pattern fires when a matching window appears, and the "01" prefix fires when it
// closes. The disabled macro never fires.
TEST_F(SchedulerTest, WindowTriggersAndDisabledMacros) {
    scheduler.setDryRun(true);
    TSchedFields opened = Macro(QStringLiteral("Opened"));
    opened.trigger = QStringLiteral("Notes*");
    TSchedFields closed = Macro(QStringLiteral("Closed"));
    closed.trigger = QStringLiteral("01\u00A4Notes*");
    TSchedFields off = Macro(QStringLiteral("Off"));
    off.trigger = QStringLiteral("Notes*");
    off.scheduleEnabled = QStringLiteral("0");
    for (const auto& f : {opened, closed, off})
        add(f);
    QDateTime at = At(2026, 3, 2, 12, 0);
    const auto tick = [&] {
        simulate(at, at);
        at = at.addSecs(1);
    };
    // The first tick sees no matching window, which sets the baseline.
    tick();
    const tl::WindowId w =
        t.desktop.addWindow(QStringLiteral("Notes - draft"), QStringLiteral("Editor"));
    tick();
    EXPECT_EQ(host.runs, QStringList{"2026-03-02 12:00 trigger Opened"});
    t.desktop.removeWindow(w);
    tick();
    EXPECT_EQ(host.runs.last(), "2026-03-02 12:00 trigger Closed");
    // There are two runs in all: the disabled Off pattern matched the same window but added none.
    EXPECT_EQ(host.runs.size(), 2);
}

TEST_F(SchedulerTest, CustomTriggerFiresOnTrueAndRearmsOnlyOnUpperCaseReset) {
    scheduler.setDryRun(true);
    const QString flag = t.dir.filePath(QStringLiteral("state.txt"));
    const QString trigger =
        t.write(QStringLiteral("custom.scp"),
                QStringLiteral("SRT>Trigger\nReadLn>%s%,1,v\nLet>MACRO_RESULT=%v%\nEND>Trigger\n"
                               "SRT>Reset\nReadLn>%s%,2,v\nLet>MACRO_RESULT=%v%\nEND>Reset\n")
                    .replace(QLatin1String("%s%"), flag));
    const auto state = [&](const char* trig, const char* reset) {
        QFile file(flag);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(QByteArray(trig) + "\r\n" + reset + "\r\n");
    };
    TSchedFields f = Macro(QStringLiteral("Custom"));
    f.trigger = QStringLiteral("30\u00A4") + trigger;
    add(f);
    scheduler.RegisterMacroHotKeys();
    // The custom trigger is listed once RegisterMacroHotKeys has run.
    ASSERT_EQ(scheduler.customTriggers().size(), 1);
    QDateTime at = At(2026, 3, 2, 12, 0);
    const auto tick = [&] {
        simulate(at, at);
        at = at.addSecs(1);
    };
    // Trace: "false" does not fire. With "true", the next tick fires once. A further tick with
    // lowercase "true" for Reset stays fired. "TRUE" re-arms on one tick without firing, and the
    // tick after that fires again.
    state("false", "true");
    tick();
    EXPECT_TRUE(host.runs.isEmpty());
    state("true", "true");
    tick();
    tick();  // fired: only "Reset" runs now, and "true" does not re-arm
    EXPECT_EQ(host.runs.size(), 1);
    state("true", "TRUE");
    tick();  // re-armed, not fired
    EXPECT_EQ(host.runs.size(), 1);
    tick();
    EXPECT_EQ(host.runs.size(), 2);
}

// ---- Recovery ----

TEST_F(SchedulerTest, StartupRecoveryByMode) {
    scheduler.setDryRun(true);
    TSchedFields missed = Macro(QStringLiteral("Missed"));  // 09:30, mode 1
    missed.recovery = QStringLiteral("1");
    TSchedFields ranToday = missed;
    ranToday.name = QStringLiteral("RanToday");
    ranToday.lastRun = ShortDateText(QDate(2026, 3, 2));
    TSchedFields always = Macro(QStringLiteral("Always"));
    always.recovery = QStringLiteral("2");
    always.runState = QStringLiteral("R");                    // left running by a crash
    TSchedFields forward = Macro(QStringLiteral("Forward"));  // mode 0, every 15 from 08:00
    forward.startHour = forward.nextHour = QStringLiteral("08");
    forward.startMinute = forward.nextMinute = QStringLiteral("00");
    forward.repeat = QStringLiteral("15");
    forward.stopHour = forward.stopMinute = QStringLiteral("nn");
    for (const auto& f : {missed, ranToday, always, forward})
        add(f);
    // The clock is set to 11:07, and StartupRecovery is called directly, without a Tick.
    clock.set(At(2026, 3, 2, 11, 7));
    // Missed (mode 1) was due at 09:30 and has no run today, so it runs. RanToday has today's
    // lastRun, so it does not. Always (mode 2) runs, and its leftover "R" becomes "I". Forward
    // (mode 0) only moves next to the first 15-minute slot after 11:07 counted from 08:00, which
    // is 11:15.
    scheduler.StartupRecovery();
    EXPECT_EQ(host.runs, (QStringList{"2026-03-02 11:07 recovery Missed",
                                      "2026-03-02 11:07 recovery Always"}));
    EXPECT_EQ(record("Always").runState, "I");
    EXPECT_EQ(record("Missed").lastRun, ShortDateText(QDate(2026, 3, 2)));
    EXPECT_EQ(record("Forward").nextHour + record("Forward").nextMinute, "1115");
}

TEST_F(SchedulerTest, AGapInTheTicksIsRecoveredOnceAndABackwardJumpRunsNothingTwice) {
    scheduler.setDryRun(true);
    TSchedFields missed = Macro(QStringLiteral("Missed"));
    missed.recovery = QStringLiteral("1");
    TSchedFields always = Macro(QStringLiteral("Always"));
    always.nextHour = always.startHour = QStringLiteral("23");
    always.recovery = QStringLiteral("2");
    TSchedFields skipped = Macro(QStringLiteral("Skipped"));  // mode 0: nothing to catch up
    skipped.nextMinute = skipped.startMinute = QStringLiteral("45");
    for (const auto& f : {missed, always, skipped})
        add(f);
    // At the 09:00 startup, Missed (due 09:30) is not yet due, while Always (mode 2, due 23:30)
    // runs at once.
    clock.set(At(2026, 3, 2, 9, 0));
    scheduler.StartupRecovery();
    // These five ticks post nothing. After the gap below, Skipped's 09:45 slot lies inside it, but
    // with mode 0 it is not caught up.
    simulate(At(2026, 3, 2, 9, 0, 1), At(2026, 3, 2, 9, 0, 5));
    // The machine sleeps from 09:00 to 10:00.
    simulate(At(2026, 3, 2, 10, 0), At(2026, 3, 2, 10, 0, 5));
    // "Always" ran at the start only; after the gap it runs only for a missed slot.
    EXPECT_EQ(host.runs, (QStringList{"2026-03-02 09:00 recovery Always",
                                      "2026-03-02 10:00 recovery Missed"}));
    // The clock is set back over the slot that already ran: no second run.
    simulate(At(2026, 3, 2, 9, 29, 50), At(2026, 3, 2, 9, 30, 30));
    EXPECT_EQ(host.runs.size(), 2);
}

// ---- Passwords ----

struct PasswordCase {
    const char* mode;
    bool asksOnSchedule;
    bool asksOnRunNow;
};

// Each case reuses the whole scheduler fixture.
class PasswordModes : public SchedulerTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordModes, AskWhereTheModeSays) {
    const PasswordCase& c = GetParam();
    WriteSetting(QStringLiteral("RunReminder"), QStringLiteral("1"));
    TVOVadir cipher;
    // The plain password file is encrypted into scripts/Locked.pwd with the password file key and
    // then deleted, so only the encrypted copy remains.
    const QString plain = t.write(QStringLiteral("pw.txt"), QStringLiteral("secret\r\n"));
    cipher.key = QLatin1String(kPasswordFileKey);
    ASSERT_TRUE(cipher.EncryptFile(plain, scripts + QStringLiteral("/Locked.pwd")));
    QFile::remove(plain);
    script(QStringLiteral("Locked"), QStringLiteral("Let>MACRO_RESULT=ran\n"));
    TSchedFields f = Macro(QStringLiteral("Locked"));
    f.passwordMode = QLatin1String(c.mode);
    add(f);
    // Two correct answers are queued, so both the scheduled run and RunNow succeed whichever of
    // them asks.
    host.passwords = {QStringLiteral("secret"), QStringLiteral("secret")};
    simulate(At(2026, 3, 2, 9, 30), At(2026, 3, 2, 9, 30));
    EXPECT_EQ(host.asked.size(), c.asksOnSchedule ? 1 : 0);
    host.asked.clear();
    // Index 0 is the only macro in the list.
    scheduler.RunNow(0);
    EXPECT_EQ(host.asked.size(), c.asksOnRunNow ? 1 : 0);
    // Both runs happen in every mode, since each prompt that comes is answered correctly.
    EXPECT_EQ(host.runs.size(), 2);
    // Nothing decrypted ever reaches the disk.
    EXPECT_FALSE(QFile::exists(scripts + QStringLiteral("/Locked.pdc")));
    EXPECT_TRUE(t.engine.encryptedPassword.isEmpty());
}

// Mode table: 1 never asks, 2 asks only on RunNow, 3 asks only on the schedule, and 4 asks on
// both.
INSTANTIATE_TEST_SUITE_P(Scheduler, PasswordModes,
                         ::testing::Values(PasswordCase{"1", false, false},
                                           PasswordCase{"2", false, true},
                                           PasswordCase{"3", true, false},
                                           PasswordCase{"4", true, true}));

TEST_F(SchedulerTest, WrongOrMissingPasswordStopsTheRunButAdvancesTheSchedule) {
    TSchedFields f = Macro(QStringLiteral("Locked"));
    f.passwordMode = QStringLiteral("3");
    f.repeat = QStringLiteral("10");
    f.stopHour = f.stopMinute = QStringLiteral("nn");
    add(f);
    script(QStringLiteral("Locked"), QStringLiteral("Let>x=1\n"));
    host.passwords = {QStringLiteral("guess")};
    // Mode 3 asks on the scheduled run, and the only queued answer does not match.
    simulate(At(2026, 3, 2, 9, 30), At(2026, 3, 2, 9, 30));
    EXPECT_TRUE(host.runs.isEmpty());
    EXPECT_EQ(host.messages, QStringList{"Error - Password File Missing"});
    // The schedule still advances: 09:30 plus the 10-minute repeat gives 09:40, since there is no
    // stop time.
    EXPECT_EQ(record("Locked").nextHour + record("Locked").nextMinute, "0940");
    EXPECT_EQ(record("Locked").runState, "I");
    EXPECT_FALSE(scheduler.running());
}

// ---- Hot keys ----

TEST(HotKeyCodes, CombinationAndReadableForm) {
    using tl::hkAlt, tl::hkCtrl, tl::hkShift, tl::hkWin;
    struct Case {
        const char* code;
        std::uint16_t vk;
        int modifiers;
        const char* text;
    };
    // A one-character code, alone or with prefix "1", means Ctrl+Alt; "2" means Shift+Alt, "3"
    // Ctrl+Shift, "7" Win and "X" Win+Alt. F and NP names and ESCAPE carry no modifier, and the
    // VK- form spells its modifiers out.
    const Case cases[] = {
        {"Q", 'Q', hkCtrl | hkAlt, "CTRL+ALT+Q"},
        {"1Q", 'Q', hkCtrl | hkAlt, "CTRL+ALT+Q"},
        {"27", '7', hkShift | hkAlt, "SHIFT+ALT+7"},
        {"3F5", tl::vk::F1 + 4, hkCtrl | hkShift, "CTRL+SHIFT+F5"},
        {"7E", 'E', hkWin, "WIN+E"},
        {"XA", 'A', hkWin | hkAlt, "WIN+ALT+A"},
        {"F12", tl::vk::F1 + 11, 0, "F12"},
        {"NP7", tl::vk::NUMPAD0 + 7, 0, "NP7"},
        {"NP/", tl::vk::DIVIDE, 0, "NP/"},
        {"ESCAPE", tl::vk::ESCAPE, 0, "ESCAPE"},
        {"VK-Ctrl+Alt+Q", 'Q', hkCtrl | hkAlt, "CTRL+ALT+Q"},
        {"VK-Shift+Esc", tl::vk::ESCAPE, hkShift, "SHIFT+ESC"},
    };
    for (const Case& c : cases) {
        const auto key = HotKeyCombination(QLatin1String(c.code));
        ASSERT_TRUE(key) << c.code;
        EXPECT_EQ(key->vk, c.vk) << c.code;
        EXPECT_EQ(key->modifiers, c.modifiers) << c.code;
        EXPECT_EQ(HotKeyText(QLatin1String(c.code)), QLatin1String(c.text)) << c.code;
    }
    // Rejected codes: empty text, function keys outside F1 to F12, NP without a valid key, "1FF",
    // a VK- form ending in "+", and an unknown VK- name.
    for (const char* bad : {"", "F13", "F0", "NP", "NPX", "1FF", "VK-Ctrl+", "VK-Nope"})
        EXPECT_FALSE(HotKeyCombination(QLatin1String(bad))) << bad;
    // ShortcutText writes Shift before Ctrl whatever the input order, and capitalises key names.
    EXPECT_EQ(ShortcutText(*ParseShortcutText(QStringLiteral("ctrl+shift+f5"))), "Shift+Ctrl+F5");
    EXPECT_EQ(ShortcutText(*ParseShortcutText(QStringLiteral("Pause"))), "Pause");
}

TEST(HotKeyCodes, AvailabilityAcrossCodeForms) {
    MacroList macros;
    const auto with = [&](const char* name, const char* code) {
        TSchedFields f = Macro(QLatin1String(name));
        f.hotKey = QLatin1String(code);
        macros.lines().append(FormatSchedFields(f));
    };
    with("A", "Q");
    with("B", "VK-Shift+Alt+W");
    // "1Q" resolves to Ctrl+Alt+Q, which A holds, so C cannot take it. A itself may keep it, and
    // its name is matched case-insensitively as "a".
    EXPECT_FALSE(IsHotKeyAvailable(macros, QStringLiteral("1Q"), QStringLiteral("C")));
    EXPECT_TRUE(IsHotKeyAvailable(macros, QStringLiteral("1Q"), QStringLiteral("a")));
    // Availability compares resolved combinations, not code text, so the VK- spelling of
    // Ctrl+Alt+Q clashes too.
    EXPECT_FALSE(IsHotKeyAvailable(macros, QStringLiteral("VK-Ctrl+Alt+Q"), QStringLiteral("C")));
    // "2W" is Shift+Alt+W, the same combination that B wrote in VK- form.
    EXPECT_FALSE(IsHotKeyAvailable(macros, QStringLiteral("2W"), QStringLiteral("C")));
    EXPECT_TRUE(IsHotKeyAvailable(macros, QStringLiteral("2X"), QStringLiteral("C")));
}

// Code "5K" is pressed here as Ctrl+K.
TEST_F(SchedulerTest, HotKeyRunsItsMacroAfterReleasingTheModifiers) {
    TSchedFields f = Macro(QStringLiteral("Keyed"));
    f.hotKey = QStringLiteral("5K");
    add(f);
    script(QStringLiteral("Keyed"), QStringLiteral("SOWriteLn>keyed ran\n"));
    scheduler.RegisterMacroHotKeys();
    clock.set(At(2026, 3, 2, 14, 0));
    // Input logging records the synthesised key-ups, which are counted below by virtual-key code.
    t.desktop.setInputLogging(true);
    ASSERT_TRUE(t.desktop.pressHotKey('K', tl::hkCtrl));
    t.desktop.pumpEvents();
    EXPECT_EQ(host.runs, QStringList{"2026-03-02 14:00 hotkey Keyed"});
    // The real script ran and wrote its line; the run went through the hotkey path and left the
    // record idle.
    EXPECT_EQ(t.host.output, "keyed ran\n");
    EXPECT_EQ(record("Keyed").runState, "I");
    EXPECT_FALSE(scheduler.running());
    // Modifiers and the key itself were let go before the macro ran.
    const QStringList keys = t.desktop.inputLog().filter(QStringLiteral("key up vk="));
    EXPECT_TRUE(keys.filter(QStringLiteral("vk=5b")).size() == 1 &&
                keys.filter(QStringLiteral("vk=4b")).size() == 2)
        << keys.join(u'|').toStdString();
}

TEST_F(SchedulerTest, AWrongPasswordOnAHotKeyLeavesTheMacroIdle) {
    TSchedFields f = Macro(QStringLiteral("Keyed"));
    f.hotKey = QStringLiteral("5K");
    f.passwordMode = QStringLiteral("2");
    add(f);
    scheduler.RegisterMacroHotKeys();
    // Mode 2 asks on a hotkey run too. With no queued answer the prompt returns nothing, and the
    // macro never starts.
    t.desktop.pressHotKey('K', tl::hkCtrl);
    t.desktop.pumpEvents();
    EXPECT_EQ(host.asked, QStringList{"Keyed"});
    EXPECT_TRUE(host.runs.isEmpty());
    EXPECT_EQ(record("Keyed").runState, "I");
    EXPECT_FALSE(scheduler.running());
}

TEST_F(SchedulerTest, The256thHotKeyIsNotRegisteredAndForeignKeysAreReported) {
    // Ctrl+Alt+Z is held by another program, and that is also what code "Z" of macro M0 resolves
    // to.
    t.desktop.holdForeignHotKey('Z', tl::hkCtrl | tl::hkAlt);
    for (int i = 0; i < 256; ++i) {
        TSchedFields f = Macro(QStringLiteral("M%1").arg(i));
        // The other macros cycle through Ctrl+F1 to Ctrl+F12.
        f.hotKey = i == 0 ? QStringLiteral("Z") : QStringLiteral("VK-Ctrl+F%1").arg(i % 12 + 1);
        add(f);
    }
    scheduler.RegisterMacroHotKeys();
    const HotKeyTable& table = scheduler.hotKeyTable();
    // M0 fails to register and is reported in heldElsewhere. The table stops at kMaxMacroHotKeys
    // entries, the last for macro 254, so M255 gets no key.
    EXPECT_EQ(table.entries().size(), kMaxMacroHotKeys);
    EXPECT_EQ(table.entries().last().macroIndex, 254);
    EXPECT_EQ(table.heldElsewhere(), QStringList{"Z"});
    // An entry's id stays registered with the desktop until UnregisterMacroHotKeys runs.
    const int id = table.entries().at(1).id;
    EXPECT_TRUE(t.desktop.registeredHotKey(id));
    scheduler.UnregisterMacroHotKeys();
    EXPECT_FALSE(t.desktop.registeredHotKey(id));
}

TEST_F(SchedulerTest, StopAndPauseKeys) {
    // The pause key comes from the ActPauseID setting; the stop key checked below is Shift+Escape.
    WriteSetting(QStringLiteral("ActPauseID"), QStringLiteral("Ctrl+P"));
    scheduler.RegisterSystemKeys();
    EXPECT_EQ(t.desktop.registeredHotKey(scheduler.stopKeyId()),
              std::make_pair(std::uint16_t(tl::vk::ESCAPE), int(tl::hkShift)));
    TSchedFields f = Macro(QStringLiteral("Long"));
    add(f);
    script(QStringLiteral("Long"), QStringLiteral("Wait>30\nSOWriteLn>not stopped\n"));
    int polls = 0;
    // On the fifth event poll during the 30-second wait, the key presses pause, resume and stop
    // the run, in that order.
    t.host.onProcessEvents = [&] {
        if (++polls == 5) {
            t.desktop.pressHotKey('P', tl::hkCtrl);  // pause ...
            t.desktop.pumpEvents();
            t.desktop.pressHotKey('P', tl::hkCtrl);  // ... resume ...
            t.desktop.pumpEvents();
            t.desktop.pressHotKey(tl::vk::ESCAPE, tl::hkShift);  // ... and stop
            t.desktop.pumpEvents();
        }
    };
    scheduler.RunNow(0);
    t.host.onProcessEvents = nullptr;
    // The pause message names the configured key.
    EXPECT_EQ(host.pauseLog, (QStringList{"Press Ctrl+P to resume", "resumed"}));
    // The stop ends the script during its Wait, so the output line is never written.
    EXPECT_TRUE(t.host.output.isEmpty());
    EXPECT_FALSE(scheduler.running());
}

// ---- Command line and the library file ----

TEST_F(SchedulerTest, CommandLineRunsAMacroOrAScriptFile) {
    TSchedFields f = Macro(QStringLiteral("Named"));
    add(f);
    script(QStringLiteral("Named"), QStringLiteral("Let>MACRO_RESULT=%who%\n"));
    const QString log = t.dir.filePath(QStringLiteral("run.log"));
    // Looking up "named" finds "Named", so names match case-insensitively. "who=me" sets the
    // variable the script returns, and the log settings make the run write run.log.
    CommandLineRun run = scheduler.RunMacroCommandLine(
        QStringLiteral("named"), QStringLiteral("who=me"), RunLogSettings{log}, RunPath::Remote);
    EXPECT_TRUE(run.found);
    EXPECT_EQ(run.result, "me");
    EXPECT_TRUE(QFile::exists(log));
    const QString file =
        t.write(QStringLiteral("loose.scp"), QStringLiteral("Let>MACRO_RESULT=loose\n"));
    // A path to a .scp file that is no macro runs that file directly, here with no log settings.
    run = scheduler.RunMacroCommandLine(file, QString(), std::nullopt, RunPath::CommandLine);
    EXPECT_TRUE(run.found);
    EXPECT_EQ(run.result, "loose");
    // A name that is neither a macro nor a file reports not found.
    EXPECT_FALSE(scheduler
                     .RunMacroCommandLine(QStringLiteral("Nothing"), QString(), std::nullopt,
                                          RunPath::CommandLine)
                     .found);
    EXPECT_EQ(record("Named").runState, "I");
}

TEST_F(SchedulerTest, RunsAreWrittenToTheLibraryWithABackup) {
    scheduler.setDryRun(true);
    add(Macro(QStringLiteral("Saved")));
    // The library is saved once first, so a file already exists at libraryPath when
    // SaveLibrary(true) rewrites it; afterwards a .bak copy sits beside it.
    ASSERT_TRUE(macros.save(scheduler.libraryPath()));
    simulate(At(2026, 3, 2, 9, 30), At(2026, 3, 2, 9, 30));
    scheduler.SaveLibrary(true);
    MacroList reread;
    ASSERT_TRUE(reread.load(scheduler.libraryPath()));
    // The reread record carries the run date, which shows that lastRun reached the disk.
    EXPECT_EQ(reread.ReadSchedFields(0).lastRun, ShortDateText(QDate(2026, 3, 2)));
    EXPECT_TRUE(QFile::exists(scheduler.libraryPath() + QStringLiteral(".bak")));
    EXPECT_TRUE(host.writeFailures.isEmpty());
}

TEST_F(SchedulerTest, AutoLogonStartRunsItsMacroAndResetsTheMark) {
    scheduler.setDryRun(true);
    add(Macro(QStringLiteral("First")));
    add(Macro(QStringLiteral("Second")));
    // Mark 1 points at Second by its index.
    ASSERT_TRUE(WriteAutoLogonMacro(scheduler.groupsIniPath(), 1));
    clock.set(At(2026, 3, 2, 7, 0));
    EXPECT_TRUE(scheduler.RunAutoLogonStart());
    EXPECT_EQ(host.runs, QStringList{"2026-03-02 07:00 schedule Second"});
    // Running the marked macro resets the mark to -1, so a second call finds nothing and returns
    // false.
    EXPECT_EQ(ReadAutoLogonMacro(scheduler.groupsIniPath()), -1);
    EXPECT_FALSE(scheduler.RunAutoLogonStart());
}

}  // namespace
