// The manager's programs on the private display: the scheduler service starts a macro from
// its hot key with Num Lock on, the stop key ends a running macro, and a second
// `taskloom --remote` is answered while the first one's macro still runs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "manager/macrolist.h"
#include "platform/vkeys.h"
#include "tests/x11/x11_support.h"

namespace {

using namespace tl;
using x11test::WaitUntil;

const QString kScheduler = QStringLiteral(TASKLOOM_SCHEDULER);
const QString kTaskloom = QFileInfo(kScheduler).dir().filePath(QStringLiteral("taskloom"));

// A data folder with its macros, a private runtime and configuration folder, and the
// environment the manager's programs run in on the private display.
struct Library {
    Library() {
        QDir(home.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner |
                                                                        QFileDevice::WriteOwner |
                                                                        QFileDevice::ExeOwner);
        // The default data folder of a user whose home is this folder.
        folder = home.filePath(QStringLiteral("Documents/Taskloom 12"));
        QDir().mkpath(folder);
        env = x11test::Environment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    }
    QString filePath(const QString& name) const { return folder + u'/' + name; }
    void add(const QString& name, const QString& hotKey, const QString& script) {
        TSchedFields f = ParseSchedFields(DefaultMacroLine(name, QString()));
        f.hotKey = hotKey;
        macros.lines().append(FormatSchedFields(f));
        QFile file(filePath(name + QStringLiteral(".scp")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script.toUtf8());
        ASSERT_TRUE(macros.save(filePath(QStringLiteral("macros12.dat"))));
    }
    QString log() const { return filePath(QStringLiteral("log.txt")); }
    QStringList logLines() const {
        QFile file(log());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    bool start(QProcess& process, const QString& program, const QStringList& args) {
        process.setProcessEnvironment(env);
        process.start(program, args);
        return process.waitForStarted();
    }

    QTemporaryDir home;
    QString folder;
    QProcessEnvironment env;
    MacroList macros;
};

struct Stopper {
    QProcess& process;
    ~Stopper() {
        process.terminate();
        if (!process.waitForFinished(5000)) process.kill();
    }
};

class ManagerOnX11 : public x11test::DesktopTest {
protected:
    void key(std::uint16_t code, bool up) { desktop->keyboard().keyEvent(code, 0, false, up); }
    void tap(std::uint16_t code) {
        key(code, false);
        key(code, true);
    }
    void press(std::uint16_t code, std::uint16_t modifier) {
        key(modifier, false);
        tap(code);
        key(modifier, true);
    }
    void TearDown() override {
        if (desktop && desktop->keyboard().toggleState(vk::NUMLOCK)) tap(vk::NUMLOCK);
    }
};

TEST_P(ManagerOnX11, HotKeyWithNumLockStartsItsMacroAndTheStopKeyEndsOne) {
    Library lib;
    lib.add(QStringLiteral("Keyed"), QStringLiteral("5K"),
            QStringLiteral("WriteLn>%1,r,keyed\r\n").arg(lib.log()));
    lib.add(QStringLiteral("Long"), QStringLiteral("5L"),
            QStringLiteral("WriteLn>%1,r,long start\r\nWait>4\r\nWriteLn>%1,r,long end\r\n")
                .arg(lib.log()));
    QProcess service;
    ASSERT_TRUE(lib.start(
        service, kScheduler,
        {QStringLiteral("--data-folder=") + lib.folder, QStringLiteral("--desktop=x11")}));
    Stopper stop{service};

    tap(vk::NUMLOCK);
    ASSERT_TRUE(until([&] { return desktop->keyboard().toggleState(vk::NUMLOCK); }));
    // The service grabs its keys once it has read the library: press until the macro ran.
    ASSERT_TRUE(WaitUntil(
        [&] {
            press('K', vk::LCONTROL);
            QThread::msleep(200);
            return lib.logLines().contains(QStringLiteral("keyed"));
        },
        10000))
        << service.readAllStandardError().toStdString();

    press('L', vk::LCONTROL);
    ASSERT_TRUE(WaitUntil([&] { return lib.logLines().contains(QStringLiteral("long start")); }));
    press(vk::ESCAPE, vk::LSHIFT);
    // Had the stop key not ended it, the macro would write its last line after four seconds.
    QThread::msleep(6000);
    EXPECT_FALSE(lib.logLines().contains(QStringLiteral("long end")));
    service.terminate();
    ASSERT_TRUE(service.waitForFinished(5000));
    EXPECT_EQ(service.exitCode(), 0);
    const QString out = QString::fromUtf8(service.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral(" hotkey Keyed\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral(" hotkey Long\n"))) << out.toStdString();
}

TEST_P(ManagerOnX11, SecondRemoteRequestIsAnsweredWhileTheFirstRuns) {
    Library lib;
    lib.add(QStringLiteral("Slow"), QString(),
            QStringLiteral("Wait>3\r\nLet>MACRO_RESULT=slow done\r\n"));
    lib.add(QStringLiteral("Quick"), QString(), QStringLiteral("Let>MACRO_RESULT=quick %v%\r\n"));
    QProcess app;
    ASSERT_TRUE(lib.start(app, kTaskloom, {QStringLiteral("-HIDE")}));
    Stopper stop{app};
    QProcess first, second;
    // Ready once it answers.
    ASSERT_TRUE(WaitUntil([&] {
        QProcess probe;
        lib.start(probe, kTaskloom, {QStringLiteral("--remote"), QStringLiteral("Nothing")});
        probe.waitForFinished(5000);
        return probe.exitCode() == 1;
    })) << app.readAllStandardError().toStdString();

    ASSERT_TRUE(lib.start(first, kTaskloom, {QStringLiteral("--remote"), QStringLiteral("Slow")}));
    QThread::msleep(500);
    ASSERT_TRUE(
        lib.start(second, kTaskloom, {QStringLiteral("--remote"), QStringLiteral("quick /v=2")}));
    ASSERT_TRUE(second.waitForFinished(5000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(second.readAllStandardOutput()), "quick 2  \n");
    EXPECT_EQ(first.state(), QProcess::Running);  // the slow macro still runs
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(first.readAllStandardOutput()), "slow done  \n");
}

TEST_P(ManagerOnX11, MainWindowRunsTheSelectedMacroWithCtrlR) {
    Library lib;
    // A group "Work" in its own folder, selected at start; the run reminder already declined.
    const QString work = lib.filePath(QStringLiteral("work"));
    QDir().mkpath(work);
    {
        QFile ini(lib.filePath(QStringLiteral("groups12.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[***SETTINGS***]\r\nVER=12\r\nCurGroup=1\r\n"
                                 "[{W}]\r\nName=Work\r\nPath=%1\r\n")
                      .arg(work)
                      .toUtf8());
        QFile tree(lib.filePath(QStringLiteral("groups12.dat")));
        ASSERT_TRUE(tree.open(QIODevice::WriteOnly));
        tree.write(
            QByteArray("\xFF\xFE", 2) +
            QByteArray::fromRawData(reinterpret_cast<const char*>(u"0\r\n\t{W}\r\n"), 2 * 10));
        QDir().mkpath(lib.home.filePath(QStringLiteral("config/taskloom")));
        QFile reg(lib.home.filePath(QStringLiteral("config/taskloom/HKEY_CURRENT_USER.reg")));
        ASSERT_TRUE(reg.open(QIODevice::WriteOnly));
        reg.write(QStringLiteral("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Veldane\\TLoom12]"
                                 "\r\n\"DataDir\"=\"%1\"\r\n\"StartMin\"=\"0\"\r\n"
                                 "\"RunReminder\"=\"1\"\r\n")
                      .arg(lib.folder)
                      .toUtf8());
    }
    TSchedFields f =
        ParseSchedFields(DefaultMacroLine(QStringLiteral("Touch"), QStringLiteral("{W}")));
    f.lastRun = QStringLiteral("01/02/26");
    lib.macros.lines().append(FormatSchedFields(f));
    ASSERT_TRUE(lib.macros.save(lib.filePath(QStringLiteral("macros12.dat"))));
    {
        QFile script(work + QStringLiteral("/Touch.scp"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("WriteLn>%1,r,touched\r\n").arg(lib.log()).toUtf8());
    }
    QProcess app;
    ASSERT_TRUE(lib.start(app, kTaskloom, {}));
    Stopper stop{app};

    // A script drives the window as a user would: a click on the group's only macro (the
    // first row of the list, right of the group tree), then Ctrl+R.
    const x11test::ConsoleResult drive = x11test::RunConsole(QStringLiteral(
        "Let>WW_TIMEOUT=20\nWaitWindowOpen>Taskloom 12\nSetFocus>Taskloom 12\nWait>1\n"
        "GetWindowPos>Taskloom 12,wx,wy\nLet>cx=wx+260\nLet>cy=wy+116\nMouseMove>cx,cy\n"
        "LClick\nWait>0.3\nPress CTRL\nSend>r\nRelease CTRL\nSOWriteLn>sent\n"));
    ASSERT_EQ(drive.status, 0) << drive.err.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return lib.logLines().contains(QStringLiteral("touched")); }))
        << app.readAllStandardError().toStdString();
    // A manual run keeps the last-run date and leaves the record idle, written to the library.
    ASSERT_TRUE(WaitUntil([&] {
        MacroList written;
        written.load(lib.filePath(QStringLiteral("macros12.dat")));
        const TSchedFields after = written.ReadSchedFields(written.FindMacro("Touch"));
        return after.runState == "I" && after.lastRun == "01/02/26" && after.groupId == "{W}";
    }));
}

INSTANTIATE_TEST_SUITE_P(X11, ManagerOnX11, ::testing::Values(false),
                         [](const auto&) { return std::string("NoWindowManager"); });

}  // namespace
