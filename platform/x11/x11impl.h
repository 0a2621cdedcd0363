// The inside of X11Desktop, shared by its source files: the connection, the atoms and the
// window model, and the waits on the connection.
#pragma once

#include <functional>
#include <memory>

// Qt first: Xlib's macros (Status, Bool, None) would break its headers.
#include "platform/x11/x11desktop.h"

#include "platform/x11/windowtracker.h"

namespace tl::x11 {

class ShmCopy;
class X11Keymap;
class X11HotKeys;

struct X11Desktop::Impl {
    explicit Impl(Display* display);
    ~Impl();

    // Hands every queued event to its consumers.
    void pump();
    // A round trip, then the events it flushed out: the model is as current as the server.
    void refresh();
    // Sleeps until the connection has something to read or the time runs out.
    void waitReadable(int timeoutMs);
    // Waits until done() holds (refreshing before each look) or the time runs out.
    bool waitUntil(const std::function<bool()>& done, int timeoutMs);

    Display* dpy;
    ::Window root;
    Atoms atoms;
    WindowTracker tracker;
    int savedTimeout = 0, savedInterval = 0, savedBlanking = 0, savedExposures = 0;
    std::unique_ptr<ShmCopy> shm;   // made on the first screen copy
    X11Keymap* keymap = nullptr;    // told of keyboard events; owned by the desktop
    X11HotKeys* hotKeys = nullptr;  // told of key presses on the root; owned by the desktop
};

}  // namespace tl::x11
