// Run and ExecuteFile: command-line splitting, the results and reports of Run in each wait
// mode, what a started program inherits, the first window and the elevated start, and
// ExecuteFile's choice between running a program and handing a file to xdg-open; the Linux
// process table's display, error capture and reaping. Programs are real on the simulated
// desktop too, except those its process table simulates.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include "components/programrunner/programrunner.h"
#include "platform/linuxprocesses.h"
#include "tests/support/stubtools.h"
#include "tests/support/testengine.h"

namespace {

// Shell quoting; backslashes stay ordinary characters (Windows-style paths) except where they
// escape a quote, as Windows command lines read them.
TEST(CommandLine, SplitsLikeAShellWithoutExpansions) {
    const struct {
        const char* line;
        QStringList words;
    } cases[] = {
        {"prog a  b", {"prog", "a", "b"}},
        {" \tprog\t'a b' \"c d\" ", {"prog", "a b", "c d"}},
        {"a\"b c\"d 'e'f", {"ab cd", "ef"}},
        {"\"say \\\"hi\\\" \\$HOME \\n\"", {"say \"hi\" \\$HOME \\n"}},
        {"'a \\ \"b\"' c\\ d \\'", {"a \\ \"b\"", "c\\", "d", "'"}},
        {"C:\\dir\\prog \"C:\\a b\\\\\" \\\\srv\\x", {"C:\\dir\\prog", "C:\\a b\\", "\\\\srv\\x"}},
        {"a\\\\\\\"b \"\\\\\\\"\" \\\\'c d'", {"a\\\"b", "\\\"", "\\c d"}},
        {"$HOME * ~ a;b|c", {"$HOME", "*", "~", "a;b|c"}},
        {"'' x \"\"", {"", "x", ""}},
        {"", {}},
    };
    for (const auto& c : cases) {
        QStringList words{QStringLiteral("stale")};
        EXPECT_TRUE(SplitCommandLine(QString::fromUtf8(c.line), words)) << c.line;
        EXPECT_EQ(words, c.words) << c.line;
    }
    QStringList words;
    for (const char* open : {"\"open", "a 'open", "\"a\\\"", "\"C:\\dir\\\" x"})
        EXPECT_FALSE(SplitCommandLine(QString::fromUtf8(open), words)) << open;
}

// The scheduler state of a process, 0 once it is gone (reaped).
char ProcessState(std::int64_t pid) {
    const std::optional<tl::ProcessActivity> a = tl::ReadProcessActivity(pid);
    return a ? a->state : 0;
}

// Waits (at most 20 s) until the process has ended and become a zombie.
bool BecomesZombie(std::int64_t pid) {
    for (int i = 0; i < 4000 && ProcessState(pid) != 'Z'; ++i)
        QThread::msleep(5);
    return ProcessState(pid) == 'Z';
}

// Programs released while still running are reaped once they end: at the next start without
// an event loop, as soon as they end with one.
tl::StartRequest Request(const QString& program, const QStringList& arguments = {}) {
    tl::StartRequest request;
    request.program = program;
    request.arguments = arguments;
    return request;
}

TEST(LinuxProcesses, ReleasedProgramsAreReaped) {
    tl::LinuxProcesses processes;
    const tl::StartRequest shortSleep = Request(QStringLiteral("sleep"), {QStringLiteral("0.05")});
    std::int64_t pid = processes.start(shortSleep).pid;
    processes.release(pid);
    ASSERT_TRUE(BecomesZombie(pid));
    processes.start(Request(QStringLiteral("true")));
    EXPECT_EQ(ProcessState(pid), 0);

    int argc = 1;
    char name[] = "unit_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    pid = processes.start(shortSleep).pid;
    processes.release(pid);
    ASSERT_TRUE(BecomesZombie(pid));
    QCoreApplication::processEvents();
    EXPECT_EQ(ProcessState(pid), 0);
}

// The display a table is given replaces ours in its programs' environment; without one they
// keep ours.
TEST(LinuxProcesses, ProgramsGetTheTablesDisplay) {
    const struct {
        const char* own;    // our DISPLAY; nullptr: unset
        const char* table;  // the table's display
        const char* seen;
    } cases[] = {
        {nullptr, ":31", ":31"},
        {":5", "host:7.1", "host:7.1"},
        {":5", "", ":5"},
        {nullptr, "", "unset"},
    };
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("display"));
    for (const auto& c : cases) {
        ScopedEnv display("DISPLAY", c.own ? QByteArray(c.own) : QByteArray());
        tl::LinuxProcesses processes(QString::fromUtf8(c.table));
        const std::int64_t pid =
            processes
                .start(Request(QStringLiteral("sh"),
                               {QStringLiteral("-c"),
                                QStringLiteral("printf %s \"${DISPLAY-unset}\" > \"$0\""), out}))
                .pid;
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(processes.waitForEnd(pid, 10000));
        QFile written(out);
        EXPECT_TRUE(written.open(QIODevice::ReadOnly)) << c.table;
        EXPECT_EQ(written.readAll(), QByteArray(c.seen)) << c.table;
        QFile::remove(out);
    }
}

