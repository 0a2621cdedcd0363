#include "platform/inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tl {

namespace {

// Windows-1252 at 0x80-0x9F; the five undefined positions map to their C1 controls, so every
// byte survives a read and a rewrite.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

int Cp1252Byte(char16_t ch) {
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return ch;
    for (int k = 0; k < 32; ++k)
        if (kCp1252High[k] == ch) return 0x80 + k;
    return -1;
}

bool FitsCp1252(const QString& text) {
    for (const QChar c : text)
        if (Cp1252Byte(c.unicode()) < 0) return false;
    return true;
}

QString Decode(const QByteArray& bytes, IniEncoding& encoding) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        encoding = IniEncoding::Utf8;
        return QString::fromUtf8(bytes.constData() + 3, n - 3);
    }
    if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        const bool big = b[0] == 0xFE;
        encoding = big ? IniEncoding::Utf16BE : IniEncoding::Utf16LE;
        const qsizetype units = (n - 2) / 2;
        QString out(units, Qt::Uninitialized);
        for (qsizetype i = 0; i < units; ++i) {
            const unsigned first = b[2 + 2 * i], second = b[3 + 2 * i];
            out[i] = QChar(char16_t(big ? (first << 8 | second) : (second << 8 | first)));
        }
        return out;
    }
    encoding = IniEncoding::Ansi;
    QString out(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        out[i] = QChar(b[i] >= 0x80 && b[i] < 0xA0 ? kCp1252High[b[i] - 0x80] : char16_t(b[i]));
    return out;
}

QByteArray Encode(const QString& text, IniEncoding encoding) {
    QByteArray out;
    switch (encoding) {
        case IniEncoding::Utf8:
            return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        case IniEncoding::Utf16LE:
        case IniEncoding::Utf16BE: {
            const bool big = encoding == IniEncoding::Utf16BE;
            out.reserve(2 + text.size() * 2);
            out.append(big ? "\xFE\xFF" : "\xFF\xFE", 2);
            for (const QChar c : text) {
                const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
                out.append(big ? hi : lo);
                out.append(big ? lo : hi);
            }
            return out;
        }
        case IniEncoding::Ansi:
            break;
    }
    out.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = Cp1252Byte(text[i].unicode());
        out[i] = char(b < 0 ? '?' : b);
    }
    return out;
}

inline bool IsBlank(QChar c) {
    return c.unicode() <= 32;
}

QStringView Trimmed(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

bool SameName(QStringView a, const QString& b) {
    return a.compare(Trimmed(b), Qt::CaseInsensitive) == 0;
}

bool IsComment(QStringView trimmed) {
    return !trimmed.isEmpty() && (trimmed[0] == u';' || trimmed[0] == u'#');
}

QString OneLine(const QString& text) {
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String(" "));
    out.replace(u'\r', u' ');
    out.replace(u'\n', u' ');
    return out;
}

}  // namespace

IniDocument IniDocument::fromBytes(const QByteArray& bytes) {
    IniDocument doc;
    const QString text = Decode(bytes, doc.encoding_);
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') continue;
        const qsizetype eolLength = (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
        doc.lines_.push_back({text.mid(start, i - start), text.mid(i, eolLength)});
        i += eolLength - 1;
        start = i + 1;
    }
    if (start < n) doc.lines_.push_back({text.mid(start), QString()});
    return doc;
}

QByteArray IniDocument::toBytes() const {
    QString text;
    for (const Line& line : lines_) {
        text += line.text;
        text += line.eol;
    }
    return Encode(text, encoding_);
}

IniDocument::LoadResult IniDocument::load(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return LoadResult::Missing;
    if (!info.isFile()) return LoadResult::NotAFile;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return LoadResult::Unreadable;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return LoadResult::Unreadable;
    *this = fromBytes(bytes);
    return LoadResult::Ok;
}

bool IniDocument::save(const QString& path) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = toBytes();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::optional<QString> IniDocument::SectionName(const QString& text) {
    const QStringView t = Trimmed(text);
    if (t.isEmpty() || t[0] != u'[') return std::nullopt;
    const qsizetype close = t.lastIndexOf(u']');
    if (close < 1) return std::nullopt;
    return Trimmed(t.mid(1, close - 1)).toString();
}

IniDocument::KeyLine IniDocument::ParseKey(const QString& text) {
    KeyLine result;
    const QStringView t = Trimmed(text);
    if (t.isEmpty() || IsComment(t) || t[0] == u'[') return result;
    const qsizetype eq = t.indexOf(u'=');
    if (eq <= 0) return result;
    result.key = Trimmed(t.left(eq));
    result.value = Trimmed(t.mid(eq + 1));
    result.isKey = !result.key.isEmpty();
    return result;
}

