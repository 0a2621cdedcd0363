/*
 * Turns the hot-key codes stored in macro records into key combinations and readable text, checks
 * whether a code is free, and registers a list's hot keys with the desktop. HotKeyCombination
 * sends "VK-" codes to ParseShortcutText and the others to CodeKey, FunctionKey and
 * FindModifierCode. ShortcutText writes a combination back through NameOfKey and the same name
 * tables, so parsing and writing use one vocabulary. HotKeyTable takes its ids from the shared
 * HotKeyAtoms, so a code keeps the same id across every call of RegisterMacroHotKeys.
 */
#include "manager/hotkeys.h"

#include <QStringList>
#include <array>

#include "manager/macrolist.h"
#include "platform/vkeys.h"

using tl::hkAlt;
using tl::hkCtrl;
using tl::hkShift;
using tl::hkWin;

namespace {

// Modifier sets of the digit codes "1"-"9" and "X", with their readable names.
struct ModifierCode {
    char16_t code;
    int modifiers;
    const char* name;
};
// Each code character appears once, so FindModifierCode finds at most one entry.
constexpr std::array<ModifierCode, 10> kModifierCodes{{
    {u'1', hkCtrl | hkAlt, "CTRL+ALT"},
    {u'2', hkShift | hkAlt, "SHIFT+ALT"},
    {u'3', hkCtrl | hkShift, "CTRL+SHIFT"},
    {u'4', hkAlt, "ALT"},
    {u'5', hkCtrl, "CTRL"},
    {u'6', hkShift, "SHIFT"},
    {u'7', hkWin, "WIN"},
    {u'8', hkWin | hkCtrl, "WIN+CTRL"},
    {u'9', hkWin | hkShift, "WIN+SHIFT"},
    {u'X', hkWin | hkAlt, "WIN+ALT"},
}};

// A linear search; nullptr for a character that is no modifier code, such as 'A' or 'F'.
const ModifierCode* FindModifierCode(QChar c) {
    for (const ModifierCode& m : kModifierCodes)
        if (c.unicode() == m.code) return &m;
    return nullptr;
}

// "F" + n with n from 1 to 12: the function key; else 0.
std::uint16_t FunctionKey(QStringView text) {
    if (text.size() < 2 || text.front() != u'F') return 0;
    bool ok = false;
    const int n = text.mid(1).toInt(&ok);
    // toInt alone would read "+5" and "05" as 5; the prefix checks turn "F+5" and "F05" away, so
    // each function key has one spelling. "F13", "F" and "f5" also give 0.
    if (!ok || n < 1 || n > 12 || text.mid(1).startsWith(u'+') || text.mid(1).startsWith(u'0'))
        return 0;
    return std::uint16_t(tl::vk::F1 + n - 1);
}

// The key after a modifier digit: a letter, a digit or a function key.
std::uint16_t CodeKey(QStringView key) {
    // The key is upper-cased, so "1q" and "1Q" both give 'Q'. A single punctuation character such
    // as the ';' of "1;" gives 0; longer keys can only be function keys.
    if (key.size() == 1) {
        const QChar c = key.front().toUpper();
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) return c.unicode();
        return 0;
    }
    return FunctionKey(key);
}

