/*
 * Detects text encodings and converts between them. A byte order mark decides UTF-8 or UTF-16
 * first; otherwise bytes that pass a strict UTF-8 check count as UTF-8, and anything else counts
 * as Windows-1252. ScanUtf8 is the shared validator: ScanFile feeds it a file in 1 MiB blocks, and
 * FileTextEncoding caches the verdict per path behind a mutex, keyed by the file's stat data.
 * DecodeAs and EncodeAs convert in both directions, with Windows-1252 mapped one byte per
 * character.
 */
#include "platform/textcodec.h"

#include <sys/stat.h>

#include <QFile>
#include <QHash>
#include <QMutex>
#include <cstring>
#include <ctime>

namespace {

// Windows-1252 at 0x80-0x9F; the five undefined positions map to their C1 controls, so every
// byte survives a read and a rewrite.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// An odd trailing byte is dropped, because units is size / 2. Surrogate units are copied through
// unchecked.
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

// Checks UTF-8 from the start. Returns false at the first invalid sequence. A sequence cut
// off by the end is valid so far: its length goes to cutTail (0 when none).
bool ScanUtf8(const unsigned char* s, qsizetype n, qsizetype& cutTail) {
    cutTail = 0;
    qsizetype i = 0;
    while (i < n) {
        // ASCII runs, eight bytes at a time.
        while (i + 8 <= n) {
            quint64 word;
            std::memcpy(&word, s + i, 8);
            // A high bit anywhere in the eight bytes ends the fast path, and the byte-by-byte loop
            // resumes at the start of that word.
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= n) break;
        const unsigned c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Lead byte: the sequence length and the allowed range of the second byte, which is
        // where overlong forms, surrogates and values past U+10FFFF are ruled out.
        int len = 0;
        unsigned lo = 0x80, hi = 0xBF;
        // 0xC0 and 0xC1 fall to the else branch because they could only start overlong two-byte
        // forms. E0 raises the low bound and F0 likewise to reject overlong forms, ED lowers the
        // high bound to reject surrogates, and F4 lowers it to stop past U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        for (int k = 1; k < len; ++k) {
            // For example, with n = 5 and a three-byte lead at index 4, only the lead is present,
            // so cutTail becomes 1 and the scan reports valid so far.
            if (i + k >= n) {
                cutTail = n - i;
                return true;
            }
            const unsigned b = s[i + k];
            if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return false;
        }
        i += len;
    }
    return true;
}

