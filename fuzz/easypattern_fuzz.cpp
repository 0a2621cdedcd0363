// Feeds arbitrary text to the readable-pattern translator: it either translates or raises its
// syntax error, never anything else; every translation compiles (or is refused with a message)
// and matches within the match limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "components/easypattern/easypattern.h"
#include "components/regex/regex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString pattern = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QString regex;
    try {
        regex = TEasyPattern().Translate(pattern);
    } catch (const EEasyPattern& error) {
        if (error.message().isEmpty()) std::abort();
        return 0;
    }
    // Text outside brackets is literal: a pattern without "[" must match itself.
    QString error;
    const auto result = RegexFindAll(regex, pattern, nullptr, error);
    if (!pattern.contains(u'[') && !pattern.isEmpty() &&
        (!result || result->matches.value(0) != pattern))
        std::abort();
    if (!result && error.isEmpty()) std::abort();
    return 0;
}