qsizetype IniDocument::findSection(const QString& section) const {
    for (qsizetype i = 0; i < qsizetype(lines_.size()); ++i) {
        const std::optional<QString> name = SectionName(lines_[i].text);
        if (name && SameName(*name, section)) return i;
    }
    return -1;
}

qsizetype IniDocument::sectionEnd(qsizetype header) const {
    qsizetype i = header + 1;
    while (i < qsizetype(lines_.size()) && !SectionName(lines_[i].text))
        ++i;
    return i;
}

qsizetype IniDocument::findKey(qsizetype header, const QString& key) const {
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const KeyLine k = ParseKey(lines_[i].text);
        if (k.isKey && SameName(k.key, key)) return i;
    }
    return -1;
}

std::optional<QString> IniDocument::value(const QString& section, const QString& key) const {
    const qsizetype header = findSection(section);
    if (header < 0) return std::nullopt;
    const qsizetype at = findKey(header, key);
    if (at < 0) return std::nullopt;
    QStringView v = ParseKey(lines_[at].text).value;
    if (v.size() >= 2 && (v[0] == u'"' || v[0] == u'\'') && v.back() == v[0])
        v = v.mid(1, v.size() - 2);
    return v.toString();
}

void IniDocument::insertLine(qsizetype at, const QString& text) {
    // The line before the new one may have been the last, without a break.
    if (at > 0 && lines_[at - 1].eol.isEmpty()) lines_[at - 1].eol = QStringLiteral("\r\n");
    lines_.insert(lines_.begin() + at, Line{text, QStringLiteral("\r\n")});
}

void IniDocument::setValue(const QString& sectionIn, const QString& keyIn, const QString& valueIn) {
    const QString section = OneLine(sectionIn), key = OneLine(keyIn), value = OneLine(valueIn);
    if (Trimmed(key).isEmpty()) return;  // a key line needs a name
    if (encoding_ == IniEncoding::Ansi &&
        !(FitsCp1252(section) && FitsCp1252(key) && FitsCp1252(value)))
        encoding_ = IniEncoding::Utf16LE;  // nothing may turn into "?"
    qsizetype header = findSection(section);
    if (header < 0) {
        insertLine(qsizetype(lines_.size()), u'[' + Trimmed(section).toString() + u']');
        header = qsizetype(lines_.size()) - 1;
    }
    const qsizetype at = findKey(header, key);
    if (at >= 0) {
        // Keep the key as written and the spacing around "=".
        QString& text = lines_[at].text;
        qsizetype cut = text.indexOf(u'=') + 1;
        while (cut < text.size() && (text[cut] == u' ' || text[cut] == u'\t'))
            ++cut;
        text = text.left(cut) + value;
        return;
    }
    // A new key goes after the section's last key, or right after its header.
    qsizetype insertAt = header + 1;
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i)
        if (ParseKey(lines_[i].text).isKey) insertAt = i + 1;
    insertLine(insertAt, Trimmed(key).toString() + u'=' + value);
}

bool IniDocument::removeKey(const QString& section, const QString& key) {
    const qsizetype header = findSection(section);
    const qsizetype at = header < 0 ? -1 : findKey(header, key);
    if (at < 0) return false;
    lines_.erase(lines_.begin() + at);
    return true;
}

bool IniDocument::removeSection(const QString& section) {
    bool removed = false;
    for (qsizetype header = findSection(section); header >= 0; header = findSection(section)) {
        lines_.erase(lines_.begin() + header, lines_.begin() + sectionEnd(header));
        removed = true;
    }
    return removed;
}

QStringList IniDocument::sections() const {
    QStringList names;
    for (const Line& line : lines_) {
        const std::optional<QString> name = SectionName(line.text);
        if (name && !names.contains(*name, Qt::CaseInsensitive)) names << *name;
    }
    return names;
}

QStringList IniDocument::keys(const QString& section) const {
    QStringList names;
    const qsizetype header = findSection(section);
    if (header < 0) return names;
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const KeyLine k = ParseKey(lines_[i].text);
        if (k.isKey && !names.contains(k.key.toString(), Qt::CaseInsensitive))
            names << k.key.toString();
    }
    return names;
}

bool IniDocument::hasSection(const QString& section) const {
    return findSection(section) >= 0;
}

QString ReadIniString(const QString& path, const QString& section, const QString& key) {
    IniDocument doc;
    if (doc.load(path) != IniDocument::LoadResult::Ok) return QString();
    return doc.value(section, key).value_or(QString());
}

bool WriteIniString(const QString& path, const QString& section, const QString& key,
                    const QString& value) {
    IniDocument doc;
    const IniDocument::LoadResult loaded = doc.load(path);
    if (loaded != IniDocument::LoadResult::Ok && loaded != IniDocument::LoadResult::Missing)
        return false;
    doc.setValue(section, key, value);
    return doc.save(path);
}

}  // namespace tl
