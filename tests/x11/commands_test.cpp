// Window commands driving real programs (xlogo, xmessage, xclock) through taskloom-console,
// with no window manager and under openbox: waits, focus, placement, states, lists, closing.
#include <gtest/gtest.h>

#include "tests/support/qtprint.h"
#include "tests/x11/x11_support.h"

namespace {

using x11test::WaitUntil;

// Fixture for driving taskloom-console scripts against real X programs; the inherited desktop and
// probe come from DesktopTest, and the parameter picks between no window manager and openbox.
class Commands : public x11test::DesktopTest {
protected:
    // The id of the top-level window with that title, once it is there.
    tl::WindowId window(const QString& title) {
        tl::WindowId id = 0;
        // The assignment inside the predicate keeps the last lookup, so if the title never appears
        // before WaitUntil gives up, the result is 0.
        WaitUntil([&] { return (id = desktop->windows().findTopLevelByTitle(title)) != 0; });
        return id;
    }
};

// The script and the test take turns: "waiting" releases the programs, "minimised" lets the test
// inspect the desktop, and destroying the probe's Step window lets the script go on.
TEST_P(Commands, RealProgramsThroughAScript) {
    // The script waits for programs started after it to show, and pauses at "WaitWindowClosed>Step"
    // until the test has looked at the desktop and closes the probe's window of that name.
    const QString script = QStringLiteral(
        "Let>WW_TIMEOUT=20\n"
        "Let>WF_TYPE=2\n"
        "SOWriteLn>waiting\n"
        "WaitWindowOpen>Logo Test\n"
        "SOWriteLn>open %WW_RESULT%\n"
        "WaitWindowOpen>Message*\n"
        "SetFocus>Logo Test\n"
        "GetActiveWindow>t,x,y\n"
        "SOWriteLn>active %t%\n"
        "MoveWindow>Logo Test,40,50\n"
        "ResizeWindow>Logo Test,320,240\n"
        "GetWindowPos>Logo Test,x,y\n"
        "GetWindowSize>Logo Test,w,h\n"
        "SOWriteLn>placed %x% %y% %w% %h%\n"
        "WindowAction>1,Logo Test\n"
        "GetWindowPos>Logo Test,x,y\n"
        "GetWindowSize>Logo Test,w,h\n"
        "SOWriteLn>maximised %x% %y% %w% %h%\n"
        "WindowAction>0,Logo Test\n"
        "GetWindowPos>Logo Test,x,y\n"
        "GetWindowSize>Logo Test,w,h\n"
        "SOWriteLn>restored %x% %y% %w% %h%\n"
        "WindowAction>2,Logo Test\n"
        "SOWriteLn>minimised\n"
        "WaitWindowClosed>Step\n"
        "SetFocus>Logo Test\n"
        "GetActiveWindow>t,x,y\n"
        "SOWriteLn>active again %t%\n"
        "WaitWindowOpen>Clock Test\n"
        "GetWindowList>list\n"
        "SOWrite>%list%\n"
        "IfWindowOpen>clock*,clock\n"
        "SOWriteLn>no clock\n"
        "Label>clock\n"
        "GetWindowProcess>Probe Window,pid,path\n"
        "SOWriteLn>probe %pid% %path%\n"
        "GetWindowProcess>Logo Test,pid,path\n"
        "SOWriteLn>logo %pid% %path%\n"
        "CloseWindow>Message Test\n"
        "WaitWindowClosed>Message Test\n"
        "SOWriteLn>message closed %WW_RESULT%\n");
    // Opened before the run starts, so the script's WaitWindowClosed>Step blocks until the test
    // destroys it.
    ASSERT_TRUE(probe.open("name=Step title=Step"));
    ASSERT_TRUE(probe.open("name=probe title=\"Probe Window\""));
    x11test::ConsoleRun run;
    run.start(script);
    // The programs start only after this point, so the script's WaitWindowOpen must catch windows
    // that appear after the wait has begun.
    ASSERT_TRUE(run.waitForLine("waiting"));
    x11test::App logo, message, clock;
    ASSERT_TRUE(logo.start("xlogo", {"-title", "Logo Test", "-geometry", "200x150+300+200"}));
    ASSERT_TRUE(message.start("xmessage", {"-title", "Message Test", "Hello"}));
    ASSERT_TRUE(clock.start("xclock", {"-title", "Clock Test"}));
    ASSERT_TRUE(run.waitForLine("minimised"));
    const tl::WindowId logoId = window("Logo Test");
    // At "minimised" the script is parked on Step, so this minimised state is the one
    // WindowAction>2 left, seen through the backend.
    EXPECT_TRUE(WaitUntil([&] { return desktop->windows().isMinimized(logoId); }));
    // Releases the script from WaitWindowClosed>Step; finish() then collects its full output.
    probe.command("destroy name=Step");
    const x11test::ConsoleResult r = run.finish();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Output is checked line by line, but GetWindowList separates titles with "\r\n", so those
    // titles are checked on the raw output below.
    const QStringList lines = r.out.split(u'\n');
    EXPECT_TRUE(lines.contains("open TRUE")) << r.out.toStdString();
    EXPECT_TRUE(lines.contains("active Logo Test"));
    EXPECT_TRUE(lines.contains("placed 40 50 320 240"));
    // Maximising fills the whole 1024 x 768 screen; restoring must bring back the 40,50 320 x 240
    // placement.
    EXPECT_TRUE(lines.contains("maximised 0 0 1024 768"));
    EXPECT_TRUE(lines.contains("restored 40 50 320 240"));
    EXPECT_TRUE(lines.contains("active again Logo Test"));
    EXPECT_TRUE(r.out.contains("Logo Test\r\n"));
    EXPECT_TRUE(r.out.contains("Message Test\r\n"));
    EXPECT_TRUE(r.out.contains("Probe Window\r\n"));
    // The script jumps past "no clock" only if the lower-case pattern clock* matched the title
    // "Clock Test".
    EXPECT_FALSE(lines.contains("no clock"));
    EXPECT_TRUE(lines.contains(QStringLiteral("probe %1 %2").arg(probe.pid()).arg(TASKLOOM_PROBE)));
    // xlogo sets no _NET_WM_PID: the X server knows its process.
    EXPECT_TRUE(lines.contains(QStringLiteral("logo %1 /usr/bin/xlogo").arg(logo.pid())));
    EXPECT_TRUE(lines.contains("message closed TRUE"));
    EXPECT_TRUE(message.waitForExit()) << "xmessage ends on the close request";
}

// A 0.2 s WW_TIMEOUT makes the wait for a never-shown title end FALSE quickly. With
// WIN_USEHANDLE=1, later window arguments are handles taken from GetWindowHandle.
TEST_P(Commands, WaitsTimeOutAndHandles) {
    const tl::WindowId w = probe.open("name=w title=\"Handle Test\"");
    ASSERT_TRUE(w);
    const x11test::ConsoleResult r =
        x11test::RunConsole(QStringLiteral("Let>WW_TIMEOUT=0.2\n"
                                           "WaitWindowOpen>Never There\n"
                                           "SOWriteLn>never %WW_RESULT%\n"
                                           "GetWindowHandle>Handle*,h\n"
                                           "Let>WIN_USEHANDLE=1\n"
                                           "WaitWindowOpen>%h%\n"
                                           "SOWriteLn>handle %h% %WW_RESULT%\n"
                                           "GetWindowNames>%h%,title,class\n"
                                           "SOWriteLn>names %title%|%class%\n"
                                           "CloseWindow>%h%\n"
                                           "Let>WW_TIMEOUT=10\n"
                                           "WaitWindowClosed>%h%\n"
                                           "SOWriteLn>closed %WW_RESULT%\n"));
    // The handle printed must equal the probe's window id. The class is empty because the probe
    // window was opened without one.
    EXPECT_EQ(
        r.out,
        QStringLiteral("never FALSE\nhandle %1 TRUE\nnames Handle Test|\nclosed TRUE\n").arg(w));
    // The probe confirms that its window received the close request.
    EXPECT_TRUE(probe.waitForReport("closed w"));
}

// false runs without a window manager, true under openbox, and the names shown in test output
// follow that.
INSTANTIATE_TEST_SUITE_P(X11, Commands, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "openbox" : "no_wm"; });

}  // namespace
