/*
 * Keeps an INI file as a list of lines, each holding its own line break, so an edit touches only
 * the lines it changes and toBytes joins the others back unchanged before encoding. Nothing is
 * indexed: every lookup rescans the lines, taking headers from SectionName and key lines from
 * ParseKey, and a section runs from its header to the next header. setValue, removeKey and
 * removeSection edit lines_ in place. load, save and the two free string helpers wrap these edits
 * with file access, saving through WriteFileAtomically.
 */
#include "platform/inifile.h"

#include <QFile>
#include <QFileInfo>

#include "platform/atomicfile.h"
#include "platform/textcodec.h"

namespace tl {

namespace {

// Windows1252Byte reports a negative value for a UTF-16 unit with no Windows-1252 byte.
bool FitsCp1252(const QString& text) {
    for (const QChar c : text)
        if (Windows1252Byte(c.unicode()) < 0) return false;
    return true;
}

// Maps the codec's verdict to the encoding kept for saving and decodes past the byte-order mark,
// whose length DecideEncoding puts in bom. UTF-8 with a mark becomes Utf8 and without one
// Utf8NoMark, so a save writes the mark back only when the file had it.
QString Decode(const QByteArray& bytes, IniEncoding& encoding) {
    int bom = 0;
    const TextEncoding decided = DecideEncoding(bytes, &bom);
    switch (decided) {
        case TextEncoding::Utf8:
            encoding = bom ? IniEncoding::Utf8 : IniEncoding::Utf8NoMark;
            break;
        case TextEncoding::Utf16LE:
            encoding = IniEncoding::Utf16LE;
            break;
        case TextEncoding::Utf16BE:
            encoding = IniEncoding::Utf16BE;
            break;
        case TextEncoding::Ansi:
            encoding = IniEncoding::Ansi;
            break;
    }
    return DecodeAs(decided, bytes.constData() + bom, bytes.size() - bom);
}

// Puts back the byte-order mark each encoding was read with: three bytes for Utf8, two for the
// UTF-16 forms, none for Utf8NoMark and Ansi.
QByteArray Encode(const QString& text, IniEncoding encoding) {
    switch (encoding) {
        case IniEncoding::Utf8:
            return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        case IniEncoding::Utf8NoMark:
            return text.toUtf8();
        case IniEncoding::Utf16LE:
            return QByteArray("\xFF\xFE", 2) + EncodeAs(TextEncoding::Utf16LE, text);
        case IniEncoding::Utf16BE:
            return QByteArray("\xFE\xFF", 2) + EncodeAs(TextEncoding::Utf16BE, text);
        case IniEncoding::Ansi:
            break;
    }
    // Ansi leaves the switch and is encoded here as Windows-1252.
    return EncodeWindows1252(text);
}

// Control characters count as blanks along with the space, so trimming also drops tabs and NULs.
inline bool IsBlank(QChar c) {
    return c.unicode() <= 32;
}

// Returns a view into s, not a copy, so it must not outlive the string behind s; "  a=b\t" gives
// "a=b".
QStringView Trimmed(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

// Both sides are trimmed and compared case-insensitively, so " MAIN " matches a header "[main]".
bool SameName(QStringView a, const QString& b) {
    return a.compare(Trimmed(b), Qt::CaseInsensitive) == 0;
}

// Expects a trimmed line; a leading ';' or '#' makes it a comment even when it holds an '='.
bool IsComment(QStringView trimmed) {
    return !trimmed.isEmpty() && (trimmed[0] == u';' || trimmed[0] == u'#');
}

// A CR LF pair becomes one blank, not two: "a\r\nb" gives "a b", while a lone CR or LF gives one
// blank each.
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
        // CR followed by LF is one two-character break; any other CR or LF is a one-character
        // break.
        const qsizetype eolLength = (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ? 2 : 1;
        doc.lines_.push_back({text.mid(start, i - start), text.mid(i, eolLength)});
        // Steps over the LF of a CR LF pair so that it does not start an empty line of its own.
        i += eolLength - 1;
        start = i + 1;
    }
    // Text after the last break becomes a final line with an empty eol. Text that ends in a break
    // adds no empty line, and empty input gives no lines.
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

// Every failure returns before *this is assigned, so a failed load leaves the document as it was.
IniDocument::LoadResult IniDocument::load(const QString& path) {
    const QFileInfo info(path);
    // Missing is kept apart from NotAFile so that WriteIniString can create a missing file but
    // refuses a folder at the path.
    if (!info.exists()) return LoadResult::Missing;
    if (!info.isFile()) return LoadResult::NotAFile;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return LoadResult::Unreadable;
    const QByteArray bytes = file.readAll();
    // A read error after opening counts as Unreadable, so partial bytes are never parsed.
    if (file.error() != QFileDevice::NoError) return LoadResult::Unreadable;
    *this = fromBytes(bytes);
    return LoadResult::Ok;
}

bool IniDocument::save(const QString& path) const {
    return WriteFileAtomically(path, toBytes());
}

// The name runs to the last ']' on the line: "[a]b]" names "a]b", and "[]" gives an empty name.
std::optional<QString> IniDocument::SectionName(const QString& text) {
    const QStringView t = Trimmed(text);
    if (t.isEmpty() || t[0] != u'[') return std::nullopt;
    const qsizetype close = t.lastIndexOf(u']');
    // close is -1 when there is no ']'; it cannot be 0, because t[0] is '['.
    if (close < 1) return std::nullopt;
    return Trimmed(t.mid(1, close - 1)).toString();
}

// Returns views into text, so the string must outlive the result. The split is at the first '=',
// so "a=b=c" has the value "b=c".
IniDocument::KeyLine IniDocument::ParseKey(const QString& text) {
    KeyLine result;
    const QStringView t = Trimmed(text);
    if (t.isEmpty() || IsComment(t) || t[0] == u'[') return result;
    const qsizetype eq = t.indexOf(u'=');
    // A line with no '=', or one starting with '=', is not a key.
    if (eq <= 0) return result;
    result.key = Trimmed(t.left(eq));
    result.value = Trimmed(t.mid(eq + 1));
    result.isKey = !result.key.isEmpty();
    return result;
}

// Scans from the top, so the first header of a repeated section wins.
qsizetype IniDocument::findSection(const QString& section) const {
    for (qsizetype i = 0; i < qsizetype(lines_.size()); ++i) {
        const std::optional<QString> name = SectionName(lines_[i].text);
        if (name && SameName(*name, section)) return i;
    }
    return -1;
}

// Lines before the first header belong to no section.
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
    // One pair of matching quotes is removed: "'x'" gives x and "\"\"" gives the empty text, while
    // "\"a'" stays as it is.
    if (v.size() >= 2 && (v[0] == u'"' || v[0] == u'\'') && v.back() == v[0])
        v = v.mid(1, v.size() - 2);
    return v.toString();
}

void IniDocument::insertLine(qsizetype at, const QString& text) {
    // The line before the new one may have been the last, without a break.
    if (at > 0 && lines_[at - 1].eol.isEmpty()) lines_[at - 1].eol = QStringLiteral("\r\n");
    // New lines always end in CR LF, whatever breaks the file already uses.
    lines_.insert(lines_.begin() + at, Line{text, QStringLiteral("\r\n")});
}

void IniDocument::setValue(const QString& sectionIn, const QString& keyIn, const QString& valueIn) {
    const QString section = OneLine(sectionIn), key = OneLine(keyIn), value = OneLine(valueIn);
    if (Trimmed(key).isEmpty()) return;  // a key line needs a name
    // The check runs before any edit: one character outside Windows-1252 moves the whole file to
    // UTF-16LE with a mark.
    if (encoding_ == IniEncoding::Ansi &&
        !(FitsCp1252(section) && FitsCp1252(key) && FitsCp1252(value)))
        encoding_ = IniEncoding::Utf16LE;  // nothing may turn into "?"
    qsizetype header = findSection(section);
    if (header < 0) {
        // A missing section is appended at the end of the file, so its header is then the last
        // line.
        insertLine(qsizetype(lines_.size()), u'[' + Trimmed(section).toString() + u']');
        header = qsizetype(lines_.size()) - 1;
    }
    const qsizetype at = findKey(header, key);
    if (at >= 0) {
        // Keep the key as written and the spacing around "=".
        QString& text = lines_[at].text;
        // Keeps everything up to the first '=' and the blanks after it: "Name = old" becomes "Name
        // = new". The value is stored untrimmed, but value() trims it again on reading.
        qsizetype cut = text.indexOf(u'=') + 1;
        while (cut < text.size() && (text[cut] == u' ' || text[cut] == u'\t'))
            ++cut;
        text = text.left(cut) + value;
        return;
    }
    // A new key goes after the section's last key, or right after its header.
    qsizetype insertAt = header + 1;
    // Inserting after the last key line leaves trailing comments and blank lines below the new
    // key, not between keys.
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i)
        if (ParseKey(lines_[i].text).isKey) insertAt = i + 1;
    // A new key is written trimmed, with no blanks around '='.
    insertLine(insertAt, Trimmed(key).toString() + u'=' + value);
}

// Only the first match goes; a later duplicate in that section is then the one value() finds.
bool IniDocument::removeKey(const QString& section, const QString& key) {
    const qsizetype header = findSection(section);
    const qsizetype at = header < 0 ? -1 : findKey(header, key);
    if (at < 0) return false;
    lines_.erase(lines_.begin() + at);
    return true;
}

bool IniDocument::removeSection(const QString& section) {
    bool removed = false;
    // Searches from the top again after each erase, because erasing shifts the indices; the erase
    // takes the header and every line up to the next header, comments included.
    for (qsizetype header = findSection(section); header >= 0; header = findSection(section)) {
        lines_.erase(lines_.begin() + header, lines_.begin() + sectionEnd(header));
        removed = true;
    }
    return removed;
}

// Keeps the spelling of each name's first occurrence; later headers differing only in case are
// skipped.
QStringList IniDocument::sections() const {
    QStringList names;
    for (const Line& line : lines_) {
        const std::optional<QString> name = SectionName(line.text);
        if (name && !names.contains(*name, Qt::CaseInsensitive)) names << *name;
    }
    return names;
}

// Keys of later sections with the same name are not listed, matching what value() can reach.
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

// Any load failure gives the same empty text as a missing key.
QString ReadIniString(const QString& path, const QString& section, const QString& key) {
    IniDocument doc;
    if (doc.load(path) != IniDocument::LoadResult::Ok) return QString();
    return doc.value(section, key).value_or(QString());
}

// A missing file starts from an empty document, which saves as UTF-8 without a mark; an unreadable
// file or a path that is no file gives false and stays untouched.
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
