// Programs that scripts start work on the display Taskloom drives, whatever DISPLAY Taskloom
// itself was given: in process on the test's private display, and through a console run on a
// private Xvfb of its own.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "commands/commands.h"
#include "engine/loomscript.h"
#include "tests/support/qtprint.h"
#include "tests/support/scriptedhost.h"
#include "tests/support/stubtools.h"
#include "tests/support/tempconfig.h"
#include "tests/x11/x11_support.h"

namespace {

QString ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

// A script that records the DISPLAY its program sees, then has a client of that display run.
QString DisplayProbeScript(const QString& out) {
    return QStringLiteral(
               "Let>RP_WAIT=1\n"
               "Run>sh -c 'printf %s \"$DISPLAY\" > \"$0\"' '%1'\n"
               "Run>xdpyinfo\n"
               "SOWrite>%RP_RESULT%")
        .arg(out);
}

TEST(ProgramsOnTheDrivenDisplay, RunGivesTheDesktopsDisplayWhateverOursSays) {
    const QString driven = x11test::Display();
    ASSERT_FALSE(driven.isEmpty()) << "Xvfb did not start";
    for (const char* own : {static_cast<const char*>(nullptr), ":4242", "localhost:77.0"}) {
        ScopedEnv display("DISPLAY", own ? QByteArray(own) : QByteArray());
        ScopedConfigHome config;
        QTemporaryDir dir;
        ScriptedHost host;
        std::unique_ptr<tl::x11::X11Desktop> desktop = x11test::OpenDesktop();
        ASSERT_TRUE(desktop);
        TfrmLoomScript engine(host, *desktop, {QStringLiteral("taskloom-test")});
        RegisterAllCommands(engine);
        const QString script = dir.filePath(QStringLiteral("display.scp"));
        const QString out = dir.filePath(QStringLiteral("display.txt"));
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(DisplayProbeScript(out).toUtf8());
        file.close();
        engine.RunFile(script);
        const char* what = own ? own : "unset";
        EXPECT_EQ(ReadAll(out), driven) << what;
        EXPECT_EQ(host.output, QStringLiteral("0")) << what;
        EXPECT_TRUE(host.boxes.isEmpty()) << what;
    }
}

// The console with no display of its own starts a private Xvfb: a GUI program the script runs
// opens its window there, and the script can wait for it and close it.
TEST(ProgramsOnTheDrivenDisplay, ConsoleRunOnAPrivateXvfbAutomatesItsPrograms) {
    // The test's own server runs first, so the console's private one must take another number.
    const QString ours = x11test::Display();
    ASSERT_FALSE(ours.isEmpty());
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("display.txt"));
    const QString script = dir.filePath(QStringLiteral("xvfb.scp"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("Let>WW_TIMEOUT=20\n"
                              "Run>xlogo -title 'Driven Logo'\n"
                              "SOWriteLn>started %RP_RESULT%\n"
                              "WaitWindowOpen>Driven Logo\n"
                              "SOWriteLn>open %WW_RESULT%\n"
                              "CloseWindow>Driven Logo\n"
                              "WaitWindowClosed>Driven Logo\n"
                              "SOWriteLn>closed %WW_RESULT%\n")
                   .toUtf8() +
               DisplayProbeScript(out).toUtf8());
    file.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    QProcess console;
    console.setProcessEnvironment(env);
    console.start(QStringLiteral(TASKLOOM_CONSOLE), {QStringLiteral("--desktop=xvfb"), script});
    ASSERT_TRUE(console.waitForFinished(60000));
    EXPECT_EQ(console.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(console.readAllStandardError()), QString());
    EXPECT_EQ(QString::fromUtf8(console.readAllStandardOutput()),
              QStringLiteral("started 259\nopen TRUE\nclosed TRUE\n0"));
    const QString seen = ReadAll(out);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^:[0-9]+$")).match(seen).hasMatch())
        << seen.toStdString();
    EXPECT_NE(seen, ours);
}

}  // namespace
