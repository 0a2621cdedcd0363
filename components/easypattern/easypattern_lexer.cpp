// The tokenizer of the readable pattern language: numbers, punctuation, keywords, character
// classes, strings, comments, "..", "]", and the ascii(...)/ebcdic(...) code lists.
#include "components/easypattern/easypattern.h"
#include "components/easypattern/easypatternkeywords.h"
#include "components/easypattern/ebcdic_table.h"
#include "engine/textcodec.h"

#include <QList>

namespace {

bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

int HexValue(QChar c) {
    if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
    return -1;
}

bool IsAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Class content from angle brackets or a one-character string: the characters that are special
// inside "[...]" get a backslash.
QString EscapeClassContent(const QString& text) {
    QString out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        if (c == u'-' || c == u'[' || c == u'\\' || c == u']' || c == u'^') out += u'\\';
        out += c;
    }
    return out;
}

// The character a code stands for: codes are bytes of the ANSI code page (Windows-1252), and
// texts are matched as Unicode, so 128 is the euro sign.
QChar AnsiChar(int code) {
    const char byte = char(code);
    return DecodeWindows1252(&byte, 1)[0];
}

// A code as class content: "\xHH", or "\x{HHHH}" for the Windows-1252 characters above 255.
QString HexCode(int code) {
    const int unicode = AnsiChar(code).unicode();
    if (unicode < 256) return QStringLiteral("\\x%1").arg(code, 2, 16, QChar(u'0'));
    return QStringLiteral("\\x{%1}").arg(unicode, 4, 16, QChar(u'0'));
}

const QString kUnexpectedEnd =
    QStringLiteral("Unexpected end of string - check for enclosed <> () or string quotes");

}  // namespace

void TEasyPattern::Restore(const State& s) {
    pos_ = s.pos;
    kind_ = s.kind;
    token_ = s.token;
    number_ = s.number;
}

void TEasyPattern::NextToken(bool rawStrings) {
    ReadRawToken(rawStrings);
    if (kind_ == TokenKind::Class && !rawStrings) MergeClasses();
}

void TEasyPattern::ReadRawToken(bool rawStrings) {
    const int n = int(text_.size());
    while (pos_ < n) {
        const QChar c = text_[pos_];
        if (IsDigit(c) || (c == u'$' && pos_ + 1 < n && HexValue(text_[pos_ + 1]) >= 0)) {
            ReadNumber();
            return;
        }
        if (c == u'(' || c == u')' || c == u'+' || c == u'-') {
            kind_ = TokenKind::Punct;
            token_ = c;
            ++pos_;
            return;
        }
        if (c.isLetter()) {
            ReadWord();
            return;
        }
        if (c == u'<' || c == u'"' || c == u'\'') {
            ReadQuoted(c == u'<' ? QChar(u'>') : c, c == u'<', rawStrings);
            return;
        }
        if (c == u'#' || c == u';') {  // comment to the end of the line
            while (pos_ < n && text_[pos_] != u'\r' && text_[pos_] != u'\n')
                ++pos_;
            continue;
        }
        if (c == u'.') {
            if (pos_ + 1 < n && text_[pos_ + 1] == u'.') {
                kind_ = TokenKind::Range;
                token_ = QStringLiteral("..");
                pos_ += 2;
                return;
            }
            token_ = c;
            ++pos_;
            Fail(QStringLiteral("Expecting .. range"));
        }
        if (c == u']') {
            kind_ = TokenKind::EndGroup;
            token_ = c;
            ++pos_;
            return;
        }
        ++pos_;  // anything else only separates tokens
    }
    kind_ = TokenKind::End;
    token_.clear();
}

void TEasyPattern::ReadNumber() {
    const int n = int(text_.size());
    const bool hex = text_[pos_] == u'$';
    if (hex) ++pos_;
    const int start = pos_;
    std::uint64_t value = 0;
    while (pos_ < n && (hex ? HexValue(text_[pos_]) >= 0 : IsDigit(text_[pos_]))) {
        value = value * (hex ? 16 : 10) + std::uint64_t(HexValue(text_[pos_]));
        ++pos_;
    }
    number_ = value;
    kind_ = TokenKind::Number;
    if (hex) {
        token_ = QString::number(value);
    } else {
        // Decimal digits keep their exact value however long, without leading zeros.
        int first = start;
        while (first < pos_ - 1 && text_[first] == u'0')
            ++first;
        token_ = text_.mid(first, pos_ - first);
    }
    if (pos_ >= n) Fail(kUnexpectedEnd);
}

