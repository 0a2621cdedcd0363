// Splitting of one line of comma-separated text into fields, shared by CSVFileToArray and the
// array commands' parameter lists.
#pragma once

#include <QString>
#include <QStringList>

// Fields are separated by commas. A field whose first non-blank character is a double quote
// is quoted: it runs to the matching closing quote, may hold commas, and a doubled quote
// inside stands for one; text between the closing quote and the next comma is kept. A quote
// that is never closed takes the rest of the line. An empty line has no fields; otherwise
// there is one field more than there are separating commas.
QStringList SplitCsvLine(QStringView line);
