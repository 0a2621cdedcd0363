// The user's settings: text values under HKEY_CURRENT_USER\Software\Veldane\TLoom12 (the server
// plug-in's port and password under Software\Veldane\TLoom), read and written by name. Names
// are case-insensitive. A missing value, or any error, reads as the empty text, which every
// reader takes as the setting's default; write errors are ignored.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

inline constexpr char kSettingsKey[] = "Software\\Veldane\\TLoom12";
inline constexpr char kServerSettingsKey[] = "Software\\Veldane\\TLoom";

// The value of a setting; ServerPort and ServerPass come from the plug-in's key.
QString ReadSetting(const QString& name);
void WriteSetting(const QString& name, const QString& text);
// Several settings in one write, as at exit.
void WriteSettings(const QList<QPair<QString, QString>>& settings);
// The few integer values (list font, properties dialog size); missing: the owner's default.
int ReadIntegerSetting(const QString& name, int defaultValue);
void WriteIntegerSetting(const QString& name, int value);

// How a flag is tested: most compare with one value only, so a missing value is the default.
enum class FlagTest {
    None,       // not a flag
    EqualsOne,  // true only for "1"
    NotZero,    // true unless "0"
};

struct SettingInfo {
    const char* name;
    FlagTest flag;
    const char* defaultText;  // what an empty value stands for; empty: nothing fixed here
};

// The settings of the macro manager with their defaults, then the names other parts keep
// under the same key (their defaults belong to those parts).
const QList<SettingInfo>& KnownSettings();
const SettingInfo* FindSetting(const QString& name);

// The setting, or its default when it is empty. Split "0" reads as "1".
QString SettingOrDefault(const QString& name);
// A flag setting tested as the table says: StartMin, CloseButtonMinimizes, WarnSpaces ("1": no
// warning), SchedSvc, SchedRun, the reminders, MainMax, SortAscend, GridLines and UseExtEdit are
// true only for "1"; AllowClose, DisAllowMultInst, RunBalloon, DisableScreenSaver,
// InsertComments, Toolbar1, LargeButtons, RSSNotify and RSSOnStartup are true unless "0".
bool SettingFlag(const QString& name);

// The first start: writes StartMin "1", CloseButtonMinimizes "1" and GridLines "1" where they
// are missing, and DataDir when it is empty.
void WriteFirstStartSettings(const QString& defaultDataDir);

// The list and tree font. Style bits: 2 bold, 4 italic, 8 underline, 16 strike-out.
enum FontStyleBit { fsBold = 2, fsItalic = 4, fsUnderline = 8, fsStrikeOut = 16 };
struct ListFont {
    QString name;   // empty: the system's icon-title font
    int size = 0;   // 0: the system font's size
    int style = 0;  // plain
    int color = 0;  // black
    bool bold() const { return style & fsBold; }
    bool italic() const { return style & fsItalic; }
    bool underline() const { return style & fsUnderline; }
    bool strikeOut() const { return style & fsStrikeOut; }
};
ListFont ReadListFont();
void WriteListFont(const ListFont& font);