// Standard error is read while the program runs, so one that writes more than a pipe holds
// still ends; the first few kilobytes are kept.
TEST(LinuxProcesses, CapturedErrorOutputNeverBlocksTheProgram) {
    tl::LinuxProcesses processes;
    tl::StartRequest request =
        Request(QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral("echo first >&2; head -c 300000 /dev/zero "
                                                      "| tr '\\0' x >&2; exit 3")});
    request.captureErrors = true;
    const std::int64_t pid = processes.start(request).pid;
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(processes.waitForEnd(pid, 20000));
    EXPECT_EQ(processes.exitCode(pid), 3);
    const QByteArray errors = processes.errorOutput(pid);
    EXPECT_EQ(errors.size(), tl::LinuxProcesses::kErrorOutputLimit);
    EXPECT_TRUE(errors.startsWith("first\nxxx"));
}

QString Report(int line, const QString& message) {
    return QStringLiteral("Error in : test\r\nLine: %1 - %2").arg(line).arg(message);
}

TEST(Run, ResultsAndReports) {
    const struct {
        const char* script;
        const char* result;
        QString box;
    } cases[] = {
        {"Let>RP_WAIT=1\nRun>sh -c \"exit 3\"", "3", {}},
        {"Let>RP_WAIT=1\nRun>sh -c 'kill -9 $$'", "137", {}},
        {"Let>RP_WAIT=1\nRun>sh -c 'exit \"$0\"' '4'", "4", {}},
        // Ended before it was ready: a code above 31 is a success, any other one a failure.
        {"Run>sh -c 'exit 40'", "40", {}},
        {"Run>sh -c 'exit 5'", "-1:0", Report(1, "Error Executing sh -c 'exit 5' (0:Success)")},
        {"Let>RP_DISPLAYERROR=0\nRun>sh -c 'exit 31'", "31", {}},
        {"Let>RP_WAIT=1\nRun>true", "0", {}},
        {"Run>tl-no-such-program --flag", "-1:2",
         Report(1, "Error Executing tl-no-such-program --flag (2:No such file or directory)")},
        {"Let>RP_DISPLAYERROR=0\nRun>tl-no-such-program", "-1", {}},
        {"Let>RP_WAIT=1\nRun>/dev/null", "-1:13",
         Report(2, "Error Executing /dev/null (13:Permission denied)")},
        {"Run>sh -c 'exit 3", "-1:22",
         Report(1, "Error Executing sh -c 'exit 3 (22:Invalid argument)")},
        {"Let>IGNOREERRORS=1\nRun>tl-no-such-program", "-1:2", {}},
        {"Let>RP_WAIT=1\nRun>C:\\Tools\\tl-no-such.exe", "-1:2",
         Report(2, "Error Executing C:\\Tools\\tl-no-such.exe (2:No such file or directory)")},
    };
    for (const auto& c : cases) {
        TestEngine t;
        t.run(QString::fromUtf8(c.script) + QStringLiteral("\nSOWrite>%RP_RESULT%"));
        EXPECT_EQ(t.host.output, QString::fromUtf8(c.result)) << c.script;
        EXPECT_EQ(t.host.boxes, c.box.isEmpty() ? QStringList() : QStringList{c.box}) << c.script;
    }
}

TEST(Run, ProgramsStillRunningGive259) {
    for (const char* wait : {"2", "0", "x"}) {
        TestEngine t;
        t.run(QStringLiteral("Let>RP_WAIT=%1\nRun>sleep 30\nSOWrite>%RP_RESULT%").arg(wait));
        EXPECT_EQ(t.host.output, QStringLiteral("259")) << wait;
        EXPECT_EQ(ChildrenNamed("sleep").size(), 1) << wait;
        KillChildrenNamed("sleep");
    }
}

