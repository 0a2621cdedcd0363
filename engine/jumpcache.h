// Jump targets of a run's lines: labels, subroutine heads, loop heads and block ends. Every
// scan walks the lines the way the loop does (block comments skipped); results are remembered
// until the lines change, so a jump in a long script costs a lookup, not a rescan.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <functional>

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

// What a line means to a block scan: it opens a nested block, closes one (or the block sought
// when none is open), or ends the block sought when none is open.
enum class BlockMark { Other, Open, Close, Final };

struct JumpCache {
    explicit JumpCache(const QStringList& lines);

    // Told apart from every other cache, even one made at the same address.
    const std::uint64_t id;

    // Key of a remembered block scan: its kind, the line it starts from and a flag.
    static std::uint64_t blockKey(char kind, int pos, bool flag = false) {
        return (std::uint64_t(std::uint8_t(kind)) << 40) | (std::uint64_t(flag) << 32) |
               std::uint32_t(pos);
    }
    // Index of the line that ends a block, scanning forward from `from` (or backward when
    // `backward`) as the loop walks the lines, block comments skipped; mark tells what each
    // stripped line means. Remembered under key; -1 when no line ends the block.
    template <typename Mark>
    int blockEnd(std::uint64_t key, int from, bool backward, Mark mark) {
        const auto it = blocks_.constFind(key);
        if (it != blocks_.constEnd()) return *it;
        const int found = scanBlock(from, backward, [&](QStringView s) { return mark(s); });
        blocks_.insert(key, found);
        return found;
    }

    // Index of the first label line named name (trimmed comparison when trim is set), -1.
    int label(const QString& name, bool trim);
    // Same, but searching from index from on and not cached (skip labels after an END).
    int labelFrom(const QString& name, bool trim, int from) const;
    // Index of the first line with prefix SRT named name, -1.
    int subroutine(const QString& name, bool trim);
    // Index of the first line (upper-cased, leading white space removed) equal to text, -1.
    int firstLineEqualUpper(const QString& upperText);

private:
    int scanForLabel(const QString& name, bool trim, int from) const;
    int scanBlock(int from, bool backward, const std::function<BlockMark(QStringView)>& mark) const;

    const QStringList& lines;
    QHash<QString, int> labels_[2];
    QHash<QString, int> subs_[2];
    QHash<QString, int> upperLines_;
    QHash<std::uint64_t, int> blocks_;
};
