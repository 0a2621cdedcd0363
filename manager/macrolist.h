// The macro library file: one text record per macro, fields separated by ":". The list keeps
// the records as text lines in file order (macros are addressed by their index); a record is
// parsed into TSchedFields and formatted back whole. Windows paths inside records stay text.
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

inline constexpr char kMacroFileName[] = "macros12.dat";
inline constexpr char kMacroBackupSuffix[] = ".bak";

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
    // exactly these bytes is left alone. False on failure; the list stays as it is.
    bool save(const QString& path) const;
    QByteArray toBytes() const;
    void fromBytes(const QByteArray& bytes);

    // The index of the first record named so, compared without regard to case; -1 if none.
    int FindMacro(const QString& name) const;
    // The parsed record; an index out of range gives empty fields.
    TSchedFields ReadSchedFields(int index) const;
    // Formats the fields and puts the line back; false (and nothing changed) when the line is
    // the same or the index is out of range.
    bool WriteSchedFields(int index, const TSchedFields& fields);

    QStringList& lines() { return lines_; }
    const QStringList& lines() const { return lines_; }
    int count() const { return int(lines_.size()); }

private:
    QStringList lines_;
};