QString ReadLink(const QString& path) {
    return QFile::symLinkTarget(path);
}

// The program gets the script's current folder and environment, a process group of its own and
// none of the interpreter's descriptors: /dev/null for its standard input, output and error.
TEST(Run, WhatTheProgramInherits) {
    TestEngine t;
    const QString savedDir = QDir::currentPath();
    const int inheritable = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC
    ASSERT_GE(inheritable, 3);
    t.run(QStringLiteral("ChangeDirectory>%1\nSetEnvVar>TL_RUN_PROBE,hello there\n"
                         "Let>RP_WAIT=2\nRun>sleep 30")
              .arg(t.dir.path()));
    ::close(inheritable);
    QDir::setCurrent(savedDir);
    qunsetenv("TL_RUN_PROBE");
    const QList<std::int64_t> children = ChildrenNamed("sleep");
    ASSERT_EQ(children.size(), 1);
    const QString proc = QStringLiteral("/proc/%1/").arg(children[0]);
    EXPECT_EQ(QFileInfo(ReadLink(proc + QStringLiteral("cwd"))).canonicalFilePath(),
              QFileInfo(t.dir.path()).canonicalFilePath());
    QFile environ(proc + QStringLiteral("environ"));
    ASSERT_TRUE(environ.open(QIODevice::ReadOnly));
    EXPECT_TRUE(environ.readAll().split('\0').contains("TL_RUN_PROBE=hello there"));
    for (const char* fd : {"fd/0", "fd/1", "fd/2"})
        EXPECT_EQ(ReadLink(proc + QLatin1String(fd)), QStringLiteral("/dev/null")) << fd;
    // While the program starts, its loader and libc briefly hold files of their own (the loader
    // cache, libraries, locale data); wait for those to close before counting descriptors.
    const QSet<QString> standard{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};
    QSet<QString> open;
    QElapsedTimer settle;
    settle.start();
    for (;;) {
        const QStringList fds =
            QDir(proc + QStringLiteral("fd"))
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        open = QSet<QString>(fds.begin(), fds.end());
        if (open == standard || settle.elapsed() > 5000) break;
        QThread::msleep(10);
    }
    QStringList extra;
    for (const QString& fd : open - standard)
        extra << fd + QStringLiteral(" -> ") + ReadLink(proc + QStringLiteral("fd/") + fd);
    EXPECT_TRUE(extra.isEmpty()) << extra.join(QStringLiteral(", ")).toStdString();
    QFile stat(proc + QStringLiteral("stat"));
    ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
    const QByteArray line = stat.readAll();
    EXPECT_EQ(line.mid(line.lastIndexOf(')') + 2).split(' ').value(2).toLongLong(), children[0])
        << "process group";
    KillChildrenNamed("sleep");
}

// The ready wait ends when the program shows its first top-level window, which then gets the
// window mode RP_WINDOWMODE asks for.
TEST(Run, FirstWindowEndsTheReadyWaitAndGetsTheWindowMode) {
    const struct {
        const char* mode;
        bool visible, minimized, maximized;
    } cases[] = {
        {"0", false, false, false}, {"2", true, true, false},    {"3", true, false, true},
        {"7", true, false, false},  {"max", true, false, false},
    };
    for (const auto& c : cases) {
        TestEngine t;
        tl::WindowId window = 0;
        t.host.onProcessEvents = [&] {
            const QList<std::int64_t> children = ChildrenNamed("sleep");
            if (window || children.isEmpty()) return;
            window = t.desktop.addWindow(QStringLiteral("Probe"), QStringLiteral("probe"));
            t.desktop.window(window)->pid = children[0];
            t.desktop.changed();
        };
        t.run(
            QStringLiteral("Let>RP_WINDOWMODE=%1\nRun>sleep 30\nSOWrite>%RP_RESULT%").arg(c.mode));
        KillChildrenNamed("sleep");
        EXPECT_EQ(t.host.output, QStringLiteral("259")) << c.mode;
        ASSERT_NE(window, 0u) << c.mode;
        const tl::sim::SimWindow* w = t.desktop.window(window);
        EXPECT_EQ(w->visible, c.visible) << c.mode;
        EXPECT_EQ(w->minimized, c.minimized) << c.mode;
        EXPECT_EQ(w->maximized, c.maximized) << c.mode;
    }
}