// Key names of shortcut texts: the first name of a key is the one written.
struct KeyName {
    std::uint16_t vk;
    const char* name;
};
constexpr std::array<KeyName, 44> kKeyNames{{
    {tl::vk::ESCAPE, "Esc"},        {tl::vk::ESCAPE, "Escape"},
    {tl::vk::RETURN, "Enter"},      {tl::vk::RETURN, "Return"},
    {tl::vk::SPACE, "Space"},       {tl::vk::TAB, "Tab"},
    {tl::vk::BACK, "BkSp"},         {tl::vk::BACK, "Backspace"},
    {tl::vk::PRIOR, "PgUp"},        {tl::vk::PRIOR, "PageUp"},
    {tl::vk::NEXT, "PgDn"},         {tl::vk::NEXT, "PageDown"},
    {tl::vk::END, "End"},           {tl::vk::HOME, "Home"},
    {tl::vk::LEFT, "Left"},         {tl::vk::UP, "Up"},
    {tl::vk::RIGHT, "Right"},       {tl::vk::DOWN, "Down"},
    {tl::vk::INSERT, "Ins"},        {tl::vk::INSERT, "Insert"},
    {tl::vk::DELETE_, "Del"},       {tl::vk::DELETE_, "Delete"},
    {tl::vk::PAUSE, "Pause"},       {tl::vk::SNAPSHOT, "Print"},
    {tl::vk::MULTIPLY, "Num *"},    {tl::vk::ADD, "Num +"},
    {tl::vk::SUBTRACT, "Num -"},    {tl::vk::DECIMAL, "Num ."},
    {tl::vk::DIVIDE, "Num /"},      {tl::vk::NUMPAD0, "Num 0"},
    {tl::vk::NUMPAD0 + 1, "Num 1"}, {tl::vk::NUMPAD0 + 2, "Num 2"},
    {tl::vk::NUMPAD0 + 3, "Num 3"}, {tl::vk::NUMPAD0 + 4, "Num 4"},
    {tl::vk::NUMPAD0 + 5, "Num 5"}, {tl::vk::NUMPAD0 + 6, "Num 6"},
    {tl::vk::NUMPAD0 + 7, "Num 7"}, {tl::vk::NUMPAD0 + 8, "Num 8"},
    {tl::vk::NUMPAD0 + 9, "Num 9"}, {tl::vk::OEM_1, ";"},
    {tl::vk::OEM_PLUS, "="},        {tl::vk::OEM_COMMA, ","},
    {tl::vk::OEM_MINUS, "-"},       {tl::vk::OEM_PERIOD, "."},
}};
// Punctuation of the US layout that the table above does not name.
constexpr std::array<KeyName, 6> kMoreKeyNames{{
    {tl::vk::OEM_2, "/"},
    {tl::vk::OEM_3, "`"},
    {tl::vk::OEM_4, "["},
    {tl::vk::OEM_5, "\\"},
    {tl::vk::OEM_6, "]"},
    {tl::vk::OEM_7, "'"},
}};

// Unlike CodeKey, this accepts a lower-case 'f', F1 to F24, and names in any case. The digit check
// turns "F+5" away but lets "F05" through as F5. A single character that is not a letter or digit
// falls through to the tables, as ";" does.
std::uint16_t KeyFromName(QStringView name) {
    if (name.size() == 1) {
        const QChar c = name.front().toUpper();
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) return c.unicode();
    }
    if (name.size() >= 2 && (name.front() == u'F' || name.front() == u'f')) {
        bool ok = false;
        const int n = name.mid(1).toInt(&ok);
        if (ok && n >= 1 && n <= 24 && name.mid(1).front().isDigit())
            return std::uint16_t(tl::vk::F1 + n - 1);
    }
    for (const KeyName& k : kKeyNames)
        if (name.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0) return k.vk;
    for (const KeyName& k : kMoreKeyNames)
        if (name.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0) return k.vk;
    return 0;
}

// An unknown key gives an empty name, so ShortcutText then returns only the modifiers, or an empty
// text.
QString NameOfKey(std::uint16_t vk) {
    if ((vk >= u'A' && vk <= u'Z') || (vk >= u'0' && vk <= u'9')) return QString(QChar(vk));
    if (vk >= tl::vk::F1 && vk <= tl::vk::F24)
        return QStringLiteral("F%1").arg(vk - tl::vk::F1 + 1);
    for (const KeyName& k : kKeyNames)
        if (k.vk == vk) return QLatin1String(k.name);
    for (const KeyName& k : kMoreKeyNames)
        if (k.vk == vk) return QLatin1String(k.name);
    return QString();
}

// The code as availability compares it: a one-character code is the Ctrl+Alt one.
QString ComparableCode(const QString& code) {
    // "Q" becomes "1Q", so a one-character code collides with the same key under the Ctrl+Alt
    // digit.
    return code.size() == 1 ? QStringLiteral("1") + code : code;
}

bool IsShortcutCode(const QString& code) {
    return code.startsWith(QLatin1String("VK-"));
}

}  // namespace

