// The simulated desktop's keyboard and mouse: a US layout, typing into the focused control,
// key and toggle states, clicks that activate and press buttons.
#include "platform/sim/simdesktop.h"

#include "platform/vkeys.h"

namespace tl::sim {

namespace {

// The US layout: character -> virtual key, shifted or not.
struct UsKey {
    char ch;
    std::uint16_t vk;
    bool shift;
};

// Each entry pairs a character with the key and Shift state that type it. Shifted digits are
// listed; letters and plain digits are computed. The trailing control characters serve
// layoutLookup, while usCharacter skips them.
constexpr UsKey kUsPunctuation[] = {
    {'`', vk::OEM_3, false},
    {'~', vk::OEM_3, true},
    {'-', vk::OEM_MINUS, false},
    {'_', vk::OEM_MINUS, true},
    {'=', vk::OEM_PLUS, false},
    {'+', vk::OEM_PLUS, true},
    {'[', vk::OEM_4, false},
    {'{', vk::OEM_4, true},
    {']', vk::OEM_6, false},
    {'}', vk::OEM_6, true},
    {'\\', vk::OEM_5, false},
    {'|', vk::OEM_5, true},
    {';', vk::OEM_1, false},
    {':', vk::OEM_1, true},
    {'\'', vk::OEM_7, false},
    {'"', vk::OEM_7, true},
    {',', vk::OEM_COMMA, false},
    {'<', vk::OEM_COMMA, true},
    {'.', vk::OEM_PERIOD, false},
    {'>', vk::OEM_PERIOD, true},
    {'/', vk::OEM_2, false},
    {'?', vk::OEM_2, true},
    {'!', '1', true},
    {'@', '2', true},
    {'#', '3', true},
    {'$', '4', true},
    {'%', '5', true},
    {'^', '6', true},
    {'&', '7', true},
    {'*', '8', true},
    {'(', '9', true},
    {')', '0', true},
    {' ', vk::SPACE, false},
    {'\t', vk::TAB, false},
    {'\r', vk::RETURN, false},
    {'\b', vk::BACK, false},
    {'\x1b', vk::ESCAPE, false},
};

// Scan codes of the US keyboard (set 1) by virtual key.
std::uint16_t usScanCode(std::uint16_t key) {
    // The letters run in keyboard row order, and the scan code at the same index belongs to each
    // letter.
    static const char* const kLetters = "QWERTYUIOPASDFGHJKLZXCVBNM";
    static constexpr std::uint16_t kLetterScan[] = {
        0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1E, 0x1F, 0x20,
        0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
    if (key >= 'A' && key <= 'Z') {
        for (int i = 0; kLetters[i]; ++i)
            if (kLetters[i] == key) return kLetterScan[i];
    }
    // The digits 1 to 9 are consecutive: '1' gives 0x02 and '9' gives 0x0A, while '0' falls to the
    // switch.
    if (key >= '1' && key <= '9') return static_cast<std::uint16_t>(0x02 + (key - '1'));
    // F1 to F10 are consecutive from 0x3B; F11 and F12 are not, so they are handled in the switch.
    if (key >= vk::F1 && key < vk::F1 + 10) return static_cast<std::uint16_t>(0x3B + key - vk::F1);
    static constexpr std::uint16_t kNumpad[] = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                0x4C, 0x4D, 0x47, 0x48, 0x49};
    // The numpad table is indexed by the digit the key carries.
    if (key >= vk::NUMPAD0 && key <= vk::NUMPAD0 + 9) return kNumpad[key - vk::NUMPAD0];
    switch (key) {
        case '0':
            return 0x0B;
        case vk::ESCAPE:
            return 0x01;
        case vk::OEM_MINUS:
            return 0x0C;
        case vk::OEM_PLUS:
            return 0x0D;
        case vk::BACK:
            return 0x0E;
        case vk::TAB:
            return 0x0F;
        case vk::OEM_4:
            return 0x1A;
        case vk::OEM_6:
            return 0x1B;
        case vk::RETURN:
            return 0x1C;
        case vk::CONTROL:
        case vk::LCONTROL:
        case vk::RCONTROL:
            return 0x1D;
        case vk::OEM_1:
            return 0x27;
        case vk::OEM_7:
            return 0x28;
        case vk::OEM_3:
            return 0x29;
        case vk::SHIFT:
        case vk::LSHIFT:
            return 0x2A;
        case vk::OEM_5:
            return 0x2B;
        case vk::OEM_COMMA:
            return 0x33;
        case vk::OEM_PERIOD:
            return 0x34;
        case vk::OEM_2:
            return 0x35;
        case vk::RSHIFT:
            return 0x36;
        case vk::MULTIPLY:
            return 0x37;
        case vk::MENU:
        case vk::LMENU:
        case vk::RMENU:
            return 0x38;
        case vk::SPACE:
            return 0x39;
        case vk::CAPITAL:
            return 0x3A;
        case vk::NUMLOCK:
            return 0x45;
        case vk::SCROLL:
            return 0x46;
        case vk::HOME:
            return 0x47;
        case vk::UP:
            return 0x48;
        case vk::PRIOR:
            return 0x49;
        case vk::SUBTRACT:
            return 0x4A;
        case vk::LEFT:
            return 0x4B;
        case vk::RIGHT:
            return 0x4D;
        case vk::ADD:
            return 0x4E;
        case vk::END:
            return 0x4F;
        case vk::DOWN:
            return 0x50;
        case vk::NEXT:
            return 0x51;
        case vk::INSERT:
            return 0x52;
        case vk::DELETE_:
            return 0x53;
        case vk::F1 + 10:
            return 0x57;
        case vk::F1 + 11:
            return 0x58;
        // Any key without a known scan code gives 0.
        default:
            return 0;
    }
}

// The character a key produces on the US layout, or 0.
char32_t usCharacter(std::uint16_t key, bool shift, bool caps) {
    if (key >= 'A' && key <= 'Z') {
        // A letter is upper case when exactly one of Shift and Caps Lock is on, so Shift with Caps
        // Lock gives lower case.
        const bool upper = shift != caps;
        return upper ? key : key - 'A' + 'a';
    }
    // Numpad digits type their digit whatever the Shift or Num Lock state.
    if (key >= vk::NUMPAD0 && key <= vk::NUMPAD0 + 9) return '0' + (key - vk::NUMPAD0);
    if (key == vk::SPACE) return ' ';
    for (const UsKey& k : kUsPunctuation) {
        // The table is searched before plain digits, so Shift with '1' gives '!'. The k.ch >= ' '
        // test skips the control entries, so Tab, Return, Backspace and Escape type nothing here.
        if (k.vk == key && k.shift == shift && k.ch >= ' ') return static_cast<unsigned char>(k.ch);
    }
    if (key >= '0' && key <= '9' && !shift) return key;
    return 0;
}

}  // namespace

// --- IKeyboard ---

bool SimDesktop::shiftDown() const {
    return keysDown_.count(vk::SHIFT) || keysDown_.count(vk::LSHIFT) || keysDown_.count(vk::RSHIFT);
}

void SimDesktop::typeCharacter(char32_t ch) {
    // With no focused window the character is dropped.
    SimWindow* w = window(focus());
    if (!w) return;
    if (ch == '\b') {
        // Backspace removes one UTF-16 unit, and on empty text it does nothing.
        w->text.chop(1);
    } else {
        // A character above U+FFFF becomes a surrogate pair.
        w->text += QString::fromUcs4(&ch, 1);
    }
    touch();
}

void SimDesktop::keyEvent(std::uint16_t key, std::uint16_t scan, bool extended, bool up) {
    // Each event is logged with its virtual key and scan code as two-digit hex, plus " ext" for an
    // extended key, before anything else is decided.
    if (logInput_) inputLog_ << QStringLiteral("key %1 vk=%2 scan=%3%4")
                     .arg(up ? "up" : "down")
                     .arg(key, 2, 16, QChar('0'))
                     .arg(scan, 2, 16, QChar('0'))
                     .arg(extended ? " ext" : "");
    // A key-up of a key that is not down (the release every run ends with) changes nothing
    // and is no activity.
    if (!up || keysDown_.count(key)) noteActivity(true);
    if (key == 0) return;  // the empty key event: no key goes down
    // Alt is read before this key is recorded as down, so an Alt key's own press does not count as
    // an Alt chord.
    const bool alt =
        keysDown_.count(vk::MENU) || keysDown_.count(vk::LMENU) || keysDown_.count(vk::RMENU);
    if (up) {
        keysDown_.erase(key);
        // Only the release of MENU or LMENU ends an Alt code, and only when digits were collected.
        if ((key == vk::MENU || key == vk::LMENU) && !altDigits_.isEmpty()) typeAltDigits();
        return;
    }
    keysDown_.insert(key);
    // While Alt is held, numpad digits are collected for typeAltDigits instead of typing.
    if (alt && key >= vk::NUMPAD0 && key <= vk::NUMPAD0 + 9) {
        altDigits_ += QChar(u'0' + (key - vk::NUMPAD0));
        return;
    }
    if (key == vk::CAPITAL || key == vk::NUMLOCK || key == vk::SCROLL) {
        // Each press flips the toggle, including a repeated press while the key is already down.
        if (!toggles_.erase(key)) toggles_.insert(key);
        return;
    }
    const bool ctrl = keysDown_.count(vk::CONTROL) || keysDown_.count(vk::LCONTROL) ||
                      keysDown_.count(vk::RCONTROL);
    // Ctrl or Alt chords type nothing into the focused control.
    if (ctrl || alt) return;
    if (key == vk::BACK) return typeCharacter('\b');
    if (key == vk::RETURN) return typeCharacter('\n');
    if (key == vk::TAB) return typeCharacter('\t');
    if (const char32_t ch = usCharacter(key, shiftDown(), toggles_.count(vk::CAPITAL) != 0))
        typeCharacter(ch);
}

void SimDesktop::typeAltDigits() {
    // Alt plus keypad digits types the character of that code: with a leading zero from
    // Windows-1252; without one from the OEM code page, of which only ASCII is modelled.
    const int code = altDigits_.toInt() & 0xFF;
    const bool ansi = altDigits_.startsWith(u'0');
    altDigits_.clear();
    // Code 0 types nothing, and so does an OEM code of 0x80 or more, since only ASCII is modelled
    // there.
    if (code == 0 || (!ansi && code >= 0x80)) return;
    // Windows-1252 differs from Latin-1 only in 0x80-0x9F (0: unassigned).
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    // Codes 0x80 to 0x9F come from the table, where a 0 entry types nothing; every other code is
    // the same in Latin-1.
    const char32_t ch = code >= 0x80 && code < 0xA0 ? kHigh[code - 0x80] : char32_t(code);
    if (ch != 0) typeCharacter(ch);
}

void SimDesktop::unicodeEvent(char32_t ch, bool up) {
    noteActivity(true);
    if (logInput_) inputLog_ << QStringLiteral("unicode %1 U+%2")
                     .arg(up ? "up" : "down")
                     .arg(static_cast<uint>(ch), 4, 16, QChar('0'));
    // The character is typed on the down event only, whatever modifiers are held.
    if (!up) typeCharacter(ch);
}

std::optional<LayoutKey> SimDesktop::layoutLookup(char32_t ch) {
    // A lower-case letter is its upper-case key without Shift, while an upper-case letter needs
    // Shift.
    if (ch >= 'a' && ch <= 'z') return LayoutKey{static_cast<std::uint16_t>(ch - 'a' + 'A')};
    if (ch >= 'A' && ch <= 'Z') return LayoutKey{static_cast<std::uint16_t>(ch), true};
    if (ch >= '0' && ch <= '9') return LayoutKey{static_cast<std::uint16_t>(ch)};
    if (ch == '\n') return LayoutKey{vk::RETURN, false, true};
    for (const UsKey& k : kUsPunctuation)
        if (static_cast<unsigned char>(k.ch) == ch) return LayoutKey{k.vk, k.shift};
    return std::nullopt;
}

std::uint16_t SimDesktop::scanCode(std::uint16_t key) {
    return usScanCode(key);
}

BlockInputResult SimDesktop::blockInput(bool block) {
    // Nothing is blocked; the request is only logged and always reports Done.
    if (logInput_) inputLog_ << QStringLiteral("block %1").arg(block ? "on" : "off");
    return BlockInputResult::Done;
}

// --- IMouse ---

void SimDesktop::moveTo(Point p) {
    noteActivity(true);
    pointer_ = p;
    if (logInput_) inputLog_ << QStringLiteral("mouse move %1,%2").arg(p.x).arg(p.y);
}

void SimDesktop::moveBy(int dx, int dy) {
    // Relative moves go through moveTo, so they are logged and noted the same way.
    moveTo({pointer_.x + dx, pointer_.y + dy});
}

void SimDesktop::button(MouseButton b, bool down) {
    noteActivity(true);
    // The names are indexed by the button's enum value.
    static const char* const kNames[] = {"left", "right", "middle"};
    if (logInput_) inputLog_ << QStringLiteral("mouse %1 %2 at %3,%4")
                     .arg(kNames[static_cast<int>(b)])
                     .arg(down ? "down" : "up")
                     .arg(pointer_.x)
                     .arg(pointer_.y);
    // Only the primary button activates windows or clicks buttons; the other buttons are just
    // logged.
    if (b != MouseButton::Left) return;
    // The primary button as a user's: pressing activates the window under the pointer and
    // focuses it; pressing and releasing on the same button control clicks it.
    const WindowId hit = windowAt(pointer_);
    if (down) {
        // The press target is recorded even when it is 0, so a release over any window after a
        // press on empty screen clicks nothing.
        pressedOn_ = hit;
        if (hit == 0) return;
        activate(topLevelOf(hit));
        // The pressed window becomes the focus of its thread, after activation has chosen the
        // thread's focus.
        threadFocus_[threadOf(hit)] = hit;
        touch();
    } else {
        // A click needs the release over the same window the press hit, and that window's class
        // must be exactly "Button".
        if (hit != 0 && hit == pressedOn_ && window(hit)->className == QLatin1String("Button"))
            clickButton(hit);
        pressedOn_ = 0;
    }
}

}  // namespace tl::sim
