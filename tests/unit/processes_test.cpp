// Process and DDE commands: name matching, killing, waits with WFP_TIMEOUT on the simulated
// process table, and the whole cycle with real child processes read from /proc.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "engine/numformat.h"
#include "tests/support/realprocessdesktop.h"
#include "tests/support/scriptedhost.h"
#include "tests/support/testengine.h"

namespace {

// A name matches either the bare executable name or the whole path, with either separator. A
// partial path or a name without its extension matches nothing. The ended "gone" process counts as
// absent.
TEST(Processes, ExistsMatchesNameOrPathWithoutAsciiCase) {
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"notepad.exe", "True"},
        {"NotePad.EXE", "True"},
        {"/opt/apps/notepad.exe", "True"},
        {"/OPT/APPS/NOTEPAD.EXE", "True"},
        {"\\opt\\apps\\notepad.exe", "True"},  // either separator
        {"notepad", "False"},
        {"apps/notepad.exe", "False"},
        {"\u00E4pp", "True"},
        {"\u00C4PP", "False"},  // only ASCII letters are compared without case
        {"gone", "False"},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh engine and desktop, so one case's output and processes never
        // carry into the next.
        TestEngine t;
        t.desktop.addProcess(QStringLiteral("/opt/apps/notepad.exe"));
        t.desktop.addProcess(QStringLiteral("/bin/\u00E4pp"));
        // Adding the process and terminating it at once leaves an ended entry in the table, which
        // ProcessExists must not report.
        t.desktop.processes().terminate(t.desktop.addProcess(QStringLiteral("/bin/gone")));
        // Each script starts with U+FEFF, a byte order mark, so every case also checks that a
        // leading mark does not disturb the first command.
        t.run(u'\uFEFF' +
              QStringLiteral("ProcessExists>%1,r\nSOWrite>%r%").arg(QString::fromUtf8(c.name)));
        EXPECT_EQ(t.host.output, QString::fromLatin1(c.expected)) << c.name;
    }
}

// "editor" ends both /bin/editor and /usr/bin/EDITOR without regard to case. The id of c ends only
// c, leaving d running under the same name. Neither the id 0 nor the unknown name ends anything.
TEST(Processes, KillByNameEndsEveryMatchAndByIdOnlyThatOne) {
    TestEngine t;
    const std::int64_t a = t.desktop.addProcess(QStringLiteral("/bin/editor"));
    const std::int64_t b = t.desktop.addProcess(QStringLiteral("/usr/bin/EDITOR"));
    const std::int64_t c = t.desktop.addProcess(QStringLiteral("/bin/viewer"));
    const std::int64_t d = t.desktop.addProcess(QStringLiteral("/bin/viewer"));
    t.run(QStringLiteral("KillProcess>editor\nKillProcess>%1\nKillProcess>0\nKillProcess>nobody")
              .arg(c));
    tl::IProcesses& p = t.desktop.processes();
    // exitCode has a value only for a process that has ended.
    EXPECT_TRUE(p.exitCode(a).has_value());
    EXPECT_TRUE(p.exitCode(b).has_value());
    EXPECT_TRUE(p.exitCode(c).has_value());
    EXPECT_FALSE(p.exitCode(d).has_value());
    // None of the four kills shows a message box, including the id 0 and the unmatched name.
    EXPECT_TRUE(t.host.boxes.isEmpty());
}

TEST(Processes, WaitsSetTheResultAndHonourTheTimeOut) {
    // Each case runs on a desktop where "server" runs; "late" starts on the 20th pass of the
    // event loop, and the stop key is pressed on pass stopAt: a wait that only the stop key
    // ends prints nothing.
    const struct {
        const char* timeout;  // WFP_TIMEOUT, or nullptr for none
        const char* command;
        // The hook compares stopAt after incrementing, so the first pass is 1 and a stopAt of 0
        // never presses the stop key.
        int stopAt;
        // This is empty when the stop key ends the script before SOWrite runs.
        const char* output;
    } cases[] = {
        {"0.05", "WaitProcessTerminated>server", 0, "FALSE"},
        {"0.05", "WaitProcessExists>SERVER", 0, "TRUE"},
        {nullptr, "WaitProcessExists>late", 0, "TRUE"},
        {"0", "WaitProcessExists>late", 0, "TRUE"},
        {"-1", "WaitProcessExists>nobody", 5000, "FALSE"},  // a limit already passed
        {"0.000001", "WaitProcessExists>nobody", 5000, "FALSE"},
        {"xyz", "WaitProcessTerminated>server", 5, ""},  // no limit: only the stop ends it
        {"", "WaitProcessExists>nobody", 5, ""},
    };
    for (const auto& c : cases) {
        TestEngine t;
        t.desktop.addProcess(QStringLiteral("/bin/server"));
        int passes = 0;
        // The host calls this hook on every event-loop pass while a wait runs, so passes counts
        // how long the wait lasted.
        t.host.onProcessEvents = [&] {
            ++passes;
            if (passes == 20) t.desktop.addProcess(QStringLiteral("/bin/late"));
            if (passes == c.stopAt) t.engine.StopScript();
        };
        QString script = QString::fromUtf8(c.command) + QStringLiteral("\nSOWrite>%WFP_RESULT%");
        // WFP_TIMEOUT is set only when the case gives one, so the nullptr case waits with the
        // variable never defined.
        if (c.timeout) script.prepend(QStringLiteral("Let>WFP_TIMEOUT=%1\n").arg(c.timeout));
        t.run(script);
        EXPECT_EQ(t.host.output, QString::fromUtf8(c.output)) << script.toStdString();
        // Stop keys only come at pass 5 or 5000. The "-1" and "0.000001" limits must therefore end
        // their waits on their own before pass 5000.
        EXPECT_LT(passes, 5000) << script.toStdString();
    }
}

