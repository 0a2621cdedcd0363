/*
 * Reads and writes registry text (.reg) files for a tree of RegKey nodes. SplitFile turns the
 * bytes into numbered lines: UTF-16 after a byte-order mark, otherwise each line is decoded as
 * UTF-8 or 8-bit text on its own. Parser walks those lines after the header and turns key headers
 * and value lines into a list of RegOp entries, with problems as text. Lines it cannot use become
 * KeptBlock entries, tied to the case-folded path (anchor) of the key they appeared under.
 * ApplyOps replays the ops of one root onto a tree, and WriteRegText writes that tree back with
 * each kept block placed under the key whose anchor matches. Key and value names are matched
 * case-insensitively.
 */
#include "platform/regfile.h"

#include <QHash>
#include <QSet>
#include <algorithm>

#include "platform/textcodec.h"

namespace tl::reg {

namespace {

// Indexed by Root: RootName uses int(root) as the index and ReadHeader casts an index back to
// Root, so this order must follow the enum.
const char* const kRootNames[kRootCount] = {
    "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE",
    "HKEY_USERS",        "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA",
};

// Compared with the whole trimmed first line that is neither blank nor a comment; the version 5
// header switches hex(1)/hex(2) text to UTF-16 LE.
constexpr char kHeader4[] = "REGEDIT4";
constexpr char kHeader5[] = "Windows Registry Editor Version 5.00";

// One line of an 8-bit file (no mark inside), decided on its own: the store keeps lines it cannot
// read byte for byte, so one Windows-1252 line in an otherwise UTF-8 file must not change how the
// other lines read.
QString From8Bit(const QByteArray& line) {
    // Valid UTF-8 is read as UTF-8, and anything else as the ANSI code page.
    const bool utf8 = IsValidUtf8(line.constData(), line.size());
    return DecodeAs(utf8 ? TextEncoding::Utf8 : TextEncoding::Ansi, line.constData(), line.size());
}

// An odd trailing byte is dropped by size / 2. In little-endian order the bytes 41 00 give hi 0x00
// and lo 0x41, which is 'A'. Unpaired surrogates are replaced by ValidText.
QString FromUtf16(const char* data, qsizetype size, bool bigEndian) {
    QString out(size / 2, Qt::Uninitialized);
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    for (qsizetype i = 0; i < size / 2; ++i) {
        const unsigned hi = bigEndian ? p[2 * i] : p[2 * i + 1];
        const unsigned lo = bigEndian ? p[2 * i + 1] : p[2 * i];
        out[i] = QChar(char16_t((hi << 8) | lo));
    }
    return ValidText(out);
}

// number is 1-based. It appears in problem messages, and keep() uses it to tell whether two kept
// lines are adjacent.
struct Line {
    QString text;
    QByteArray raw;  // as it will be written back when kept
    int number = 0;
};

std::vector<Line> SplitFile(const QByteArray& bytes) {
    std::vector<Line> lines;
    // The number is taken before the push, so the first line gets 1.
    const auto add = [&](QString text, QByteArray raw) {
        lines.push_back({std::move(text), std::move(raw), int(lines.size()) + 1});
    };
    // For UTF-16 files raw is the UTF-8 form of the decoded text, because everything is written
    // back as UTF-8 bytes.
    const bool le = bytes.startsWith("\xFF\xFE"), be = bytes.startsWith("\xFE\xFF");
    if (le || be) {
        const QString all = FromUtf16(bytes.constData() + 2, bytes.size() - 2, be);
        for (QString l : all.split(u'\n')) {
            if (l.endsWith(u'\r')) l.chop(1);
            add(l, l.toUtf8());
        }
    } else {
        // A UTF-8 byte-order mark is skipped. Splitting on '\n' and then chopping '\r' accepts
        // both CRLF and LF endings.
        const qsizetype start = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        for (QByteArray l : bytes.mid(start).split('\n')) {
            if (l.endsWith('\r')) l.chop(1);
            add(From8Bit(l), l);
        }
    }
    // A final line break leaves one empty line behind; it is not part of the content.
    if (!lines.empty() && lines.back().raw.isEmpty()) lines.pop_back();
    return lines;
}

// Case folding makes anchors and the duplicate-value check ignore letter case.
QString Fold(const QString& s) {
    return s.toCaseFolded();
}

// For example, root HKEY_CURRENT_USER with the path Software, App gives
// "hkey_current_user\software\app".
QString AnchorOf(Root root, const QStringList& path) {
    QStringList parts{RootName(root)};
    parts += path;
    return Fold(parts.join(u'\\'));
}

bool IsHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A quoted text starting at pos (on the opening quote): "\\" and "\"" are escapes, any other
// backslash stands for itself. pos ends after the closing quote.
std::optional<QString> ReadQuoted(const QString& s, qsizetype& pos) {
    QString out;
    for (qsizetype i = pos + 1; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'"') {
            pos = i + 1;
            return out;
        }
        if (c == u'\\' && i + 1 < s.size() && (s[i + 1] == u'\\' || s[i + 1] == u'"')) ++i;
        out += s[i];
    }
    return std::nullopt;
}

void SkipBlanks(const QString& s, qsizetype& pos) {
    while (pos < s.size() && (s[pos] == u' ' || s[pos] == u'\t'))
        ++pos;
}

// Empty text gives zero bytes, as in "hex:" with no data. Each comma field must hold one or two
// hex digits: "0a, ff" gives 0x0A 0xFF, while "1ff" or an empty field as in "01,,02" rejects the
// whole value.
std::optional<QByteArray> ReadHexBytes(const QString& text) {
    QByteArray out;
    const QString t = text.trimmed();
    if (t.isEmpty()) return out;
    for (const QString& field : t.split(u',')) {
        const QString f = field.trimmed();
        if (f.isEmpty() || f.size() > 2 || !std::all_of(f.begin(), f.end(), IsHexDigit))
            return std::nullopt;
        out.append(char(f.toUInt(nullptr, 16)));
    }
    return out;
}

// The text of a hex(1) or hex(2) value: UTF-16 LE in version 5 files, 8-bit text in REGEDIT4
// files (ours write UTF-8); one terminating NUL is dropped.
std::optional<QString> HexText(const QByteArray& bytes, bool version5) {
    if (version5) {
        if (bytes.size() % 2) return std::nullopt;
        QString s = FromUtf16(bytes.constData(), bytes.size(), false);
        if (s.endsWith(QChar(0))) s.chop(1);
        return s;
    }
    QByteArray b = bytes;
    if (b.endsWith('\0')) b.chop(1);
    return From8Bit(b);
}

// A lone "-" means "delete this value": erase is set and the returned value is only a placeholder.
// Quoted data must end exactly at its closing quote. "dword:" takes one to eight hex digits, so
// "dword:ff" gives 255.
std::optional<RegValue> ReadData(const QString& data, bool version5, bool& erase) {
    erase = false;
    const QString d = data.trimmed();
    if (d == u"-") {
        erase = true;
        return RegValue{};
    }
    if (d.startsWith(u'"')) {
        qsizetype pos = 0;
        std::optional<QString> text = ReadQuoted(d, pos);
        if (!text || pos != d.size()) return std::nullopt;
        return RegValue::String(*text);
    }
    if (d.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const QString digits = d.mid(6);
        if (digits.isEmpty() || digits.size() > 8 ||
            !std::all_of(digits.begin(), digits.end(), IsHexDigit))
            return std::nullopt;
        // toUInt is safe from overflow here, since eight hex digits at most always fit in 32 bits.
        return RegValue::DWord(digits.toUInt(nullptr, 16));
    }
    if (!d.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) return std::nullopt;
    quint32 type = RegType::Binary;
    qsizetype colon = 3;
    // "hex(2):" gives close 6 and colon 7, while a plain "hex:" keeps colon at 3. A missing ")"
    // makes close -1, and "hex():" makes close 4; both leave num empty and are refused.
    if (d.size() > 3 && d[3] == u'(') {
        const qsizetype close = d.indexOf(u')', 4);
        const QString num = close > 4 ? d.mid(4, close - 4) : QString();
        if (num.isEmpty() || num.size() > 8 || !std::all_of(num.begin(), num.end(), IsHexDigit))
            return std::nullopt;
        type = num.toUInt(nullptr, 16);
        colon = close + 1;
    }
    if (colon >= d.size() || d[colon] != u':') return std::nullopt;
    const std::optional<QByteArray> bytes = ReadHexBytes(d.mid(colon + 1));
    if (!bytes) return std::nullopt;
    // hex(1) and hex(2) become text values, so they read back the same as quoted strings.
    if (type == RegType::String || type == RegType::ExpandString) {
        const std::optional<QString> text = HexText(*bytes, version5);
        if (!text) return std::nullopt;
        return type == RegType::String ? RegValue::String(*text) : RegValue::Expand(*text);
    }
    if (type == RegType::DWord) {
        if (bytes->size() != 4) return std::nullopt;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes->constData());
        // The bytes are little-endian: 78 56 34 12 gives 0x12345678. p[3] is widened to quint32
        // first, because shifting a byte of 0x80 or more left by 24 as int would overflow.
        return RegValue::DWord(p[0] | p[1] << 8 | p[2] << 16 | quint32(p[3]) << 24);
    }
    // Any other type, hex:, hex(0) and hex(7) included, is kept as raw bytes with its type number.
    return RegValue::Raw(type, *bytes);
}

