/*
 * Reads and writes the user's settings by name through the default RegStore, always under the
 * current-user root. Reads pick the key with KeyOf, so ServerPort and ServerPass come from the
 * server key, while every write in this file targets kSettingsKey. Writes of several values go
 * through one RegStore update, whose lambda edits the key tree in place and returns whether
 * anything changed. A static table built once by BuildSettings holds each known name's flag test
 * and default text; SettingOrDefault and SettingFlag consult it when a value is empty or must be
 * read as a flag.
 */
#include "manager/settings.h"

#include "platform/regstore.h"

using tl::reg::RegStore;
using tl::reg::RegValue;
using tl::reg::Root;
namespace RegType = tl::reg::RegType;

namespace {

// Compares without case, so "serverport" also goes to kServerSettingsKey; every other name, known
// or not, reads from kSettingsKey.
QString KeyOf(const QString& name) {
    const bool server = name.compare(QLatin1String("ServerPort"), Qt::CaseInsensitive) == 0 ||
                        name.compare(QLatin1String("ServerPass"), Qt::CaseInsensitive) == 0;
    return QLatin1String(server ? kServerSettingsKey : kSettingsKey);
}

// The first entries carry the manager's own flag tests and defaults, in the order FindSetting will
// search them.
QList<SettingInfo> BuildSettings() {
    using enum FlagTest;
    QList<SettingInfo> s = {
        {"DataDir", None, ""},
        {"StartMin", EqualsOne, ""},
        {"CloseButtonMinimizes", EqualsOne, ""},
        {"AllowClose", NotZero, ""},
        {"DisAllowMultInst", NotZero, ""},
        {"PauseKeyId", None, "Shift+Esc"},
        {"ActPauseID", None, "Pause"},
        {"WarnSpaces", EqualsOne, ""},
        {"RunBalloon", NotZero, ""},
        {"DisableScreenSaver", NotZero, ""},
        {"SchedSvc", EqualsOne, ""},
        {"SchedRun", EqualsOne, ""},
        {"InsertComments", NotZero, ""},
        {"TrayReminder", EqualsOne, ""},
        {"RunReminder", EqualsOne, ""},
        {"NoMinimizeBalloon", EqualsOne, ""},
        {"Top", None, ""},  // missing: centred on the primary monitor
        {"Left", None, ""},
        {"Height", None, "400"},
        {"Width", None, "580"},
        {"MainMax", EqualsOne, ""},
        {"Split", None, "155"},
        {"Col0", None, "160"},
        {"Col1", None, "47"},
        {"Col2", None, "73"},
        {"Col3", None, "58"},
        {"Col4", None, "97"},
        {"Col5", None, "97"},
        {"Col6", None, "97"},
        {"Col7", None, "97"},
        {"Column0", None, "0"},  // display position of the column with that tag
        {"Column1", None, "1"},
        {"Column2", None, "2"},
        {"Column3", None, "3"},
        {"Column4", None, "4"},
        {"Column5", None, "5"},
        {"Column6", None, "6"},
        {"Column7", None, "7"},
        {"SortCol", None, "0"},
        {"SortAscend", EqualsOne, ""},
        {"GridLines", EqualsOne, ""},
        {"ViewStyle", None, "1"},  // "2": list view; anything else: details
        {"Toolbar1", NotZero, ""},
        {"LargeButtons", NotZero, ""},
        {"SearchBar", None, ""},  // "-1" shown, "0" hidden; missing: as designed
        {"lFontName", None, ""},
        {"lFontSize", None, ""},
        {"lFontStyle", None, "0"},
        {"lFontColor", None, "0"},
        // The program that opens a log file; notepad.exe has no place on this system.
        {"LogViewer", None, "xdg-open"},
        {"UseExtEdit", EqualsOne, ""},
        {"ExternalEditor", None, ""},
        {"MacroPropsWidth", None, "640"},
        {"MacroPropsHeight", None, "475"},
        {"MacroPropsMax", None, "0"},
        {"RSSNotify", NotZero, ""},
        {"RSSOnStartup", NotZero, ""},
        {"ServerPort", None, ""},
        {"ServerPass", None, ""},
    };
    // Names kept by other parts get no flag test and an empty default, so SettingOrDefault returns
    // their stored text unchanged and SettingFlag tests them for exactly "1".
    for (const char* other :
         {"RecordReminder",  "RecordMinAll", "RecordStop",    "EditorWidth",     "EditorHeight",
          "EditorMax",       "EditorSplit",  "Font.Name",     "Font.Size",       "ShowAllChars",
          "WordWrap",        "WatchLock",    "WatchOnStep",   "RunFromTop",      "DebugLineColor",
          "BackupOnSave",    "CodeFolding",  "ShowQuickHelp", "ShowBuilderPane", "HelpReminder",
          "Command Locator", "Watch List",   "Code Snippets", "IMGCAPKEY"})
        s.append({other, None, ""});
    return s;
}

}  // namespace

// When readValue yields nothing the result is a null QString, which every reader here treats as
// empty; any stored type is turned into text by ValueText.
QString ReadSetting(const QString& name) {
    const auto v = RegStore::Default().readValue(Root::CurrentUser, KeyOf(name), name);
    return v ? tl::reg::ValueText(*v) : QString();
}

void WriteSetting(const QString& name, const QString& text) {
    RegStore::Default().writeValue(Root::CurrentUser, QLatin1String(kSettingsKey), name,
                                   RegValue::String(text));
}

