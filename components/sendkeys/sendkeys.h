// Keyboard output shared by the keyboard commands, the engine's end-of-run release of the
// modifiers and the editor: TSendKeys (one code per key), SendKey and SendJustText.
#pragma once

#include <QString>
#include <cstdint>

#include "engine/commandcontext.h"

// Modifier set of SendKey.
enum SendKeyModifier : int { skShift = 1, skAlt = 2, skCtrl = 4 };

// Sends strings in which each UTF-16 code unit is one key: 0-31 that virtual key, 32-227 the
// character through the keyboard layout, 228-239 F1-F12, 240-249 the navigation keys,
// 250-255 Shift/Ctrl/Alt down and up. A down code sets the modifier-held mark, an up code
// clears it; while it is set, keys go out without the layout's modifiers. One per interpreter,
// so the mark lives and dies with it.
class TSendKeys : public FamilyState {
public:
    explicit TSendKeys(CommandContext& engine) : e_(engine) {}
    void Send(const QString& codes);
    bool modifierHeld() const { return held_; }

    static constexpr char16_t kF1 = 228, kHome = 240, kShiftDown = 250, kShiftUp = 251;
    static constexpr char16_t kCtrlDown = 252, kCtrlUp = 253, kAltDown = 254, kAltUp = 255;

private:
    void SendCode(char16_t code);
    CommandContext& e_;
    bool held_ = false;
};

// The interpreter's one component (the "sk" of the interpreter window).
TSendKeys& SendKeysOf(CommandContext& engine);

// One key event with the scan code the desktop maps from the virtual key.
void KeyEvent(CommandContext& engine, std::uint16_t vk, bool up, bool extended = false,
              bool withScan = true);
// Down and up of one key.
void KeyPress(CommandContext& engine, std::uint16_t vk, bool extended = false);
// A key with modifiers: Ctrl, Shift, Alt down; the key down and up; Alt, Shift, Ctrl up.
void SendKey(CommandContext& engine, std::uint16_t vk, int modifiers, bool extended);
// A character code typed as Alt plus four keypad digits ("%4.4d").
void SendAltDigits(CommandContext& engine, int code);
// Types text as the user would: the layout's keys, Alt plus keypad digits for characters the
// layout lacks, Unicode keystrokes (50 ms each) for characters outside Windows-1252. Waits
// the delay after each character; ends early on the stop flag.
void SendJustText(CommandContext& engine, const QString& text, int delayMs, bool ignoreCaps);