// A value line: the name ("@" or quoted), "=" and where the data starts.
std::optional<QString> ReadValueName(const QString& line, qsizetype& dataStart) {
    qsizetype pos = 0;
    SkipBlanks(line, pos);
    QString name;
    if (pos < line.size() && line[pos] == u'@') {
        ++pos;
    } else if (pos < line.size() && line[pos] == u'"') {
        std::optional<QString> quoted = ReadQuoted(line, pos);
        if (!quoted) return std::nullopt;
        name = *quoted;
    } else {
        return std::nullopt;
    }
    SkipBlanks(line, pos);
    if (pos >= line.size() || line[pos] != u'=') return std::nullopt;
    dataStart = pos + 1;
    return name;
}

struct Header {
    Root root;
    QStringList path;
    bool erase = false;
};

// The root name is matched ignoring case. Empty path parts are dropped, so
// "[HKEY_CURRENT_USER\Software\]" gives the path Software. "[-HKEY_CURRENT_USER]" has erase set
// with an empty path.
std::optional<Header> ReadHeader(const QString& trimmed) {
    if (trimmed.size() < 2 || !trimmed.startsWith(u'[') || !trimmed.endsWith(u']'))
        return std::nullopt;
    QString inner = trimmed.mid(1, trimmed.size() - 2);
    Header h;
    if (inner.startsWith(u'-')) {
        h.erase = true;
        inner.remove(0, 1);
    }
    const qsizetype slash = inner.indexOf(u'\\');
    const QString rootName = slash < 0 ? inner : inner.left(slash);
    for (int r = 0; r < kRootCount; ++r) {
        if (rootName.compare(QLatin1String(kRootNames[r]), Qt::CaseInsensitive) == 0) {
            h.root = Root(r);
            h.path = SplitKeyPath(slash < 0 ? QString() : inner.mid(slash + 1));
            return h;
        }
    }
    return std::nullopt;
}

