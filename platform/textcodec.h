// Encodings of text files. A byte-order mark decides (UTF-8, UTF-16 LE or BE); a file without
// one is UTF-8 when its bytes are valid UTF-8, and Windows-1252 (the ANSI code page of files
// from Windows) otherwise. Pure ASCII reads the same either way. Every reader of text files
// decides through DecideEncoding or FileTextEncoding, so a file reads alike everywhere.
#pragma once

#include <QByteArray>
#include <QString>

enum class TextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

// The encoding a byte-order mark announces (Ansi without a mark), and the mark's length.
TextEncoding DetectEncoding(const QByteArray& bytes, int* bomLength = nullptr);
// Strict UTF-8: overlong forms, surrogates, code points above U+10FFFF, stray continuation
// bytes and a sequence cut off by the end are all invalid.
bool IsValidUtf8(const char* data, qsizetype size);
// The encoding text is read in: the mark's, else Utf8 for valid UTF-8, else Ansi.
TextEncoding DecideEncoding(const QByteArray& bytes, int* bomLength = nullptr);
// The same decision for a file, from its whole content; Ansi for a file that cannot be read.
// The verdict for an unchanged file is remembered, so reading a large file line by line
// scans it once.
TextEncoding FileTextEncoding(const QString& path, int* bomLength = nullptr);

// Decodes bytes (after any mark) in the given encoding. A trailing odd byte of UTF-16 is
// dropped.
QString DecodeAs(TextEncoding encoding, const char* data, qsizetype size);
// Decodes bytes in the encoding DecideEncoding gives them.
QString DecodeText(const QByteArray& bytes);
QString DecodeWindows1252(const char* data, qsizetype size);

// Encodes text without a mark; Windows-1252 marks characters it lacks with "?".
QByteArray EncodeAs(TextEncoding encoding, const QString& text);
QByteArray EncodeWindows1252(const QString& text);
// The character's Windows-1252 byte, or -1 when the code page lacks it.
int Windows1252Byte(char16_t ch);
