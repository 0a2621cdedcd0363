/*
 * Provides the file-system primitives the file commands build on: wildcard matching, splitting a
 * pattern into folder and mask, sorted folder listings, a streamed reader for one numbered text
 * line, and appending bytes to a file. MatchingEntries relies on WildcardMatch to filter names.
 * ReadTextLine picks byte or UTF-16 scanning from the detected encoding, feeds fixed blocks
 * through LineScan and decodes the collected line only at the end. The functions hold no shared
 * state and can be called in any order.
 */
#include "components/fileops/filehelpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/strutil.h"

bool HasWildcards(QStringView text) {
    return text.contains(u'*') || text.contains(u'?');
}

// Comparison is QChar by QChar, so case matters. Trace for mask "a*c" and name "abbc": "a"
// matches, "*" records starM=1, starN=1, then "c" fails against each "b", and each retry moves
// starN one further until "c" meets "c" and both ends are reached.
bool WildcardMatch(QStringView mask, QStringView name) {
    // Without this shortcut "*.*" would demand a dot in the name.
    if (mask == u"*.*" || mask == u"*") return true;
    // Iterative matching with one back-tracking point for the last "*".
    qsizetype m = 0, n = 0, starM = -1, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == u'?' || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == u'*') {
            starM = m++;
            starN = n;
        } else if (starM >= 0) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "ab*" matches "ab".
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

PatternParts SplitPattern(const QString& pattern) {
    const QString path = ScriptPath(pattern);
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) return {QString(), path};
    return {slash == 0 ? QStringLiteral("/") : path.left(slash), path.mid(slash + 1)};
}

QStringList MatchingEntries(const QString& folder, const QString& mask, EntryKind kind) {
    QStringList names;
    const QByteArray dirPath = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    DIR* dir = opendir(dirPath.constData());
    // An unreadable or missing folder yields an empty list, not an error.
    if (!dir) return names;
    const int dirFd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const char* raw = entry->d_name;
        if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0) continue;
        const QString name = QFile::decodeName(raw);
        if (!WildcardMatch(mask, name)) continue;
        if (kind != EntryKind::Any) {
            bool isDir = entry->d_type == DT_DIR;
            // When the type is unknown, or the entry is a link, fstatat with flag 0 follows links,
            // so a link to a folder counts as a folder.
            if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
                struct stat st {};
                isDir = fstatat(dirFd, raw, &st, 0) == 0 && S_ISDIR(st.st_mode);
            }
            if (isDir != (kind == EntryKind::Folders)) continue;
        }
        names << name;
    }
    closedir(dir);
    // Names compare in upper case, code unit by code unit, as NTFS orders them: "_" comes
    // after the letters ("ab" before "a_b"). Keys are made once, not in every comparison.
    std::vector<std::pair<QString, QString>> keyed;
    keyed.reserve(std::size_t(names.size()));
    for (QString& name : names) {
        QString key = name;
        for (QChar& c : key)
            c = c.toUpper();
        keyed.emplace_back(std::move(key), std::move(name));
    }
    // Pairs order by key first and then by the name itself, so "README" comes before "Readme"
    // because 'E' < 'e'.
    std::sort(keyed.begin(), keyed.end());
    names.clear();
    for (auto& entry : keyed)
        names << std::move(entry.second);
    return names;
}

// The head is empty when the file cannot be opened and shorter than three bytes for tiny files.
// The result is whatever DetectEncoding makes of it, compared only against Ansi.
bool HasByteOrderMark(const QString& path) {
    QFile file(path);
    QByteArray head;
    if (file.open(QIODevice::ReadOnly)) head = file.read(3);
    return DetectEncoding(head) != TextEncoding::Ansi;
}

namespace {

constexpr qint64 kBlock = 1 << 20;

// Line breaks in a block of code units: the first CR or LF from a position, or the end.
std::size_t FindBreak(const char* d, std::size_t from, std::size_t n) {
    const void* lf = std::memchr(d + from, '\n', n - from);
    const std::size_t end = lf ? std::size_t(static_cast<const char*>(lf) - d) : n;
    const void* cr = std::memchr(d + from, '\r', end - from);
    return cr ? std::size_t(static_cast<const char*>(cr) - d) : end;
}

std::size_t FindBreak(const char16_t* d, std::size_t from, std::size_t n) {
    while (from < n && d[from] != u'\r' && d[from] != u'\n')
        ++from;
    return from;
}

// Counts lines across blocks and collects the wanted one.
template <typename Unit>
struct LineScan {
    qint64 target = 1;
    qint64 current = 1;
    // Keeps a CR LF split across two blocks from counting as two breaks.
    bool pendingCr = false;  // a block ended in CR; a LF starting the next belongs to it
    bool partial = false;    // the current line has units but no break yet
    std::basic_string<Unit> text;

