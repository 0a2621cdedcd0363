// Text files as scripts and commands read them: the encoding is chosen by byte-order mark
// (UTF-8, UTF-16 LE or BE), otherwise the ANSI code page, Windows-1252.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

enum class TextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

// The encoding a byte-order mark announces, and the mark's length in bytes.
TextEncoding DetectEncoding(const QByteArray& bytes, int* bomLength = nullptr);
// Decodes bytes by their byte-order mark. A trailing odd byte of UTF-16 is dropped.
QString DecodeText(const QByteArray& bytes);
QString DecodeWindows1252(const char* data, qsizetype size);
// Encodes as Windows-1252; characters it lacks become "?".
QByteArray EncodeWindows1252(const QString& text);

// Splits at CR LF, LF or CR; a break at the very end adds no empty line, and an empty text
// has no lines.
QStringList SplitLines(const QString& text);

enum class ReadTextResult { Ok, Missing, NotAFile, Unreadable };
// Reads a whole text file into lines.
ReadTextResult ReadTextLines(const QString& path, QStringList& lines);