// Tracks one mode. NoKey holds before any key and after a key deletion, InKey holds after a usable
// key header, and Skipping holds after a refused header. Lines that cannot be used in NoKey or
// Skipping are kept with a reason. onlyRoot restricts a store file to one root and refuses key
// deletions in it.
class Parser {
public:
    Parser(const QByteArray& bytes, std::optional<Root> onlyRoot)
        : lines_(SplitFile(bytes)), onlyRoot_(onlyRoot) {}

    // Every path through step() and its helpers advances i_, so this loop ends.
    RegParse run() {
        findHeader();
        while (i_ < lines_.size())
            step();
        return std::move(out_);
    }

private:
    enum class Mode { NoKey, InKey, Skipping };

    // A null reason is used for comments: they are kept but not reported. A line joins the last
    // block only when it has the same anchor and directly follows the last kept line. Any line in
    // between, even a blank one, starts a new block.
    void keep(const Line& l, const char* reason) {
        if (reason) {
            QString shown = l.text.left(80);
            out_.problems << QStringLiteral("line %1: %2: %3")
                                 .arg(l.number)
                                 .arg(QLatin1String(reason), shown);
        }
        if (!out_.kept.empty() && out_.kept.back().anchor == anchor_ && lastKept_ + 1 == l.number)
            out_.kept.back().lines << l.raw;
        else
            out_.kept.push_back({anchor_, {l.raw}});
        lastKept_ = l.number;
    }