// The code's size and prefix choose the branch. "X" alone is a key (Ctrl+Alt+X), not the WIN+ALT
// modifier code, because the one-character case is tested first.
std::optional<KeyCombination> HotKeyCombination(const QString& code, tl::IKeyboard* layout) {
    if (code.isEmpty()) return std::nullopt;
    // "VK-Ctrl+Alt+Q" is parsed as "Ctrl+Alt+Q".
    if (IsShortcutCode(code)) return ParseShortcutText(code.mid(3));
    if (code.size() == 1) {
        if (const std::uint16_t vk = CodeKey(code)) return KeyCombination{vk, hkCtrl | hkAlt};
        if (layout) {
            // Reached only when CodeKey refuses the character, e.g. ';': the layout maps the
            // character to the key that types it.
            if (const auto key = layout->layoutLookup(code.front().unicode()))
                return KeyCombination{key->vk, hkCtrl | hkAlt};
        }
        return std::nullopt;
    }
    if (code == QLatin1String("ESCAPE")) return KeyCombination{tl::vk::ESCAPE, 0};
    if (code.startsWith(QLatin1String("NP"))) {
        const QStringView rest = QStringView(code).mid(2);
        if (rest.size() != 1) return std::nullopt;
        const QChar c = rest.front();
        // "NP7" gives NUMPAD0 + 7. Any keypad code other than one character after "NP" names no
        // key.
        if (c.isDigit()) return KeyCombination{std::uint16_t(tl::vk::NUMPAD0 + c.digitValue()), 0};
        switch (c.unicode()) {
            case u'*':
                return KeyCombination{tl::vk::MULTIPLY, 0};
            case u'+':
                return KeyCombination{tl::vk::ADD, 0};
            case u'-':
                return KeyCombination{tl::vk::SUBTRACT, 0};
            case u'.':
                return KeyCombination{tl::vk::DECIMAL, 0};
            case u'/':
                return KeyCombination{tl::vk::DIVIDE, 0};
            default:
                return std::nullopt;
        }
    }
    if (const std::uint16_t fn = FunctionKey(code)) return KeyCombination{fn, 0};
    // "3F5" gives Ctrl+Shift+F5 and "1Q" gives Ctrl+Alt+Q. "F13" fails FunctionKey and 'F' is no
    // modifier code, so it names no key.
    if (const ModifierCode* m = FindModifierCode(code.front())) {
        if (const std::uint16_t vk = CodeKey(QStringView(code).mid(1)))
            return KeyCombination{vk, m->modifiers};
    }
    return std::nullopt;
}

std::optional<KeyCombination> ParseShortcutText(const QString& text) {
    static const std::array<std::pair<const char*, int>, 6> prefixes{{
        {"Shift+", hkShift},
        {"Ctrl+", hkCtrl},
        {"Alt+", hkAlt},
        {"Win+", hkWin},
        {"Meta+", hkWin},
        {"Control+", hkCtrl},
    }};
    QStringView rest = QStringView(text).trimmed();
    int modifiers = 0;
    // Prefixes are stripped in any order and repeatedly; one pass can strip several, e.g.
    // "Shift+Ctrl+X". A prefix is only stripped when a character follows it, so "Ctrl+" alone
    // names no key, while "Ctrl++" leaves "+".
    for (bool more = true; more && rest.size() > 1;) {
        more = false;
        for (const auto& [prefix, bit] : prefixes) {
            const QLatin1String p(prefix);
            if (rest.size() > p.size() && rest.startsWith(p, Qt::CaseInsensitive)) {
                modifiers |= bit;
                rest = rest.mid(p.size());
                more = true;
            }
        }
    }
    // "+" is in neither name table, so it is mapped here to the key that "=" also names.
    if (rest == u"+") return KeyCombination{tl::vk::OEM_PLUS, modifiers};
    const std::uint16_t vk = KeyFromName(rest);
    if (!vk) return std::nullopt;
    return KeyCombination{vk, modifiers};
}

// ParseShortcutText("ctrl+shift+f5") followed by this gives "Shift+Ctrl+F5"; a "Meta+" prefix
// comes back as "Win+".
QString ShortcutText(const KeyCombination& key) {
    QString text;
    if (key.modifiers & hkShift) text += QStringLiteral("Shift+");
    if (key.modifiers & hkCtrl) text += QStringLiteral("Ctrl+");
    if (key.modifiers & hkAlt) text += QStringLiteral("Alt+");
    if (key.modifiers & hkWin) text += QStringLiteral("Win+");
    return text + NameOfKey(key.vk);
}

