// Keyboard commands on the simulated desktop: the key events of Press, Release, the lock
// keys, Ascii and BlockInput; what Send types; WaitKeyDown; the release at the end of a run.
#include <gtest/gtest.h>

#include "platform/vkeys.h"
#include "tests/support/testengine.h"
#include "tests/unit/inputlog.h"

namespace {

// Puts a window in the foreground so that typed text lands in it; typed() reads that window's
// text.
struct Keyboard {
    Keyboard() {
        edit = t.desktop.addWindow(QString(), QStringLiteral("Edit"));
        t.desktop.setForeground(edit);
    }
    // The events of a run without the key-ups of Shift, Ctrl and Alt that end it.
    QString events(const QString& script) {
        // Remembers where this run's events begin, so events from earlier runs on the same desktop
        // are not counted.
        const qsizetype start = t.desktop.inputLog().size();
        t.run(script);
        QString log = ShortInputLog(t.desktop.inputLog(), start);
        // Every run ends with the Shift, Ctrl and Alt key-ups; for example "+09 -09 -10 -11 -12"
        // loses its last 11 characters and is trimmed to "+09 -09".
        EXPECT_TRUE(log.endsWith(kRunEndRelease)) << log.toStdString();
        log.chop(kRunEndRelease.size());
        return log.trimmed();
    }
    QString typed() { return t.desktop.window(edit)->text; }
    TestEngine t;
    tl::WindowId edit = 0;
};

struct KeyCase {
    const char* script;
    const char* events;
};

// The cases show the rules: "*n" repeats (also through a variable), and zero or negative counts
// send nothing. Unknown names, names with a leading or trailing space, and variable names without
// PRESS_ALLOWVARS send nothing. Modifiers go down only, and navigation keys carry the extended
// flag unless SK_LEGACY is set. Num Lock and keypad keys are followed by a "+00" event.
TEST(Press, KeyNames) {
    const KeyCase cases[] = {
        {"Press>Tab*3", "+09 -09 +09 -09 +09 -09"},
        {"Press>Tab * 2", "+09 -09 +09 -09"},
        {"Let>n=2\nPress>Esc*%n%", "+1b -1b +1b -1b"},
        {"Press>Tab*0", ""},
        {"Press>Tab*-1", ""},
        {"Press>x", ""},
        {"Press>enter", "+0d -0d"},
        {"Press>Backspace", "+08 -08"},
        {"Press>\t", "+09 -09"},
        {"Press>F5", "+74 -74"},
        {"Press>F13", "+7c -7c"},
        {"Press>F24", "+87 -87"},
        {"Press>Home", "+24e -24e"},
        {"Press>Page Down", "+22e -22e"},
        {"Press>Del", "+2ee -2ee"},
        {"Let>SK_LEGACY=1\nPress>Home", "+24 -24"},
        {"Press>Shift", "+10"},
        {"Press>Ctrl", "+11"},
        {"Let>SK_LEGACY=1\nPress>Alt", "+12"},
        {"Press>LShift", "+a0"},
        {"Press>RCtrl", "+a3e"},
        {"Press>AltGr", "+11 +12e"},
        {"Let>SK_LEGACY=1\nPress>AltGr", "+12 +11"},
        {"Press>Caps", "+14 -14"},
        {"Press>Num Lock", "+90e -90e +00"},
        {"Press>Scroll Lock", "+91 -91"},
        {"Press>Print Screen", "+2c -2c"},
        {"Press>LWinKey", "+5b"},
        {"Press>MenuKey", "+5d -5d"},
        {"Press>NP7", "+67e -67e +00"},
        {"Press>NPx", "+60e -60e +00"},
        {"Press>NP Add", "+6be -6be +00"},
        {"Press>NP Enter", "+0de -0de +00"},
        {"Press>NP Multiply", "+6ae -6ae +00"},
        {"Press>NP3DECIMAL", "+63e -63e +6ee -6ee +00"},
        {"Press>Space", "+20 -20"},
        {"Press> ", "+20 -20"},
        {"Press>Tab ", ""},
        {"Press> Enter", ""},
        {"Press>NPï¼", "+60e -60e +00"},
        {"Let>k=Tab\nPress>k", ""},
        {"Let>PRESS_ALLOWVARS=1\nLet>k=Tab\nPress>k", "+09 -09"},
    };
    for (const KeyCase& c : cases) {
        Keyboard f;
        EXPECT_EQ(f.events(c.script), c.events) << c.script;
    }
}

// Release sends only modifier key-ups; other keys, a count, or a trailing space send nothing.
TEST(Release, KeyNames) {
    const KeyCase cases[] = {
        {"Release>Shift", "-10"},      {"Release>Ctrl", "-11"},
        {"Release>Alt", "-12"},        {"Let>SK_LEGACY=1\nRelease>Ctrl", "-11"},
        {"Release>AltGr", "-11 -12e"}, {"Let>SK_LEGACY=1\nRelease>AltGr", "-12 -11"},
        {"Release>RAlt", "-a5e"},      {"Release>LCtrl", "-a2"},
        {"Release>RWinKey", "-5c"},    {"Release>Tab", ""},
        {"Release>Shift*2", ""},       {"Release>Shift ", ""},
    };
    for (const KeyCase& c : cases) {
        Keyboard f;
        EXPECT_EQ(f.events(c.script), c.events) << c.script;
    }
}

// Compares the raw log because ShortInputLog drops scan codes: the default Ctrl release uses scan
// 00, while SK_LEGACY uses scan 1d.
TEST(Release, CtrlGoesUpWithScanCodeZero) {
    Keyboard f;
    f.t.run(QStringLiteral("Release>Ctrl\nLet>SK_LEGACY=1\nRelease>Ctrl"));
    const QStringList& log = f.t.desktop.inputLog();
    EXPECT_EQ(log[0], "key up vk=11 scan=00");
    EXPECT_EQ(log[1], "key up vk=11 scan=1d");
}

TEST(Press, HeldShiftTypesCapitalsUntilReleased) {
    Keyboard f;
    f.t.run(QStringLiteral("Press>Shift\nSend>abc\nRelease>Shift\nSend>d"));
    EXPECT_EQ(f.typed(), "ABCd");
}

// The desktop's key state, not just the log, must show Shift, Ctrl and Alt up once the run is
// over.
TEST(Keyboard, RunEndReleasesModifiers) {
    Keyboard f;
    f.t.run(QStringLiteral("Press>Shift\nPress>Ctrl\nLet>SK_LEGACY=1\nPress>Alt"));
    for (std::uint16_t key : {tl::vk::SHIFT, tl::vk::CONTROL, tl::vk::MENU})
        EXPECT_FALSE(f.t.desktop.isKeyDown(key)) << key;
}

// Caps Lock being on inverts the case of what Send types unless SK_IGNORECAPS is set; bracketed
// key names are typed literally, and Ascii types characters by code.
TEST(Send, TypesTextAsWritten) {
    const struct {
        const char* script;
        QString typed;
    } cases[] = {
        {"Send>Hello, World!", "Hello, World!"},
        {"Let>x=5\nSend>x is %x%", "x is 5"},
        {"CapsOn\nSend>Abc", "aBC"},
        {"CapsOn\nLet>SK_IGNORECAPS=1\nSend>Abc", "Abc"},
        {"Send>[Enter]", "[Enter]"},
        {"Ascii>65,66,233", QStringLiteral("ABé")},
    };
    for (const auto& c : cases) {
        Keyboard f;
        f.t.run(QString::fromUtf8(c.script));
        EXPECT_EQ(f.typed(), c.typed) << c.script;
    }
}

// Ascii holds Alt and types the code as four keypad digits, VK 0x60 plus the digit; for example 65
// becomes "0065", sent as keypad 0, 0, 6, 5. Longer numbers keep all their digits.
TEST(Ascii, AltAndKeypadDigits) {
    const KeyCase cases[] = {
        {"Ascii>65", "+12 +60 -60 +60 -60 +66 -66 +65 -65 -12"},
        {"Ascii>12345", "+12 +61 -61 +62 -62 +63 -63 +64 -64 +65 -65 -12"},
        // "%4.4d" puts the sign before four digits; the sign goes out as a keypad 0.
        {"Ascii>-5", "+12 +60 -60 +60 -60 +60 -60 +60 -60 +65 -65 -12"},
    };
    for (const KeyCase& c : cases) {
        Keyboard f;
        EXPECT_EQ(f.events(QString::fromUtf8(c.script)), c.events) << c.script;
    }
}

// Lock commands press the key only when the desktop's lock state differs from the one asked for,
// so a repeat, or an Off while already off, sends nothing.
TEST(LockKeys, PressOnlyWhenTheStateDiffers) {
    const KeyCase cases[] = {
        {"CapsOn", "+14 -14"},
        {"CapsOn\nCapsOn", "+14 -14"},
        {"CapsOff", ""},
        {"CapsOn\nCapsOff", "+14 -14 +14 -14"},
        {"NumOn", "+90e -90e +00"},
        {"NumOff", ""},
        {"ScrollOn\nScrollOff", "+91 -91 +91 -91"},
    };
    for (const KeyCase& c : cases) {
        Keyboard f;
        EXPECT_EQ(f.events(c.script), c.events) << c.script;
    }
}

// Only "1" turns blocking on; any other value, here "0" and "yes", turns it off.
TEST(BlockInput, OneBlocksOthersUnblock) {
    Keyboard f;
    EXPECT_EQ(f.events(QStringLiteral("BlockInput>1\nBlockInput>0\nBlockInput>yes")),
              "block on block off block off");
}

TEST(WaitKeyDown, EndsWhenTheKeyGoesDown) {
    const struct {
        const char* script;
        std::uint16_t key;
    } cases[] = {{"WaitKeyDown>VK27", tl::vk::ESCAPE}, {"WaitKeyDown>a", 'A'}};
    for (const auto& c : cases) {
        Keyboard f;
        int passes = 0;
        // The key goes down on the second pass through event processing, so the wait must loop at
        // least twice before the script reaches SOWrite. A letter is waited for as its upper-case
        // key code.
        f.t.host.onProcessEvents = [&] {
            if (++passes == 2) f.t.desktop.keyEvent(c.key, 0, false, false);
        };
        f.t.run(QString::fromUtf8(c.script) + QStringLiteral("\nSOWrite>done"));
        EXPECT_EQ(f.t.host.output, "done") << c.script;
        EXPECT_GE(passes, 2);
    }
}

TEST(WaitKeyDown, EndsOnStop) {
    Keyboard f;
    // Stopping during the wait must end the whole run, so the line after it never writes.
    f.t.host.onProcessEvents = [&] { f.t.engine.StopScript(); };
    f.t.run(QStringLiteral("WaitKeyDown>nonsense\nSOWrite>after"));
    EXPECT_EQ(f.t.host.output, "");
}

}  // namespace
