// The X11 backend's windows against the probe client, with no window manager and under
// openbox: enumeration (frames never listed), titles, classes, children, visibility, frame
// rectangles, owners, change waits, windows that vanish, and the window actions.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "tests/support/qtprint.h"
#include "tests/x11/x11_support.h"

// Last: Xlib's macros would clash with Qt's headers.
#include <X11/Xlib.h>

namespace {

using tl::WindowId;
using x11test::WaitUntil;

class Backend : public x11test::DesktopTest {
protected:
    tl::IWindows& windows() { return desktop->windows(); }
    // Shown, and under a window manager framed: the client's corner is inside the frame.
    bool settled(WindowId w) {
        return until([&] {
            const std::optional<tl::Rect> r = windows().rect(w);
            return windows().isVisible(w) && r &&
                   (!GetParam() ||
                    windows().clientToScreen(w, {0, 0}) != tl::Point{r->left, r->top});
        });
    }
};

TEST_P(Backend, EnumerationTitlesAndClasses) {
    const WindowId alpha =
        probe.open("name=alpha title=\"Grüße – Alpha\" class=AlphaClass pos=40,50 size=200,100");
    const WindowId kid = probe.open("name=kid parent=alpha title=Kid class=KidClass");
    const WindowId second = probe.open("name=second parent=alpha title=Second");
    const WindowId latin = probe.open("name=latin title=Café latin1");
    const WindowId ghost = probe.open("name=ghost title=Ghost hidden");
    const WindowId longOne = probe.open("name=long title=" + QString(300, u'L'));
    ASSERT_TRUE(alpha && kid && latin && ghost && longOne);
    ASSERT_TRUE(settled(alpha) && settled(latin));

    const QList<WindowId> top = windows().topLevelWindows();
    EXPECT_EQ(top.count(alpha), 1);
    EXPECT_TRUE(top.contains(ghost)) << "hidden windows are top-level windows too";
    EXPECT_FALSE(top.contains(kid));
    // Newer windows are higher in the z-order; frames never appear, only their clients.
    EXPECT_LT(top.indexOf(latin), top.indexOf(alpha));
    for (WindowId w : top)
        EXPECT_EQ(windows().parent(w), 0u);

    EXPECT_EQ(windows().title(alpha), QStringLiteral("Grüße – Alpha"));
    EXPECT_EQ(windows().title(latin), QStringLiteral("Café"));
    EXPECT_EQ(windows().title(longOne), QString(255, u'L'));
    EXPECT_EQ(windows().className(alpha), "AlphaClass");
    EXPECT_EQ(windows().childWindows(alpha), QList<WindowId>({kid, second}));  // creation order
    EXPECT_EQ(windows().parent(kid), alpha);
    EXPECT_EQ(windows().findTopLevelByTitle("Ghost"), ghost);
    EXPECT_EQ(windows().findTopLevelByTitle("Kid"), 0u);
    EXPECT_EQ(windows().processId(alpha), probe.pid());
    EXPECT_EQ(windows().processId(kid), probe.pid());  // a child belongs to its window's owner

    EXPECT_TRUE(windows().isVisible(kid));
    EXPECT_FALSE(windows().isVisible(ghost));
    probe.command("unmap name=alpha");
    EXPECT_TRUE(until([&] { return !windows().isVisible(kid); }));  // an ancestor is hidden
    probe.command("retitle name=latin title=Renamed");
    EXPECT_TRUE(until([&] { return windows().findTopLevelByTitle("Renamed") == latin; }));
}

TEST_P(Backend, RectanglesAreOuterFrames) {
    const WindowId w = probe.open("name=w title=Placed pos=100,120 size=300,200");
    ASSERT_TRUE(settled(w));
    const std::optional<tl::Rect> r = windows().rect(w);
    ASSERT_TRUE(r);
    if (GetParam()) {
        // Decorations around the client: the frame is larger and holds the client's area.
        EXPECT_GT(r->width(), 300);
        EXPECT_GT(r->height(), 200);
        const tl::Point client = windows().clientToScreen(w, {0, 0});
        EXPECT_TRUE(r->contains(client));
    } else {
        EXPECT_EQ(*r, (tl::Rect{100, 120, 400, 320}));
    }
    EXPECT_TRUE(windows().moveResize(w, tl::Point{30, 40}, tl::Point{350, 260}));
    EXPECT_TRUE(until([&] {
        return windows().rect(w) == tl::Rect({30, 40, 380, 300});
    })) << "the outer rectangle goes where it was asked";
    EXPECT_TRUE(windows().moveResize(w, tl::Point{60, 70}, std::nullopt));
    EXPECT_TRUE(until([&] { return windows().rect(w) == tl::Rect({60, 70, 410, 330}); }));
}

TEST_P(Backend, ChangesWakeWaits) {
    const std::uint64_t seen = windows().changeCounter();
    ASSERT_TRUE(probe.open("name=late title=Late"));
    QElapsedTimer clock;
    clock.start();
    bool changed = false;
    while (!changed && clock.elapsed() < 10000)
        changed = windows().waitForChange(seen, 1000);
    EXPECT_TRUE(changed);
    EXPECT_NE(windows().findTopLevelByTitle("Late"), 0u);
}

TEST_P(Backend, VanishedWindowsAreNotThere) {
    QList<WindowId> ids;
    for (int i = 0; i < 20; ++i)
        ids << probe.open(QStringLiteral("name=v%1 title=V%1").arg(i));
    for (WindowId w : ids)
        windows().title(w);  // known to the model
    for (int i = 0; i < 20; ++i)
        probe.command(QStringLiteral("destroy name=v%1").arg(i));
    // The model has not seen the destruction yet: every query answers, none crashes.
    for (WindowId w : ids) {
        windows().className(w);
        windows().rect(w);
        windows().isVisible(w);
        windows().childWindows(w);
        windows().processId(w);
        windows().moveResize(w, tl::Point{1, 1}, std::nullopt);
        windows().show(w, tl::ShowCommand::Maximize);
        windows().requestClose(w);
    }
    for (WindowId w : ids)
        EXPECT_FALSE(windows().exists(w));
    EXPECT_FALSE(windows().exists(0x3FFFFFF));
    EXPECT_EQ(windows().title(0x3FFFFFF), "");
    EXPECT_EQ(windows().rect(0x3FFFFFF), std::nullopt);
    EXPECT_FALSE(windows().bringToFront(0x3FFFFFF, true));
}

TEST_P(Backend, ActionsAndStates) {
    const WindowId a = probe.open("name=a title=A pos=10,10 size=200,150");
    const WindowId b = probe.open("name=b title=B pos=300,10 size=200,150");
    ASSERT_TRUE(settled(a) && settled(b));
    ASSERT_TRUE(windows().bringToFront(a, true));
    EXPECT_TRUE(until([&] { return windows().foreground() == a; }));
    EXPECT_TRUE(until([&] { return windows().topLevelWindows().indexOf(a) == 0; }));

    ASSERT_TRUE(windows().show(a, tl::ShowCommand::Minimize));
    EXPECT_TRUE(until([&] { return windows().isMinimized(a); }));
    EXPECT_TRUE(windows().isVisible(a)) << "a minimised window is shown as an icon";
    ASSERT_TRUE(windows().show(a, tl::ShowCommand::Restore));
    EXPECT_TRUE(until([&] { return !windows().isMinimized(a); }));

    const std::optional<tl::Rect> before = windows().rect(b);
    ASSERT_TRUE(windows().show(b, tl::ShowCommand::Maximize));
    EXPECT_TRUE(until([&] { return windows().isMaximized(b); }));
    EXPECT_TRUE(until([&] { return windows().rect(b) == tl::Rect({0, 0, 1024, 768}); }));
    ASSERT_TRUE(windows().show(b, tl::ShowCommand::Restore));
    EXPECT_TRUE(until([&] { return !windows().isMaximized(b) && windows().rect(b) == before; }));

    // Minimised, then brought forward: restored and the foreground window.
    windows().show(b, tl::ShowCommand::Minimize);
    EXPECT_TRUE(until([&] { return windows().isMinimized(b); }));
    windows().bringToFront(b, true);
    EXPECT_TRUE(until([&] { return !windows().isMinimized(b) && windows().foreground() == b; }));
    EXPECT_NE(windows().focus(), 0u);

    ASSERT_TRUE(windows().requestClose(a));
    EXPECT_TRUE(probe.waitForReport("closed a"));
    EXPECT_TRUE(until([&] { return !windows().exists(a); }));
}

// A nested run finds the saver already off: that call must not replace the saved time-out, or
// the outer run's resume would leave the saver off for good.
TEST(ScreenSaver, SwitchedOffOnceAndRestored) {
    const std::unique_ptr<tl::x11::X11Desktop> desktop = x11test::OpenDesktop();
    ASSERT_TRUE(desktop);
    ::Display* dpy = XOpenDisplay(x11test::Display().toLocal8Bit().constData());
    ASSERT_TRUE(dpy);
    XSetScreenSaver(dpy, 600, 0, DefaultBlanking, DefaultExposures);
    XSync(dpy, False);
    // The backend's requests travel on its own connection: wait for the server to apply them.
    const auto timeoutIs = [dpy](int expected) {
        return WaitUntil([&] {
            int timeout = 0, interval = 0, blanking = 0, exposures = 0;
            XGetScreenSaver(dpy, &timeout, &interval, &blanking, &exposures);
            return timeout == expected;
        });
    };
    EXPECT_TRUE(desktop->screen().suspendScreenSaver());
    EXPECT_TRUE(timeoutIs(0));
    EXPECT_FALSE(desktop->screen().suspendScreenSaver());
    desktop->screen().resumeScreenSaver();
    EXPECT_TRUE(timeoutIs(600));
    XCloseDisplay(dpy);
}

// Screen copies come through shared memory, single pixels through a plain request: both must
// read the same colours, also where a copy reaches past the screen's edge (black there) and
// when copies of other sizes come in between.
TEST(ScreenCopies, AgreeWithSinglePixelReads) {
    const std::unique_ptr<tl::x11::X11Desktop> desktop = x11test::OpenDesktop();
    ASSERT_TRUE(desktop);
    ::Display* dpy = XOpenDisplay(x11test::Display().toLocal8Bit().constData());
    ASSERT_TRUE(dpy);
    const ::Window root = DefaultRootWindow(dpy);
    GC gc = XCreateGC(dpy, root, 0, nullptr);
    const unsigned long colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFEDCBA};
    for (int i = 0; i < 5; ++i) {
        XSetForeground(dpy, gc, colours[i]);
        XFillRectangle(dpy, root, gc, i * 7, i * 3, 7, 20);
    }
    XFreeGC(dpy, gc);
    XSync(dpy, False);
    tl::IScreen& screen = desktop->screen();
    ASSERT_TRUE(WaitUntil([&] { return screen.pixel({3 * 7 + 1, 3 * 3 + 1}) == 0x563412; }));
    for (const tl::Rect area : {tl::Rect{0, 0, 40, 30}, tl::Rect{-4, -3, 12, 9},
                                tl::Rect{0, 0, 40, 30}, tl::Rect{30, 10, 36, 40}}) {
        const QImage copy = screen.grab(area);
        ASSERT_EQ(copy.size(), QSize(area.width(), area.height()));
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) {
                const QRgb c = copy.pixel(x - area.left, y - area.top);
                const std::int64_t single = screen.pixel({x, y});
                if (single < 0) {
                    ASSERT_EQ(c, qRgb(0, 0, 0)) << x << "," << y;
                } else {
                    ASSERT_EQ(qRed(c) + 256 * qGreen(c) + 65536 * qBlue(c), single)
                        << x << "," << y;
                }
            }
    }
    XCloseDisplay(dpy);
}

INSTANTIATE_TEST_SUITE_P(X11, Backend, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "openbox" : "no_wm"; });

}  // namespace
