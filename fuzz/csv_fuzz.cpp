// Feeds arbitrary lines to the CSV field splitter: no crash, and fields that hold no quote,
// comma or leading blank come back as they were joined.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "components/csv/csvsplit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList fields = SplitCsvLine(line);
    if (line.isEmpty() != fields.isEmpty()) std::abort();
    qsizetype total = 0;
    for (const QString& field : fields)
        total += field.size();
    if (total > line.size()) std::abort();  // splitting never invents characters
    if (!line.contains(u'"') && fields.join(u',') != line) std::abort();
    return 0;
}
