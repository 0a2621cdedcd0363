// TSendKeys, SendKey and SendJustText on the simulated desktop: the exact key events each
// produces, and the text that reaches the focused control.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <functional>

#include "components/sendkeys/sendkeys.h"
#include "platform/vkeys.h"
#include "tests/support/testengine.h"
#include "tests/unit/inputlog.h"

namespace {

// Sends codes and text through TSendKeys, SendKey and SendJustText into a simulated desktop whose
// foreground window is an edit control, then compares the shortened input log and the control's
// text with each case. Every case builds a fresh Typing fixture, so logs, held marks and text
// never carry over from one case to the next. SendJustText runs inside a script run through
// Typing::inRun, which is why its logs end with kRunEndRelease.
QString Codes(std::initializer_list<char16_t> codes) {
    QString out;
    for (char16_t c : codes)
        out += QChar(c);
    return out;
}

// Creates the edit window and makes it foreground at construction, so any key sent afterwards
// lands in that window's text.
struct Typing {
    Typing() {
        edit = t.desktop.addWindow(QString(), QStringLiteral("Edit"));
        t.desktop.setForeground(edit);
    }
    QString typed() { return t.desktop.window(edit)->text; }
    // Runs code inside a script run, where the stop flag is clear (SOWrite stands in for it).
    void inRun(std::function<void()> code) {
        // The handler is a captureless lambda, so the code reaches it through this static; it is
        // cleared afterwards so captured references do not outlive the call.
        static std::function<void()> current;
        current = std::move(code);
        t.engine.handlers().add("ConsoleWrite",
                                [](CommandContext&, const QString&, tVarArray&) { current(); });
        // The script's single SOWrite line reaches the ConsoleWrite handler above, so the code
        // runs while the run is active.
        t.run(QStringLiteral("SOWrite>x"));
        current = nullptr;
    }
    QString log() { return ShortInputLog(t.desktop.inputLog()); }
    TestEngine t;
    tl::WindowId edit = 0;
};

TEST(SendKeys, CodesBecomeKeys) {
    // Events read as + for key down and - for key up, with the key code in hex; "A@" shows shift
    // pressed and released around each character separately. The high codes are named by their
    // case and change no text, so their typed column is empty.
    const struct {
        const char* name;
        QString codes;
        QString events;
        QString typed;
    } cases[] = {
        {"control code", QString(QChar(9)), "+09 -09", "\t"},
        {"layout letter", "a", "+41 -41", "a"},
        {"layout shift", "A@", "+10 +41 -41 -10 +10 +32 -32 -10", "A@"},
        {"F1 and F12", Codes({char16_t(228), char16_t(239)}), "+70 -70 +7b -7b", ""},
        {"navigation, not extended", Codes({char16_t(240), char16_t(249)}), "+24 -24 +2e -2e", ""},
        {"held shift types without the layout's modifiers",
         Codes({char16_t(250), char16_t('a'), char16_t('A'), char16_t(251)}),
         "+10 +41 -41 +41 -41 -10", "AA"},
        {"ctrl and alt marks", Codes({char16_t(252), char16_t(253), char16_t(254), char16_t(255)}),
         "+11 -11 +12 -12", ""},
        {"codes above 255 are ignored", QString(QChar(0x4E2D)), "", ""},
    };
    for (const auto& c : cases) {
        Typing f;
        SendKeysOf(f.t.engine.context()).Send(c.codes);
        EXPECT_EQ(f.log(), c.events) << c.name;
        EXPECT_EQ(f.typed(), c.typed) << c.name;
    }
}

TEST(SendKeys, MarkFollowsDownAndUpCodes) {
    Typing f;
    TSendKeys& sk = SendKeysOf(f.t.engine.context());
    sk.Send(QString(QChar(252)));
    EXPECT_TRUE(sk.modifierHeld());
    // 252 and 255 are the first and last codes of the ctrl-and-alt case, so an up code of a
    // different modifier still clears the mark.
    sk.Send(QString(QChar(255)));  // any up code clears it
    EXPECT_FALSE(sk.modifierHeld());
}

TEST(SendKeys, MarkBelongsToItsEngine) {
    // An engine made later in the same storage starts without the previous one's mark.
    ScriptedHost host;
    tl::sim::SimDesktop desktop;
    // Raw aligned storage makes the second engine occupy the same address as the first, so a mark
    // tied to the address rather than to the engine would show as held.
    alignas(TfrmLoomScript) unsigned char storage[sizeof(TfrmLoomScript)];
    auto* first = new (storage) TfrmLoomScript(host, desktop, {"first"});
    SendKeysOf(first->context()).Send(QString(QChar(252)));
    ASSERT_TRUE(SendKeysOf(first->context()).modifierHeld());
    first->~TfrmLoomScript();
    auto* second = new (storage) TfrmLoomScript(host, desktop, {"second"});
    EXPECT_FALSE(SendKeysOf(second->context()).modifierHeld());
    second->~TfrmLoomScript();
}

TEST(SendKeys, SendKeyModifierOrder) {
    Typing f;
    // Whatever order the flags are combined in, Ctrl (11), Shift (10) and Alt (12) go down in that
    // order before the key and come up in reverse after it.
    SendKey(f.t.engine.context(), 'K', skShift | skAlt | skCtrl, true);
    EXPECT_EQ(f.log(), "+11 +10 +12 +4be -4be -12 -10 -11");
}

TEST(SendKeys, KeysCarryTheirScanCodes) {
    Typing f;
    SendKey(f.t.engine.context(), 'Q', 0, false);
    EXPECT_EQ(f.t.desktop.inputLog().first(), "key down vk=51 scan=10");
}

TEST(SendJustText, CharactersTakeTheirPath) {
    const struct {
        const char* name;
        QString text;
        bool capsOn;
        bool ignoreCaps;
        QString events;
        QString typed;
    } cases[] = {
        {"plain", "aB", false, false, "+41 -41 +10 +42 -42 -10", "aB"},
        {"caps on, shifted as the layout says", "A", true, false, "+10 +41 -41 -10", "a"},
        {"caps on, ignore caps", "Ab", true, true, "+41 -41 +10 +42 -42 -10", "Ab"},
        {"ignore caps without caps lock", "A", false, true, "+10 +41 -41 -10", "A"},
        {"ignore caps leaves non-letters", "1!", true, true, "+31 -31 +10 +31 -31 -10", "1!"},
        {"not on the layout: Alt and keypad digits", QStringLiteral("é"), false, false,
         "+12 +60 -60 +62 -62 +63 -63 +63 -63 -12", QStringLiteral("é")},
        {"euro sign through Windows-1252", QStringLiteral("€"), false, false,
         "+12 +60 -60 +61 -61 +62 -62 +68 -68 -12", QStringLiteral("€")},
        {"CR LF: Enter and Ctrl+Enter", "\r\n", false, false, "+0d -0d +11 +0d -0d -11", "\n"},
        {"outside Windows-1252: Unicode", QStringLiteral("中"), false, false, "u4e2d+ u4e2d-",
         QStringLiteral("中")},
        {"a surrogate pair is one keystroke", QStringLiteral("😀"), false, false, "u1f600+ u1f600-",
         QStringLiteral("😀")},
    };
    for (const auto& c : cases) {
        Typing f;
        // Caps lock is pressed before the log start is taken, so that toggle is left out of the
        // comparison.
        if (c.capsOn) f.t.desktop.keyEvent(tl::vk::CAPITAL, 0x3A, false, false);
        const qsizetype start = f.t.desktop.inputLog().size();
        // With caps on, "A" still goes out as Shift+A and caps makes it "a"; with ignoreCaps,
        // letters go out so the text comes out as written, while digits and symbols are unchanged.
        f.inRun([&] { SendJustText(f.t.engine.context(), c.text, 0, c.ignoreCaps); });
        EXPECT_EQ(ShortInputLog(f.t.desktop.inputLog(), start), c.events + u' ' + kRunEndRelease)
            << c.name;
        EXPECT_EQ(f.typed(), c.typed) << c.name;
    }
}

TEST(SendJustText, UnicodeCharactersCostFiftyMilliseconds) {
    Typing f;
    QElapsedTimer clock;
    clock.start();
    // Both characters lie outside Windows-1252, so each takes the Unicode path and the run lasts
    // at least 2 × 50 = 100 ms.
    f.inRun([&] { SendJustText(f.t.engine.context(), QStringLiteral("中文"), 0, false); });
    EXPECT_GE(clock.elapsed(), 100);
    EXPECT_EQ(f.typed(), QStringLiteral("中文"));
}

TEST(SendJustText, StopsBetweenCharacters) {
    Typing f;
    f.inRun([&] {
        SendJustText(f.t.engine.context(), QStringLiteral("a"), 0, false);
        // Stopping between the two calls leaves the second one typing nothing, so only "a" reaches
        // the control.
        f.t.engine.StopScript();
        SendJustText(f.t.engine.context(), QStringLiteral("bc"), 0, false);
    });
    EXPECT_EQ(f.typed(), "a");
}

}  // namespace