// Without a wait, the window that comes later still gets the window mode while the run goes on.
TEST(Run, WindowModeReachesAWindowThatComesAfterTheCommand) {
    TestEngine t;
    tl::WindowId window = 0;
    t.host.onProcessEvents = [&] {
        if (window && t.desktop.window(window)->minimized) t.engine.StopScript();
        const QList<std::int64_t> children = ChildrenNamed("sleep");
        if (window || children.isEmpty() || t.host.output.isEmpty()) return;
        window = t.desktop.addWindow(QStringLiteral("Late"), QStringLiteral("late"));
        t.desktop.window(window)->pid = children[0];
        t.desktop.changed();
    };
    // The wait gives a slow machine time to start the program; the run stops once it is done.
    t.run("Let>RP_WAIT=2\nLet>RP_WINDOWMODE=2\nRun>sleep 30\nSOWrite>%RP_RESULT%\nWait>10");
    KillChildrenNamed("sleep");
    EXPECT_EQ(t.host.output, QStringLiteral("259"));
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(t.desktop.window(window)->minimized);
}

TEST(Run, StopKeyEndsTheReadyWaitOfABusyProgram) {
    TestEngine t;
    int passes = 0;
    t.host.onProcessEvents = [&] {
        if (++passes == 5) t.engine.StopScript();
    };
    t.run(QStringLiteral("Run>sh -c 'while :; do :; done'\nSOWrite>after"));
    KillChildrenNamed("sh");
    EXPECT_EQ(t.host.output, QString());
    EXPECT_LT(passes, 10);
}

// Simulated programs on the simulated desktop: each wait mode waits exactly as long as it
// should on the process table's clock, which waits move on at once.
TEST(Run, WaitsAndResultsOfSimulatedPrograms) {
    constexpr int kNever = -1;
    const struct {
        const char* wait;
        int readyMs, endMs, code;
        const char* result;
        const char* box;                    // the part in parentheses of "Error Executing"
        std::int64_t waitedFrom, waitedTo;  // the table's clock when the run is over
    } cases[] = {
        {"1", 0, 60000, 3, "3", nullptr, 60000, 70000},
        {"1", kNever, 500, 0, "0", nullptr, 500, 10000},
        {"2", 0, 60000, 0, "259", nullptr, 0, 10000},
        {"2", 0, 0, 7, "-1:0", "0:Success", 0, 10000},
        {"0", 2000, 60000, 0, "259", nullptr, 2000, 10000},
        {"x", 2000, 60000, 0, "259", nullptr, 2000, 10000},
        {"0", kNever, 3000, 40, "40", nullptr, 3000, 10000},
        {"0", 5000, 3000, 5, "-1:0", "0:Success", 3000, 10000},
    };
    for (const auto& c : cases) {
        TestEngine t;
        tl::sim::SimProgram program;
        program.readyMs = c.readyMs == kNever ? std::nullopt : std::optional<int>(c.readyMs);
        program.endMs = c.endMs;
        program.exitCode = c.code;
        t.desktop.processTable().addProgram(QStringLiteral("/opt/sim/tl-sim"), program);
        t.run(QStringLiteral("Let>RP_WAIT=%1\nRun>tl-sim\nSOWrite>%RP_RESULT%").arg(c.wait));
        const std::string what = QStringLiteral("wait %1, ready %2, end %3")
                                     .arg(c.wait)
                                     .arg(c.readyMs)
                                     .arg(c.endMs)
                                     .toStdString();
        EXPECT_EQ(t.host.output, QString::fromUtf8(c.result)) << what;
        const QStringList box{Report(2, QStringLiteral("Error Executing tl-sim (%1)").arg(c.box))};
        EXPECT_EQ(t.host.boxes, c.box ? box : QStringList()) << what;
        EXPECT_GE(t.desktop.processTable().now(), c.waitedFrom) << what;
        EXPECT_LT(t.desktop.processTable().now(), c.waitedTo) << what;
    }
}

