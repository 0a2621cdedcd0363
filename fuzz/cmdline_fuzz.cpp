// Command-line splitting of Run and ExecuteFile on arbitrary text: no crash, no invented
// characters, and words quoted back the way a shell reads them split into the same words.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "components/programrunner/programrunner.h"

namespace {

QString Quoted(QString word) {
    return u'\'' + word.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList words;
    if (!SplitCommandLine(line, words)) return 0;
    qsizetype total = 0;
    QStringList quoted;
    for (const QString& word : words) {
        total += word.size();
        quoted << Quoted(word);
    }
    if (total > line.size()) std::abort();
    QStringList again;
    if (!SplitCommandLine(quoted.join(u' '), again) || again != words) std::abort();
    return 0;
}
