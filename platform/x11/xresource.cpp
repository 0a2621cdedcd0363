#include "platform/x11/xresource.h"

#include <cstring>
#include <vector>

// Xlib's request machinery: the extension request is written the way Xlib writes its own.
#include <X11/Xlibint.h>
#include <X11/extensions/XResproto.h>

namespace tl::x11 {

ClientPids::ClientPids(Display* dpy) : dpy_(dpy) {}

Window ClientPids::clientOf(Window w) const {
    return w & ~dpy_->resource_mask;
}

std::int64_t ClientPids::of(Window w) {
    if (!checked_) {
        checked_ = true;
        int event = 0, error = 0;
        if (!XQueryExtension(dpy_, "X-Resource", &opcode_, &event, &error)) opcode_ = 0;
    }
    if (opcode_ == 0 || w == 0) return 0;
    Display* dpy = dpy_;
    LockDisplay(dpy);
    xXResQueryClientIdsReq* req = nullptr;
    GetReq(XResQueryClientIds, req);
    req->reqType = CARD8(opcode_);
    req->XResReqType = X_XResQueryClientIds;
    req->numSpecs = 1;
    req->length += sz_xXResClientIdSpec / 4;
    xXResClientIdSpec idSpec{CARD32(w), X_XResLocalClientPIDMask};
    const long specBytes = sz_xXResClientIdSpec;
    Data(dpy, reinterpret_cast<const char*>(&idSpec), specBytes);
    xXResQueryClientIdsReply reply;
    std::int64_t pid = 0;
    // An error (an old server, a window that is gone) ends here: the error handler ignores it.
    if (_XReply(dpy, reinterpret_cast<xReply*>(&reply), 0, xFalse)) {
        const unsigned long bytes = reply.length * 4UL;
        if (bytes >= (1UL << 20)) {
            _XEatDataWords(dpy, reply.length);  // not a reply we can use: keep the stream whole
        } else if (bytes > 0) {
            std::vector<char> data(bytes);
            _XRead(dpy, data.data(), long(bytes));
            // Values: a client id specifier, a length and that many bytes (a CARD32 pid).
            std::size_t at = 0;
            for (CARD32 i = 0; i < reply.numIds && at + 12 <= bytes; ++i) {
                xXResClientIdSpec valueSpec;
                CARD32 length = 0;
                std::memcpy(&valueSpec, data.data() + at, sizeof valueSpec);
                std::memcpy(&length, data.data() + at + 8, sizeof length);
                at += 12;
                if ((valueSpec.mask & X_XResLocalClientPIDMask) && length == 4 && at + 4 <= bytes) {
                    CARD32 value = 0;
                    std::memcpy(&value, data.data() + at, sizeof value);
                    pid = value;
                }
                at += (length + 3) / 4 * 4;
            }
        }
    }
    UnlockDisplay(dpy);
    SyncHandle();
    return pid;
}

}  // namespace tl::x11
