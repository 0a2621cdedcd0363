/*
 * Answers jump-target questions over a list of script lines, walking forward as the run loop does
 * and hopping over block comments that span several lines. ScanLines is the shared forward walker.
 * scanBlock adds a nesting depth driven by the caller's mark function, and can also walk backward
 * by jumping to a comment's opening line. label, subroutine and firstLineEqualUpper remember every
 * answer, -1 included, in hashes keyed by the searched text, while labelFrom always rescans. Only
 * a reference to the lines is held, so remembered indexes hold only while that list stays
 * unchanged.
 */
#include "engine/jumpcache.h"

#include "engine/commandtable.h"
#include "engine/strutil.h"

bool ClosesBlockComment(QStringView line) {
    qsizetype e = line.size();
    while (e > 0 && IsLowWhite(line[e - 1]))
        --e;
    return line.left(e).endsWith(u"*/");
}

bool OpensBlockComment(QStringView stripped) {
    return stripped.startsWith(u"/*") && !ClosesBlockComment(stripped);
}

void SkipBlockCommentForward(const QStringList& lines, QStringView stripped, int& pos) {
    if (!OpensBlockComment(stripped)) return;
    const int n = int(lines.size());
    while (pos < n && !ClosesBlockComment(lines[pos]))
        ++pos;
    // An unclosed comment sets pos to the line count, which ends the caller's walk.
    pos = pos < n ? pos + 1 : n;
}

void SkipBlockCommentBackward(const QStringList& lines, QStringView stripped, int& p) {
    if (p <= 0 || !ClosesBlockComment(stripped) || stripped.startsWith(u"/*")) return;
    while (p > 0 && !StripLeadingWhite(lines[p]).startsWith(u"/*"))
        --p;
}

// MidFrom skips "LABEL" and the character after it, so "Label>Top" gives "Top". A null view, not
// an empty one, tells callers that the line is no label.
QStringView LabelName(QStringView stripped) {
    if (!StartsWithUpper(stripped, "LABEL")) return {};
    return MidFrom(stripped, 6);
}

namespace {

bool NamesEqual(QStringView a, QStringView b, bool trim) {
    // Without trim the names must match exactly, case included.
    return trim ? TrimLow(a) == TrimLow(b) : a == b;
}

// Walks the lines from an index as the loop would, calling test(stripped, index) on each line
// and skipping block comments; returns the first index the test accepts, or -1.
template <typename Test>
int ScanLines(const QStringList& lines, int from, Test test) {
    const int n = int(lines.size());
    int i = from;
    // A start index outside the list returns -1 without testing any line.
    while (i >= 0 && i < n) {
        const QStringView stripped = StripLeadingWhite(lines[i]);
        // The index is taken before i advances, so the skip below starts from the line after a
        // comment opener. The opener itself is still tested.
        const int index = i++;
        if (test(stripped, index)) return index;
        SkipBlockCommentForward(lines, stripped, i);
    }
    return -1;
}

}  // namespace

namespace {
// Pre-incremented in the constructor, so ids start at 1 and 0 never names a cache.
std::uint64_t g_cacheIds = 0;
}

JumpCache::JumpCache(const QStringList& lines) : id(++g_cacheIds), lines(lines) {}

int JumpCache::scanBlock(int from, bool backward,
                         const std::function<BlockMark(QStringView)>& mark) const {
    // depth counts nested blocks opened since the start.
    int depth = 0;
    const auto ends = [&](QStringView s) {
        switch (mark(s)) {
            case BlockMark::Open:
                ++depth;
                return false;
            case BlockMark::Close:
                // Post-decrement: a Close ends the scan only at depth 0. Example marks Open,
                // Close, Close give depth 1, then 0, then a match on the third line.
                return depth-- == 0;
            case BlockMark::Final:
                // Final ends the block only when no nested block is open; it never changes depth.
                return depth == 0;
            default:
                return false;
        }
    };
    if (!backward) return ScanLines(lines, from, [&](QStringView s, int) { return ends(s); });
    for (int i = from; i >= 0; --i) {
        QStringView s = StripLeadingWhite(lines[i]);
        int p = i;
        // On a line that closes a comment, i jumps to the comment's opening line, and that line is
        // tested instead of the comment body.
        SkipBlockCommentBackward(lines, s, p);
        if (p != i) {
            i = p;
            s = StripLeadingWhite(lines[i]);
        }
        if (ends(s)) return i;
    }
    return -1;
}

int JumpCache::scanForLabel(const QString& name, bool trim, int from) const {
    return ScanLines(lines, from, [&](QStringView s, int) {
        const QStringView label = LabelName(s);
        return !label.isNull() && NamesEqual(label, name, trim);
    });
}

int JumpCache::label(const QString& name, bool trim) {
    // Trimmed and exact lookups keep separate tables, because the same name can find different
    // lines under each. A miss is stored as -1, so it is never scanned again.
    QHash<QString, int>& memo = labels_[trim ? 1 : 0];
    const auto it = memo.constFind(name);
    if (it != memo.constEnd()) return *it;
    const int found = scanForLabel(name, trim, 0);
    memo.insert(name, found);
    return found;
}

int JumpCache::labelFrom(const QString& name, bool trim, int from) const {
    // Not remembered, because the answer depends on from.
    return scanForLabel(name, trim, from);
}

int JumpCache::subroutine(const QString& name, bool trim) {
    QHash<QString, int>& memo = subs_[trim ? 1 : 0];
    const auto it = memo.constFind(name);
    if (it != memo.constEnd()) return *it;
    const int found = ScanLines(lines, 0, [&](QStringView s, int) {
        // MidFrom(s, 4) drops the four characters "SRT>", so "SRT>Work" yields "Work".
        return LinePrefix(s) == MakeCode("SRT") && NamesEqual(MidFrom(s, 4), name, trim);
    });
    memo.insert(name, found);
    return found;
}

int JumpCache::firstLineEqualUpper(const QString& upperText) {
    const auto it = upperLines_.constFind(upperText);
    if (it != upperLines_.constEnd()) return *it;
    const int found = ScanLines(lines, 0, [&](QStringView s, int) {
        // Trailing white space is kept, so "ENDWHILE " does not match "ENDWHILE", while "
        // endwhile" does.
        if (s.size() != upperText.size()) return false;
        for (qsizetype k = 0; k < s.size(); ++k)
            if (s[k].toUpper() != upperText[k]) return false;
        return true;
    });
    upperLines_.insert(upperText, found);
    return found;
}
