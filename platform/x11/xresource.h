// The X-Resource extension's client ids: the local process behind any window, also for the
// many programs that do not set _NET_WM_PID.
#pragma once

#include <cstdint>

#include <X11/Xlib.h>

namespace tl::x11 {

class ClientPids {
public:
    explicit ClientPids(Display* dpy);
    // The process id of the local client that created the window; 0 when the server cannot tell
    // (no X-Resource 1.2, a remote client, a window that is gone).
    std::int64_t of(Window w);
    // The resource base of the client that created the window: equal for all its windows.
    Window clientOf(Window w) const;

private:
    Display* dpy_;
    int opcode_ = 0;  // the extension's major opcode; 0 when the server lacks it
    bool checked_ = false;
};

}  // namespace tl::x11