// The stop key ends the ready wait at once, but not the wait for the end.
TEST(Run, StopKeyOnSimulatedPrograms) {
    for (const char* wait : {"0", "1"}) {
        TestEngine t;
        tl::sim::SimProgram program;
        program.readyMs = std::nullopt;
        program.endMs = 60000;
        t.desktop.processTable().addProgram(QStringLiteral("/opt/sim/tl-busy"), program);
        int passes = 0;
        t.host.onProcessEvents = [&] {
            if (++passes == 5) t.engine.StopScript();
        };
        t.run(QStringLiteral("Let>RP_WAIT=%1\nRun>tl-busy\nSOWrite>after").arg(wait));
        EXPECT_EQ(t.host.output, QString()) << wait;
        const std::int64_t now = t.desktop.processTable().now();
        if (*wait == '1')
            EXPECT_GE(now, 60000);
        else
            EXPECT_LT(now, 10000);
    }
}

// The table starts a known program with the script's arguments and window mode, and lists it;
// a start the program refuses is reported with its error.
TEST(Run, SimulatedProgramsAreStartedAndListed) {
    TestEngine t;
    t.desktop.processTable().addProgram(QStringLiteral("/opt/sim/tl-editor"), {});
    tl::sim::SimProgram locked;
    locked.startError = EACCES;
    t.desktop.processTable().addProgram(QStringLiteral("/opt/sim/tl-locked"), locked);
    t.run(
        "Let>RP_WINDOWMODE=3\nRun>tl-editor one 'two three'\nProcessExists>tl-editor,seen\n"
        "SOWrite>%RP_RESULT% %seen%\nRun>/opt/sim/tl-locked\n"
        "Let>RP_DISPLAYERROR=0\nRun>tl-locked\nSOWrite> %RP_RESULT%");
    EXPECT_EQ(t.host.output, QStringLiteral("259 True -1"));
    EXPECT_EQ(t.host.boxes,
              QStringList{Report(5, "Error Executing /opt/sim/tl-locked (13:Permission denied)")});
    const QList<tl::ProcessInfo> running = t.desktop.processes().list();
    ASSERT_EQ(running.size(), 1);
    const std::optional<tl::StartRequest> request =
        t.desktop.processTable().startedWith(running[0].pid);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->program, QStringLiteral("tl-editor"));
    EXPECT_EQ(request->arguments, QStringList({"one", "two three"}));
    EXPECT_EQ(request->windowMode, tl::WindowMode::Maximized);
    EXPECT_TRUE(request->quiet);
}

// RP_ADMIN goes through pkexec; the tests only ever see a stub of it.
TEST(Run, ElevatedStartThroughPkexec) {
    StubFolder stubs;
    const QString log = stubs.path() + QStringLiteral("/pkexec.log");
    stubs.add(QStringLiteral("pkexec"),
              QStringLiteral("printf '%s\\n' \"$@\" > '%1'\nexit 4").arg(log));
    stubs.add(QStringLiteral("tl-admin-tool"), QStringLiteral("exit 0"));
    {
        ScopedEnv path("PATH", stubs.pathAlone());
        TestEngine t;
        t.run(
            QStringLiteral("Let>RP_ADMIN=1\nLet>RP_WAIT=1\n"
                           "Run>tl-admin-tool -x 'two words'\nSOWrite>%RP_RESULT%"));
        EXPECT_EQ(t.host.output, QStringLiteral("%RP_RESULT%"));
        EXPECT_TRUE(t.host.boxes.isEmpty());
        EXPECT_EQ(WaitForFile(log),
                  stubs.path() + QStringLiteral("/tl-admin-tool\n-x\ntwo words\n"));
    }
    {  // a quoted program ends at its closing quote
        ScopedEnv path("PATH", stubs.pathAlone());
        QFile::remove(log);
        TestEngine t;
        t.run(QStringLiteral("Let>RP_ADMIN=1\nRun>\"%1/tl-admin-tool\"a b").arg(stubs.path()));
        EXPECT_EQ(WaitForFile(log), stubs.path() + QStringLiteral("/tl-admin-tool\na\nb\n"));
    }
    {  // "\" separates folders in the program's path
        ScopedEnv path("PATH", stubs.pathAlone());
        QFile::remove(log);
        TestEngine t;
        t.run(QStringLiteral("Let>RP_ADMIN=1\nRun>%1\\tl-admin-tool C:\\x")
                  .arg(QString(stubs.path()).replace(u'/', u'\\')));
        EXPECT_EQ(WaitForFile(log), stubs.path() + QStringLiteral("/tl-admin-tool\nC:\\x\n"));
    }
    // Failures are reported, but RP_RESULT is never written on this path.
    StubFolder empty;
    const struct {
        const char* lines;
        QString box;
    } failures[] = {
        {"Run>/bin/sh -c true",
         Report(2, "Error Executing /bin/sh -c true (2:pkexec is not installed)")},
        {"Run>tl-no-such-program", Report(2,
                                          "Error Executing tl-no-such-program (2:No such file or "
                                          "directory)")},
        {"Let>RP_DISPLAYERROR=0\nRun>tl-no-such-program", {}},
    };
    for (const auto& f : failures) {
        ScopedEnv path("PATH", empty.pathAlone());
        TestEngine t;
        t.run(QStringLiteral("Let>RP_ADMIN=1\n%1\nSOWrite>%RP_RESULT%").arg(f.lines));
        EXPECT_EQ(t.host.boxes, f.box.isEmpty() ? QStringList() : QStringList{f.box}) << f.lines;
        EXPECT_EQ(t.host.output, QStringLiteral("%RP_RESULT%")) << f.lines;
    }
}

