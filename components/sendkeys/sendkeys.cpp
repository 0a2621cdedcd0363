#include "components/sendkeys/sendkeys.h"

#include <QThread>

#include "engine/commandcontext.h"
#include "engine/textcodec.h"
#include "platform/vkeys.h"

namespace {

// Navigation keys of the codes 240-249, in code order.
constexpr std::uint16_t kNavigation[] = {
    tl::vk::HOME,  tl::vk::END,   tl::vk::UP,   tl::vk::DOWN,   tl::vk::LEFT,
    tl::vk::RIGHT, tl::vk::PRIOR, tl::vk::NEXT, tl::vk::INSERT, tl::vk::DELETE_};

// A character of Windows-1252 survives encoding and decoding unchanged.
bool InAnsiCodePage(QChar c) {
    if (c.isSurrogate()) return false;
    const QByteArray bytes = EncodeWindows1252(QString(c));
    return bytes.size() == 1 && DecodeWindows1252(bytes.constData(), 1) == QString(c);
}

// The Unicode path: one down and one up event carrying the character, then 50 ms.
void SendUnicode(CommandContext& e, char32_t ch) {
    e.desktop().keyboard().unicodeEvent(ch, false);
    e.desktop().keyboard().unicodeEvent(ch, true);
    e.ProcessMessages();
    QThread::msleep(50);
}

// The character Alt plus the digits types: with a leading zero the Windows-1252 character of
// the code's low byte; without one an ASCII character (the OEM code page agrees there only).
char32_t AltCodeCharacter(const QString& digits) {
    QString plain = digits;
    plain.replace(u'-', u'0');  // a minus sign goes out as the digit 0
    const int code = plain.toInt() & 0xFF;
    if (code == 0 || (!plain.startsWith(u'0') && code >= 0x80)) return 0;
    const char byte = char(code);
    return DecodeWindows1252(&byte, 1)[0].unicode();
}

}  // namespace

TSendKeys& SendKeysOf(CommandContext& engine) {
    return engine.engineState<TSendKeys>();
}

void KeyEvent(CommandContext& e, std::uint16_t vk, bool up, bool extended, bool withScan) {
    tl::IKeyboard& keyboard = e.desktop().keyboard();
    keyboard.keyEvent(vk, withScan ? keyboard.scanCode(vk) : 0, extended, up);
}

void KeyPress(CommandContext& e, std::uint16_t vk, bool extended) {
    KeyEvent(e, vk, false, extended);
    KeyEvent(e, vk, true, extended);
}

void SendKey(CommandContext& e, std::uint16_t vk, int modifiers, bool extended) {
    if (modifiers & skCtrl) KeyEvent(e, tl::vk::CONTROL, false);
    if (modifiers & skShift) KeyEvent(e, tl::vk::SHIFT, false);
    if (modifiers & skAlt) KeyEvent(e, tl::vk::MENU, false);
    KeyPress(e, vk, extended);
    if (modifiers & skAlt) KeyEvent(e, tl::vk::MENU, true);
    if (modifiers & skShift) KeyEvent(e, tl::vk::SHIFT, true);
    if (modifiers & skCtrl) KeyEvent(e, tl::vk::CONTROL, true);
}

void SendAltDigits(CommandContext& e, int code) {
    // "%4.4d": at least four digits, a minus sign in front of them.
    const qint64 magnitude = code < 0 ? -qint64(code) : qint64(code);
    const QString digits = (code < 0 ? QStringLiteral("-") : QString()) +
                           QString::number(magnitude).rightJustified(4, u'0');
    if (!e.desktop().keyboard().typesAltCodes()) {
        // No Alt codes here (X11): the character goes out through the Unicode path.
        if (const char32_t ch = AltCodeCharacter(digits)) SendUnicode(e, ch);
        return;
    }
    KeyEvent(e, tl::vk::MENU, false);
    for (QChar d : digits) {
        const int digit = d.isDigit() ? d.digitValue() : 0;  // a minus sign reads as 0
        SendKey(e, std::uint16_t(tl::vk::NUMPAD0 + digit), 0, false);
    }
    KeyEvent(e, tl::vk::MENU, true);
}

void TSendKeys::Send(const QString& codes) {
    for (QChar c : codes) {
        SendCode(c.unicode());
        e_.ProcessMessages();
    }
}

void TSendKeys::SendCode(char16_t code) {
    if (code > 255) return;  // never given; nothing sensible to send
    if (code >= kShiftDown) {
        static constexpr std::uint16_t kModifier[] = {tl::vk::SHIFT, tl::vk::CONTROL, tl::vk::MENU};
        const bool up = (code - kShiftDown) % 2 == 1;
        KeyEvent(e_, kModifier[(code - kShiftDown) / 2], up);
        held_ = !up;
        return;
    }
    std::uint16_t vk = code;
    tl::LayoutKey layout;
    if (code >= kHome) {
        vk = kNavigation[code - kHome];
    } else if (code >= kF1) {
        vk = std::uint16_t(tl::vk::F1 + (code - kF1));
    } else if (code >= 32) {
        const std::optional<tl::LayoutKey> found = e_.desktop().keyboard().layoutLookup(code);
        if (!found) return;  // the layout cannot type it
        layout = *found;
        vk = layout.vk;
    }
    const bool mods = !held_;
    if (mods && layout.shift) KeyEvent(e_, tl::vk::SHIFT, false);
    if (mods && layout.ctrl) KeyEvent(e_, tl::vk::CONTROL, false);
    if (mods && layout.alt) KeyEvent(e_, tl::vk::MENU, false);
    KeyPress(e_, vk);
    if (mods && layout.alt) KeyEvent(e_, tl::vk::MENU, true);
    if (mods && layout.ctrl) KeyEvent(e_, tl::vk::CONTROL, true);
    if (mods && layout.shift) KeyEvent(e_, tl::vk::SHIFT, true);
}

namespace {

void SendLayoutCharacter(CommandContext& e, QChar c, bool ignoreCaps) {
    tl::IKeyboard& keyboard = e.desktop().keyboard();
    const std::optional<tl::LayoutKey> key = keyboard.layoutLookup(c.unicode());
    if (!key) {
        // The keypad digits give a code of the ANSI code page: the character's Windows-1252
        // byte, which for the characters it places above 255 (the euro sign and others) is
        // not their UTF-16 value.
        return SendAltDigits(e, static_cast<unsigned char>(EncodeWindows1252(QString(c))[0]));
    }
    int modifiers = (key->shift ? skShift : 0) | (key->ctrl ? skCtrl : 0) | (key->alt ? skAlt : 0);
    const bool asciiLetter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    if (ignoreCaps && asciiLetter && keyboard.toggleState(tl::vk::CAPITAL)) modifiers ^= skShift;
    SendKey(e, key->vk, modifiers, false);
}

}  // namespace

void SendJustText(CommandContext& e, const QString& text, int delayMs, bool ignoreCaps) {
    for (qsizetype i = 0; i < text.size() && !e.stopFlag(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            // A pair is one character: it goes out as one keystroke, not two halves.
            SendUnicode(e, QChar::surrogateToUcs4(c, text[++i]));
        } else if (!InAnsiCodePage(c)) {
            SendUnicode(e, c.unicode());
        } else {
            SendLayoutCharacter(e, c, ignoreCaps);
        }
        e.MSWait(delayMs);
    }
}