// formatSettings is shared global state. With ',' as the separator, "0,05" is read as 0.05 s, so
// waiting for the still-running server times out with FALSE.
TEST(Processes, WaitTimeLimitReadsTheLocaleSeparator) {
    TestEngine t;
    const QChar saved = formatSettings().decimalSeparator;
    formatSettings().decimalSeparator = u',';
    t.desktop.addProcess(QStringLiteral("/bin/server"));
    t.run(
        QStringLiteral("Let>WFP_TIMEOUT=0,05\nWaitProcessTerminated>server\nSOWrite>%WFP_RESULT%"));
    // The separator is restored before the check, so later tests always see the original one.
    formatSettings().decimalSeparator = saved;
    EXPECT_EQ(t.host.output, QStringLiteral("FALSE"));
}

// Service, topic and item are compared without case, so "excel,SHEET1,r1c1" finds 42. An unknown
// service gives DDE_SERVICE_INVALID and an unknown item gives an empty value. DDEPoke takes the
// rest of the line, commas included, as the value. A poke to an unknown service shows no box.
TEST(Dde, RequestsAndPokesOnTheSimulatedDesktop) {
    TestEngine t;
    t.desktop.setDdeItem(QStringLiteral("Excel"), QStringLiteral("Sheet1"), QStringLiteral("R1C1"),
                         QStringLiteral("42"));
    t.run(QStringLiteral(
        "DDERequest>excel,SHEET1,r1c1,v,0\nSOWrite>%v%|\n"
        "DDERequest>Nobody,Sheet1,R1C1,v,0\nSOWrite>%v%|\n"
        "DDERequest>Excel,Sheet1,R9C9,v,0\nSOWrite>%v%|\n"
        "DDEPoke>Excel,Sheet1,R2C1,a, b, c\nDDERequest>Excel,Sheet1,R2C1,v,0\nSOWrite>%v%|\n"
        "DDEPoke>Nobody,x,y,z"));
    EXPECT_EQ(t.host.output, QStringLiteral("42|DDE_SERVICE_INVALID||a, b, c|"));
    EXPECT_TRUE(t.host.boxes.isEmpty());
}

