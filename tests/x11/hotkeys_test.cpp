// Global hot keys of the X11 backend, with no window manager and under openbox: delivery
// whatever lock keys are on, one call for a held key, no delivery after unregistering,
// combinations another client holds, new key codes after a layout switch, and a handler that
// pumps events again.
#include <gtest/gtest.h>

#include <QThread>
#include <vector>

#include "platform/vkeys.h"
#include "tests/x11/x11_support.h"

// Xlib after every Qt header.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {

using namespace tl;
using x11test::WaitUntil;

constexpr std::uint16_t F(int n) {
    return std::uint16_t(vk::F1 + n - 1);
}

class HotKeys : public x11test::DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        desktop->hotKeys().setHandler([this](int id) { calls.push_back(id); });
    }
    void TearDown() override {
        // Later tests share the display: no lock stays on.
        for (std::uint16_t lock : {vk::NUMLOCK, vk::CAPITAL})
            if (desktop && desktop->keyboard().toggleState(lock)) tap(lock);
    }
    void key(std::uint16_t code, bool up) { desktop->keyboard().keyEvent(code, 0, false, up); }
    void tap(std::uint16_t code) {
        key(code, false);
        key(code, true);
    }
    // Presses and releases the key with its modifiers down, as a user does.
    void press(std::uint16_t code, int modifiers) {
        const std::pair<int, std::uint16_t> mods[] = {
            {hkCtrl, vk::LCONTROL}, {hkShift, vk::LSHIFT}, {hkAlt, vk::LMENU}, {hkWin, vk::LWIN}};
        for (const auto& [bit, modifier] : mods)
            if (modifiers & bit) key(modifier, false);
        tap(code);
        for (const auto& [bit, modifier] : mods)
            if (modifiers & bit) key(modifier, true);
    }
    // Pumps until the handler has had n calls (true), or for a while when none must come.
    bool delivered(std::size_t n) {
        return until([&] { return calls.size() >= n; });
    }
    void settle(int ms = 300) {
        WaitUntil(
            [&] {
                desktop->pumpEvents();
                return false;
            },
            ms);
    }

    std::vector<int> calls;
};

TEST_P(HotKeys, DeliveredWhateverLocksAreOn) {
    struct Case {
        const char* name;
        std::uint16_t vk;
        int modifiers;
        std::vector<std::uint16_t> locks;
    };
    const Case cases[] = {
        {"plain", F(7), hkCtrl | hkShift, {}},
        {"Num Lock", F(7), hkCtrl | hkShift, {vk::NUMLOCK}},
        {"Caps Lock", 'K', hkCtrl | hkAlt, {vk::CAPITAL}},
        {"both locks", 'K', hkCtrl | hkAlt, {vk::NUMLOCK, vk::CAPITAL}},
        {"Pause", vk::PAUSE, 0, {vk::NUMLOCK}},
        {"Escape", vk::ESCAPE, hkShift | hkWin, {}},
        {"F1", vk::F1, hkCtrl | hkShift, {}},
        {"F12", F(12), hkCtrl, {vk::CAPITAL}},
        {"keypad 0", vk::NUMPAD0, hkCtrl, {vk::NUMLOCK}},
        {"keypad 9", vk::NUMPAD0 + 9, hkCtrl, {}},
        {"keypad *", vk::MULTIPLY, hkCtrl, {}},
        {"keypad +", vk::ADD, hkCtrl, {vk::NUMLOCK}},
        {"keypad -", vk::SUBTRACT, hkCtrl, {}},
        {"keypad .", vk::DECIMAL, hkCtrl, {vk::NUMLOCK}},
        {"keypad /", vk::DIVIDE, hkCtrl, {}},
    };
    int id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        ASSERT_EQ(desktop->hotKeys().registerHotKey(id, c.vk, c.modifiers),
                  HotKeyResult::Registered);
        for (std::uint16_t lock : c.locks) {
            tap(lock);
            ASSERT_TRUE(until([&] { return desktop->keyboard().toggleState(lock); }));
        }
        calls.clear();
        press(c.vk, c.modifiers);
        ASSERT_TRUE(delivered(1));
        settle(100);
        EXPECT_EQ(calls, std::vector<int>{id});
        // The key without its modifiers is no hot key.
        if (c.modifiers) {
            tap(c.vk);
            settle(100);
            EXPECT_EQ(calls.size(), 1u);
        }
        desktop->hotKeys().unregisterHotKey(id);
        for (std::uint16_t lock : c.locks)
            tap(lock);
        ASSERT_TRUE(until([&] {
            return !desktop->keyboard().toggleState(vk::NUMLOCK) &&
                   !desktop->keyboard().toggleState(vk::CAPITAL);
        }));
    }
}

TEST_P(HotKeys, RegistrationReplacesAndUnregisterStops) {
    IHotKeys& hotKeys = desktop->hotKeys();
    EXPECT_EQ(hotKeys.registerHotKey(1, 0x07, hkCtrl), HotKeyResult::Unsupported);  // no key
    ASSERT_EQ(hotKeys.registerHotKey(1, F(8), hkCtrl | hkShift), HotKeyResult::Registered);
    EXPECT_EQ(hotKeys.registerHotKey(2, F(8), hkCtrl | hkShift), HotKeyResult::InUse);
    // The id's key moves to F9: F8 is free again, and only F9 calls.
    ASSERT_EQ(hotKeys.registerHotKey(1, F(9), hkCtrl | hkShift), HotKeyResult::Registered);
    ASSERT_EQ(hotKeys.registerHotKey(2, F(8), hkCtrl | hkShift), HotKeyResult::Registered);
    hotKeys.unregisterHotKey(2);
    press(F(8), hkCtrl | hkShift);
    press(F(9), hkCtrl | hkShift);
    ASSERT_TRUE(delivered(1));
    settle();
    EXPECT_EQ(calls, std::vector<int>{1});

    hotKeys.unregisterHotKey(1);
    calls.clear();
    press(F(9), hkCtrl | hkShift);
    settle();
    EXPECT_TRUE(calls.empty());
}

