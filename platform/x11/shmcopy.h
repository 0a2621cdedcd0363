// Copies of screen areas through a shared-memory segment (MIT-SHM): one short request, and the
// pixels never travel over the connection. Include after every Qt header (Xlib's macros).
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace tl::x11 {

class ShmCopy {
public:
    explicit ShmCopy(Display* dpy);
    ~ShmCopy();
    ShmCopy(const ShmCopy&) = delete;
    ShmCopy& operator=(const ShmCopy&) = delete;

    // The area of the drawable, in an image this object owns until the next call; nullptr
    // when the server cannot share memory with us (a remote server), for good.
    XImage* grab(Drawable drawable, int x, int y, int width, int height);

private:
    bool allocate(int width, int height);
    void release();

    Display* dpy_;
    XShmSegmentInfo info_{};
    XImage* image_ = nullptr;
    bool available_ = false;
};

}  // namespace tl::x11
