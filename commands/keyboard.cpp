// Keyboard commands: Send, Press, Release, the lock keys, WaitKeyDown, BlockInput and Ascii;
// and the release of Shift, Ctrl and Alt at the end of every run.
#include <QThread>

#include "commands/commands.h"
#include "commands/params.h"
#include "commands/wait.h"
#include "components/sendkeys/sendkeys.h"
#include "engine/commandcontext.h"
#include "engine/numformat.h"
#include "engine/strutil.h"
#include "platform/vkeys.h"

namespace {

namespace vk = tl::vk;

// The delay text is resolved from %SK_DELAY% on every call. Press therefore sees a change made
// between its repetitions.
int ReadDelay(CommandContext& e, tVarArray& vars) {
    return MyStrToInt(e.ResolveParam(QStringLiteral("%SK_DELAY%"), vars));
}

// True only when the SK_IGNORECAPS flag is one.
bool IgnoreCaps(CommandContext& e, tVarArray& vars) {
    return e.FlagIsOne("SK_IGNORECAPS", vars);
}

void msSendKeys(CommandContext& e, const QString& params, tVarArray& vars) {
    const bool ignoreCaps = IgnoreCaps(e, vars);
    const int delay = ReadDelay(e, vars);
    // Both settings are read before the parameter text is resolved, and the whole resolved text
    // goes out as plain text.
    SendJustText(e, e.ResolveParam(params, vars), delay, ignoreCaps);
}

// Keys that go down and up the same way with or without SK_LEGACY.
struct PlainKey {
    const char* name;
    // The virtual key sent for the name. extended is passed on to each KeyEvent for it.
    std::uint16_t vk;
    bool extended;
    bool upToo;  // false: the key stays down
};

// Press sends a down event for every entry, and an up event too when upToo is set. Release acts
// only on entries with upToo false, the keys Press leaves down. The right-hand Shift, Ctrl and Alt
// are the extended ones.
constexpr PlainKey kPlainKeys[] = {
    {"LSHIFT", vk::LSHIFT, false, false},        {"LCTRL", vk::LCONTROL, false, false},
    {"LALT", vk::LMENU, false, false},           {"RSHIFT", vk::RSHIFT, true, false},
    {"RCTRL", vk::RCONTROL, true, false},        {"RALT", vk::RMENU, true, false},
    {"CAPS", vk::CAPITAL, false, true},          {"SCROLL LOCK", vk::SCROLL, false, true},
    {"PRINT SCREEN", vk::SNAPSHOT, false, true}, {"LWINKEY", vk::LWIN, false, false},
    {"RWINKEY", vk::RWIN, false, false},         {"MENUKEY", vk::APPS, false, true},
};

// Names that go through TSendKeys with and without SK_LEGACY.
struct CodeKey {
    const char* name;
    char16_t code;
};

// The "\t" entry lets a literal tab character match just as "TAB" does. Each code goes out alone
// as one character.
constexpr CodeKey kCodeKeys[] = {
    {"BACKSPACE", 8}, {"TAB", 9}, {"\t", 9}, {"ENTER", 13}, {"ESC", 27},
};

// Navigation keys: extended virtual keys, or TSendKeys codes 240-249 with SK_LEGACY.
constexpr const char* kNavigationNames[] = {"HOME",  "END",     "UP",        "DOWN", "LEFT",
                                            "RIGHT", "PAGE UP", "PAGE DOWN", "INS",  "DEL"};
// Parallel to kNavigationNames: index i of one matches index i of the other, and under SK_LEGACY
// the code is TSendKeys::kHome + i. Both lists must keep the same order and ten entries.
constexpr std::uint16_t kNavigationKeys[] = {vk::HOME,   vk::END,    vk::UP,    vk::DOWN,
                                             vk::LEFT,   vk::RIGHT,  vk::PRIOR, vk::NEXT,
                                             vk::INSERT, vk::DELETE_};

// The codes are joined in order into one text and sent with a single Send call.
void SendCodes(CommandContext& e, std::initializer_list<char16_t> codes) {
    QString text;
    for (char16_t c : codes)
        text += QChar(c);
    SendKeysOf(e).Send(text);
}

// Keypad names: a digit as the third character, then each keypad word the name contains.
void PressKeypad(CommandContext& e, const QString& name) {
    // The third character picks the keypad digit; a non-digit gives 0. "NP7" presses NUMPAD7.
    if (name.size() > 2 && name[2] != u' ') {
        const int digit = name[2] >= u'0' && name[2] <= u'9' ? name[2].unicode() - u'0' : 0;
        KeyPress(e, std::uint16_t(vk::NUMPAD0 + digit), true);
    }
    static constexpr struct {
        const char* word;
        std::uint16_t vk;
    } kWords[] = {{"ADD", vk::ADD},       {"SUBTRACT", vk::SUBTRACT}, {"DECIMAL", vk::DECIMAL},
                  {"DIVIDE", vk::DIVIDE}, {"MULTIPLY", vk::MULTIPLY}, {"ENTER", vk::RETURN}};
    // Every word found anywhere in the name presses its key, so one name can press several keypad
    // keys.
    for (const auto& w : kWords)
        if (name.contains(QLatin1String(w.word))) KeyPress(e, w.vk, true);
    KeyEvent(e, 0, false);  // the empty key event that ends every keypad name
    e.ProcessMessages();
}

// Sends the key of one Press name (upper case); false when the name is not in the table.
bool PressName(CommandContext& e, const QString& name, bool legacy, tVarArray& vars) {
    // The tables are tried in this order and the first match wins.
    for (const CodeKey& k : kCodeKeys)
        if (name == QLatin1String(k.name)) return SendCodes(e, {k.code}), true;
    // F1-F12 always go as TSendKeys codes counted from kF1. F13-F24 go as virtual keys, so "F15"
    // presses vk::F1 + 14.
    for (int f = 1; f <= 24; ++f) {
        if (name != QStringLiteral("F%1").arg(f)) continue;
        if (f <= 12) return SendCodes(e, {char16_t(TSendKeys::kF1 + f - 1)}), true;
        return KeyPress(e, std::uint16_t(vk::F1 + f - 1)), true;
    }
    for (int i = 0; i < 10; ++i) {
        if (name != QLatin1String(kNavigationNames[i])) continue;
        if (legacy) return SendCodes(e, {char16_t(TSendKeys::kHome + i)}), true;
        return KeyPress(e, kNavigationKeys[i], true), true;
    }
    static constexpr std::uint16_t kModifierVk[] = {vk::SHIFT, vk::CONTROL, vk::MENU};
    static constexpr const char* kModifierNames[] = {"SHIFT", "CTRL", "ALT"};
    // Only a down event is sent, so the modifier stays down until Release or the end-of-run hook.
    // Under SK_LEGACY the code is kShiftDown + 2 * i: "ALT" (i = 2) sends kShiftDown + 4.
    for (int i = 0; i < 3; ++i) {
        if (name != QLatin1String(kModifierNames[i])) continue;
        if (legacy) return SendCodes(e, {char16_t(TSendKeys::kShiftDown + 2 * i)}), true;
        return KeyEvent(e, kModifierVk[i], false), true;
    }
    if (name == QLatin1String("ALTGR")) {
        // AltGr down is Ctrl and then an extended Alt; under SK_LEGACY it is the Alt-down and then
        // the Ctrl-down codes.
        if (legacy) return SendCodes(e, {TSendKeys::kAltDown, TSendKeys::kCtrlDown}), true;
        KeyEvent(e, vk::CONTROL, false);
        KeyEvent(e, vk::MENU, false, true);
        return true;
    }
    for (const PlainKey& k : kPlainKeys) {
        if (name != QLatin1String(k.name)) continue;
        KeyEvent(e, k.vk, false, k.extended);
        if (k.upToo) KeyEvent(e, k.vk, true, k.extended);
        return true;
    }
    if (name == QLatin1String("NUM LOCK")) {
        // Pressed as an extended key and followed by the same empty key event as the keypad names.
        KeyPress(e, vk::NUMLOCK, true);
        KeyEvent(e, 0, false);
        return true;
    }
    // Every name starting with "NP" is accepted here, even when no digit or word in it matches.
    if (name.startsWith(QLatin1String("NP"))) return PressKeypad(e, name), true;
    if (name == QLatin1String("SPACE") || name == QLatin1String(" ")) {
        // A space goes out as text with Send's own delay and caps settings.
        SendJustText(e, QStringLiteral(" "), ReadDelay(e, vars), IgnoreCaps(e, vars));
        return true;
    }
    // DoPress ignores this result, so an unknown name sends nothing and raises no error.
    return false;
}

// The key name of Press/Release: literal, or resolved with PRESS_ALLOWVARS "1".
QString KeyName(CommandContext& e, const QString& text, tVarArray& vars) {
    const QString name = e.FlagIsOne("PRESS_ALLOWVARS", vars) ? e.ResolveParam(text, vars) : text;
    // The name is upper-cased after resolving, so "enter" and "Enter" both match "ENTER".
    return name.toUpper();
}

void DoPress(CommandContext& e, const QString& params, tVarArray& vars) {
    QString nameText = params;
    int count = 1;
    // "TAB * 3" splits at the first star: the name is "TAB" and the resolved "3" gives three
    // presses. A count of 0 or less sends nothing.
    const qsizetype star = params.indexOf(u'*');
    if (star >= 0) {
        count = MyStrToInt(e.ResolveParam(TrimLow(params.mid(star + 1)), vars));
        nameText = TrimLow(params.left(star));
    }
    const QString name = KeyName(e, nameText, vars);
    const bool legacy = e.FlagIsOne("SK_LEGACY", vars);
    // The stop key is checked before each repetition. Each repetition waits the SK_DELAY time,
    // presses, and then pauses 10 ms.
    for (int i = 0; i < count && !e.stopFlag(); ++i) {
        e.MSWait(ReadDelay(e, vars));
        PressName(e, name, legacy, vars);
        QThread::msleep(10);
    }
}

void DoRelease(CommandContext& e, const QString& params, tVarArray& vars) {
    // Release sends only up events and takes no "*" count. Names other than the modifiers and the
    // held plain keys do nothing.
    const QString name = KeyName(e, params, vars);
    const bool legacy = e.FlagIsOne("SK_LEGACY", vars);
    if (name == QLatin1String("SHIFT")) {
        if (legacy) return SendCodes(e, {TSendKeys::kShiftUp});
        return KeyEvent(e, vk::SHIFT, true);
    }
    if (name == QLatin1String("CTRL")) {
        if (legacy) return SendCodes(e, {TSendKeys::kCtrlUp});
        return KeyEvent(e, vk::CONTROL, true, false, false);  // scan code 0
    }
    if (name == QLatin1String("ALT")) {
        if (legacy) return SendCodes(e, {TSendKeys::kAltUp});
        return KeyEvent(e, vk::MENU, true);
    }
    if (name == QLatin1String("ALTGR")) {
        if (legacy) return SendCodes(e, {TSendKeys::kAltUp, TSendKeys::kCtrlUp});
        KeyEvent(e, vk::CONTROL, true);
        return KeyEvent(e, vk::MENU, true, true);
    }
    for (const PlainKey& k : kPlainKeys)
        if (!k.upToo && name == QLatin1String(k.name)) return KeyEvent(e, k.vk, true, k.extended);
}

// Presses a lock key when its toggle state is not the wanted one.
void SetLock(CommandContext& e, std::uint16_t key, bool on) {
    // A key is pressed only when its toggle state differs, so turning on a lock that is already on
    // sends nothing. Num Lock goes as an extended key followed by an empty event; Caps and Scroll
    // Lock go plain.
    if (e.desktop().keyboard().toggleState(key) != on) {
        const bool extended = key == vk::NUMLOCK;
        KeyPress(e, key, extended);
        if (extended) KeyEvent(e, 0, false);
    }
    e.ProcessMessages();
}

void msCapsOn(CommandContext& e, const QString&, tVarArray&) {
    SetLock(e, vk::CAPITAL, true);
}
void msCapsOff(CommandContext& e, const QString&, tVarArray&) {
    SetLock(e, vk::CAPITAL, false);
}
void msNumLockOn(CommandContext& e, const QString&, tVarArray&) {
    SetLock(e, vk::NUMLOCK, true);
}
void msNumLockOff(CommandContext& e, const QString&, tVarArray&) {
    SetLock(e, vk::NUMLOCK, false);
}
void msScrollOn(CommandContext& e, const QString&, tVarArray&) {
    SetLock(e, vk::SCROLL, true);
}
void msScrollOff(CommandContext& e, const QString&, tVarArray&) {
    SetLock(e, vk::SCROLL, false);
}

// The key WaitKeyDown watches: one character through the layout, or "VK" and a number.
std::uint16_t WatchedKey(CommandContext& e, const QString& text) {
    // A single character is mapped through the keyboard layout; a character with no key gives 0.
    if (text.size() == 1) {
        const std::optional<tl::LayoutKey> key =
            e.desktop().keyboard().layoutLookup(text[0].unicode());
        return key ? key->vk : 0;
    }
    // The prefix is matched without case, followed by a decimal number from 1 to 65535. "vk13"
    // gives 13, while "VK0" or "VK70000" give 0.
    if (text.size() > 2 && text.left(2).toUpper() == QLatin1String("VK")) {
        bool ok = false;
        const int code = text.mid(2).toInt(&ok);
        return ok && code > 0 && code < 65536 ? std::uint16_t(code) : 0;
    }
    return 0;
}

// The key is looked at every 250 ms; only the stop key ends the wait otherwise.
void WaitKeyDown(CommandContext& e, const QString& params, tVarArray& vars) {
    // The key is decided once, before the wait. No time limit or result variable is set, so the
    // wait runs until the key is down or the run is stopped.
    const std::uint16_t key = WatchedKey(e, e.ResolveParam(params, vars));
    tl::IKeyboard& keyboard = e.desktop().keyboard();
    WaitOptions options;
    options.pace = WaitPace::QuarterSecond;
    WaitUntil(e, vars, options, [&] { return keyboard.isKeyDown(key); });
}

void msBlockInput(CommandContext& e, const QString& params, tVarArray& vars) {
    // Only the resolved text "1" blocks input; any other text unblocks it.
    e.desktop().keyboard().blockInput(e.ResolveParam(params, vars) == QLatin1String("1"));
}

void msAnsi(CommandContext& e, const QString& params, tVarArray& vars) {
    // Each comma field is resolved on its own and sent in order: "10,20" sends 10 and then 20.
    for (const QString& field : params.split(u','))
        SendAltDigits(e, MyStrToInt(e.ResolveParam(field, vars)));
}

constexpr HandlerEntry kKeyboardHandlers[] = {
    {"msSendKeys", msSendKeys},     {"DoPress", DoPress},           {"DoRelease", DoRelease},
    {"msCapsOn", msCapsOn},         {"msCapsOff", msCapsOff},       {"msNumLockOn", msNumLockOn},
    {"msNumLockOff", msNumLockOff}, {"msScrollOn", msScrollOn},     {"msScrollOff", msScrollOff},
    {"WaitKeyDown", WaitKeyDown},   {"msBlockInput", msBlockInput}, {"msAnsi", msAnsi},
};

void Register(FamilySetup& setup) {
    setup.handlers.add(kKeyboardHandlers);
    CommandContext& e = setup.context;
    // The hook holds the context by reference. It always sends the three legacy up codes, whatever
    // SK_LEGACY says, so modifiers left down by Press are released.
    setup.hooks.releaseModifiers = [&e] {
        SendCodes(e, {TSendKeys::kShiftUp, TSendKeys::kCtrlUp, TSendKeys::kAltUp});
    };
}

}  // namespace

TASKLOOM_COMMAND_FAMILY(keyboard, Register);
