// The log file of a run: the line shape, the start and finish lines and the four levels.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>

#include "engine/datetimefmt.h"
#include "tests/support/testengine.h"

namespace {

// Runs a script with logging and returns the log's texts with their time stamps checked and
// removed.
QStringList RunLogged(TestEngine& t, const QString& script, const QString& level,
                      const QString& reset = "0") {
    // The log sits in the engine's temporary folder, so a new TestEngine starts without a log
    // while repeated calls on the same engine write to the same file.
    const QString log = t.dir.filePath("run.log");
    // A fixed clock and the C locale's formats give every line the same stamp.
    const QDateTime now(QDate(2026, 3, 1), QTime(14, 5, 9, 42));
    t.engine.context().setClock([now] { return now; });
    // The locale is restored right after the run, before the lines are read, so the C formats do
    // not leak into later tests.
    SetDateTimeLocale(QLocale::c());
    QString result;
    int line = 0, go = 0;
    QStringList watch;
    // Only the script, log path, level and reset flag vary between callers; every other argument
    // stays fixed.
    t.engine.RunScript("logged", t.write("logged.scp", script), result, false, nullptr, nullptr,
                       line, go, watch, 0, 0, "0", log, " ", level, reset);
    ResetDateTimeLocale();
    QFile f(log);
    // A log that was never created gives an empty list, which is what level 0 expects.
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString stamp = QStringLiteral("3/1/2026 14:05:09:042 - ");
    QStringList texts;
    // Lines end in CR LF and SkipEmptyParts drops the empty piece after the last break. Each line
    // must begin with the fixed stamp, the date then hours:minutes:seconds:milliseconds, which is
    // cut off before comparing.
    for (const QString& raw : QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts)) {
        EXPECT_TRUE(raw.startsWith(stamp)) << qPrintable(raw);
        texts << raw.mid(stamp.size());
    }
    return texts;
}

// Levels 1 and 2 log each executed line once, without its leading spaces and with variables
// resolved (Let>y=%x% appears as Let>y=1); level 3 frames each line in START and END entries. The
// Let>x=2 skipped by the Goto never appears at any level.
TEST(Logging, LevelsWriteLinesBeforeAndAfter) {
    const QString script = "Let>x=1\n  Goto>next\nLet>x=2\nLabel>next\nLet>y=%x%";
    const struct {
        const char* level;
        QStringList lines;
    } cases[] = {
        {"0", {}},
        {"1",
         {"Started Macro : logged", "Let>x=1", "Goto>next", "Let>y=1", "Finished Macro : logged"}},
        {"2",
         {"Started Macro : logged", "Let>x=1", "Goto>next", "Let>y=1", "Finished Macro : logged"}},
        // The Goto's END line comes before the START line of the line after the label.
        {"3",
         {"Started Macro : logged", "START: Let>x=1", "  END: Let>x=1", "START: Goto>next",
          "  END: Goto>next", "START: Let>y=1", "  END: Let>y=1", "Finished Macro : logged"}},
    };
    for (const auto& c : cases) {
        TestEngine t;
        EXPECT_EQ(RunLogged(t, script, c.level), c.lines) << c.level;
    }
}

TEST(Logging, EmptyScriptStillLogsStartAndFinish) {
    TestEngine t;
    EXPECT_EQ(RunLogged(t, "", "1"),
              QStringList({"Started Macro : logged", "Finished Macro : logged"}));
}

// Setting _WRITE_LOG_FILE to 0 stops per-line entries but not the finish line; setting _DUMP_VARS
// writes the variables between start and end markers, newest first.
TEST(Logging, WriteLogFileZeroSilencesLinesAndDumpVarsListsVariables) {
    TestEngine t;
    const QStringList lines =
        RunLogged(t, "Let>_WRITE_LOG_FILE=0\nLet>a=1\nLet>_DUMP_VARS=1\nLet>b=2", "3");
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.first(), "Started Macro : logged");
    EXPECT_EQ(lines.last(), "Finished Macro : logged");
    EXPECT_FALSE(lines.contains("START: Let>a=1"));
    const qsizetype start = lines.indexOf("*** START VARIABLES ***");
    ASSERT_GE(start, 0);
    EXPECT_EQ(lines[start + 1], "_DUMP_VARS=1");  // last created first
    EXPECT_TRUE(lines.contains("*** END VARIABLES ***"));
}

// The second run, with reset 1, leaves only its own three lines instead of appending to the first
// run's three. Passing LOGFILE= to run writes START entries to the named log.
TEST(Logging, ResetDeletesTheOldLogAndLogfileSwitchesFullLogging) {
    TestEngine t;
    RunLogged(t, "Let>a=1", "1");
    EXPECT_EQ(RunLogged(t, "Let>a=2", "1", "1").size(), 3);

    const QString log = t.dir.filePath("switched.log");
    t.run("Let>a=1", "LOGFILE=" + log);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("START: Let>a=1")) << qPrintable(text);
}

// Writing to a missing folder or to a device path fails without a message box and without creating
// a file named like the path. Backslashes in a path are taken as folder separators, and each entry
// ends with " - ", the text and CR LF.
TEST(Logging, UnwritableLogIsSilentAndBackslashesSeparateFolders) {
    TestEngine t;
    t.engine.WriteLogLine("x", t.dir.filePath("no/such/folder/log.txt"));
    t.engine.WriteLogLine("x", "\\DEV\\NUL");
    EXPECT_TRUE(t.host.boxes.isEmpty());
    EXPECT_FALSE(QFile::exists("\\DEV\\NUL"));

    t.engine.WriteLogLine("y", QString(t.dir.filePath("back.log")).replace('/', '\\'));
    QFile f(t.dir.filePath("back.log"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().endsWith(" - y\r\n"));
}

}  // namespace