    static bool IsComment(const QString& trimmed) { return trimmed.startsWith(u';'); }

    // Comments before the header are kept under the empty anchor. If the first real line is not a
    // header, it is reported but not consumed, so step() parses it as usual and version5_ stays
    // false.
    void findHeader() {
        while (i_ < lines_.size()) {
            const QString t = lines_[i_].text.trimmed();
            if (t.isEmpty()) {
                ++i_;
            } else if (IsComment(t)) {
                keep(lines_[i_++], nullptr);
            } else {
                if (t == QLatin1String(kHeader4) || t == QLatin1String(kHeader5)) {
                    version5_ = out_.version5 = t == QLatin1String(kHeader5);
                    ++i_;
                } else {
                    out_.problems
                        << QStringLiteral("line %1: no REGEDIT4 header").arg(lines_[i_].number);
                }
                return;
            }
        }
    }

    void step() {
        const Line& l = lines_[i_];
        const QString t = l.text.trimmed();
        if (t.isEmpty()) {
            ++i_;
            return;
        }
        if (IsComment(t)) {
            keep(l, nullptr);
            ++i_;
            return;
        }
        // A line starting with "[" is always treated as a header, even inside a skipped section.
        if (t.startsWith(u'[')) return header(l, t);
        if (mode_ == Mode::InKey) return value();
        keep(l, mode_ == Mode::NoKey ? "value outside a key" : "in a skipped section");
        ++i_;
    }

    // i_ advances first, so every return below has consumed the header line. A refused header is
    // kept under the previous anchor_, since anchor_ is changed only for a usable key.
    void header(const Line& l, const QString& t) {
        ++i_;
        const std::optional<Header> h = ReadHeader(t);
        const char* reason = !h                                   ? "bad key name"
                             : onlyRoot_ && h->root != *onlyRoot_ ? "key of another root"
                             : onlyRoot_ && h->erase              ? "key deletion in a store file"
                                                                  : nullptr;
        if (reason) {
            mode_ = Mode::Skipping;
            keep(l, reason);
            return;
        }
        // A deletion of a bare root (empty path) adds no op. In both cases the values that follow
        // fall into NoKey and are kept as "value outside a key".
        if (h->erase) {
            if (!h->path.isEmpty())
                out_.ops.push_back({RegOp::DeleteKey, h->root, h->path, {}, {}});
            mode_ = Mode::NoKey;
            return;
        }
        root_ = h->root;
        path_ = h->path;
        anchor_ = AnchorOf(root_, path_);
        mode_ = Mode::InKey;
        out_.ops.push_back({RegOp::CreateKey, root_, path_, {}, {}});
    }

    // A value line with its hex continuation lines ("\" at the end of a line).
    void value() {
        const size_t first = i_;
        QString logical = lines_[i_++].text;
        qsizetype dataStart = 0;
        const std::optional<QString> name = ReadValueName(logical, dataStart);
        const bool hex = name && logical.mid(dataStart).trimmed().startsWith(QLatin1String("hex"),
                                                                             Qt::CaseInsensitive);
        bool complete = true;
        while (hex && logical.trimmed().endsWith(u'\\')) {
            logical = logical.trimmed();
            logical.chop(1);
            // A blank line or a key cannot continue hex data: the value is cut short.
            const QString next = i_ < lines_.size() ? lines_[i_].text.trimmed() : QString();
            if (next.isEmpty() || next.startsWith(u'[')) {
                complete = false;
                break;
            }
            logical += lines_[i_++].text.trimmed();
        }
        bool erase = false;
        std::optional<RegValue> v;
        if (name && complete) v = ReadData(logical.mid(dataStart), version5_, erase);
        // Every line consumed for this value is kept: the first with "bad value" and the rest with
        // "bad value continued".
        if (!v) {
            for (size_t k = first; k < i_; ++k)
                keep(lines_[k], k == first ? "bad value" : "bad value continued");
            return;
        }
        if (erase) {
            out_.ops.push_back({RegOp::DeleteValue, root_, path_, *name, {}});
            return;
        }
        // A repeated name is only reported and its op is still emitted, so in ApplyOps the later
        // setting wins. seen_ is keyed by anchor, so a key opened again later in the file still
        // counts as the same key.
        const QString key = Fold(*name);
        if (seen_.value(anchor_).contains(key))
            out_.problems << QStringLiteral("line %1: value set again: %2")
                                 .arg(lines_[first].number)
                                 .arg(name->left(80));
        seen_[anchor_].insert(key);
        out_.ops.push_back({RegOp::SetValue, root_, path_, ValidText(*name), *v});
    }

