// Regular-expression matching for the RegEx command: every non-overlapping match of a
// Perl-compatible pattern, and replacement with references to captured groups.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

struct RegexResult {
    QStringList matches;  // every non-overlapping match, left to right
    QString replaced;     // the text with every match replaced (when a replacement was given)
};

// Matches pattern against text. A pattern the library rejects, or a match that runs past the
// library's limits (catastrophic backtracking), gives nothing and a message in error.
// Replacement syntax: $n, ${n}, ${name}, \n for group n (0: the whole match), $$ for "$".
std::optional<RegexResult> RegexFindAll(const QString& pattern, const QString& text,
                                        const QString* replacement, QString& error);
