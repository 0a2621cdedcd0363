#include "engine/textcodec.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Windows-1252 at 0x80-0x9F; the five undefined positions map to their C1 controls.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString DecodeUtf16(const char* data, qsizetype size, bool bigEndian) {
    const qsizetype units = size / 2;
    QString out(units, Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    const auto* src = reinterpret_cast<const unsigned char*>(data);
    for (qsizetype i = 0; i < units; ++i) {
        const unsigned hi = bigEndian ? src[2 * i] : src[2 * i + 1];
        const unsigned lo = bigEndian ? src[2 * i + 1] : src[2 * i];
        dst[i] = char16_t((hi << 8) | lo);
    }
    return out;
}

}  // namespace

TextEncoding DetectEncoding(const QByteArray& bytes, int* bomLength) {
    const auto at = [&](int i) { return static_cast<unsigned char>(bytes[i]); };
    TextEncoding enc = TextEncoding::Ansi;
    int len = 0;
    if (bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
        enc = TextEncoding::Utf8;
        len = 3;
    } else if (bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) {
        enc = TextEncoding::Utf16LE;
        len = 2;
    } else if (bytes.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) {
        enc = TextEncoding::Utf16BE;
        len = 2;
    }
    if (bomLength) *bomLength = len;
    return enc;
}

QString DecodeText(const QByteArray& bytes) {
    int bom = 0;
    const TextEncoding enc = DetectEncoding(bytes, &bom);
    const char* data = bytes.constData() + bom;
    const qsizetype size = bytes.size() - bom;
    switch (enc) {
        case TextEncoding::Utf8:
            return QString::fromUtf8(data, size);
        case TextEncoding::Utf16LE:
            return DecodeUtf16(data, size, false);
        case TextEncoding::Utf16BE:
            return DecodeUtf16(data, size, true);
        case TextEncoding::Ansi:
            break;
    }
    return DecodeWindows1252(data, size);
}

QString DecodeWindows1252(const char* data, qsizetype size) {
    QString out(size, Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        dst[i] = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : char16_t(b);
    }
    return out;
}

QByteArray EncodeWindows1252(const QString& text) {
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        char b = '?';
        if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) {
            b = char(ch);
        } else {
            for (int k = 0; k < 32; ++k)
                if (kCp1252High[k] == ch) b = char(0x80 + k);
        }
        out[i] = b;
    }
    return out;
}

QStringList SplitLines(const QString& text) {
    QStringList lines;
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] != u'\r' && s[i] != u'\n') continue;
        lines.append(text.mid(start, i - start));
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
