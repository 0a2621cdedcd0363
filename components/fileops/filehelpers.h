// File helpers shared by the file commands and the file-operation component: wildcard
// patterns, folder listings in a stable order, streamed reading of text lines and appending.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/textcodec.h"

// "*" or "?" in the text.
bool HasWildcards(QStringView text);
// Matches a name against a mask of "*" and "?" (case-sensitive, as the file system); "*.*"
// matches every name, with or without a dot.
bool WildcardMatch(QStringView mask, QStringView name);

// A pattern split at its last "/" (after "\" became "/"): the folder keeps no trailing "/"
// unless it is the root; "a.txt" gives an empty folder.
struct PatternParts {
    QString folder;
    QString mask;
};
PatternParts SplitPattern(const QString& pattern);

enum class EntryKind { Files, Folders, Any };
// Names in a folder that match the mask, "." and ".." excluded, hidden entries included,
// sorted by their upper-case names (then as written), which is the order listings report.
QStringList MatchingEntries(const QString& folder, const QString& mask, EntryKind kind);

// True when the file starts with a UTF-8 or UTF-16 byte-order mark.
bool HasByteOrderMark(const QString& path);

enum class LineResult { Found, Eof, Unreadable, Stopped };
// Reads line number (1-based) of a text file without loading more than the lines before it;
// line breaks are CR LF, LF or CR. stop is asked between blocks and may end the read.
LineResult ReadTextLine(const QString& path, qint64 number, QString& line,
                        const std::function<bool()>& stop = {});

// Appends bytes to a file (created when missing, mode 0666 less the umask); 0 or the system
// error number.
int AppendBytes(const QString& path, const QByteArray& bytes);

// Local date and time of a file's last write; invalid when the path is no file or folder.
QDateTime LastWriteTime(const QString& path);
