// Feeds arbitrary bytes to the instance channel's frame reader and request parser: no input may
// crash them, a frame is never taken beyond the limit, and every request that parses comes back
// the same after being formatted and parsed again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "manager/instancerequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArray buffer = bytes;
    QByteArray payload;
    while (TakeInstanceFrame(buffer, &payload, 4096) == FrameState::Complete) {
        if (payload.size() > 4096) std::abort();
        ParseInstanceRequest(payload);
        ParseInstanceReply(payload);
    }

    const InstanceRequest request = ParseInstanceRequest(bytes);
    if (request.kind != InstanceRequestKind::Invalid) {
        if (FormatInstanceRequest(request) != bytes) std::abort();
        const InstanceRequest again = ParseInstanceRequest(FormatInstanceRequest(request));
        if (again.kind != request.kind || again.text != request.text) std::abort();
    }
    const InstanceReply reply = ParseInstanceReply(bytes);
    const InstanceReply back = ParseInstanceReply(FormatInstanceReply(reply));
    if (back.status != reply.status || back.text != reply.text) std::abort();
    return 0;
}
