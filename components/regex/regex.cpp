#define PCRE2_CODE_UNIT_WIDTH 16
#include "components/regex/regex.h"

#include <pcre2.h>

#include <list>

struct CompiledRegex {
    explicit CompiledRegex(pcre2_code* c) : code(c) {}
    ~CompiledRegex() { pcre2_code_free(code); }
    CompiledRegex(const CompiledRegex&) = delete;
    CompiledRegex& operator=(const CompiledRegex&) = delete;
    pcre2_code* code;
};

namespace {

// Limits that stop catastrophic backtracking with an error instead of a hang: the library's
// own default match limit, a depth limit, and 256 MiB of backtracking memory.
constexpr uint32_t kMatchLimit = 10'000'000;
constexpr uint32_t kDepthLimit = 1'000'000;
constexpr uint32_t kHeapLimitKiB = 256 * 1024;
constexpr PCRE2_SIZE kJitStackMax = 8 * 1024 * 1024;
constexpr std::size_t kCacheSize = 16;

struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

QString ErrorText(int code) {
    PCRE2_UCHAR buffer[256];
    const int n = pcre2_get_error_message(code, buffer, sizeof buffer / sizeof buffer[0]);
    return n < 0 ? QStringLiteral("error %1").arg(code)
                 : QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), n);
}

QString MatchErrorText(int code) {
    return QStringLiteral("Regular expression could not be matched: %1").arg(ErrorText(code));
}

// The match context with its limits and a JIT stack, shared by every match.
pcre2_match_context* MatchContext() {
    static pcre2_match_context* context = [] {
        pcre2_match_context* c = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(c, kMatchLimit);
        pcre2_set_depth_limit(c, kDepthLimit);
        pcre2_set_heap_limit(c, kHeapLimitKiB);
        if (pcre2_jit_stack* stack = pcre2_jit_stack_create(32 * 1024, kJitStackMax, nullptr))
            pcre2_jit_stack_assign(c, nullptr, stack);
        return c;
    }();
    return context;
}

MatchData NewMatchData(const CompiledRegex& regex) {
    return MatchData(pcre2_match_data_create_from_pattern(regex.code, nullptr));
}

// One match attempt from start: the library's return code (negative: no match or an error).
int MatchAt(const CompiledRegex& regex, const QString& text, PCRE2_SIZE start, uint32_t options,
            pcre2_match_data* data) {
    return pcre2_match(regex.code, reinterpret_cast<PCRE2_SPTR>(text.utf16()),
                       PCRE2_SIZE(text.size()), start, options, data, MatchContext());
}

bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Appends the replacement for one match: $n ${n} ${name} \n group references and $$.
class Replacer {
public:
    Replacer(const QString& text, const QString& replacement, pcre2_code* code)
        : text_(text), replacement_(replacement), code_(code) {
        uint32_t count = 0;
        pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &count);
        groups_ = int(count);
    }

    void append(QString& out, const PCRE2_SIZE* ovector) const {
        const QString& r = replacement_;
        const qsizetype n = r.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = r[i];
            if ((c == u'$' || c == u'\\') && i + 1 < n && IsDigit(r[i + 1])) {
                i = appendNumbered(out, ovector, i + 1) - 1;
            } else if (c == u'$' && i + 1 < n && r[i + 1] == u'$') {
                out += u'$';
                ++i;
            } else if (c == u'$' && i + 1 < n && r[i + 1] == u'{') {
                const qsizetype close = r.indexOf(u'}', i + 2);
                const int group = close < 0 ? -1 : groupOf(r.mid(i + 2, close - i - 2));
                if (group < 0) {
                    out += c;  // not a reference: kept as written
                    continue;
                }
                appendGroup(out, ovector, group);
                i = close;
            } else {
                out += c;
            }
        }
    }

private:
    // One or two digits: two when they name an existing group, as in $12 with 12 groups.
    qsizetype appendNumbered(QString& out, const PCRE2_SIZE* ovector, qsizetype i) const {
        int group = digitAt(i);
        ++i;
        if (i < replacement_.size() && IsDigit(replacement_[i]) &&
            group * 10 + digitAt(i) <= groups_) {
            group = group * 10 + digitAt(i);
            ++i;
        }
        appendGroup(out, ovector, group);
        return i;
    }
    int digitAt(qsizetype i) const { return replacement_[i].unicode() - u'0'; }

    int groupOf(const QString& name) const {
        bool ok = false;
        const int number = name.toInt(&ok);
        if (ok) return number >= 0 && number <= groups_ ? number : -1;
        const int found =
            pcre2_substring_number_from_name(code_, reinterpret_cast<PCRE2_SPTR>(name.utf16()));
        return found > 0 ? found : -1;
    }

    void appendGroup(QString& out, const PCRE2_SIZE* ovector, int group) const {
        if (group > groups_) return;  // no such group: nothing
        const PCRE2_SIZE start = ovector[2 * group], end = ovector[2 * group + 1];
        if (start == PCRE2_UNSET || end < start) return;
        out += QStringView(text_).mid(qsizetype(start), qsizetype(end - start));
    }

    const QString& text_;
    const QString& replacement_;
    pcre2_code* code_;
    int groups_ = 0;
};

