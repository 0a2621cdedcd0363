#include "components/csv/csvsplit.h"

namespace {

// Reads a quoted field starting at the opening quote; returns the index after the field.
qsizetype ReadQuoted(QStringView line, qsizetype i, QString& field) {
    const qsizetype n = line.size();
    ++i;  // the opening quote
    for (;;) {
        const qsizetype close = line.indexOf(u'"', i);
        if (close < 0) {
            field += line.mid(i);
            return n;
        }
        field += line.mid(i, close - i);
        i = close + 1;
        if (i < n && line[i] == u'"') {  // a doubled quote stands for one
            field += u'"';
            ++i;
            continue;
        }
        break;
    }
    const qsizetype comma = line.indexOf(u',', i);
    const qsizetype end = comma < 0 ? n : comma;
    field += line.mid(i, end - i);
    return end;
}

}  // namespace

QStringList SplitCsvLine(QStringView line) {
    QStringList fields;
    const qsizetype n = line.size();
    if (n == 0) return fields;
    qsizetype i = 0;
    for (;;) {
        qsizetype first = i;
        while (first < n && line[first] == u' ')
            ++first;
        QString field;
        if (first < n && line[first] == u'"') {
            i = ReadQuoted(line, first, field);
        } else {
            const qsizetype comma = line.indexOf(u',', i);
            const qsizetype end = comma < 0 ? n : comma;
            field = line.mid(i, end - i).toString();
            i = end;
        }
        fields << field;
        if (i >= n) break;
        ++i;  // the comma; a comma at the very end opens one more, empty field
        if (i == n) {
            fields << QString();
            break;
        }
    }
    return fields;
}