    std::vector<Line> lines_;
    std::optional<Root> onlyRoot_;
    size_t i_ = 0;
    bool version5_ = false;
    Mode mode_ = Mode::NoKey;
    Root root_ = Root::CurrentUser;
    QStringList path_;
    QString anchor_;
    int lastKept_ = -1;
    QHash<QString, QSet<QString>> seen_;
    RegParse out_;
};

// ---- Writing ----

void AppendEscaped(QString& out, const QString& s) {
    for (QChar c : s) {
        if (c == u'\\' || c == u'"') out += u'\\';
        out += c;
    }
}

// A line break or other control character cannot sit inside a one-line quoted string, so such text
// is written as hex(1). Tab is the only control character allowed through.
bool NeedsHex(const QString& s) {
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 32 && c != u'\t'; });
}

// "hex:" data wrapped as the registry editor wraps it: continued lines end with "\".
void AppendHex(QString& out, const QString& prefix, const QByteArray& bytes) {
    out += prefix;
    qsizetype column = out.size() - out.lastIndexOf(u'\n') - 1;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            out += u',';
            ++column;
            if (column + 3 > 78) {
                out += QLatin1String("\\\r\n  ");
                column = 2;
            }
        }
        out += QStringLiteral("%1").arg(uchar(bytes[i]), 2, 16, QLatin1Char('0'));
        column += 2;
    }
}

// The bytes of a hex(1) or hex(2) value with its terminating NUL: UTF-16 LE under the version 5
// header, UTF-8 under REGEDIT4.
QByteArray TextBytes(const QString& text, bool version5) {
    if (!version5) return text.toUtf8() + QByteArray(1, '\0');
    QByteArray out;
    for (QChar c : text + QChar(0)) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// An empty name is written as "@", which ReadValueName reads back as the empty name.
void AppendValue(QString& out, const QString& name, const RegValue& v, bool version5) {
    if (name.isEmpty()) {
        out += u'@';
    } else {
        out += u'"';
        AppendEscaped(out, name);
        out += u'"';
    }
    out += u'=';
    switch (v.type) {
        case RegType::String:
            if (NeedsHex(v.text)) {
                AppendHex(out, QStringLiteral("hex(1):"), TextBytes(v.text, version5));
            } else {
                out += u'"';
                AppendEscaped(out, v.text);
                out += u'"';
            }
            break;
        case RegType::ExpandString:
            AppendHex(out, QStringLiteral("hex(2):"), TextBytes(v.text, version5));
            break;
        case RegType::DWord:
            // Padded to eight digits, so 255 is written as dword:000000ff.
            out += QStringLiteral("dword:%1").arg(v.number, 8, 16, QLatin1Char('0'));
            break;
        case RegType::Binary:
            AppendHex(out, QStringLiteral("hex:"), v.bytes);
            break;
        default:
            // The type is written in hex, so type 7 gives "hex(7):" and type 0x10 gives
            // "hex(10):".
            AppendHex(out, QStringLiteral("hex(%1):").arg(v.type, 0, 16), v.bytes);
            break;
    }
    out += QLatin1String("\r\n");
}

using KeptByAnchor = QHash<QString, QList<QByteArray>>;

// Collects the folded anchors of the whole tree, so that WriteRegText can tell which kept blocks
// still have a key to sit under.
void CollectAnchors(const QString& full, const RegKey& key, QSet<QString>& anchors) {
    anchors.insert(Fold(full));
    for (const RegKey& sub : key.subkeys)
        CollectAnchors(full + u'\\' + sub.name, sub, anchors);
}

// The root's own header is left out when it has neither values nor kept lines. Every subkey gets a
// header, even an empty one. Values come first, then kept lines, then a blank line, and then the
// subkeys, depth first.
void AppendKey(QByteArray& out, const QString& full, const RegKey& key, bool isRoot,
               const KeptByAnchor& kept, bool version5) {
    const QList<QByteArray> lines = kept.value(Fold(full));
    if (!isRoot || !key.values.isEmpty() || !lines.isEmpty()) {
        QString text = u'[' + full + QLatin1String("]\r\n");
        for (const auto& [name, value] : key.values)
            AppendValue(text, name, value, version5);
        out += text.toUtf8();
        for (const QByteArray& l : lines)
            out += l + "\r\n";
        out += "\r\n";
    }
    for (const RegKey& sub : key.subkeys)
        AppendKey(out, full + u'\\' + sub.name, sub, false, kept, version5);
}

}  // namespace

