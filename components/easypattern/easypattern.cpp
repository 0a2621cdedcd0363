// The parser of the readable pattern language: literal text outside brackets, and inside
// "[...]" alternations of sequences of elements, quantifiers, groups, captures and assertions.
#include "components/easypattern/easypattern.h"

#include <algorithm>

#include "components/easypattern/easypatternkeywords.h"

namespace {

// Deeper nesting than any readable pattern needs; it keeps hostile input off the stack limit.
constexpr int kMaxDepth = 200;

bool StartsWithDigit(const QString& s) {
    return !s.isEmpty() && s[0] >= u'0' && s[0] <= u'9';
}

// Decimal texts without leading zeros compare by length, then digit by digit.
bool DecimalLess(const QString& a, const QString& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// Capture names become (?P<name>...): letters, digits and "_", not starting with a digit.
bool IsCaptureName(const QString& name) {
    if (name.isEmpty() || name.size() > 32 || StartsWithDigit(name)) return false;
    for (QChar c : name)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
              c == u'_'))
            return false;
    return true;
}

QString Wrap(const QString& piece) {
    return QStringLiteral("(?:") + piece + u')';
}

}  // namespace

QString EscapeRegexLiteral(const QString& text) {
    static const QString kMeta = QStringLiteral("$()*+.?[\\]^{|}");
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        if (kMeta.contains(c)) out += u'\\';
        out += c;
    }
    return out;
}

// pattern -> { literal | "[" alternation "]" }
QString TEasyPattern::Translate(const QString& pattern) {
    text_ = pattern;
    QString out;
    int i = 0;
    const int n = int(text_.size());
    while (i < n) {
        const int open = int(text_.indexOf(u'[', i));
        const QString literal = text_.mid(i, (open < 0 ? n : open) - i);
        if (!literal.isEmpty()) out += Wrap(EscapeRegexLiteral(literal));
        if (open < 0) break;
        pos_ = open + 1;
        depth_ = 0;
        out += ParseBracket();
        i = pos_;  // just after the "]"
    }
    return out;
}

void TEasyPattern::Fail(const QString& message) {
    errorPos_ = pos_;
    const int line = 1 + int(QStringView(text_).left(errorPos_).count(u'\n'));
    throw EEasyPattern(QStringLiteral("Line: %1 ").arg(line) + message +
                       QStringLiteral(", found ") + token_);
}