void TEasyPattern::ReadWord() {
    const int n = int(text_.size());
    const int start = pos_;
    while (pos_ < n && (text_[pos_].isLetter() || IsDigit(text_[pos_])))
        ++pos_;
    token_ = text_.mid(start, pos_ - start);
    kind_ = TokenKind::Word;
    if (pos_ >= n) Fail(kUnexpectedEnd);
    if (token_.left(5).compare(QLatin1String("group"), Qt::CaseInsensitive) == 0)
        return;  // a back reference, checked by the parser
    const EasyKeyword* keyword = FindEasyKeyword(token_);
    if (!keyword) Fail(token_ + QStringLiteral(" is not a valid keyword"));
    if (keyword->kind == EasyKeywordKind::Class) {
        kind_ = TokenKind::Class;
        token_ = QString::fromLatin1(keyword->expansion);
        return;
    }
    const QLatin1String name(keyword->name);
    if (name == QLatin1String("ascii") || name == QLatin1String("asc"))
        ReadCodes(false);
    else if (name == QLatin1String("ebcdic"))
        ReadCodes(true);
}

void TEasyPattern::ReadQuoted(QChar close, bool angle, bool rawStrings) {
    const int start = pos_ + 1;
    const int end = int(text_.indexOf(close, start));
    if (end < 0) {
        token_ = text_.mid(start);
        pos_ = int(text_.size());
        Fail(kUnexpectedEnd);
    }
    const QString content = text_.mid(start, end - start);
    pos_ = end + 1;
    if (angle || (content.size() == 1 && !rawStrings)) {
        kind_ = TokenKind::Class;
        token_ = EscapeClassContent(content);
    } else {
        kind_ = TokenKind::String;
        token_ = content;
    }
}

// "letter or digit" is one class: the look-ahead takes "or" and another class token when both
// are negated or both are not, and undoes itself otherwise.
void TEasyPattern::MergeClasses() {
    for (;;) {
        const State before = Save();
        ReadRawToken(false);
        if (kind_ == TokenKind::Word && IsWord("or")) {
            ReadRawToken(false);
            if (kind_ == TokenKind::Class &&
                before.token.startsWith(u'^') == token_.startsWith(u'^')) {
                token_ =
                    before.token.isEmpty() || token_.isEmpty() ? QString() : before.token + token_;
                continue;
            }
        }
        Restore(before);
        return;
    }
}

// ascii(65 66) and ebcdic("AB"): a list of codes in parentheses. One code gives a class token
// "\xHH", several give a string of those characters.
void TEasyPattern::ReadCodes(bool ebcdic) {
    const QString keyword = token_;
    const QString usage = ebcdic ? QStringLiteral(" must be followed by ( string value )")
                                 : QStringLiteral(" must be followed by ( ... )");
    ReadRawToken(true);
    if (kind_ != TokenKind::Punct || token_ != QLatin1String("("))
        Fail(keyword + QStringLiteral(" must be followed by ( ... )"));
    QList<int> codes;
    for (;;) {
        ReadRawToken(ebcdic);
        if (kind_ == TokenKind::Punct && token_ == QLatin1String(")")) break;
        if (!ebcdic && kind_ == TokenKind::Number) {
            codes << int(number_ & 0xFF);
        } else if (ebcdic && kind_ == TokenKind::String) {
            for (QChar c : DecodeEbcdicEscapes(token_)) {
                if (c.unicode() > 255)
                    Fail(QStringLiteral("ebcdic() has no code for the character U+%1 (codes "
                                        "above 255 cannot be converted)")
                             .arg(QString::number(c.unicode(), 16)
                                      .toUpper()
                                      .rightJustified(4, QChar(u'0'))));
                codes << kAsciiToEbcdic[c.unicode()];
            }
        } else {
            Fail(keyword + usage);
        }
    }
    if (codes.size() == 1) {
        kind_ = TokenKind::Class;
        token_ = HexCode(codes[0]);
        return;
    }
    kind_ = TokenKind::String;
    token_.clear();
    for (int code : codes)
        token_ += AnsiChar(code);
}

// Backslash escapes of ebcdic strings: \\ \a \b \e \f \n \r \t \v, \c<letter> and \xHH; any
// other escaped character keeps its backslash.
QString TEasyPattern::DecodeEbcdicEscapes(const QString& text) {
    QString out;
    const int n = int(text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\\' || i + 1 >= n) {
            out += c;
            continue;
        }
        const QChar e = text[i + 1];
        static const char kSimple[] =
            "\\\\a\ab\be\x1B"
            "f\fn\nr\rt\tv\v";
        const char* simple = nullptr;
        for (const char* p = kSimple; *p; p += 2)
            if (e == QLatin1Char(*p)) simple = p;
        if (simple) {
            out += QLatin1Char(simple[1]);
            ++i;
        } else if (e == u'c' && i + 2 < n && IsAsciiLetter(text[i + 2])) {
            out += QChar(text[i + 2].toUpper().unicode() ^ 0x40);
            i += 2;
        } else if (e == u'x') {
            int value = 0;
            for (int k = 2; k <= 3; ++k) {
                const QString digit = i + k < n ? QString(text[i + k]) : QString();
                const int v = digit.isEmpty() ? -1 : HexValue(digit[0]);
                if (v < 0)
                    throw EEasyPattern(QStringLiteral("\\xHH Invalid hex digit '%1'").arg(digit));
                value = value * 16 + v;
            }
            out += QChar(value);
            i += 3;
        } else {
            out += c;  // kept with its backslash; the next character follows as it is
        }
    }
    return out;
}
