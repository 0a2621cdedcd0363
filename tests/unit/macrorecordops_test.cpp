// Record updates of the macro list by name: run marks, next-run times on a settable clock,
// trigger state, schedule flag, and the refresh of the shown list.
#include <gtest/gtest.h>

#include "engine/datetimefmt.h"
#include "manager/clock.h"
#include "manager/macrolist.h"
#include "tests/support/qtprint.h"

namespace {

// Backup is placed in group A and Report in group B; the refresh tests depend on which group is
// shown.
const QString kGroupA = "{0A1B2C3D-0000-4000-8000-00000000000A}";
const QString kGroupB = "{0A1B2C3D-0000-4000-8000-00000000000B}";

// Each pair is hour then minute; a stop of "nn" means no stop time, as the continuous case shows.
struct Schedule {
    const char* next[2];
    const char* repeat;
    const char* stop[2];
    const char* start[2];
};

// Starts from a default record and overrides only the timing fields, so every other field matches
// DefaultMacroLine.
QString ScheduledLine(const QString& name, const Schedule& s, const QString& group = kGroupA) {
    TSchedFields f = ParseSchedFields(DefaultMacroLine(name, group));
    f.nextHour = s.next[0];
    f.nextMinute = s.next[1];
    f.repeat = s.repeat;
    f.stopHour = s.stop[0];
    f.stopMinute = s.stop[1];
    f.startHour = s.start[0];
    f.startMinute = s.start[1];
    return FormatSchedFields(f);
}

class MacroRecordOps : public ::testing::Test {
protected:
    // The C locale fixes the lastRun date format, and the list takes its time from the test clock;
    // clock is declared before list, so it outlives the list that points to it.
    void SetUp() override {
        SetDateTimeLocale(QLocale::c());
        list.setClock(&clock);
        list.lines() << DefaultMacroLine("Backup", kGroupA) << DefaultMacroLine("Report", kGroupB);
    }
    void TearDown() override { ResetDateTimeLocale(); }

    // Sets the clock to a fixed day at the given time.
    void at(int h, int m, int s = 0) { clock.set(QDateTime(QDate(2026, 12, 13), QTime(h, m, s))); }

    TestClock clock;
    MacroList list;
};

// AdvanceNextRun steps from the stored next time by repeat minutes until the slot is at or after
// now, seconds included, then sets the run state to F. Example: next 09:30, repeat 15, now 10:02
// gives 09:45, then 10:00, then 10:15. At 09:45:30 the 09:45 slot has already passed, so the
// result is 10:00. Reaching the stop time gives the start time, and a repeat of 0 or a non-number
// keeps the time.
TEST_F(MacroRecordOps, AdvanceNextRunFindsTheNextSlot) {
    const struct {
        const char* what;
        Schedule schedule;
        int now[3];
        const char* expected[2];
    } cases[] = {
        {"next slot", {{"09", "30"}, "15", {"nn", "nn"}, {"08", "00"}}, {9, 31, 0}, {"09", "45"}},
        {"missed slots skipped",
         {{"09", "30"}, "15", {"nn", "nn"}, {"08", "00"}},
         {10, 2, 0},
         {"10", "15"}},
        {"slot equal to now kept",
         {{"09", "30"}, "15", {"nn", "nn"}, {"08", "00"}},
         {9, 45, 0},
         {"09", "45"}},
        {"seconds past the slot",
         {{"09", "30"}, "15", {"nn", "nn"}, {"08", "00"}},
         {9, 45, 30},
         {"10", "00"}},
        {"wraps past midnight",
         {{"23", "50"}, "20", {"nn", "nn"}, {"08", "00"}},
         {23, 51, 0},
         {"00", "10"}},
        {"late in the day still wraps once",
         {{"23", "50"}, "20", {"nn", "nn"}, {"08", "00"}},
         {23, 59, 59},
         {"00", "10"}},
        {"long catch-up",
         {{"00", "00"}, "1", {"nn", "nn"}, {"08", "00"}},
         {12, 0, 30},
         {"12", "01"}},
        {"stop time reached gives start",
         {{"17", "45"}, "15", {"18", "00"}, {"08", "05"}},
         {17, 46, 0},
         {"08", "05"}},
        {"before the stop time",
         {{"17", "30"}, "15", {"18", "00"}, {"08", "05"}},
         {17, 31, 0},
         {"17", "45"}},
        {"continuous ignores the start",
         {{"17", "45"}, "15", {"nn", "nn"}, {"08", "05"}},
         {17, 46, 0},
         {"18", "00"}},
        {"no repeat keeps the time",
         {{"09", "30"}, "0", {"nn", "nn"}, {"08", "00"}},
         {10, 0, 0},
         {"09", "30"}},
        {"repeat not a number",
         {{"09", "30"}, "x", {"nn", "nn"}, {"08", "00"}},
         {10, 0, 0},
         {"09", "30"}},
    };
    // The record line is rewritten for each case so cases do not carry over; the lower-case name
    // shows that the lookup ignores case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list.lines()[0] = ScheduledLine("Backup", c.schedule);
        at(c.now[0], c.now[1], c.now[2]);
        ASSERT_TRUE(list.AdvanceNextRun("backup"));
        const TSchedFields f = list.ReadSchedFields(0);
        EXPECT_EQ(f.nextHour, c.expected[0]);
        EXPECT_EQ(f.nextMinute, c.expected[1]);
        EXPECT_EQ(f.runState, "F");
    }
}

