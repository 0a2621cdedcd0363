// The start mode read from the program's parameters, and the parts of a macro command line.
#include <gtest/gtest.h>

#include "manager/startswitches.h"

namespace {

// Splits a space-joined string into parameters, skipping empty parts so "" gives an empty list,
// and feeds them to ParseStartSwitches, or passes text to ParseMacroCommandLine, checking every
// resulting field case by case. The start-switch groups cover the modes a parameter list selects,
// the text kept for a command-line run, and the single-instance, scheduler and minimized decisions
// under the DisAllowMultInst setting. The macro group splits a command line into name, parameters
// and an optional log file, and IsDownloadAddress is checked by scheme.
QStringList Params(const char* joined) {
    return QString::fromUtf8(joined).split(u' ', Qt::SkipEmptyParts);
}

TEST(StartSwitches, ModesFollowTheParameters) {
    // Switches match case-sensitively and by prefix: "-hide" starts a command-line run, while
    // "-HIDEOUT" hides. -RECORD alone implies hidden and no tray, but it is ignored after -HIDE.
    const struct {
        const char* params;
        bool hidden, noTray, record, editor, service, commandLineRun;
        const char* commandLine;
    } cases[] = {
        {"", false, false, false, false, false, false, ""},
        {"-HIDE", true, false, false, false, false, false, ""},
        {"/NOSYSTRAY -HIDE", true, true, false, false, false, false, ""},
        // -HIDE second still hides; the first parameter decides the run.
        {"Backup -HIDE", true, false, false, false, false, true, "Backup -HIDE"},
        {"-hide", false, false, false, false, false, true, "-hide"},
        {"-RECORD /home/me/new.scp", true, true, true, false, false, false, ""},
        {"-HIDE -RECORD x", true, false, false, false, false, false, ""},
        {"-EDITOR", false, false, false, true, false, false, ""},
        {"-EDITOR /home/me/a.scp", false, false, false, true, false, false, ""},
        {"-SVC:Backup", false, false, false, false, true, true, "Backup"},
        {"-SVC:Backup /x=1", false, false, false, false, true, true, "Backup /x=1"},
        {"-HIDEOUT", true, false, false, false, false, false, ""},
        {"My Macro /x=1", false, false, false, false, false, true, "My Macro /x=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        // DisAllowMultInst is true here, so these cases do not depend on it.
        const StartSwitches s = ParseStartSwitches(Params(c.params), true);
        EXPECT_EQ(s.hidden, c.hidden);
        EXPECT_EQ(s.noTray, c.noTray);
        EXPECT_EQ(s.record, c.record);
        EXPECT_EQ(s.editor, c.editor);
        EXPECT_EQ(s.service, c.service);
        EXPECT_EQ(s.commandLineRun, c.commandLineRun);
        EXPECT_EQ(s.macroCommandLine, QString::fromUtf8(c.commandLine));
        EXPECT_FALSE(s.remote);
    }
}

TEST(StartSwitches, SingleInstanceSchedulerAndMinimized) {
    const struct {
        const char* params;
        bool disallow;  // DisAllowMultInst
        bool skip, forceMin, stopSched, startSched;
    } cases[] = {
        {"", true, false, false, true, true},
        {"", false, true, false, true, true},
        {"-HIDE", true, false, false, true, false},
        {"/NOSYSTRAY", true, false, false, true, false},
        {"-HIDE2", true, true, true, true, false},
        {"Backup", true, true, true, true, false},
        {"-EDITOR", true, true, true, false, false},
        {"-SVC:Backup", true, true, true, false, false},
        {"-RECORD f.scp", true, true, true, true, false},
    };
    // With no parameters, the setting decides whether the single-instance check is skipped; -HIDE
    // and /NOSYSTRAY keep the check and stop the scheduler without restarting it at exit, while
    // -EDITOR and -SVC: leave the scheduler alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        const StartSwitches s = ParseStartSwitches(Params(c.params), c.disallow);
        EXPECT_EQ(s.skipSingleInstance, c.skip);
        EXPECT_EQ(s.forceStartMinimized, c.forceMin);
        EXPECT_EQ(s.stopSchedulerAtStart, c.stopSched);
        EXPECT_EQ(s.startSchedulerAtExit, c.startSched);
    }
}

TEST(StartSwitches, RemoteIsNoCommandLineRun) {
    const StartSwitches s =
        ParseStartSwitches({QStringLiteral("--remote"), QStringLiteral("Backup /x=1")}, true);
    EXPECT_TRUE(s.remote);
    EXPECT_EQ(s.remoteCommandLine, QStringLiteral("Backup /x=1"));
    EXPECT_FALSE(s.commandLineRun);
    EXPECT_TRUE(s.skipSingleInstance);
    EXPECT_FALSE(s.stopSchedulerAtStart);
    EXPECT_FALSE(s.startSchedulerAtExit);
}

TEST(MacroCommandLine, SplitsNameParametersAndLog) {
    const struct {
        const char* text;
        const char* name;
        const char* parameters;
        const char* logFile;  // nullptr: no /LOGFILE=
    } cases[] = {
        {"Backup", "Backup", "", nullptr},
        {"  My Macro  ", "My Macro", "", nullptr},
        {"Backup /x=1 /y=2", "Backup", "x=1 /y=2", nullptr},
        {"Backup/x=1", "Backup", "x=1", nullptr},
        {"Backup / free text ", "Backup", "free text", nullptr},
        {"Backup /LOGFILE=/var/log/b.log", "Backup", "LOGFILE=/var/log/b.log", "/var/log/b.log"},
        {"Backup /LOGFILE= b.log  /x=1", "Backup", "LOGFILE= b.log  /x=1", "b.log"},
        {"Backup /x=1 /LOGFILE=C:\\logs\\b.log", "Backup", "x=1 /LOGFILE=C:\\logs\\b.log",
         "C:\\logs\\b.log"},
        {"/home/me/scripts/a.scp", "/home/me/scripts/a.scp", "", nullptr},
        {"/home/me/scripts/a.scp /n=Ünïcode €", "/home/me/scripts/a.scp", "n=Ünïcode €", nullptr},
        {"scripts/a.scp/n=1", "scripts/a.scp", "n=1", nullptr},
        {"http://example.com/a.scp /n=1", "http://example.com/a.scp", "n=1", nullptr},
        {"/x=1", "", "x=1", nullptr},
        {"", "", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The name and parameters are trimmed, and the parameters lose their leading slash;
        // slashes inside a path or address stay in the name, as the cases show. /LOGFILE= gives a
        // trimmed log file ending before the next switch, with level "1" and empty-log "0".
        const MacroCommandLine m = ParseMacroCommandLine(QString::fromUtf8(c.text));
        EXPECT_EQ(m.name, QString::fromUtf8(c.name));
        EXPECT_EQ(m.parameters, QString::fromUtf8(c.parameters));
        EXPECT_EQ(m.hasLogFile, c.logFile != nullptr);
        if (c.logFile) {
            EXPECT_EQ(m.logFile, QString::fromUtf8(c.logFile));
            EXPECT_EQ(m.logLevel, QStringLiteral("1"));
            EXPECT_EQ(m.emptyLog, QStringLiteral("0"));
        } else {
            // Without /LOGFILE= the log level stays empty.
            EXPECT_TRUE(m.logLevel.isEmpty());
        }
    }
}

TEST(MacroCommandLine, DownloadAddresses) {
    // Only http and https match, in any letter case, and only with two slashes after the colon.
    EXPECT_TRUE(IsDownloadAddress(QStringLiteral("http://h/a.scp")));
    EXPECT_TRUE(IsDownloadAddress(QStringLiteral("HTTPS://h/a.scp")));
    EXPECT_FALSE(IsDownloadAddress(QStringLiteral("ftp://h/a.scp")));
    EXPECT_FALSE(IsDownloadAddress(QStringLiteral("http:/h")));
}

}  // namespace