// "VK-Ctrl+Alt+Q", "Q" and "1Q" all give "CTRL+ALT+Q". The key after a modifier digit is not
// upper-cased, so "1q" gives "CTRL+ALT+q". "F5", "NP7", "ESCAPE" and codes with no modifier digit
// come back unchanged.
QString HotKeyText(const QString& code) {
    if (IsShortcutCode(code)) return code.mid(3).toUpper();
    if (code.size() == 1) return QStringLiteral("CTRL+ALT+") + code;
    if (code.size() >= 2 && !FunctionKey(code) && !code.startsWith(QLatin1String("NP")) &&
        code != QLatin1String("ESCAPE")) {
        if (const ModifierCode* m = FindModifierCode(code.front()))
            return QLatin1String(m->name) + u'+' + code.mid(1);
    }
    return code;
}

bool IsHotKeyAvailable(const MacroList& macros, const QString& code, const QString& macroName) {
    if (code.isEmpty()) return true;
    const QString mine = ComparableCode(code);
    for (int i = 0; i < macros.count(); ++i) {
        const TSchedFields f = macros.ReadSchedFields(i);
        // Skipping the named macro (by name, in any case) lets a macro keep its own code when it
        // is saved again.
        if (f.hotKey.isEmpty() || f.name.compare(macroName, Qt::CaseInsensitive) == 0) continue;
        const QString theirs = ComparableCode(f.hotKey);
        if (theirs == mine) return false;
        const bool mineShortcut = IsShortcutCode(code);
        // Codes of different kinds are compared as text: "VK-Ctrl+Alt+Q" and "1Q" meet as
        // "CTRL+ALT+Q".
        if (mineShortcut != IsShortcutCode(f.hotKey)) {
            const QString& shortcut = mineShortcut ? code : f.hotKey;
            const QString& other = mineShortcut ? f.hotKey : code;
            if (HotKeyText(other) == shortcut.mid(3).toUpper()) return false;
        }
    }
    return true;
}

// The text is upper-cased first, so "1q" and "1Q" share an id. Ids start at 0xC000, grow by one
// for each new text and are never given back.
int HotKeyAtoms::atom(const QString& text) {
    const QString key = text.toUpper();
    auto it = atoms_.constFind(key);
    if (it != atoms_.constEnd()) return it.value();
    const int id = next_++;
    atoms_.insert(key, id);
    return id;
}

// Each entry is unregistered, including those whose code named no key or whose registration
// failed.
void HotKeyTable::UnregisterAll() {
    for (const HotKeyEntry& entry : entries_)
        desktop_.hotKeys().unregisterHotKey(entry.id);
    entries_.clear();
}

void HotKeyTable::RegisterMacroHotKeys(const MacroList& macros) {
    UnregisterAll();
    // Every record with a code adds an entry, so codes that name no key count toward the limit;
    // records after the 255th entry get none.
    for (int i = 0; i < macros.count() && entries_.size() < kMaxMacroHotKeys; ++i) {
        const QString code = macros.ReadSchedFields(i).hotKey;
        if (code.isEmpty()) continue;
        HotKeyEntry entry;
        entry.id = atoms_.atom(code);
        entry.macroIndex = i;
        entry.code = code;
        const auto key = HotKeyCombination(code, &desktop_.keyboard());
        // A code that names no key keeps a zero key and the Unsupported result.
        if (key) {
            entry.key = *key;
            entry.result = desktop_.hotKeys().registerHotKey(entry.id, key->vk, key->modifiers);
        }
        entries_.append(entry);
    }
}

// Records with the same code share an atom id, so the entry found is the one with the lowest macro
// index.
const HotKeyEntry* HotKeyTable::find(int id) const {
    for (const HotKeyEntry& entry : entries_)
        if (entry.id == id) return &entry;
    return nullptr;
}

// Only codes refused as InUse are listed; codes that named no key or failed otherwise are not.
QStringList HotKeyTable::heldElsewhere() const {
    QStringList codes;
    for (const HotKeyEntry& entry : entries_)
        if (entry.result == tl::HotKeyResult::InUse) codes.append(entry.code);
    return codes;
}
