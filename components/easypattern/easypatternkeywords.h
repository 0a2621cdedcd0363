// The keyword table of the readable pattern language.
#pragma once

#include <QStringView>
#include <span>

enum class EasyKeywordKind {
    Class,     // expands to character-class content; the word becomes a class token
    Element,   // expands to a complete regular-expression piece
    Operator,  // a quantifier handled by the parser
    Parser,    // handled by the parser, no expansion
};

struct EasyKeyword {
    const char* name;  // canonical spelling
    EasyKeywordKind kind;
    const char* expansion;  // regular-expression text; empty for operators and parser words
};

// The keyword of that name (compared case-insensitively), or nullptr.
const EasyKeyword* FindEasyKeyword(QStringView word);
// Every keyword, in table order.
std::span<const EasyKeyword> EasyKeywords();