// ---- Names and values ----

QString RootName(Root root) {
    // There is no range check, so root must be one of the kRootCount roots.
    return QLatin1String(kRootNames[int(root)]);
}

// Unlike ReadHeader, this match is exact and case-sensitive.
std::optional<Root> RootFromName(const QString& name) {
    for (int r = 0; r < kRootCount; ++r)
        if (name == QLatin1String(kRootNames[r])) return Root(r);
    return std::nullopt;
}

QString ValueText(const RegValue& value, int binaryBytesShown) {
    switch (value.type) {
        case RegType::String:
        case RegType::ExpandString:
            return value.text;
        case RegType::DWord:
            // Shown as a signed number, so 0xFFFFFFFF reads "-1".
            return QString::number(qint32(value.number));
        case RegType::Binary:
            // Only the first binaryBytesShown bytes are shown, in uppercase hex without
            // separators. Types not listed in this switch give empty text.
            return QString::fromLatin1(value.bytes.left(binaryBytesShown).toHex().toUpper());
        default:
            return {};
    }
}

// Each factory that takes text passes it through ValidText, so stored text holds no unpaired
// surrogates.
RegValue RegValue::String(const QString& text) {
    return {RegType::String, ValidText(text), 0, {}};
}
RegValue RegValue::Expand(const QString& text) {
    return {RegType::ExpandString, ValidText(text), 0, {}};
}
RegValue RegValue::DWord(quint32 number) {
    return {RegType::DWord, {}, number, {}};
}
RegValue RegValue::Binary(const QByteArray& bytes) {
    return {RegType::Binary, {}, 0, bytes};
}
RegValue RegValue::Raw(quint32 type, const QByteArray& bytes) {
    return {type, {}, 0, bytes};
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Runs of backslashes and backslashes at either end give no empty names, so "a\\\b" gives a, b.
QStringList SplitKeyPath(const QString& path) {
    QStringList names = path.split(u'\\', Qt::SkipEmptyParts);
    for (QString& n : names)
        n = ValidText(n);
    return names;
}

// A line break in a name would split its line in the written file.
bool IsStorableName(const QString& name) {
    return !name.contains(u'\n') && !name.contains(u'\r');
}

// Valid text is returned as it is. Otherwise each surrogate that is not part of a high/low pair
// becomes U+FFFD.
QString ValidText(const QString& text) {
    if (QStringView(text).isValidUtf16()) return text;
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const bool pair =
            out[i].isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate();
        if (pair)
            ++i;
        else if (out[i].isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

const RegValue* RegKey::value(const QString& valueName) const {
    for (const auto& [n, v] : values)
        if (SameName(n, valueName)) return &v;
    return nullptr;
}

// An existing value keeps the spelling of its name and gets the new data. A new value is appended,
// so the order of values holds.
void RegKey::setValue(const QString& valueName, const RegValue& v) {
    for (auto& [n, stored] : values) {
        if (SameName(n, valueName)) {
            stored = v;
            return;
        }
    }
    values.append({valueName, v});
}

bool RegKey::removeValue(const QString& valueName) {
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (SameName(values[i].first, valueName)) {
            values.removeAt(i);
            return true;
        }
    }
    return false;
}

// An empty path returns this key itself. At each level the first subkey whose name matches is
// taken.
const RegKey* RegKey::find(const QStringList& path) const {
    const RegKey* key = this;
    for (const QString& n : path) {
        const auto it = std::find_if(key->subkeys.begin(), key->subkeys.end(),
                                     [&](const RegKey& k) { return SameName(k.name, n); });
        if (it == key->subkeys.end()) return nullptr;
        key = &*it;
    }
    return key;
}

RegKey* RegKey::find(const QStringList& path) {
    return const_cast<RegKey*>(std::as_const(*this).find(path));
}

// Missing keys are created with the spelling given in path. The iterator is taken again after
// push_back, since growing the list can move its elements.
RegKey& RegKey::ensure(const QStringList& path) {
    RegKey* key = this;
    for (const QString& n : path) {
        auto it = std::find_if(key->subkeys.begin(), key->subkeys.end(),
                               [&](const RegKey& k) { return SameName(k.name, n); });
        if (it == key->subkeys.end()) {
            key->subkeys.push_back(RegKey{n, {}, {}});
            it = key->subkeys.end() - 1;
        }
        key = &*it;
    }
    return *key;
}

// An empty path cannot remove the key itself. The whole subtree of the removed key goes with it.
bool RegKey::remove(const QStringList& path) {
    if (path.isEmpty()) return false;
    RegKey* parent = find(path.mid(0, path.size() - 1));
    if (!parent) return false;
    const auto it = std::find_if(parent->subkeys.begin(), parent->subkeys.end(),
                                 [&](const RegKey& k) { return SameName(k.name, path.back()); });
    if (it == parent->subkeys.end()) return false;
    parent->subkeys.erase(it);
    return true;
}

// ---- Reading and writing ----

RegParse ParseRegText(const QByteArray& bytes, std::optional<Root> onlyRoot) {
    return Parser(bytes, onlyRoot).run();
}

// Ops run in file order and ops of other roots are skipped. SetValue creates its key when it is
// missing, and DeleteValue on a missing key does nothing.
void ApplyOps(RegKey& tree, Root root, const std::vector<RegOp>& ops) {
    for (const RegOp& op : ops) {
        if (op.root != root) continue;
        switch (op.kind) {
            case RegOp::CreateKey:
                tree.ensure(op.path);
                break;
            case RegOp::DeleteKey:
                tree.remove(op.path);
                break;
            case RegOp::SetValue:
                tree.ensure(op.path).setValue(op.name, op.value);
                break;
            case RegOp::DeleteValue:
                if (RegKey* key = tree.find(op.path)) key->removeValue(op.name);
                break;
        }
    }
}

QByteArray WriteRegText(Root root, const RegKey& tree, const std::vector<KeptBlock>& kept,
                        bool version5) {
    const QString rootName = RootName(root);
    QSet<QString> anchors;
    CollectAnchors(rootName, tree, anchors);
    KeptByAnchor byAnchor;
    QList<QByteArray> top;
    for (const KeptBlock& b : kept) {
        // Blocks whose anchor names no key in the tree go to the top, just after the header. These
        // include comments read before the header and lines of keys that have since been deleted.
        QList<QByteArray>& lines = anchors.contains(b.anchor) ? byAnchor[b.anchor] : top;
        // A blank line keeps blocks apart, so a cut-short hex line never joins the next block.
        if (!lines.isEmpty()) lines += QByteArray();
        lines += b.lines;
    }

    QByteArray out = QByteArray(version5 ? kHeader5 : kHeader4) + "\r\n\r\n";
    if (!top.isEmpty()) {
        for (const QByteArray& l : top)
            out += l + "\r\n";
        out += "\r\n";
    }
    AppendKey(out, rootName, tree, true, byAnchor, version5);
    return out;
}

// Always uses the REGEDIT4 header and writes no kept lines. The header of the named key is left
// out only when path is empty and the key has no values.
QByteArray ExportRegText(Root root, const QStringList& path, const RegKey& key) {
    QStringList parts{RootName(root)};
    parts += path;
    QByteArray out = QByteArray(kHeader4) + "\r\n\r\n";
    AppendKey(out, parts.join(u'\\'), key, path.isEmpty(), {}, false);
    return out;
}

}  // namespace tl::reg
