// Perl-compatible regular expressions through PCRE2, shared by the RegEx command and the
// window-title search: patterns compiled in UTF mode over the 16-bit text as it is held (a lone
// surrogate is matched, not rejected), a small cache of recent patterns, and limits that end
// catastrophic backtracking with an error instead of a hang.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// A compiled pattern; opaque outside the component.
struct CompiledRegex;

// Compiles a pattern, or takes it from the cache of recent patterns. A pattern the library
// rejects gives null and "Regular expression error at offset N: <reason>" in error.
std::shared_ptr<const CompiledRegex> CompileRegex(const QString& pattern, QString& error);

// Whether the pattern matches anywhere in the text. A match that runs into the limits counts
// as no match; error (when given) then holds the reason.
bool RegexMatches(const CompiledRegex& regex, const QString& text, QString* error = nullptr);

// The same for a pattern text; false when it does not compile.
bool RegexFinds(const QString& pattern, const QString& text);

struct RegexResult {
    QStringList matches;  // every non-overlapping match, left to right
    QString replaced;     // the text with every match replaced (when a replacement was given)
};

// Matches pattern against text. A pattern the library rejects, or a match that runs past the
// limits, gives nothing and a message in error.
// Replacement syntax: $n, ${n}, ${name}, \n for group n (0: the whole match), $$ for "$".
std::optional<RegexResult> RegexFindAll(const QString& pattern, const QString& text,
                                        const QString* replacement, QString& error);