// Scripts written for Windows name programs with "\" between folders.
TEST(Run, BackslashesInTheProgramPathSeparateFolders) {
    StubFolder stubs;
    const QString log = stubs.path() + QStringLiteral("/tool.log");
    stubs.add(QStringLiteral("tl tool.sh"),
              QStringLiteral("printf '%s\\n' \"$@\" > '%1'").arg(log));
    TestEngine t;
    t.run(QStringLiteral("Let>RP_WAIT=1\nRun>\"%1\\tl tool.sh\" C:\\x \"a b\"\nSOWrite>%RP_RESULT%")
              .arg(QString(stubs.path()).replace(u'/', u'\\')));
    EXPECT_EQ(t.host.output, QStringLiteral("0"));
    EXPECT_EQ(WaitForFile(log), QStringLiteral("C:\\x\na b\n"));
}

// ExecuteFile runs programs with the parameters and hands everything else to xdg-open (a stub
// here), splitting the text at its last comma.
TEST(ExecuteFile, RunsProgramsAndOpensTheRestWithTheDesktopHandler) {
    StubFolder stubs;
    const QString dir = stubs.path();
    stubs.add(QStringLiteral("xdg-open"),
              QStringLiteral("printf '%s\\n' \"$@\" > '%1/opened.log'").arg(dir));
    stubs.add(QStringLiteral("tool.sh"),
              QStringLiteral("printf '%s\\n' \"$@\" > '%1/tool.log'").arg(dir));
    stubs.add(QStringLiteral("tl-path-tool"),
              QStringLiteral("printf '%s\\n' \"$@\" > '%1/pathtool.log'").arg(dir));
    QFile doc(dir + QStringLiteral("/doc, one.txt"));
    ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    doc.close();
    ScopedEnv path("PATH", stubs.pathFirst());
    const struct {
        QString line;
        const char* log;
        QString expected;
    } cases[] = {
        {dir + QStringLiteral("/doc, one.txt,ignored"), "opened.log",
         dir + QStringLiteral("/doc, one.txt\n")},
        {QStringLiteral("http://example.com/a,b"), "opened.log",
         QStringLiteral("http://example.com/a\n")},
        {dir + QStringLiteral("\\doc, one.txt,"), "opened.log",
         dir + QStringLiteral("/doc, one.txt\n")},
        {dir + QStringLiteral("/tool.sh,one \"two three\""), "tool.log",
         QStringLiteral("one\ntwo three\n")},
        {dir + QStringLiteral("/tool.sh"), "tool.log", QStringLiteral("\n")},
        {QStringLiteral("tl-path-tool,x"), "pathtool.log", QStringLiteral("x\n")},
    };
    for (const auto& c : cases) {
        const QString log = dir + u'/' + QLatin1String(c.log);
        QFile::remove(log);
        TestEngine t;
        t.run(QStringLiteral("ExecuteFile>") + c.line);
        EXPECT_EQ(WaitForFile(log), c.expected) << c.line.toStdString();
        EXPECT_TRUE(t.host.boxes.isEmpty()) << c.line.toStdString();
    }
}

}  // namespace