// MarkRunning with true sets M and with false sets R, storing a date formatted month/day/year or
// given text as it is. StoreNextRun takes hour, lastRun text, then minute, and resets the state to
// I.
TEST_F(MacroRecordOps, RunMarksAndStoredFields) {
    ASSERT_TRUE(list.MarkRunning("BACKUP", true, QDate(2026, 12, 13)));
    EXPECT_EQ(list.ReadSchedFields(0).runState, "M");
    EXPECT_EQ(list.ReadSchedFields(0).lastRun, "12/13/2026");

    ASSERT_TRUE(list.MarkRunning("Backup", false, QStringLiteral("12/14/2026")));
    EXPECT_EQ(list.ReadSchedFields(0).runState, "R");
    EXPECT_EQ(list.ReadSchedFields(0).lastRun, "12/14/2026");

    ASSERT_TRUE(list.StoreNextRun("Backup", "07", "12/15/2026", "05"));
    TSchedFields f = list.ReadSchedFields(0);
    EXPECT_EQ(f.nextHour, "07");
    EXPECT_EQ(f.nextMinute, "05");
    EXPECT_EQ(f.lastRun, "12/15/2026");
    EXPECT_EQ(f.runState, "I");

    ASSERT_TRUE(list.SetTriggerState("Backup", "12"));
    ASSERT_TRUE(list.SetScheduleEnabled("Backup", false));
    f = list.ReadSchedFields(0);
    EXPECT_EQ(f.triggerState, "12");
    EXPECT_EQ(f.scheduleEnabled, "0");
    ASSERT_TRUE(list.SetScheduleEnabled("Backup", true));
    EXPECT_EQ(list.ReadSchedFields(0).scheduleEnabled, "1");

    // The other record is left as it was.
    EXPECT_EQ(list.lines()[1], DefaultMacroLine("Report", kGroupB));
}

// Each call returns false for a name that matches no record, and none of them runs the refresh
// handler.
TEST_F(MacroRecordOps, UnknownNameChangesNothing) {
    int refreshes = 0;
    list.setRefreshHandler([&] { ++refreshes; });
    const QStringList before = list.lines();
    EXPECT_FALSE(list.MarkRunning("Nope", true, QDate(2026, 12, 13)));
    EXPECT_FALSE(list.StoreNextRun("Nope", "01", "", "02"));
    EXPECT_FALSE(list.AdvanceNextRun("Nope"));
    EXPECT_FALSE(list.SetTriggerState("Nope", "V"));
    EXPECT_FALSE(list.SetScheduleEnabled("Nope", false));
    EXPECT_FALSE(list.AdvanceNextRun("Back"));  // a prefix is not the name
    EXPECT_EQ(list.lines(), before);
    EXPECT_EQ(refreshes, 0);
}

// A change refreshes once when all macros or the record's own group is shown, and not when another
// group is shown; MarkRunning and SetTriggerState do not refresh even with all macros shown.
TEST_F(MacroRecordOps, RefreshFollowsTheShownGroup) {
    const struct {
        const char* what;
        QString shown;
        std::function<void(MacroList&)> op;
        int expected;
    } cases[] = {
        {"all macros shown", kAllMacrosGroup, [](MacroList& l) { l.AdvanceNextRun("Backup"); }, 1},
        {"own group shown", kGroupA, [](MacroList& l) { l.StoreNextRun("Backup", "01", "", "02"); },
         1},
        {"other group shown", kGroupB, [](MacroList& l) { l.SetScheduleEnabled("Backup", false); },
         0},
        {"run mark does not refresh", kAllMacrosGroup,
         [](MacroList& l) { l.MarkRunning("Backup", true, QStringLiteral("x")); }, 0},
        {"trigger state does not refresh", kAllMacrosGroup,
         [](MacroList& l) { l.SetTriggerState("Backup", "V"); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int refreshes = 0;
        // The handler and shown group are set anew for each case, since the list keeps them from
        // the case before.
        list.setRefreshHandler([&] { ++refreshes; });
        list.setShownGroup(c.shown);
        c.op(list);
        EXPECT_EQ(refreshes, c.expected);
    }
}

// Between begin and end, changes only note that a refresh is due; end then runs at most one
// refresh, and an extra end does nothing.
TEST_F(MacroRecordOps, DeferredRefreshIsDoneOnceAtTheEnd) {
    int refreshes = 0;
    list.setRefreshHandler([&] { ++refreshes; });
    list.beginDeferredRefresh();
    list.StoreNextRun("Backup", "01", "", "02");
    list.StoreNextRun("Report", "03", "", "04");
    list.AdvanceNextRun("Backup");
    EXPECT_EQ(refreshes, 0);
    list.endDeferredRefresh();
    EXPECT_EQ(refreshes, 1);
    list.endDeferredRefresh();  // unbalanced end: nothing more
    EXPECT_EQ(refreshes, 1);

    // Nothing noted for the shown group: no refresh at the end.
    list.setShownGroup(kGroupB);
    // Changing a record of group A while group B is shown notes nothing, so end does not refresh.
    list.beginDeferredRefresh();
    list.SetScheduleEnabled("Backup", false);
    list.endDeferredRefresh();
    EXPECT_EQ(refreshes, 1);
}

TEST(TestClock, SetsAndAdvances) {
    // advance adds seconds: 23:59:30 plus 45 crosses midnight to 00:00:15 on the next day.
    TestClock clock(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 30)));
    clock.advance(45);
    EXPECT_EQ(clock.now(), QDateTime(QDate(2027, 1, 1), QTime(0, 0, 15)));
}

}  // namespace
