// The message window of the application on the private display: a second script finds it by
// its title, sees the size and place the message variables asked for, and closes it, which
// ends the MessageModal waiting in the first.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/x11/x11_support.h"

namespace {

const QString kTaskloom =
    QFileInfo(QStringLiteral(TASKLOOM_SCHEDULER)).dir().filePath(QStringLiteral("taskloom"));

class MessageWindowOnX11 : public ::testing::TestWithParam<bool> {};

TEST_P(MessageWindowOnX11, ASecondScriptFindsPlacesAndClosesIt) {
    ASSERT_FALSE(x11test::Display().isEmpty()) << "Xvfb did not start";
    x11test::WindowManager wm;
    if (GetParam()) {
        ASSERT_TRUE(wm.start()) << "openbox did not start";
    }
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = x11test::Environment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    const QString script = home.filePath(QStringLiteral("modal.scp"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Let>MSG_XPOS=100\r\nMessageModal>Waiting for the other script\r\n");
    file.close();

    QProcess app;
    app.setProcessEnvironment(env);
    app.start(kTaskloom, {script});
    ASSERT_TRUE(app.waitForStarted());

    // The window settles at its place once the window manager has framed it: 273 x 200 by
    // default, the top centred on the 1024 x 768 screen. Before the frame comes the window
    // may pass through that place, so it must stay there a moment.
    const std::unique_ptr<tl::x11::X11Desktop> desktop = x11test::OpenDesktop();
    ASSERT_TRUE(desktop);
    const QString title = QStringLiteral("Taskloom Message");
    QString seen;
    QElapsedTimer steady;
    const bool placed = x11test::WaitUntil([&] {
        desktop->pumpEvents();
        const tl::WindowId w = desktop->windows().findTopLevelByTitle(title);
        const std::optional<tl::Rect> r = w ? desktop->windows().rect(w) : std::nullopt;
        seen = r ? QStringLiteral("%1 %2 %3 %4")
                       .arg(r->left)
                       .arg(r->top)
                       .arg(r->width())
                       .arg(r->height())
                 : QString();
        if (seen != QLatin1String("100 284 273 200")) {
            steady.invalidate();
            return false;
        }
        if (!steady.isValid()) steady.start();
        return steady.elapsed() >= 500;
    });
    EXPECT_TRUE(placed) << seen.toStdString() << app.readAllStandardError().toStdString();

    const x11test::ConsoleResult found = x11test::RunConsole(
        "Let>WW_TIMEOUT=20\n"
        "WaitWindowOpen>Taskloom Message\n"
        "GetWindowPos>Taskloom Message,x,y\n"
        "GetWindowSize>Taskloom Message,w,h\n"
        "SOWriteLn>%WW_RESULT% %x% %y% %w% %h%\n"
        "CloseWindow>Taskloom Message\n"
        "WaitWindowClosed>Taskloom Message\n"
        "SOWriteLn>%WW_RESULT%\n");
    EXPECT_EQ(found.out, QStringLiteral("TRUE 100 284 273 200\nTRUE\n")) << found.err.toStdString();
    const bool ended = app.waitForFinished(10000);
    if (!ended) app.kill();
    EXPECT_TRUE(ended) << "MessageModal still waits";
    EXPECT_EQ(app.exitCode(), 0) << app.readAllStandardError().toStdString();
}

INSTANTIATE_TEST_SUITE_P(X11, MessageWindowOnX11, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithWindowManager" : "Bare";
                         });

}  // namespace
