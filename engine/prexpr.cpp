// Reading an expression text: the lexer, the five-level parser and the entry points. Problems are
// reported where they are found; a failed parse gives no value.
#include "engine/prexpr.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace {

// Limits that keep a hostile text from exhausting the stack: factors nested inside each other
// (parentheses, signs, function calls) and nodes on one path of the tree (long operator chains,
// which the readers and the destructors walk recursively).
constexpr int kMaxNesting = 256;
constexpr int kMaxHeight = 1024;
// A numeric literal longer than this is refused.
constexpr qsizetype kMaxNumberLength = 28;

const QString& TooDeepMessage() {
    static const QString text = QStringLiteral("Expression nested too deeply");
    return text;
}

// --- The evaluation context: line number and silent switch of the latest call ---

struct Context {
    int line = 0;
    bool silent = false;
};
Context g_context;

void WriteToStandardError(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

ExpressionReporter& Reporter() {
    static ExpressionReporter reporter = WriteToStandardError;
    return reporter;
}

// --- Lexer ---

enum class Tok { End, Operator, String, Integer, Float, Word, LParen, RParen, Comma, Other, Error };

struct Token {
    Tok kind = Tok::End;
    qsizetype pos = 0;  // where the token starts in the text
    qsizetype len = 0;
    TOperator op = opNot;
    std::int64_t integer = 0;
    double real = 0;
    QString text;  // the value of a string literal
};

bool IsDigit(char16_t c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(char16_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsWordChar(char16_t c) {
    return IsLetter(c) || IsDigit(c);
}
bool IsHexDigit(char16_t c) {
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
int HexValue(char16_t c) {
    return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Compares a word with an upper-case ASCII keyword, ignoring case.
bool WordIs(QStringView word, const char* keyword) {
    qsizetype i = 0;
    for (; keyword[i] != '\0'; ++i) {
        if (i >= word.size()) return false;
        char16_t c = word[i].unicode();
        if (c >= 'a' && c <= 'z') c -= 32;
        if (c != char16_t(keyword[i])) return false;
    }
    return i == word.size();
}

// Operator words are runs of exactly two or three word characters; ORDER stays an identifier.
bool OperatorWord(QStringView word, TOperator& op) {
    static const struct {
        const char* word;
        TOperator op;
    } kWords[] = {{"NOT", opNot}, {"DIV", opDiv}, {"MOD", opMod}, {"AND", opAnd},
                  {"SHL", opShl}, {"SHR", opShr}, {"OR", opOr},   {"XOR", opXor}};
    if (word.size() < 2 || word.size() > 3) return false;
    for (const auto& entry : kWords) {
        if (WordIs(word, entry.word)) {
            op = entry.op;
            return true;
        }
    }
    return false;
}

class Lexer {
public:
    explicit Lexer(QStringView text) : text_(text) { Next(); }

    Token& Current() { return tok_; }
    QStringView TokenText() const { return text_.mid(tok_.pos, tok_.len); }
    // The character where the current token starts (a whole surrogate pair).
    QString FirstChar() const {
        const bool pair = text_[tok_.pos].isHighSurrogate() && tok_.pos + 1 < text_.size() &&
                          text_[tok_.pos + 1].isLowSurrogate();
        return text_.mid(tok_.pos, pair ? 2 : 1).toString();
    }
    void Next();

private:
    char16_t At(qsizetype i) const { return i < text_.size() ? text_[i].unicode() : 0; }
    void Emit(Tok kind, qsizetype end) {
        tok_.kind = kind;
        tok_.len = end - tok_.pos;
        pos_ = end;
    }
    void EmitOperator(TOperator op, qsizetype length) {
        tok_.op = op;
        Emit(Tok::Operator, pos_ + length);
    }
    void Fail(const char* message, qsizetype end) {
        ReportExpressionMessage(QLatin1String(message));
        Emit(Tok::Error, end);
    }
    void ScanString();
    void ScanHex();
    void ScanNumber();
    void ScanWord();
    void ScanSymbol();

    QStringView text_;
    qsizetype pos_ = 0;
    Token tok_;
};

void Lexer::Next() {
    while (pos_ < text_.size() && text_[pos_].unicode() >= 1 && text_[pos_].unicode() <= 32) {
        ++pos_;
    }
    tok_.pos = pos_;
    if (pos_ >= text_.size()) return Emit(Tok::End, pos_);
    const char16_t c = text_[pos_].unicode();
    if (c == '"') return ScanString();
    if (c == '$') return ScanHex();
    if (IsDigit(c)) return ScanNumber();
    if (IsLetter(c)) return ScanWord();
    ScanSymbol();
}

// string -> '"' { character | '""' } '"'
void Lexer::ScanString() {
    tok_.text.clear();
    qsizetype p = pos_ + 1;
    for (;;) {
        const qsizetype quote = text_.indexOf(u'"', p);
        if (quote < 0) {
            // What was read so far still makes the literal.
            tok_.text += text_.mid(p);
            ReportExpressionMessage(QStringLiteral("Unterminated string"));
            return Emit(Tok::String, text_.size());
        }
        tok_.text += text_.mid(p, quote - p);
        if (At(quote + 1) != '"') return Emit(Tok::String, quote + 1);
        tok_.text += QLatin1Char('"');
        p = quote + 2;
    }
}

// hex -> "$" hexdigit { hexdigit }, a signed 32-bit value
void Lexer::ScanHex() {
    const qsizetype start = pos_ + 1;
    qsizetype p = start;
    while (IsHexDigit(At(p)))
        ++p;
    if (p == start) return Fail("Invalid char in hex number", start);
    qsizetype first = start;
    while (first + 1 < p && At(first) == '0')
        ++first;
    if (p - first > 8) return Fail("Bad numeric format", p);
    std::uint32_t value = 0;
    for (qsizetype i = first; i < p; ++i)
        value = value << 4 | std::uint32_t(HexValue(At(i)));
    tok_.integer = static_cast<std::int32_t>(value);
    Emit(Tok::Integer, p);
}

// number -> digit { digit } [ "." { digit } ] [ ( "e" | "E" ) [ "-" ] digit { digit } ]
// A "+" in the exponent is not part of the number, so "1e+5" is an exponent without digits.
void Lexer::ScanNumber() {
    qsizetype p = pos_;
    bool dot = false;
    bool exponent = false;
    bool exponentDigits = false;
    bool negativeExponent = false;
    bool bad = false;
    for (;; ++p) {
        const char16_t c = At(p);
        if (IsDigit(c)) {
            exponentDigits = exponentDigits || exponent;
        } else if (c == '.') {
            bad = bad || dot || exponent;
            dot = true;
        } else if (c == 'e' || c == 'E') {
            bad = bad || exponent;
            exponent = true;
            negativeExponent = At(p + 1) == '-';
            if (negativeExponent) ++p;
        } else {
            break;
        }
    }
    if (bad || (exponent && !exponentDigits) || p - pos_ > kMaxNumberLength) {
        return Fail("Bad numeric format", p);
    }

    char chars[kMaxNumberLength];
    const qsizetype length = p - pos_;
    for (qsizetype i = 0; i < length; ++i)
        chars[i] = char(text_[pos_ + i].unicode());
    std::from_chars_result result;
    if (dot || exponent) {
        result = std::from_chars(chars, chars + length, tok_.real);
        // A number too small for a double is 0, as when a calculation underflows; with at most
        // 28 characters only a negative exponent can make it so small.
        if (result.ec == std::errc::result_out_of_range && negativeExponent) {
            tok_.real = 0;
            result.ec = std::errc();
        }
    } else {
        result = std::from_chars(chars, chars + length, tok_.integer);
    }
    if (result.ec != std::errc() || result.ptr != chars + length) {
        return Fail("Bad numeric format", p);
    }
    Emit(dot || exponent ? Tok::Float : Tok::Integer, p);
}

// word -> ( letter | "_" ) { letter | digit | "_" }
void Lexer::ScanWord() {
    qsizetype p = pos_ + 1;
    while (IsWordChar(At(p)))
        ++p;
    if (OperatorWord(text_.mid(pos_, p - pos_), tok_.op)) return Emit(Tok::Operator, p);
    Emit(Tok::Word, p);
}

void Lexer::ScanSymbol() {
    const char16_t next = At(pos_ + 1);
    switch (text_[pos_].unicode()) {
        case '^':
            return EmitOperator(opExp, 1);
        case '*':
            return EmitOperator(opMult, 1);
        case '/':
            return EmitOperator(opDivide, 1);
        case '+':
            return EmitOperator(opPlus, 1);
        case '-':
            return EmitOperator(opMinus, 1);
        case '=':
            return EmitOperator(opEq, 1);
        case '<':
            if (next == '>') return EmitOperator(opNEq, 2);
            if (next == '=') return EmitOperator(opLTE, 2);
            return EmitOperator(opLT, 1);
        case '>':
            if (next == '=') return EmitOperator(opGTE, 2);
            return EmitOperator(opGT, 1);
        case '(':
            return Emit(Tok::LParen, pos_ + 1);
        case ')':
            return Emit(Tok::RParen, pos_ + 1);
        case ',':
            return Emit(Tok::Comma, pos_ + 1);
        default:
            return Emit(Tok::Other, pos_ + 1);
    }
}

// --- Parser ---

struct Parsed {
    IValuePtr value;
    int height = 0;  // nodes on the longest path down from value
};

bool IsRelational(TOperator op) {
    return op >= opEq && op <= opGTE;
}
bool IsAdditive(TOperator op) {
    return op == opPlus || op == opMinus || op == opOr || op == opXor;
}
bool IsMultiplicative(TOperator op) {
    return op >= opMult && op <= opShr;
}
bool IsPower(TOperator op) {
    return op == opExp;
}

class Parser {
public:
    explicit Parser(QStringView text) : lex_(text) {}
    bool Parse(IValuePtr& root);

private:
    using Level = bool (Parser::*)(Parsed&);

    bool Expression(Parsed& out);
    bool Additive(Parsed& out);
    bool Term(Parsed& out);
    bool Power(Parsed& out);
    bool Factor(Parsed& out);
    bool FactorBody(Parsed& out);
    bool Unary(Parsed& out);
    bool Parenthesised(Parsed& out);
    bool Identifier(Parsed& out);
    bool Parameters(TFunction& function, int& height);
    bool Properties(Parsed& out);
    bool BinaryLevel(Parsed& out, bool (*isOperator)(TOperator), Level next);
    bool Check(TFunction& function);

    template <typename Node, typename... Args>
    bool Build(Parsed& out, int height, Args&&... args);
    template <typename Node, typename Value>
    bool Leaf(Parsed& out, Value value) {
        out.value = std::make_shared<Node>(std::move(value));
        out.height = 1;
        lex_.Next();
        return true;
    }
    bool Fail(const QString& message) {
        ReportExpressionMessage(message);
        return false;
    }
    bool TooDeep() {
        quietSubExpression_ = true;  // one message is enough for a refused text
        return Fail(TooDeepMessage());
    }

    Lexer lex_;
    int depth_ = 0;
    // "invalid sub-expression" is said once, by the innermost parentheses around a failure.
    bool quietSubExpression_ = false;
};

bool Parser::Parse(IValuePtr& root) {
    Parsed out;
    if (!Expression(out)) return false;
    if (lex_.Current().kind != Tok::End)
        return Fail(lex_.FirstChar() + QStringLiteral(" not appropriate"));
    root = std::move(out.value);
    return true;
}

// Builds an inner node; a type error raised by its constructor fails this level.
template <typename Node, typename... Args>
bool Parser::Build(Parsed& out, int height, Args&&... args) {
    if (height > kMaxHeight) return TooDeep();
    try {
        out.value = std::make_shared<Node>(std::forward<Args>(args)...);
    } catch (const EExpression& e) {
        ReportExpressionMessage(e.message());
        return Fail(QStringLiteral("Error Parsing Expression"));
    }
    out.height = height;
    return true;
}

bool Parser::BinaryLevel(Parsed& out, bool (*isOperator)(TOperator), Level next) {
    if (!(this->*next)(out)) return false;
    while (lex_.Current().kind == Tok::Operator && isOperator(lex_.Current().op)) {
        const TOperator op = lex_.Current().op;
        lex_.Next();
        Parsed right;
        if (!(this->*next)(right)) return false;
        const int height = 1 + std::max(out.height, right.height);
        const bool built =
            IsRelational(op)
                ? Build<TRelationalOp>(out, height, op, std::move(out.value),
                                       std::move(right.value))
                : Build<TBinaryOp>(out, height, op, std::move(out.value), std::move(right.value));
        if (!built) return false;
    }
    return true;
}

// expression -> additive { ( "=" | "<>" | "<" | ">" | "<=" | ">=" ) additive }
bool Parser::Expression(Parsed& out) {
    return BinaryLevel(out, IsRelational, &Parser::Additive);
}

// additive -> term { ( "+" | "-" | OR | XOR ) term }
bool Parser::Additive(Parsed& out) {
    return BinaryLevel(out, IsAdditive, &Parser::Term);
}

// term -> power { ( "*" | "/" | DIV | MOD | AND | SHL | SHR ) power }
bool Parser::Term(Parsed& out) {
    return BinaryLevel(out, IsMultiplicative, &Parser::Power);
}

// power -> factor { "^" factor }
bool Parser::Power(Parsed& out) {
    return BinaryLevel(out, IsPower, &Parser::Factor);
}

// factor -> ( NOT | "+" | "-" ) factor | string | hex | number | "(" expression ")"
//         | TRUE | FALSE | identifier [ "(" [ expression { "," expression } ] ")" ]
bool Parser::Factor(Parsed& out) {
    if (depth_ >= kMaxNesting) return TooDeep();
    ++depth_;
    const bool ok = FactorBody(out);
    --depth_;
    return ok;
}

// The alternatives of factor, chosen by the current token.
bool Parser::FactorBody(Parsed& out) {
    Token& tok = lex_.Current();
    switch (tok.kind) {
        case Tok::Operator:
            if (tok.op == opNot || tok.op == opPlus || tok.op == opMinus) return Unary(out);
            return Fail(OperatorName(tok.op) + QStringLiteral(" not allowed here"));
        case Tok::String:
            return Leaf<TStringLiteral>(out, std::move(tok.text));
        case Tok::Integer:
            return Leaf<TIntegerLiteral>(out, tok.integer);
        case Tok::Float:
            return Leaf<TFloatLiteral>(out, tok.real);
        case Tok::LParen:
            return Parenthesised(out);
        case Tok::Word:
            return Identifier(out);
        case Tok::End:
        case Tok::RParen:
        case Tok::Comma:
            return Fail(QStringLiteral("Unexpected end of factor"));
        case Tok::Error:
            return false;  // the lexer has said what is wrong
        case Tok::Other:
            break;
    }
    return Fail(QStringLiteral("Syntax error"));
}

// unary -> ( NOT | "+" | "-" ) factor
bool Parser::Unary(Parsed& out) {
    const TOperator op = lex_.Current().op;
    lex_.Next();
    Parsed operand;
    if (!Factor(operand)) return false;
    return Build<TUnaryOp>(out, operand.height + 1, op, std::move(operand.value));
}

// parenthesised -> "(" expression ")" properties
bool Parser::Parenthesised(Parsed& out) {
    lex_.Next();
    if (!Expression(out)) {
        if (!quietSubExpression_) {
            quietSubExpression_ = true;
            ReportExpressionMessage(QStringLiteral("invalid sub-expression"));
        }
        return false;
    }
    if (lex_.Current().kind != Tok::RParen) return Fail(QStringLiteral(" ) expected"));
    lex_.Next();
    return Properties(out);
}

// identifier -> TRUE | FALSE | name [ parameters ] properties
bool Parser::Identifier(Parsed& out) {
    const QStringView name = lex_.TokenText();
    if (WordIs(name, "TRUE")) return Leaf<TBooleanLiteral>(out, true);
    if (WordIs(name, "FALSE")) return Leaf<TBooleanLiteral>(out, false);

    const std::shared_ptr<TFunction> function = CreateFunction(name);
    if (!function) return Fail(QStringLiteral("Unknown Identifier ") + name.toString().toUpper());
    lex_.Next();
    int height = 1;
    if (lex_.Current().kind == Tok::LParen && !Parameters(*function, height)) return false;
    if (height > kMaxHeight) return TooDeep();
    if (!Check(*function)) return false;
    out.value = function;
    out.height = height;
    return Properties(out);
}

// parameters -> "(" [ expression { "," expression } ] ")"
bool Parser::Parameters(TFunction& function, int& height) {
    lex_.Next();
    if (lex_.Current().kind == Tok::RParen) {
        lex_.Next();
        return true;
    }
    for (;;) {
        Parsed parameter;
        if (!Expression(parameter)) return false;
        height = std::max(height, parameter.height + 1);
        function.Params().Add(std::move(parameter.value));
        const Tok kind = lex_.Current().kind;
        if (kind != Tok::Comma && kind != Tok::RParen) {
            return Fail(QStringLiteral("Incorrectly formed parameters"));
        }
        lex_.Next();
        if (kind == Tok::RParen) return true;
    }
}

bool Parser::Check(TFunction& function) {
    try {
        if (function.ValidParameters()) return true;
        return Fail(QStringLiteral("Invalid parameters to ") + function.Name());
    } catch (const EExpression& e) {
        ReportExpressionMessage(e.message());
        return Fail(QStringLiteral("Error Parsing Expression"));
    }
}

// properties -> { "." identifier }, after a factor that gives an object
bool Parser::Properties(Parsed& out) {
    while (out.value->ExprType() == etObject && lex_.Current().kind == Tok::Other &&
           lex_.TokenText() == u".") {
        lex_.Next();
        if (lex_.Current().kind != Tok::Word) return Fail(QStringLiteral("Syntax error"));
        const QString name = lex_.TokenText().toString().toUpper();
        lex_.Next();
        const IValuePtr object = out.value;
        if (!Build<TObjectProperty>(out, out.height + 1, object, name)) return false;
    }
    return true;
}

// Runs a reading of the tree; an exception becomes a message and a failed evaluation.
template <typename Read>
bool ReadSafely(Read read) {
    try {
        read();
        return true;
    } catch (const EExpression& e) {
        ReportExpressionMessage(e.message());
    } catch (const std::exception& e) {
        ReportExpressionMessage(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

}  // namespace

void SetExpressionReporter(ExpressionReporter reporter) {
    Reporter() = reporter ? std::move(reporter) : ExpressionReporter(WriteToStandardError);
}

void ReportExpressionMessage(const QString& message) {
    if (g_context.silent) return;
    Reporter()(QStringLiteral("Line: ") + QString::number(g_context.line) + u' ' + message);
}

bool RefuseDeepExpression(int lineNumber, bool silent) {
    g_context = Context{lineNumber, silent};
    ReportExpressionMessage(TooDeepMessage());
    return false;
}

bool CreateExpression(const QString& text, int lineNumber, bool silent, IValuePtr& value) {
    g_context = Context{lineNumber, silent};
    value.reset();
    try {
        Parser parser(text);
        return parser.Parse(value);
    } catch (const std::exception&) {
        // Out of memory or the like: the text gets no value, the program goes on.
        value.reset();
        ReportExpressionMessage(QStringLiteral("Error Parsing Expression"));
        return false;
    }
}

bool EvaluateExpressionText(const QString& text, int lineNumber, bool silent, QString& result) {
    IValuePtr value;
    if (!CreateExpression(text, lineNumber, silent, value)) return false;
    return ReadSafely([&] { result = value->AsString(); });
}

bool EvaluateExpressionBool(const QString& text, int lineNumber, bool silent, bool& result) {
    IValuePtr value;
    if (!CreateExpression(text, lineNumber, silent, value)) return false;
    return ReadSafely([&] { result = value->AsBoolean(); });
}
