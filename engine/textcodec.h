// Text files as scripts and commands read them: the encoding comes from platform/textcodec.h
// (byte-order mark, else UTF-8 when valid, else Windows-1252); here the text becomes lines.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/textcodec.h"

// Splits at CR LF, LF or CR; a break at the very end adds no empty line, and an empty text
// has no lines.
QStringList SplitLines(const QString& text);

enum class ReadTextResult { Ok, Missing, NotAFile, Unreadable };
// Reads a whole text file into lines.
ReadTextResult ReadTextLines(const QString& path, QStringList& lines);
