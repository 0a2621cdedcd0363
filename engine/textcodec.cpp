/*
 * Splits decoded text into lines and reads whole files through DecodeText. Missing, non-file and
 * unreadable paths are reported as distinct results, and lines is left untouched on any failure.
 */
#include "engine/textcodec.h"

#include <QFile>
#include <QFileInfo>

QStringList SplitLines(const QString& text) {
    QStringList lines;
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] != u'\r' && s[i] != u'\n') continue;
        lines.append(text.mid(start, i - start));
        // CR followed by LF counts as one break: "a\r\nb" gives "a" and "b", while "a\n\nb" gives
        // "a", "" and "b".
        if (s[i] == u'\r' && i + 1 < n && s[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < n) lines.append(text.mid(start));
    return lines;
}

ReadTextResult ReadTextLines(const QString& path, QStringList& lines) {
    const QFileInfo info(path);
    if (!info.exists()) return ReadTextResult::Missing;
    if (!info.isFile()) return ReadTextResult::NotAFile;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return ReadTextResult::Unreadable;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return ReadTextResult::Unreadable;
    lines = SplitLines(DecodeText(bytes));
    return ReadTextResult::Ok;
}