struct FileStamp {
    quint64 dev = 0, ino = 0, size = 0;
    qint64 mtimeNs = 0, ctimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

struct Verdict {
    FileStamp stamp;
    TextEncoding encoding = TextEncoding::Ansi;
    int bom = 0;
};

qint64 Nanoseconds(const timespec& t) {
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Scans a whole file in blocks; a sequence split between two blocks is carried over.
bool ScanFile(QFile& file, TextEncoding& encoding, int& bom) {
    constexpr qint64 kBlock = 1 << 20;
    // The spare bytes hold the at most three carried bytes of a split sequence ahead of the next
    // full block.
    QByteArray block(kBlock + 4, Qt::Uninitialized);
    auto* data = reinterpret_cast<unsigned char*>(block.data());
    qint64 carried = 0;
    bool first = true;
    for (;;) {
        const qint64 got = file.read(block.data() + carried, kBlock);
        if (got < 0) return false;
        if (first) {
            first = false;
            // Only the first block is checked for a byte order mark, and a marked file is decided
            // without reading any further.
            encoding = DetectEncoding(block.left(got), &bom);
            if (encoding != TextEncoding::Ansi) return true;
        }
        const qint64 n = carried + got;
        qsizetype tail = 0;
        // The scan covers the carried bytes together with the new ones, so a sequence split at a
        // block boundary is checked whole.
        if (!ScanUtf8(data, n, tail)) {
            encoding = TextEncoding::Ansi;
            return true;
        }
        if (got == 0) {
            // At the end of the file, a sequence that is still cut off makes the file
            // Windows-1252.
            encoding = tail ? TextEncoding::Ansi : TextEncoding::Utf8;
            return true;
        }
        // The incomplete tail moves to the front of the buffer, and the next read lands right
        // after it.
        std::memmove(data, data + n - tail, size_t(tail));
        carried = tail;
    }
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

bool IsValidUtf8(const char* data, qsizetype size) {
    qsizetype tail = 0;
    return ScanUtf8(reinterpret_cast<const unsigned char*>(data), size, tail) && tail == 0;
}

TextEncoding DecideEncoding(const QByteArray& bytes, int* bomLength) {
    const TextEncoding marked = DetectEncoding(bytes, bomLength);
    if (marked != TextEncoding::Ansi) return marked;
    // A sequence cut off at the end fails IsValidUtf8 (tail must be 0), so such text counts as
    // Windows-1252.
    return IsValidUtf8(bytes.constData(), bytes.size()) ? TextEncoding::Utf8 : TextEncoding::Ansi;
}

TextEncoding FileTextEncoding(const QString& path, int* bomLength) {
    static QMutex mutex;
    static QHash<QString, Verdict> verdicts;
    if (bomLength) *bomLength = 0;
    QFile file(path);
    struct stat st {};
    if (!file.open(QIODevice::ReadOnly) || ::fstat(file.handle(), &st) != 0)
        return TextEncoding::Ansi;
    const FileStamp stamp{quint64(st.st_dev), quint64(st.st_ino), quint64(st.st_size),
                          Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
    const QMutexLocker lock(&mutex);
    // A cached verdict counts only when the device, inode, size and both time stamps all match, so
    // a replaced or rewritten file is scanned again.
    if (const auto it = verdicts.constFind(path); it != verdicts.cend() && it->stamp == stamp) {
        if (bomLength) *bomLength = it->bom;
        return it->encoding;
    }
    Verdict v{stamp, TextEncoding::Ansi, 0};
    // A read error gives Windows-1252 and is not cached; bomLength stays 0.
    if (!ScanFile(file, v.encoding, v.bom)) return TextEncoding::Ansi;
    if (bomLength) *bomLength = v.bom;
    // A file changed within the last seconds may change again without its time stamps
    // moving (they advance in clock ticks): its verdict is not kept.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // For example, a file last changed 1.5 s ago is scanned again on every call until more than
    // two seconds have passed.
    if (Nanoseconds(now) - std::max(stamp.mtimeNs, stamp.ctimeNs) > 2'000'000'000ll) {
        // The cache holds at most 64 paths. When it is full, it is emptied entirely instead of
        // losing a single entry.
        if (verdicts.size() >= 64) verdicts.clear();
        verdicts.insert(path, v);
    }
    return v.encoding;
}

QString DecodeAs(TextEncoding encoding, const char* data, qsizetype size) {
    switch (encoding) {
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

QString DecodeText(const QByteArray& bytes) {
    int bom = 0;
    const TextEncoding enc = DecideEncoding(bytes, &bom);
    // The mark is skipped, so the decoded text does not start with it.
    return DecodeAs(enc, bytes.constData() + bom, bytes.size() - bom);
}

QString DecodeWindows1252(const char* data, qsizetype size) {
    QString out(size, Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        // Only bytes 0x80 to 0x9F need the table; every other byte becomes the code point of the
        // same value.
        dst[i] = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : char16_t(b);
    }
    return out;
}

int Windows1252Byte(char16_t ch) {
    // ASCII and 0xA0 to 0xFF map to themselves. Other characters are searched for in the table,
    // and -1 comes back when none matches.
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return ch;
    for (int k = 0; k < 32; ++k)
        if (kCp1252High[k] == ch) return 0x80 + k;
    return -1;
}

QByteArray EncodeWindows1252(const QString& text) {
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = Windows1252Byte(text[i].unicode());
        // Characters that Windows-1252 cannot hold become '?'. Output is one byte per UTF-16 unit,
        // so a surrogate pair gives two question marks.
        out[i] = char(b < 0 ? '?' : b);
    }
    return out;
}

QByteArray EncodeAs(TextEncoding encoding, const QString& text) {
    switch (encoding) {
        case TextEncoding::Utf8:
            return text.toUtf8();
        case TextEncoding::Utf16LE:
        case TextEncoding::Utf16BE: {
            const bool big = encoding == TextEncoding::Utf16BE;
            QByteArray out;
            out.reserve(text.size() * 2);
            for (const QChar c : text) {
                // Each UTF-16 unit is written in the chosen byte order, and no byte order mark is
                // added.
                const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
                out.append(big ? hi : lo);
                out.append(big ? lo : hi);
            }
            return out;
        }
        case TextEncoding::Ansi:
            break;
    }
    return EncodeWindows1252(text);
}
