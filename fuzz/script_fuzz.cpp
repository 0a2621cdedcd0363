// Script loading and line recognition on arbitrary bytes: decoding, line splitting, cutting
// and refining every line.
#include <cstddef>
#include <cstdint>

#include "engine/commandtable.h"
#include "engine/textcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = SplitLines(DecodeText(bytes));
    for (const QString& line : lines) {
        const QStringView stripped = StripLeadingWhite(line);
        const CmdCode code = RefineCommandCode(LinePrefix(stripped), stripped);
        (void)FuncCodeOf(code);
        (void)CommandName(stripped);
        (void)ParameterText(stripped);
    }
    return 0;
}
