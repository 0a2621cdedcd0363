/*
 * Splits a text at its first count - 1 commas and pads with empty fields. With count 2, "a,b,c"
 * gives "a" and "b,c".
 */
#include "commands/params.h"

QStringList SplitParams(const QString& params, int count) {
    QStringList fields;
    qsizetype start = 0;
    for (int i = 0; i < count - 1; ++i) {
        const qsizetype comma = start <= params.size() ? params.indexOf(u',', start) : -1;
        if (comma < 0) break;
        fields << params.mid(start, comma - start);
        start = comma + 1;
    }
    fields << (start <= params.size() ? params.mid(start) : QString());
    while (fields.size() < count)
        fields << QString();
    return fields;
}
