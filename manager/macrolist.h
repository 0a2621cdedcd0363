// The macro library file: one text record per macro, fields separated by ":". The list keeps
// the records as text lines in file order (macros are addressed by their index); a record is
// parsed into TSchedFields and formatted back whole. Windows paths inside records stay text.
#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

class Clock;
class QDate;

inline constexpr char kMacroFileName[] = "macros12.dat";
inline constexpr char kMacroBackupSuffix[] = ".bak";

// The shown-group text that stands for the whole library.
inline constexpr char kAllMacrosGroup[] = "All Macros";

// A ":" inside a trigger definition is stored as this character.
inline constexpr char16_t kTriggerColon = u'\u2021';

// A parsed record. Members of fixed capacity are cut to it when read.
struct TSchedFields {
    QString name;
    QString hotKey;
    QString days;
    QString nextHour;
    QString nextMinute;
    QString repeat;
    QString dayOfMonth;
    QString reserved;

    QString passwordMode;     // 1 character
    QString logLevel;         // 1
    QString emptyLog;         // 1
    QString recovery;         // 1
    QString triggerState;     // whole: "H", "V" or a file count
    QString quickLaunch;      // 1
    QString scheduleEnabled;  // 1
    QString runState;         // 1
    QString stopHour;         // 2
    QString stopMinute;       // 2
    QString startHour;        // 2
    QString startMinute;      // 2

    QString logFile;
    QString lastRun;
    QString trigger;  // with ":" restored
    QString groupId;
    QString autoLogon;
    QString domain;
    QString user;
    QString password;  // encoded as stored

    bool operator==(const TSchedFields&) const = default;
};

// Parses one record line; any line, of any number of fields, gives a value.
TSchedFields ParseSchedFields(const QString& line);

// The fields of a record as views into its line, cut as ParseSchedFields cuts them but with no
// capacity applied, no leading zero added and the trigger's marks left in place: what the
// scheduler's tick reads of every record every second, without copying.
struct SchedFieldViews {
    QStringView name, days, nextHour, nextMinute, repeat, dayOfMonth, logLevel, emptyLog, logFile;
    QStringView passwordMode, reserved, hotKey, stopHour, stopMinute, recovery, lastRun;
    QStringView startHour, startMinute, scheduleEnabled, trigger, triggerState, groupId;
    QStringView runState, quickLaunch, autoLogon, account, password;
};
SchedFieldViews ParseSchedFieldViews(QStringView line);
// Writes all 27 fields in file order.
QString FormatSchedFields(const TSchedFields& fields);
// The line a new macro gets from a file drop, a linked folder or an import: 24 fields.
QString DefaultMacroLine(const QString& name, const QString& groupId);
// The stored form of an account password: its ANSI bytes, each complemented, in standard
// Base64. Decoding text that is not Base64 gives nothing.
QString EncodeAccountPassword(const QString& password);
std::optional<QString> DecodeAccountPassword(const QString& encoded);
// The name part of a record: the text before its first ":".
QString RecordName(const QString& line);

class MacroList {
public:
    // Replaces the list with the records of the file; a missing or unreadable file gives an
    // empty list (false). A UTF-16 file is read by its mark; without one, as UTF-8 when valid,
    // else as the ANSI code page.
    bool load(const QString& path);
    // Writes the list whole as UTF-16 little-endian with its mark and CR LF line ends, through
    // an atomic replace, keeping the previous file as path + ".bak". A file that already holds
    // exactly these bytes is left alone. False on failure, with the message to show in *error
    // when given; the list stays as it is.
    bool save(const QString& path, QString* error = nullptr) const;
    QByteArray toBytes() const;
    void fromBytes(const QByteArray& bytes);

    // The index of the first record named so, compared without regard to case; -1 if none.
    int FindMacro(const QString& name) const;
    // The parsed record; an index out of range gives empty fields.
    TSchedFields ReadSchedFields(int index) const;
    // Formats the fields and puts the line back; false (and nothing changed) when the line is
    // the same or the index is out of range.
    bool WriteSchedFields(int index, const TSchedFields& fields);

    // Record updates by macro name (found as FindMacro finds it); each parses the record,
    // changes some fields and writes it back. An unknown name changes nothing (false).
    // Run state "M" for a manual start, else "R"; the last-run date becomes the date.
    bool MarkRunning(const QString& name, bool manual, const QString& date);
    bool MarkRunning(const QString& name, bool manual, const QDate& date);
    // Next-run time and last-run date as given; run state "I".
    bool StoreNextRun(const QString& name, const QString& hour, const QString& date,
                      const QString& minute);
    // For a repeating macro, the first repeat slot after the clock's time of day, wrapping
    // past midnight, and the start time once the stop time is reached; run state "F".
    bool AdvanceNextRun(const QString& name);
    bool SetTriggerState(const QString& name, const QString& state);
    bool SetScheduleEnabled(const QString& name, bool enabled);

    // The clock the updates read; the system clock unless one is set (nullptr restores it).
    void setClock(const Clock* clock) { clock_ = clock; }
    const Clock& clock() const;

    // The shown list is refreshed after StoreNextRun, AdvanceNextRun and SetScheduleEnabled
    // when the macro is in the shown group or the whole library is shown. Between
    // beginDeferredRefresh and endDeferredRefresh (building the list at start-up) a refresh is
    // only noted, and done once at the end.
    void setRefreshHandler(std::function<void()> handler) { refresh_ = std::move(handler); }
    void setShownGroup(const QString& groupId) { shownGroup_ = groupId; }
    const QString& shownGroup() const { return shownGroup_; }
    void beginDeferredRefresh();
    void endDeferredRefresh();

    QStringList& lines() { return lines_; }
    const QStringList& lines() const { return lines_; }
    int count() const { return int(lines_.size()); }

private:
    bool update(const QString& name, bool refreshAfter,
                const std::function<void(TSchedFields&)>& change);
    void noteRefresh(const QString& groupId);

    QStringList lines_;
    const Clock* clock_ = nullptr;
    std::function<void()> refresh_;
    QString shownGroup_ = QString::fromLatin1(kAllMacrosGroup);
    int deferDepth_ = 0;
    bool refreshPending_ = false;
};