// Sets the flag when a key grab is refused.
bool gRefused = false;
int NoteRefusal(Display*, XErrorEvent* error) {
    if (error->error_code == BadAccess) gRefused = true;
    return 0;
}

TEST_P(HotKeys, CombinationOfAnotherClientIsInUseAndLeavesNothingGrabbed) {
    Display* other = XOpenDisplay(x11test::Display().toLocal8Bit().constData());
    ASSERT_TRUE(other);
    const ::Window root = DefaultRootWindow(other);
    const KeyCode f10 = XKeysymToKeycode(other, XStringToKeysym("F10"));
    // (Ctrl+Alt+F10 would switch consoles: the server keeps it.)
    const unsigned int shiftAlt = ShiftMask | Mod1Mask;
    XGrabKey(other, f10, shiftAlt, root, False, GrabModeAsync, GrabModeAsync);
    XSync(other, False);

    EXPECT_EQ(desktop->hotKeys().registerHotKey(5, F(10), hkShift | hkAlt), HotKeyResult::InUse);
    // None of the lock combinations stayed ours: the other client can take them all.
    XUngrabKey(other, f10, shiftAlt, root);
    const XErrorHandler previous = XSetErrorHandler(NoteRefusal);
    gRefused = false;
    for (unsigned int locks : {0u, 0u + LockMask, 0u + Mod2Mask, 0u + LockMask + Mod2Mask})
        XGrabKey(other, f10, shiftAlt | locks, root, False, GrabModeAsync, GrabModeAsync);
    XSync(other, False);
    XSetErrorHandler(previous);
    EXPECT_FALSE(gRefused);
    XCloseDisplay(other);  // its grabs go with it

    EXPECT_EQ(desktop->hotKeys().registerHotKey(5, F(10), hkShift | hkAlt),
              HotKeyResult::Registered);
    press(F(10), hkShift | hkAlt);
    ASSERT_TRUE(delivered(1));
    EXPECT_EQ(calls, std::vector<int>{5});
}

TEST_P(HotKeys, HeldKeyCallsOnce) {
    // A fast auto-repeat, so that holding the key for a while sends many repeats.
    Display* other = XOpenDisplay(x11test::Display().toLocal8Bit().constData());
    ASSERT_TRUE(other);
    XAutoRepeatOn(other);
    XkbSetAutoRepeatRate(other, XkbUseCoreKbd, 100, 20);
    XSync(other, False);

    ASSERT_EQ(desktop->hotKeys().registerHotKey(3, F(11), hkCtrl), HotKeyResult::Registered);
    for (int round = 0; round < 2; ++round) {
        key(vk::LCONTROL, false);
        key(F(11), false);
        settle(500);
        key(F(11), false);  // a second press while down, as some keyboards send
        settle(100);
        key(F(11), true);
        key(vk::LCONTROL, true);
        settle(100);
        EXPECT_EQ(calls.size(), std::size_t(round + 1));
    }
    XkbSetAutoRepeatRate(other, XkbUseCoreKbd, 660, 40);
    XCloseDisplay(other);
}

TEST_P(HotKeys, LayoutSwitchGrabsTheNewKeyCode) {
    struct Restore {
        ~Restore() { EXPECT_TRUE(x11test::SetLayout(QStringLiteral("us"))); }
    } restore;
    ASSERT_TRUE(x11test::SetLayout(QStringLiteral("us")));
    ASSERT_EQ(desktop->hotKeys().registerHotKey(4, 'Y', hkCtrl), HotKeyResult::Registered);
    const std::uint16_t usY = desktop->keyboard().scanCode('Y');
    ASSERT_TRUE(x11test::SetLayout(QStringLiteral("de")));  // Y and Z change places
    ASSERT_TRUE(until([&] { return desktop->keyboard().scanCode('Y') != usY; }));
    settle(100);
    press('Y', hkCtrl);
    ASSERT_TRUE(delivered(1));
    // The key that typed Y before is Z now: no hot key.
    press('Z', hkCtrl);
    settle();
    EXPECT_EQ(calls, std::vector<int>{4});
}

// The handler runs a nested loop (a run started from the hot key) that takes the next hot
// key: every press is delivered once, the nested one inside the first.
TEST_P(HotKeys, HandlerMayPumpAgain) {
    IHotKeys& hotKeys = desktop->hotKeys();
    std::vector<QString> trace;
    hotKeys.setHandler([&](int id) {
        trace.push_back(QStringLiteral("start %1").arg(id));
        if (id == 1) {
            press(F(6), hkCtrl | hkShift);
            until([&] { return trace.size() >= 3; });
        }
        trace.push_back(QStringLiteral("end %1").arg(id));
    });
    ASSERT_EQ(hotKeys.registerHotKey(1, F(5), hkCtrl | hkShift), HotKeyResult::Registered);
    ASSERT_EQ(hotKeys.registerHotKey(2, F(6), hkCtrl | hkShift), HotKeyResult::Registered);
    press(F(5), hkCtrl | hkShift);
    ASSERT_TRUE(until([&] { return trace.size() >= 4; }));
    settle();
    EXPECT_EQ(trace, (std::vector<QString>{"start 1", "start 2", "end 2", "end 1"}));
}

INSTANTIATE_TEST_SUITE_P(X11, HotKeys, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "openbox" : "bare"; });

}  // namespace