// An interpreter whose process commands see the machine's real processes.
struct RealEngine {
    RealEngine() { RegisterAllCommands(engine); }
    // Each run rewrites test.scp with Truncate and clears the output first, so the return value
    // holds only what this script wrote.
    QString run(const QString& script) {
        const QString path = dir.filePath(QStringLiteral("test.scp"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(script.toUtf8());
        file.close();
        host.output.clear();
        engine.RunFile(path, QStringLiteral("0"), QStringLiteral("test"));
        return host.output;
    }
    // Waits for a process of that name, ends it and waits for it to go: WFP_RESULT of that wait.
    QString findAndKill(const QString& name) {
        // Both waits are bounded by the 5 s limit. The printed result belongs to the termination
        // wait, so TRUE means the process was gone in time.
        return run(QStringLiteral("Let>WFP_TIMEOUT=5\nWaitProcessExists>%1\nKillProcess>%1\n"
                                  "WaitProcessTerminated>%1\nSOWrite>%WFP_RESULT%")
                       .arg(name));
    }
    // A copy of sleep under a name no other process has, so name-wide kills touch only ours.
    QString uniqueSleep() {
        // The random 32-bit number becomes 8 zero-padded hex digits; for example, a generated
        // 0xabcd gives "tlsleep0000abcd".
        const QString name = QStringLiteral("tlsleep%1")
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'));
        const QString path = dir.filePath(name);
        QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), path);
        // The copy gets owner read, write and execute rights so that it can be started.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // This starts the program directly through desktop.real, not through a script, and returns the
    // pid that the tests check is positive.
    std::int64_t start(const QString& program, const QStringList& args) {
        tl::StartRequest request;
        request.program = program;
        request.arguments = args;
        return desktop.real.start(request).pid;
    }

    // The members are built in declaration order, so dir, host and desktop exist before engine,
    // which takes host and desktop.
    QTemporaryDir dir;
    ScriptedHost host;
    RealProcessDesktop desktop;
    TfrmLoomScript engine{host, desktop, {QStringLiteral("taskloom-test")}};
};

TEST(RealProcesses, StartFindKillAndWait) {
    RealEngine r;
    const QString path = r.uniqueSleep();
    const QString name = QFileInfo(path).fileName();
    const std::int64_t pid = r.start(path, {QStringLiteral("30")});
    ASSERT_GT(pid, 0);
    // The process must be found by its name in upper case and by its full path. After the kill and
    // the termination wait, the same name reports False.
    EXPECT_EQ(r.run(QStringLiteral("Let>WFP_TIMEOUT=5\nWaitProcessExists>%1\n"
                                   "ProcessExists>%2,a\nProcessExists>%3,b\nKillProcess>%1\n"
                                   "WaitProcessTerminated>%1\nProcessExists>%1,c\n"
                                   "SOWrite>%a% %b% %WFP_RESULT% %c%")
                        .arg(name, name.toUpper(), path)),
              QStringLiteral("True True TRUE False"));
    // The desktop's exit code shows that the child really ended, not just that it fell out of the
    // listing.
    EXPECT_TRUE(r.desktop.real.exitCode(pid).has_value());
}

// A script runs as its interpreter; it is found and ended by its own name.
TEST(RealProcesses, ScriptsGoByTheirOwnName) {
    RealEngine r;
    const QString name =
        QStringLiteral("tl%1.sh").arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'));
    const QString path = r.dir.filePath(name);
    QFile script(path);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script loops forever with short sleeps, so it ends only when it is killed.
    script.write("#!/bin/sh\nwhile :; do sleep 0.1; done\n");
    script.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const std::int64_t pid = r.start(path, {});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(r.findAndKill(name), QStringLiteral("TRUE"));
    EXPECT_TRUE(r.desktop.real.exitCode(pid).has_value());
}

// Two copies run under the same name. Killing the first by id leaves the second, so the 1 s wait
// for the name to go times out with FALSE and ProcessExists still sees True.
TEST(RealProcesses, KillById) {
    RealEngine r;
    const QString path = r.uniqueSleep();
    const QString name = QFileInfo(path).fileName();
    const std::int64_t first = r.start(path, {QStringLiteral("30")});
    const std::int64_t second = r.start(path, {QStringLiteral("30")});
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(r.run(QStringLiteral("KillProcess>%1\nLet>WFP_TIMEOUT=1\nWaitProcessTerminated>%2\n"
                                   "ProcessExists>%2,still\nSOWrite>%WFP_RESULT% %still%")
                        .arg(first)
                        .arg(name)),
              QStringLiteral("FALSE True"));
    EXPECT_TRUE(r.desktop.real.exitCode(first).has_value());
    EXPECT_FALSE(r.desktop.real.exitCode(second).has_value());
    // A kill by name then ends the second copy as well.
    r.run(QStringLiteral("KillProcess>%1").arg(name));
    EXPECT_TRUE(r.desktop.real.exitCode(second).has_value());
}

// The program ignores SIGTERM, yet findAndKill must still report TRUE within 5 s.
TEST(RealProcesses, AProcessThatIgnoresTermIsKilled) {
    RealEngine r;
    const QString path = r.uniqueSleep();
    const QString name = QFileInfo(path).fileName();
    // The shell ignores SIGTERM and passes that on to the program it becomes.
    const std::int64_t pid =
        r.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("trap '' TERM; exec '%1' 30").arg(path)});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(r.findAndKill(name), QStringLiteral("TRUE"));
    EXPECT_TRUE(r.desktop.real.exitCode(pid).has_value());
}

// The test uses the Linux process table directly. The test binary itself must appear under its
// executable name with a full path ending in that name.
TEST(RealProcesses, SnapshotListsThisProcessAndRefusesGroupIds) {
    tl::LinuxProcesses processes;
    const QList<tl::ProcessInfo> list = processes.list();
    const auto self = std::find_if(list.begin(), list.end(), [](const tl::ProcessInfo& p) {
        return p.pid == QCoreApplication::applicationPid();
    });
    ASSERT_NE(self, list.end());
    EXPECT_EQ(self->exeName, QStringLiteral("unit_tests"));
    EXPECT_TRUE(self->fullPath.endsWith(QLatin1String("/unit_tests")));
    EXPECT_FALSE(processes.terminate(0));  // would signal our whole process group
}

// On the real desktop, every DDE service is unknown: the poke changes nothing and the request sets
// DDE_SERVICE_INVALID.
TEST(RealProcesses, NoDdeOnRealDesktops) {
    RealEngine r;
    EXPECT_EQ(r.run(QStringLiteral("DDEPoke>Excel,Sheet1,R1C1,5\n"
                                   "DDERequest>Excel,Sheet1,R1C1,v,0\nSOWrite>%v%")),
              QStringLiteral("DDE_SERVICE_INVALID"));
}

}  // namespace