    // True once the wanted line is complete.
    bool feed(const Unit* d, std::size_t n) {
        std::size_t p = 0;
        if (pendingCr && n > 0) {
            pendingCr = false;
            if (d[0] == Unit('\n')) p = 1;
        }
        while (p < n) {
            std::size_t brk = FindBreak(d, p, n);
            if (current == target) text.append(d + p, brk - p);
            if (brk == n) {
                partial = partial || brk > p;
                return false;
            }
            // The wanted line's break has been reached, so no further block needs reading.
            if (current == target) return true;
            ++current;
            partial = false;
            if (d[brk] == Unit('\r')) {
                if (brk + 1 == n)
                    pendingCr = true;
                else if (d[brk + 1] == Unit('\n'))
                    ++brk;
            }
            p = brk + 1;
        }
        return false;
    }
    // A last line without a break counts only when it has units. For "a\n" and target 2 the line
    // after the break is empty, so the result is Eof.
    bool finish() const { return current == target && partial; }
};

}  // namespace

LineResult ReadTextLine(const QString& path, qint64 number, QString& line,
                        const std::function<bool()>& stop) {
    line.clear();
    int bom = 0;
    const TextEncoding enc = FileTextEncoding(path, &bom);
    QFile file(path);
    // The file is opened before the number is checked, so an unreadable file reports Unreadable
    // even for a number below 1.
    if (!file.open(QIODevice::ReadOnly)) return LineResult::Unreadable;
    if (number < 1) return LineResult::Eof;
    // Skips the byte-order mark, whose length FileTextEncoding reported through bom.
    file.seek(bom);
    const bool wide = enc == TextEncoding::Utf16LE || enc == TextEncoding::Utf16BE;
    LineScan<char> bytes;
    LineScan<char16_t> units;
    bytes.target = units.target = number;
    QByteArray block(kBlock, Qt::Uninitialized);
    std::u16string wideBlock;
    QByteArray carry;  // an odd byte of UTF-16 left from the previous block
    bool found = false;
    while (!found) {
        if (stop && stop()) return LineResult::Stopped;
        const qint64 got = file.read(block.data(), kBlock);
        if (got < 0) return LineResult::Unreadable;
        if (got == 0) break;
        if (!wide) {
            found = bytes.feed(block.constData(), std::size_t(got));
            continue;
        }
        // An odd trailing byte is kept in carry and joined to the next block, so no UTF-16 unit is
        // split. Little-endian bytes 0x41 0x00 give u'A'.
        const QByteArray data = carry + QByteArray::fromRawData(block.constData(), got);
        const qsizetype count = data.size() / 2;
        carry = data.size() % 2 ? data.right(1) : QByteArray();
        wideBlock.resize(std::size_t(count));
        const auto* b = reinterpret_cast<const unsigned char*>(data.constData());
        for (qsizetype i = 0; i < count; ++i)
            wideBlock[i] = enc == TextEncoding::Utf16LE ? char16_t(b[2 * i] | b[2 * i + 1] << 8)
                                                        : char16_t(b[2 * i] << 8 | b[2 * i + 1]);
        found = units.feed(wideBlock.data(), wideBlock.size());
    }
    // Raw bytes are decoded only here, after collection, so a UTF-8 sequence that spans two blocks
    // stays intact.
    if (!found && !(wide ? units.finish() : bytes.finish())) return LineResult::Eof;
    if (wide) {
        line = QString::fromStdU16String(units.text);
    } else if (enc == TextEncoding::Utf8) {
        line = QString::fromUtf8(bytes.text.data(), qsizetype(bytes.text.size()));
    } else {
        line = DecodeWindows1252(bytes.text.data(), qsizetype(bytes.text.size()));
    }
    return LineResult::Found;
}

// With O_APPEND each write lands at the current end of the file. Empty bytes still create the file
// and return 0.
int AppendBytes(const QString& path, const QByteArray& bytes) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    int error = 0;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, std::size_t(left));
        // An interrupted write is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes would repeat forever, so it is reported as EIO.
            error = n < 0 ? errno : EIO;
            break;
        }
        p += n;
        left -= n;
    }
    // A close error is returned only when no earlier error was recorded.
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
}

QDateTime LastWriteTime(const QString& path) {
    const QFileInfo info(path);
    // QFileInfo follows links, so a dangling link yields an invalid QDateTime.
    if (!info.exists()) return QDateTime();
    return info.lastModified();
}
