#include "platform/x11/shmcopy.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstddef>

namespace tl::x11 {

ShmCopy::ShmCopy(Display* dpy) : dpy_(dpy), available_(XShmQueryExtension(dpy) == True) {}

ShmCopy::~ShmCopy() {
    release();
}

XImage* ShmCopy::grab(Drawable drawable, int x, int y, int width, int height) {
    if (!available_) return nullptr;
    if ((!image_ || image_->width != width || image_->height != height) &&
        !allocate(width, height)) {
        available_ = false;
        return nullptr;
    }
    // A server that could not attach the segment fails the request (its error is ignored).
    if (!XShmGetImage(dpy_, drawable, image_, x, y, AllPlanes)) {
        release();
        available_ = false;
        return nullptr;
    }
    return image_;
}

bool ShmCopy::allocate(int width, int height) {
    release();
    const int screen = DefaultScreen(dpy_);
    image_ =
        XShmCreateImage(dpy_, DefaultVisual(dpy_, screen), unsigned(DefaultDepth(dpy_, screen)),
                        ZPixmap, nullptr, &info_, unsigned(width), unsigned(height));
    if (!image_) return false;
    info_.shmid = shmget(IPC_PRIVATE, std::size_t(image_->bytes_per_line) * std::size_t(height),
                         IPC_CREAT | 0600);
    if (info_.shmid < 0) {
        XDestroyImage(image_);
        image_ = nullptr;
        return false;
    }
    void* address = shmat(info_.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(info_.shmid, IPC_RMID, nullptr);
        XDestroyImage(image_);
        image_ = nullptr;
        return false;
    }
    info_.shmaddr = image_->data = static_cast<char*>(address);
    info_.readOnly = False;
    XShmAttach(dpy_, &info_);
    XSync(dpy_, False);
    // Marked for removal once the server holds it: the segment goes when both sides let go,
    // also when this process is killed.
    shmctl(info_.shmid, IPC_RMID, nullptr);
    return true;
}

void ShmCopy::release() {
    if (!image_) return;
    XShmDetach(dpy_, &info_);
    XSync(dpy_, False);
    shmdt(info_.shmaddr);
    image_->data = nullptr;  // the segment's memory is not the image's to free
    XDestroyImage(image_);
    image_ = nullptr;
}

}  // namespace tl::x11
