// INI files with private-profile semantics: sections and keys match case-insensitively, the
// first match wins, and a rewrite keeps every other line (comments, blank lines, odd spacing,
// line breaks) and the file's encoding. Saving is atomic: temporary file, flush, rename.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace tl {

// Utf8 starts with a byte-order mark, Utf8NoMark does not; Ansi is Windows-1252.
enum class IniEncoding { Ansi, Utf8, Utf8NoMark, Utf16LE, Utf16BE };

class IniDocument {
public:
    enum class LoadResult { Ok, Missing, NotAFile, Unreadable };

    // Parses file bytes; the encoding comes from the byte-order mark, else UTF-8 when the bytes
    // are valid UTF-8, else Windows-1252.
    static IniDocument fromBytes(const QByteArray& bytes);
    // The file's bytes: untouched lines come back exactly as they were read.
    QByteArray toBytes() const;

    LoadResult load(const QString& path);
    // Writes the document atomically; false when any step fails (the old file then stays).
    bool save(const QString& path) const;

    // The value of the first matching key of the first matching section; trimmed, with one
    // pair of enclosing quotes removed. Nothing when there is no such key.
    std::optional<QString> value(const QString& section, const QString& key) const;
    // Sets the first matching key, creating the section and the key as needed. Line breaks
    // in the texts become blanks, so a value can never start new lines of its own.
    void setValue(const QString& section, const QString& key, const QString& value);
    // Removes the first matching key; false when there is none.
    bool removeKey(const QString& section, const QString& key);
    // Removes every section of that name with its lines; false when there is none.
    bool removeSection(const QString& section);

    QStringList sections() const;                    // in file order, duplicates once
    QStringList keys(const QString& section) const;  // of the first matching section
    bool hasSection(const QString& section) const;

    IniEncoding encoding() const { return encoding_; }
    void setEncoding(IniEncoding encoding) { encoding_ = encoding; }

private:
    struct Line {
        QString text;
        QString eol;  // "\r\n", "\n", "\r" or empty for a last line without a break
    };
    struct KeyLine {
        bool isKey = false;
        QStringView key;
        QStringView value;
    };

    static std::optional<QString> SectionName(const QString& text);
    static KeyLine ParseKey(const QString& text);
    // Index of the first header of that section, or -1.
    qsizetype findSection(const QString& section) const;
    // Index of the first matching key line after a header, or -1.
    qsizetype findKey(qsizetype header, const QString& key) const;
    // One past the last line belonging to the section whose header is at index header.
    qsizetype sectionEnd(qsizetype header) const;
    void insertLine(qsizetype at, const QString& text);

    std::vector<Line> lines_;
    IniEncoding encoding_ = IniEncoding::Utf8NoMark;  // of new files
};

// Reads one value as the private-profile read does: the empty text when the file, section or
// key is missing.
QString ReadIniString(const QString& path, const QString& section, const QString& key);
// Writes one value, creating the file when missing; false when the file cannot be written.
bool WriteIniString(const QString& path, const QString& section, const QString& key,
                    const QString& value);

}  // namespace tl
