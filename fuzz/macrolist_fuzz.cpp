// Feeds arbitrary bytes to the macro list reader and every record to the record reader: no
// input may fail, the list must survive being written and read again, and a record written
// from parsed fields must settle after one more read (short hours gain their zero once).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "manager/macrolist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    MacroList list;
    list.fromBytes(bytes);
    MacroList again;
    again.fromBytes(list.toBytes());
    if (again.lines() != list.lines()) std::abort();

    for (int i = 0; i < list.count(); ++i) {
        const QString& line = list.lines().at(i);
        const int found = list.FindMacro(RecordName(line));
        if (found < 0 || found > i) std::abort();
        const TSchedFields first = list.ReadSchedFields(i);
        const TSchedFields second = ParseSchedFields(FormatSchedFields(first));
        const QString settled = FormatSchedFields(second);
        if (ParseSchedFields(settled) != second) std::abort();
        if (FormatSchedFields(ParseSchedFields(settled)) != settled) std::abort();
    }
    return 0;
}
