// The routing-table reading of IsConnectedToInternet on arbitrary tables (the input holds the
// IPv4 table, a NUL, then the IPv6 table): no crash, and only real interface names come out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "components/netstate/netstate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArray v4 = nul < 0 ? bytes : bytes.left(nul);
    const QByteArray v6 = nul < 0 ? QByteArray() : bytes.mid(nul + 1);
    for (const QByteArray& name : DefaultRouteInterfaces(v4, v6))
        if (name.isEmpty() || name.simplified() != name) std::abort();
    return 0;
}