bool TEasyPattern::IsWord(const char* word) const {
    return kind_ == TokenKind::Word &&
           token_.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool TEasyPattern::IsPunct(char16_t c) const {
    return kind_ == TokenKind::Punct && token_.size() == 1 && token_[0] == c;
}

// bracket -> alternation "]"
QString TEasyPattern::ParseBracket() {
    NextToken();
    const QString result = ParseAlternation();
    if (kind_ != TokenKind::EndGroup) Fail(QStringLiteral("Expecting ]"));
    return result;
}

// alternation -> sequence { "or" sequence }
QString TEasyPattern::ParseAlternation() {
    const QString first = ParseSequence();
    QString out = first.isEmpty() ? first : Wrap(first);
    bool alternatives = false;
    while (IsWord("or")) {
        alternatives = true;
        NextToken();
        const QString next = ParseSequence();
        out += u'|' + (next.isEmpty() ? next : Wrap(next));
    }
    return alternatives ? Wrap(out) : out;
}

// sequence -> { element } up to "or", ")", "]" or the end
QString TEasyPattern::ParseSequence() {
    QString out;
    bool afterBackReference = false;
    while (kind_ != TokenKind::End && kind_ != TokenKind::EndGroup && !IsPunct(u')') &&
           !IsWord("or")) {
        const QString piece = ParseElement();
        // "\1" followed by a digit would read as another group number.
        if (afterBackReference && StartsWithDigit(piece)) out += QStringLiteral("(?:)");
        out += piece;
        if (!piece.isEmpty()) afterBackReference = elementWasBackReference_;
    }
    return out;
}

// element -> quantified | "(" group ")" | class | string | keyword element | not/capture/...
QString TEasyPattern::ParseElement() {
    if (++depth_ > kMaxDepth) Fail(QStringLiteral("Pattern is nested too deeply"));
    const bool isClass = kind_ == TokenKind::Class;
    const QString piece = ParseElementBody();
    --depth_;
    // Set after the element, so that elements nested inside it do not leave theirs.
    elementWasClass_ = isClass;
    elementWasBackReference_ = backReferenceParsed_;
    backReferenceParsed_ = false;
    return piece;
}

QString TEasyPattern::ParseElementBody() {
    switch (kind_) {
        case TokenKind::Number:
            return ParseQuantified();
        case TokenKind::Punct:
            if (IsPunct(u'(')) return ParseParenGroup();
            NextToken();  // ")", "+" and "-" stand for nothing here
            return {};
        case TokenKind::Word:
            return ParseWordElement();
        case TokenKind::Class: {
            const QString piece = ClassElement(token_);
            NextToken();
            return piece;
        }
        case TokenKind::String: {
            const QString piece = EscapeRegexLiteral(token_);
            NextToken();
            return piece;
        }
        case TokenKind::Range:
            NextToken();
            return {};
        case TokenKind::End:
        case TokenKind::EndGroup:
            break;
    }
    return {};
}

QString TEasyPattern::ClassElement(const QString& content) const {
    if (content.isEmpty()) return QStringLiteral(".");
    if (content.size() == 1) return EscapeRegexLiteral(content);
    if (content.size() == 2 && content[0] == u'\\') return content;
    return u'[' + content + u']';
}

QString TEasyPattern::ParseWordElement() {
    if (token_.left(5).compare(QLatin1String("group"), Qt::CaseInsensitive) == 0) {
        const QString digits = token_.mid(5);
        if (digits.isEmpty() ||
            std::any_of(digits.begin(), digits.end(), [](QChar c) { return c < u'0' || c > u'9'; }))
            throw EEasyPattern(QStringLiteral("Invalid group name [") + token_ + u']');
        NextToken();
        backReferenceParsed_ = true;
        return u'\\' + digits;
    }
    if (IsWord("or")) return {};  // ends the sequence; a quantifier before it applies to nothing
    const EasyKeyword* keyword = FindEasyKeyword(token_);
    if (!keyword) {
        NextToken();
        return {};
    }
    if (keyword->kind == EasyKeywordKind::Operator) return ParseQuantified();
    if (keyword->kind == EasyKeywordKind::Element) {
        NextToken();
        return QString::fromLatin1(keyword->expansion);
    }
    const QLatin1String name(keyword->name);
    if (name == QLatin1String("not") || name == QLatin1String("non") ||
        name == QLatin1String("anyexcept"))
        return ParseNot();
    if (name == QLatin1String("capture")) return ParseCapture();
    if (name == QLatin1String("mustBeginWith") || name == QLatin1String("mustStartWith"))
        return ParseAssertion("(?<=");
    if (name == QLatin1String("mustNotBeginWith") || name == QLatin1String("mustNotStartWith"))
        return ParseAssertion("(?<!");
    if (name == QLatin1String("mustEndWith")) return ParseAssertion("(?=");
    if (name == QLatin1String("mustNotEndWith")) return ParseAssertion("(?!");
    NextToken();  // "as" out of place stands for nothing
    return {};
}

// quantified -> number ["+" | "or" "more" | ("to" | "-" | "..") number] element
//             | optional | zeroorone | zeroormore | oneormore | twoormore | many
//               | longest | shortest  element
QString TEasyPattern::ParseQuantified() {
    if (kind_ == TokenKind::Number) {
        const QString low = token_;
        NextToken();
        enum { Exact, AtLeast, Between } form = Exact;
        QString high;
        if (IsPunct(u'+')) {
            form = AtLeast;
            NextToken();
        } else if (IsWord("or")) {
            NextToken();
            if (!IsWord("more")) Fail(QStringLiteral("Expecting <digits> or more ... "));
            form = AtLeast;
            NextToken();
        } else if (IsWord("to") || IsPunct(u'-') || kind_ == TokenKind::Range) {
            NextToken();
            if (kind_ != TokenKind::Number)
                Fail(QStringLiteral("Expecting ") + low + QStringLiteral(" to <digits>"));
            high = token_;
            if (DecimalLess(high, low))
                Fail(QStringLiteral("{n,m} m must be greater than or equal to n"));
            form = Between;
            NextToken();
        }
        const QString x = ParseQuantifiedTarget();
        if (form == Between) return x + u'{' + low + u',' + high + u'}';
        if (form == Exact) return x + u'{' + low + u'}';
        if (low == QLatin1String("0")) return x + u'*';
        if (low == QLatin1String("1")) return x + u'+';
        return x + u'{' + low + QStringLiteral(",}");
    }
    const QString word = token_;
    const QString name = QString::fromLatin1(FindEasyKeyword(word)->name);
    if (name == QLatin1String("more") || name == QLatin1String("to"))
        Fail(QStringLiteral("Invalid quantifier ") + word);
    NextToken();
    // The translations stored patterns were written against: "shortest" leaves the element as
    // it is, "longest" adds "?" (which makes an already quantified element lazy).
    if (name == QLatin1String("shortest")) return ParseElement();
    if (name == QLatin1String("longest")) return Wrap(ParseElement() + u'?');
    const QString x = ParseQuantifiedTarget();
    if (name == QLatin1String("optional") || name == QLatin1String("zeroorone")) return x + u'?';
    if (name == QLatin1String("zeroormore")) return x + u'*';
    if (name == QLatin1String("oneormore")) return x + u'+';
    return x + QStringLiteral("{2,}");  // twoormore, many
}

// The element a quantifier applies to, grouped unless it is one class or ".".
QString TEasyPattern::ParseQuantifiedTarget() {
    const QString x = ParseElement();
    if (elementWasClass_ || x == QLatin1String(".")) return x;
    return Wrap(x);
}

// group -> "(" alternation ")" [digits]; digits right after ")" make it capturing.
QString TEasyPattern::ParseParenGroup() {
    const QString body = ParseGroupBody();
    bool capturing = false;
    while (pos_ < text_.size() && text_[pos_] >= u'0' && text_[pos_] <= u'9') {
        capturing = true;
        ++pos_;
    }
    NextToken();
    return capturing ? u'(' + body + u')' : Wrap(body);
}

// The alternation between "(" (the current token) and ")" (left as the current token).
QString TEasyPattern::ParseGroupBody() {
    NextToken();
    const QString body = ParseAlternation();
    if (!IsPunct(u')')) Fail(QStringLiteral("Unmatched () - you need a )"));
    return body;
}

// not -> ("not" | "non" | "anyexcept") class
QString TEasyPattern::ParseNot() {
    NextToken();
    if (kind_ != TokenKind::Class) Fail(QStringLiteral("Expecting a character class after 'not'"));
    if (token_.isEmpty()) Fail(QStringLiteral("'not char' does not make sense"));
    const QString piece = token_.startsWith(u'^') ? u'[' + token_.mid(1) + u']'
                                                  : QStringLiteral("[^") + token_ + u']';
    NextToken();
    return piece;
}

// capture -> "capture" "(" alternation ")" ["as" string]
QString TEasyPattern::ParseCapture() {
    const QString keyword = token_;
    NextToken();
    if (!IsPunct(u'(')) Fail(keyword + QStringLiteral(" must be followed by ( ... )"));
    const QString body = ParseGroupBody();
    NextToken();
    if (!IsWord("as")) return u'(' + body + u')';
    NextToken(true);
    if (kind_ != TokenKind::String) Fail(QStringLiteral("expecting capture() as 'varname'"));
    const QString name = token_;
    if (!IsCaptureName(name))
        Fail(QStringLiteral("A capture name is letters, digits and _ and begins with no digit"));
    NextToken();
    return QStringLiteral("(?P<") + name + u'>' + body + u')';
}

// assertion -> mustBeginWith | mustNotBeginWith | mustEndWith | ... "(" alternation ")"
QString TEasyPattern::ParseAssertion(const char* open) {
    const QString keyword = token_;
    NextToken();
    if (!IsPunct(u'(')) Fail(keyword + QStringLiteral(" must be followed by ( ... )"));
    const QString body = ParseGroupBody();
    NextToken();
    return QLatin1String(open) + body + u')';
}
