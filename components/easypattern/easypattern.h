// TEasyPattern: translates the readable pattern language (bracketed phrases such as
// "[3 digits '-' 4 digits]") into a Perl-compatible regular expression. A tokenizer over a
// fixed keyword table and a recursive-descent parser; no state survives one translation.
#pragma once

#include <QString>
#include <cstdint>
#include <stdexcept>

// A syntax error of a pattern; the message is what the error report shows.
class EEasyPattern : public std::runtime_error {
public:
    explicit EEasyPattern(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

class TEasyPattern {
public:
    // The regular expression for a pattern text; throws EEasyPattern on a syntax error.
    QString Translate(const QString& pattern);

private:
    enum class TokenKind { End, Number, Punct, Word, Class, String, Range, EndGroup };

    // ---- tokenizer (easypattern_lexer.cpp) ----
    // Reads the next token; class tokens joined by "or" are merged unless rawStrings is set,
    // which also keeps one-character strings as strings.
    void NextToken(bool rawStrings = false);
    void ReadRawToken(bool rawStrings);
    void ReadNumber();
    void ReadWord();
    void ReadQuoted(QChar close, bool angle, bool rawStrings);
    void MergeClasses();
    void ReadCodes(bool ebcdic);
    QString DecodeEbcdicEscapes(const QString& text);

    // ---- parser (easypattern.cpp) ----
    QString ParseBracket();
    QString ParseAlternation();
    QString ParseSequence();
    QString ParseElement();
    QString ParseElementBody();
    QString ParseQuantified();
    QString ParseQuantifiedTarget();
    QString ParseParenGroup();
    QString ParseWordElement();
    QString ParseNot();
    QString ParseCapture();
    QString ParseAssertion(const char* open);
    QString ParseGroupBody();
    QString ClassElement(const QString& content) const;

    bool IsWord(const char* word) const;
    bool IsPunct(char16_t c) const;
    // Raises "Line: <n> <message>, found <token>".
    [[noreturn]] void Fail(const QString& message);

    struct State {
        int pos;
        TokenKind kind;
        QString token;
        std::uint64_t number;
    };
    State Save() const { return {pos_, kind_, token_, number_}; }
    void Restore(const State& s);

    QString text_;
    int pos_ = 0;  // next unread code unit (0-based)
    TokenKind kind_ = TokenKind::End;
    QString token_;
    std::uint64_t number_ = 0;  // value of a number token, modulo 2^64
    int errorPos_ = 0;
    int depth_ = 0;
    // Set by ParseElement: the element just parsed was a class token or a back reference.
    bool elementWasClass_ = false;
    bool elementWasBackReference_ = false;
    bool backReferenceParsed_ = false;
};

// Puts a backslash before each regular-expression metacharacter: $ ( ) * + . ? [ \ ] ^ { | }.
QString EscapeRegexLiteral(const QString& text);
