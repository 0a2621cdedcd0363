// Wait, PlayWav, ShutDownWindows and IsConnectedToInternet. Sound players and the systemd
// tools are stubs on PATH; ShutDownWindows runs with PATH holding nothing but stubs, checked
// before every run, so no test can ever reach the machine's own tools.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "components/netstate/netstate.h"
#include "platform/linuxprocesses.h"
#include "tests/support/stubtools.h"
#include "tests/support/testengine.h"

namespace {

// Runs short scripts through TestEngine and checks what reaches the host: SOWrite output, message
// boxes in the form Report builds, and the lines stub tools write to their log files. Stop-key
// cases stop the engine from the host's event callback on its fifth pass and expect the wait or
// the playback to end within ten passes. Shutdown cases also check that a refusal stops the
// script, and a simulated systemctl shows the report path with no stub involved. Route detection
// is checked against tables written to a temporary directory, then once against the machine's own
// answer.
QString Report(int line, const QString& message) {
    return QStringLiteral("Error in : test\r\nLine: %1 - %2").arg(line).arg(message);
}

// A file that cannot be opened reads as an empty string, which the cases use to mean no call was
// made.
QString ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

TEST(Wait, StopKeyEndsTheWaitAndBadNumbersAreReported) {
    {
        TestEngine t;
        int passes = 0;
        t.host.onProcessEvents = [&] {
            // The fifth event pass stops the script inside its 600-second wait, so SOWrite never
            // prints, and fewer than ten passes shows the wait ended promptly.
            if (++passes == 5) t.engine.StopScript();
        };
        t.run(QStringLiteral("Wait>600\nSOWrite>after"));
        EXPECT_EQ(t.host.output, QString());
        EXPECT_LT(passes, 10);
    }
    {
        TestEngine t;
        t.run(QStringLiteral("Wait>1,5\nWait>0.001\nSOWrite>after"));
        EXPECT_EQ(
            t.host.boxes,
            QStringList{Report(1, QStringLiteral("'1,5' is not a valid floating point value"))});
        EXPECT_EQ(t.host.output, QStringLiteral("after"));
    }
}

// The machine's sleep, for stubs that run with nothing else on PATH.
QString SleepProgram() {
    // An empty result means no sleep was found on the current PATH, so this is looked up before
    // PATH is narrowed.
    return QStandardPaths::findExecutable(QStringLiteral("sleep"));
}

// Stub players write their arguments after a pause, so a log that exists once PlayWav has
// returned shows that PlayWav waited for the end.
TEST(PlayWav, PlaysThroughTheFirstPlayerAndWaitsForTheEnd) {
    StubFolder stubs;
    const QString log = stubs.path() + QStringLiteral("/played.log");
    const QString player = QStringLiteral("'%1' 0.2; printf '%s\\n' \"${0##*/}\" \"$@\" > '%2'")
                               .arg(SleepProgram(), log);
    QFile sound(stubs.path() + QStringLiteral("/ding.wav"));
    ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
    sound.close();
    // The cases show that PlayWav prefers paplay or pw-play over aplay, passes -q to aplay, turns
    // a backslash into a slash, and plays nothing, with no box, for a missing file or with no
    // player on PATH.
    const struct {
        QStringList players;
        const char* file;
        QString expected;
    } cases[] = {
        {{"aplay", "paplay"}, "/ding.wav", "paplay\n" + sound.fileName() + u'\n'},
        {{"aplay", "pw-play"}, "\\ding.wav", "pw-play\n" + sound.fileName() + u'\n'},
        {{"aplay"}, "/ding.wav", "aplay\n-q\n" + sound.fileName() + u'\n'},
        {{"paplay"}, "/missing.wav", QString()},
        {{}, "/ding.wav", QString()},
    };
    for (const auto& c : cases) {
        // Players from the previous case are removed so each case finds only its own.
        for (const char* name : {"paplay", "pw-play", "aplay"})
            QFile::remove(stubs.path() + u'/' + QLatin1String(name));
        for (const QString& name : c.players)
            stubs.add(name, player);
        // With the log removed, a missing log means no player ran.
        QFile::remove(log);
        ScopedEnv path("PATH", stubs.pathAlone());
        TestEngine t;
        t.run(QStringLiteral("PlayWav>") + stubs.path() + QLatin1String(c.file));
        EXPECT_EQ(ReadAll(log), c.expected) << c.file;
        EXPECT_TRUE(t.host.boxes.isEmpty());
    }
}

TEST(PlayWav, StopKeyEndsThePlayback) {
    StubFolder stubs;
    // exec replaces the stub's shell with a 30-second sleep, so the playback lasts far longer than
    // the stop takes.
    stubs.add(QStringLiteral("paplay"), QStringLiteral("exec '%1' 30").arg(SleepProgram()));
    QFile sound(stubs.path() + QStringLiteral("/long.wav"));
    ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
    sound.close();
    ScopedEnv path("PATH", stubs.pathAlone());
    TestEngine t;
    int passes = 0;
    t.host.onProcessEvents = [&] {
        if (++passes == 5) t.engine.StopScript();
    };
    t.run(QStringLiteral("PlayWav>%1\nSOWrite>after").arg(sound.fileName()));
    EXPECT_EQ(t.host.output, QString());
    EXPECT_LT(passes, 10);
    // Ends any sleep still running from the stub so it does not outlive the test.
    KillChildrenNamed("sleep");
}

// Stubs of systemctl and loginctl, alone on PATH for the lifetime of the object.
class ShutdownStubs {
public:
    explicit ShutdownStubs(const QString& systemctlBody = QString(), bool withSystemctl = true)
        : log_(stubs_.path() + QStringLiteral("/calls.log")) {
        // Each tool appends one line with its own name and all its arguments, so several calls
        // pile up in order.
        const QString record = QStringLiteral("printf '%s\\n' \"${0##*/} $*\" >> '%1'").arg(log_);
        // The systemctl body runs after the record line, so a case can print to standard error or
        // exit with a code once its call is logged.
        if (withSystemctl) stubs_.add(QStringLiteral("systemctl"), record + u'\n' + systemctlBody);
        stubs_.add(QStringLiteral("loginctl"), record);
    }
    // True when each tool the command may start resolves to a stub or to nothing.
    bool onlyStubsReachable() const {
        for (const char* tool : {"systemctl", "loginctl"}) {
            const QString found = tl::FindExecutable(QLatin1String(tool));
            if (!found.isEmpty() && !found.startsWith(stubs_.path() + u'/')) return false;
        }
        // Resolving both tools is not enough; PATH must also be exactly the stub folder alone.
        return qgetenv("PATH") == stubs_.pathAlone();
    }
    QString calls() const { return ReadAll(log_); }

private:
    StubFolder stubs_;
    QString log_;
    // Declared last, path_ is built after stubs_ exists and destroyed before it.
    ScopedEnv path_{"PATH", stubs_.pathAlone()};
};

TEST(ShutDownWindows, EachModeAsksSystemdAfterStoppingTheScript) {
    const struct {
        const char* mode;
        const char* session;
        const char* call;
    } cases[] = {
        {"0", "c7", "systemctl poweroff\n"},
        {"1", "c7", "systemctl reboot\n"},
        {"2", "c7", "loginctl terminate-session c7\n"},
        {"3", "c7", "systemctl poweroff --ignore-inhibitors\n"},
        {"4", "c7", "systemctl reboot --ignore-inhibitors\n"},
        {"5", "c7", "loginctl kill-session --signal=SIGKILL c7\n"},
        {"7", "c7", "loginctl kill-session --signal=SIGKILL c7\n"},
        {"-1", "c7", "loginctl terminate-session c7\n"},
        {"2", nullptr, "loginctl terminate-session auto\n"},
    };
    // Modes 0 and 1 power off and reboot, 3 and 4 add --ignore-inhibitors, 2 and -1 end the
    // session, and 5 and 7 kill it with SIGKILL; empty output shows the script stopped before
    // SOWrite.
    for (const auto& c : cases) {
        ShutdownStubs stubs;
        // The last case passes an empty session id, and loginctl is then given the session name
        // auto.
        ScopedEnv session("XDG_SESSION_ID", c.session ? QByteArray(c.session) : QByteArray());
        ASSERT_TRUE(stubs.onlyStubsReachable());
        TestEngine t;
        t.run(QStringLiteral("ShutDownWindows>%1\nSOWrite>after").arg(c.mode));
        EXPECT_EQ(stubs.calls(), QString::fromUtf8(c.call)) << c.mode;
        EXPECT_EQ(t.host.output, QString()) << c.mode;
        EXPECT_TRUE(t.host.boxes.isEmpty()) << c.mode;
    }
}

TEST(ShutDownWindows, RefusalsAndBadModesAreReported) {
    const struct {
        const char* systemctl;  // stub body; nullptr: no systemctl at all
        const char* mode;
        const char* calls;
        QString box;
        const char* output;
    } cases[] = {
        {"echo 'Failed to connect to bus: No medium found' >&2; echo ignored >&2; exit 1", "0",
         "systemctl poweroff\n",
         Report(1,
                QStringLiteral("Unable to shut down: Failed to connect to bus: No medium found")),
         ""},
        {"echo 'Call to PowerOff failed: Access denied' >&2; exit 1", "0", "systemctl poweroff\n",
         Report(1, QStringLiteral("Unable to modify security rights for shutdown privileges.")),
         ""},
        {"echo 'Failed to reboot system via logind: Interactive authentication required.' >&2; "
         "exit 1",
         "4", "systemctl reboot --ignore-inhibitors\n",
         Report(1, QStringLiteral("Unable to modify security rights for shutdown privileges.")),
         ""},
        {"exit 3", "1", "systemctl reboot\n",
         Report(1, QStringLiteral("Unable to restart: systemctl ended with code 3")), ""},
        {nullptr, "0", "",
         Report(1, QStringLiteral("Unable to shut down: systemctl is not available")), ""},
        {"", "soon", "", Report(1, QStringLiteral("'soon' is not a valid integer value")), "after"},
    };
    // The report takes the first non-blank line of systemctl's standard error, replaces access and
    // interactive-authentication refusals with the fixed privileges message, names a bare exit
    // code, and reports a missing systemctl without any call; only a bad mode lets the script go
    // on to print.
    for (const auto& c : cases) {
        ShutdownStubs stubs(QString::fromUtf8(c.systemctl), c.systemctl != nullptr);
        ASSERT_TRUE(stubs.onlyStubsReachable());
        TestEngine t;
        t.run(QStringLiteral("ShutDownWindows>%1\nSOWrite>after").arg(c.mode));
        EXPECT_EQ(stubs.calls(), QString::fromUtf8(c.calls)) << c.mode;
        EXPECT_EQ(t.host.boxes, QStringList{c.box}) << c.mode;
        EXPECT_EQ(t.host.output, QString::fromUtf8(c.output)) << c.mode;
    }
}

// On the simulated desktop the tool can be a simulated program: its refusal on standard error
// reaches the report, and nothing on the machine is touched.
TEST(ShutDownWindows, SimulatedToolReportsItsRefusal) {
    StubFolder nothing;
    // An empty stub folder as PATH leaves no real systemctl to find, so the simulated program
    // answers.
    ScopedEnv path("PATH", nothing.pathAlone());
    TestEngine t;
    tl::sim::SimProgram systemctl;
    systemctl.endMs = 200;
    systemctl.exitCode = 1;
    // The leading blank line, the spaces and the trailing "more" line are all dropped from the
    // report.
    systemctl.errorOutput = "\n  Call to Reboot failed: Unit is masked.\nmore\n";
    t.desktop.processTable().addProgram(QStringLiteral("/usr/bin/systemctl"), systemctl);
    t.run(QStringLiteral("ShutDownWindows>1"));
    EXPECT_EQ(t.host.boxes,
              QStringList{Report(
                  1, QStringLiteral("Unable to restart: Call to Reboot failed: Unit is masked."))});
    // The engine's wait for the program advances the simulated clock to at least its 200 ms end.
    EXPECT_GE(t.desktop.processTable().now(), 200);
}

// Rows follow the column layouts of /proc/net/route and /proc/net/ipv6_route; each case name says
// what its rows stand for.
constexpr const char* kRouteHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
constexpr const char* kDefaultV4 = "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
constexpr const char* kLocalV4 = "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";
constexpr const char* kRejectV4 = "eth0\t00000000\t00000000\t0201\t0\t0\t100\t00000000\t0\t0\t0\n";
constexpr const char* kTunV4 = "tun0\t00000000\t00000000\t0001\t0\t0\t50\t00000000\t0\t0\t0\n";
constexpr const char* kDefaultV6 =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
    "fe800000000000000000000000000001 00000400 00000001 00000000 00000003    wlan0\n";
constexpr const char* kUnreachableV6 =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";

void WriteFile(const QString& path, const QByteArray& data) {
    // Parent directories are made first because the temporary directory starts empty; a file that
    // cannot be opened is left unwritten.
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(data);
}

TEST(IsConnectedToInternet, DefaultRouteThroughAnInterfaceThatIsUp) {
    const struct {
        const char* name;
        QByteArray route, ipv6;
        const char* iface;
        const char* operstate;
        const char* flags;
        bool expected;
    } cases[] = {
        {"v4 default, up", QByteArray(kRouteHeader) + kLocalV4 + kDefaultV4, "", "eth0", "up\n",
         "0x1003", true},
        {"v4 default, down", QByteArray(kRouteHeader) + kDefaultV4, "", "eth0", "down\n", "0x1003",
         false},
        {"local route only", QByteArray(kRouteHeader) + kLocalV4, "", "eth0", "up\n", "0x1003",
         false},
        {"unreachable route", QByteArray(kRouteHeader) + kRejectV4, "", "eth0", "up\n", "0x1003",
         false},
        {"v6 default, up", kRouteHeader, QByteArray(kUnreachableV6) + kDefaultV6, "wlan0", "up\n",
         "0x1003", true},
        {"v6 unreachable via lo", kRouteHeader, kUnreachableV6, "lo", "unknown\n", "0x49", false},
        {"tunnel running", QByteArray(kRouteHeader) + kTunV4, "", "tun0", "unknown\n", "0x10d1",
         true},
        {"tunnel not running", QByteArray(kRouteHeader) + kTunV4, "", "tun0", "unknown\n", "0x1091",
         false},
        {"no tables", QByteArray(), QByteArray(), "eth0", "up\n", "0x1003", false},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString proc = dir.filePath(QStringLiteral("proc/net"));
        const QString sys = dir.filePath(QStringLiteral("sys/class/net"));
        // A null table leaves its file absent, as in the no-tables case.
        if (!c.route.isNull()) WriteFile(proc + QStringLiteral("/route"), c.route);
        if (!c.ipv6.isNull()) WriteFile(proc + QStringLiteral("/ipv6_route"), c.ipv6);
        const QString iface = sys + u'/' + QLatin1String(c.iface);
        WriteFile(iface + QStringLiteral("/operstate"), c.operstate);
        WriteFile(iface + QStringLiteral("/flags"), c.flags);
        // The tunnel cases differ only in the flags file, so when operstate is unknown the flags
        // decide the result.
        EXPECT_EQ(HasDefaultRouteUp(proc, sys), c.expected) << c.name;
    }
    TestEngine t;
    t.run(QStringLiteral("IsConnectedToInternet>net\nSOWrite>%net%"));
    // The script's answer is checked against HasDefaultRouteUp on the real tables, so the test
    // holds whatever the machine's network state is, and the answer is written as True or False.
    EXPECT_EQ(t.host.output,
              HasDefaultRouteUp() ? QStringLiteral("True") : QStringLiteral("False"));
}

}  // namespace