// One code point forward: a surrogate pair counts as one.
PCRE2_SIZE NextCharacter(const QString& text, PCRE2_SIZE at) {
    if (at + 1 < PCRE2_SIZE(text.size()) && text[qsizetype(at)].isHighSurrogate() &&
        text[qsizetype(at + 1)].isLowSurrogate())
        return at + 2;
    return at + 1;
}

}  // namespace

std::shared_ptr<const CompiledRegex> CompileRegex(const QString& pattern, QString& error) {
    // Most recently used first: a RegEx in a loop or a window wait compiles its pattern once.
    struct Cached {
        QString pattern;
        std::shared_ptr<const CompiledRegex> regex;
    };
    static std::list<Cached> cache;
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->pattern != pattern) continue;
        cache.splice(cache.begin(), cache, it);
        return cache.front().regex;
    }
    int code = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* compiled =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
                      PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &code, &offset, nullptr);
    if (!compiled) {
        error = QStringLiteral("Regular expression error at offset %1: %2")
                    .arg(offset)
                    .arg(ErrorText(code));
        return nullptr;
    }
    pcre2_jit_compile(compiled, PCRE2_JIT_COMPLETE);  // falls back to the interpreter
    cache.push_front({pattern, std::make_shared<const CompiledRegex>(compiled)});
    if (cache.size() > kCacheSize) cache.pop_back();
    return cache.front().regex;
}

bool RegexMatches(const CompiledRegex& regex, const QString& text, QString* error) {
    const MatchData data = NewMatchData(regex);
    const int rc = MatchAt(regex, text, 0, 0, data.get());
    if (rc < 0 && rc != PCRE2_ERROR_NOMATCH && error) *error = MatchErrorText(rc);
    return rc >= 0;
}

bool RegexFinds(const QString& pattern, const QString& text) {
    QString error;
    const std::shared_ptr<const CompiledRegex> regex = CompileRegex(pattern, error);
    return regex && RegexMatches(*regex, text);
}

std::optional<RegexResult> RegexFindAll(const QString& pattern, const QString& text,
                                        const QString* replacement, QString& error) {
    const std::shared_ptr<const CompiledRegex> regex = CompileRegex(pattern, error);
    if (!regex) return std::nullopt;
    const MatchData data = NewMatchData(*regex);
    const PCRE2_SIZE length = PCRE2_SIZE(text.size());
    std::optional<Replacer> replacer;
    if (replacement) replacer.emplace(text, *replacement, regex->code);

    RegexResult result;
    PCRE2_SIZE start = 0, copied = 0;
    uint32_t options = 0;
    while (start <= length) {
        const int rc = MatchAt(*regex, text, start, options, data.get());
        if (rc == PCRE2_ERROR_NOMATCH) {
            if (options == 0 || start >= length) break;
            // No non-empty match where the last empty one was: move on one character.
            start = NextCharacter(text, start);
            options = 0;
            continue;
        }
        if (rc < 0) {
            error = MatchErrorText(rc);
            return std::nullopt;
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
        const PCRE2_SIZE matchStart = ovector[0];
        const PCRE2_SIZE matchEnd = std::max(ovector[0], ovector[1]);  // \K may reverse them
        result.matches << text.mid(qsizetype(matchStart), qsizetype(matchEnd - matchStart));
        if (replacer && matchStart >= copied) {
            result.replaced +=
                QStringView(text).mid(qsizetype(copied), qsizetype(matchStart - copied));
            replacer->append(result.replaced, ovector);
            copied = matchEnd;
        }
        // After an empty match, the next try at the same place must not be empty again.
        options = matchEnd == matchStart ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
        start = std::max(matchEnd, start);
        if (options && start >= length) break;
    }
    if (replacer) result.replaced += QStringView(text).mid(qsizetype(copied));
    return result;
}
