// Macro hot keys: the codes the properties dialog stores in a record's hot-key field, their
// readable form, their key and modifier set, and the table of registered hot keys. Codes are
// "1"-"9"/"X" + key (a modifier set and a letter, digit or "F" + n), one character (Ctrl+Alt),
// "F" + n, the "NP" keypad codes, "ESCAPE" and "VK-" + a shortcut text ("VK-Ctrl+Alt+Q").
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

#include "platform/desktop.h"

class MacroList;

inline constexpr int kMaxMacroHotKeys = 255;

// A key with its modifiers (tl::HotKeyModifier bits).
struct KeyCombination {
    std::uint16_t vk = 0;
    int modifiers = 0;
    bool operator==(const KeyCombination&) const = default;
};

// The key and modifiers of a hot-key code. A one-character code that is not a letter or
// digit takes its key from the layout when one is given. Nothing for a code that names no key.
std::optional<KeyCombination> HotKeyCombination(const QString& code,
                                                tl::IKeyboard* layout = nullptr);

// A shortcut text as the options and the hot-key capture write it ("Shift+Esc", "Ctrl+Alt+Q",
// "Pause", "F5"): modifiers Shift, Ctrl, Alt (and Win) joined by "+", then the key's name.
// Names compare without regard to case. Nothing for text that names no key.
std::optional<KeyCombination> ParseShortcutText(const QString& text);
// The shortcut text of a combination, in the same form, modifiers in the order Shift, Ctrl,
// Alt, Win ("Shift+Ctrl+F5").
QString ShortcutText(const KeyCombination& key);

// The readable form of a code: "CTRL+ALT+Q" for "1Q", the upper-cased shortcut for a "VK-"
// code; the function-key, keypad and "ESCAPE" codes as they are.
QString HotKeyText(const QString& code);

// Whether the code may be given to the named macro: no other macro of the list may have the
// same code (a one-character code counts as "1" + it), nor, when exactly one of the two is a
// "VK-" code, a code whose readable form equals that shortcut upper-cased.
bool IsHotKeyAvailable(const MacroList& macros, const QString& code, const QString& macroName);

// The ids of hot keys: one per text, as atoms are (the same text always gives the same id;
// compared without regard to case).
class HotKeyAtoms {
public:
    int atom(const QString& text);

private:
    QHash<QString, int> atoms_;
    int next_ = 0xC000;
};

// The registered macro hot keys: id, the macro's index in the list, and what the desktop said.
struct HotKeyEntry {
    int id = 0;
    int macroIndex = -1;
    QString code;
    KeyCombination key;
    tl::HotKeyResult result = tl::HotKeyResult::Unsupported;
};

class HotKeyTable {
public:
    HotKeyTable(tl::Desktop& desktop, HotKeyAtoms& atoms) : desktop_(desktop), atoms_(atoms) {}
    // Unregisters every entry, then registers the hot key of each record with a code, in list
    // order, while the table has fewer than 255 entries.
    void RegisterMacroHotKeys(const MacroList& macros);
    void UnregisterAll();
    // The first entry with that id.
    const HotKeyEntry* find(int id) const;
    const QList<HotKeyEntry>& entries() const { return entries_; }
    // The codes the desktop refused because another program holds their keys.
    QStringList heldElsewhere() const;

private:
    tl::Desktop& desktop_;
    HotKeyAtoms& atoms_;
    QList<HotKeyEntry> entries_;
};