// Pairs whose name IsStorableName rejects are skipped, and a pair whose string equals the stored
// value is not rewritten. The lambda returns false when no pair changed the key, e.g. saving
// SortCol "0" over a stored string "0" alone.
void WriteSettings(const QList<QPair<QString, QString>>& settings) {
    const QStringList path = tl::reg::SplitKeyPath(QLatin1String(kSettingsKey));
    RegStore::Default().update(Root::CurrentUser, [&](tl::reg::RegKey& tree) {
        tl::reg::RegKey& key = tree.ensure(path);
        bool changed = false;
        for (const auto& [name, text] : settings) {
            const RegValue value = RegValue::String(text);
            const RegValue* old = key.value(name);
            if (!tl::reg::IsStorableName(name) || (old && *old == value)) continue;
            key.setValue(name, value);
            changed = true;
        }
        return changed;
    });
}

// A DWord is returned as its number cast to a signed 32-bit int, so 0xFFFFFFFF reads as -1. Any
// other type is read as trimmed text: " 12 " gives 12, while "abc" or empty text gives
// defaultValue.
int ReadIntegerSetting(const QString& name, int defaultValue) {
    const auto v = RegStore::Default().readValue(Root::CurrentUser, KeyOf(name), name);
    if (!v) return defaultValue;
    if (v->type == RegType::DWord) return qint32(v->number);
    bool ok = false;
    const int n = tl::reg::ValueText(*v).trimmed().toInt(&ok);
    return ok ? n : defaultValue;
}

// Negative values are stored as their unsigned bit pattern, e.g. -1 as 0xFFFFFFFF, which
// ReadIntegerSetting's DWord branch turns back into -1.
void WriteIntegerSetting(const QString& name, int value) {
    RegStore::Default().writeValue(Root::CurrentUser, QLatin1String(kSettingsKey), name,
                                   RegValue::DWord(quint32(value)));
}

// The function-local static is built on the first call and lives until exit, so pointers returned
// by FindSetting stay valid.
const QList<SettingInfo>& KnownSettings() {
    static const QList<SettingInfo> settings = BuildSettings();
    return settings;
}

// A linear, case-insensitive scan: the first matching entry wins, and an unknown name gives
// nullptr.
const SettingInfo* FindSetting(const QString& name) {
    for (const SettingInfo& s : KnownSettings())
        if (name.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0) return &s;
    return nullptr;
}

// Empty stored text falls back to the table default, e.g. an empty Width gives "580"; a name with
// no entry stays empty. A stored Split of "0" is then returned as "1".
QString SettingOrDefault(const QString& name) {
    QString value = ReadSetting(name);
    if (value.isEmpty()) {
        const SettingInfo* info = FindSetting(name);
        value = info ? QLatin1String(info->defaultText) : QString();
    }
    if (value == QLatin1String("0") &&
        name.compare(QLatin1String("Split"), Qt::CaseInsensitive) == 0)
        value = QStringLiteral("1");
    return value;
}

// NotZero flags are true for anything but "0", empty and missing included, so AllowClose reads
// true until "0" is stored. Every other name, known or not, is true only for exactly "1".
bool SettingFlag(const QString& name) {
    const SettingInfo* info = FindSetting(name);
    const QString value = ReadSetting(name);
    if (info && info->flag == FlagTest::NotZero) return value != QLatin1String("0");
    return value == QLatin1String("1");
}

// A value counts as present only when its text is non-empty, so a stored empty StartMin is
// replaced with "1" while a stored "0" is kept. All four checks share one update, which reports a
// change only if something was filled.
void WriteFirstStartSettings(const QString& defaultDataDir) {
    const QStringList path = tl::reg::SplitKeyPath(QLatin1String(kSettingsKey));
    RegStore::Default().update(Root::CurrentUser, [&](tl::reg::RegKey& tree) {
        tl::reg::RegKey& key = tree.ensure(path);
        bool changed = false;
        const auto fill = [&](const char* name, const QString& text) {
            const RegValue* old = key.value(QLatin1String(name));
            if (old && !ValueText(*old).isEmpty()) return;
            key.setValue(QLatin1String(name), RegValue::String(text));
            changed = true;
        };
        fill("StartMin", QStringLiteral("1"));
        fill("CloseButtonMinimizes", QStringLiteral("1"));
        fill("GridLines", QStringLiteral("1"));
        fill("DataDir", defaultDataDir);
        return changed;
    });
}

// ReadIntegerSetting accepts DWord or text values; anything missing or unreadable becomes 0.
ListFont ReadListFont() {
    ListFont f;
    f.name = ReadSetting(QStringLiteral("lFontName"));
    f.size = ReadIntegerSetting(QStringLiteral("lFontSize"), 0);
    f.style = ReadIntegerSetting(QStringLiteral("lFontStyle"), 0);
    f.color = ReadIntegerSetting(QStringLiteral("lFontColor"), 0);
    return f;
}

// Stores the name as a string and the three numbers as DWords in one update, always reporting a
// change, even when the values match what is stored.
void WriteListFont(const ListFont& font) {
    const QStringList path = tl::reg::SplitKeyPath(QLatin1String(kSettingsKey));
    RegStore::Default().update(Root::CurrentUser, [&](tl::reg::RegKey& tree) {
        tl::reg::RegKey& key = tree.ensure(path);
        key.setValue(QStringLiteral("lFontName"), RegValue::String(font.name));
        key.setValue(QStringLiteral("lFontSize"), RegValue::DWord(quint32(font.size)));
        key.setValue(QStringLiteral("lFontStyle"), RegValue::DWord(quint32(font.style)));
        key.setValue(QStringLiteral("lFontColor"), RegValue::DWord(quint32(font.color)));
        return true;
    });
}
