// Jump targets of a run's lines: labels, subroutine heads, loop heads and block ends. Every
// scan walks the lines the way the loop does (block comments skipped); results are remembered
// until the lines change, so a jump in a long script costs a lookup, not a rescan.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

// True when a stripped line opens a block comment that it does not close itself.
bool OpensBlockComment(QStringView stripped);
// True when a line (trailing white space ignored) ends with "*/".
bool ClosesBlockComment(QStringView line);
// Moves pos past the block comment a stripped line opens (to the line count when unclosed).
void SkipBlockCommentForward(const QStringList& lines, QStringView stripped, int& pos);
// For a line that ends a block comment without opening it, moves p back to the line that
// opened it (stopping at 0).
void SkipBlockCommentBackward(const QStringList& lines, QStringView stripped, int& p);

// The name of a label line ("Label>" in any case, name from the seventh character), or a null
// string when the stripped line is no label.
QStringView LabelName(QStringView stripped);

struct JumpCache {
    explicit JumpCache(const QStringList& lines) : lines(lines) {}

    // Index of the first label line named name (trimmed comparison when trim is set), -1.
    int label(const QString& name, bool trim);
    // Same, but searching from index from on and not cached (skip labels after an END).
    int labelFrom(const QString& name, bool trim, int from) const;
    // Index of the first line with prefix SRT named name, -1.
    int subroutine(const QString& name, bool trim);
    // Index of the first line (upper-cased, leading white space removed) equal to text, -1.
    int firstLineEqualUpper(const QString& upperText);

    // Memo of position-keyed scans (block If, Else, While, EndWhile, Repeat): key -> result.
    QHash<QString, int> scans;

private:
    int scanForLabel(const QString& name, bool trim, int from) const;

    const QStringList& lines;
    QHash<QString, int> labels_[2];
    QHash<QString, int> subs_[2];
    QHash<QString, int> upperLines_;
};
