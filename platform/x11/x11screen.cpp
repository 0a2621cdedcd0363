// Screen of the X11 backend: size, pixels and copies of the root window, the cursor's
// identity through XFixes.
#include "platform/x11/x11desktop.h"
#include "platform/x11/x11impl.h"

// Xlib after every Qt header.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include "platform/x11/shmcopy.h"

#include <cstring>

namespace tl::x11 {

namespace {

// One channel of a pixel value, scaled to 8 bits, whatever the visual's mask.
int Channel(unsigned long value, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    const unsigned long max = mask >> shift;
    return int(((value & mask) >> shift) * 255 / max);
}

QRgb RgbOf(const XImage* image, unsigned long value) {
    return qRgb(Channel(value, image->red_mask), Channel(value, image->green_mask),
                Channel(value, image->blue_mask));
}

// Copies an image line by line where its layout is Qt's own (32 bits, 8-bit channels in
// the usual places), pixel by pixel otherwise.
void CopyInto(XImage* image, QImage& out, int dx, int dy) {
    const bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 &&
                        image->green_mask == 0xFF00 && image->blue_mask == 0xFF &&
                        image->byte_order == LSBFirst;
    for (int y = 0; y < image->height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(dy + y)) + dx;
        if (direct) {
            std::memcpy(line, image->data + std::size_t(y) * image->bytes_per_line,
                        std::size_t(image->width) * 4);
            for (int x = 0; x < image->width; ++x)
                line[x] |= 0xFF000000u;
            continue;
        }
        for (int x = 0; x < image->width; ++x)
            line[x] = RgbOf(image, XGetPixel(image, x, y));
    }
}

}  // namespace

Point X11Desktop::size() {
    const int screen = DefaultScreen(d->dpy);
    return {DisplayWidth(d->dpy, screen), DisplayHeight(d->dpy, screen)};
}

int X11Desktop::bitsPerPixel() {
    return DefaultDepth(d->dpy, DefaultScreen(d->dpy));
}

std::int64_t X11Desktop::pixel(Point p) {
    const Point s = size();
    if (p.x < 0 || p.y < 0 || p.x >= s.x || p.y >= s.y) return -1;
    XImage* image = XGetImage(d->dpy, d->root, p.x, p.y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return -1;
    const QRgb c = RgbOf(image, XGetPixel(image, 0, 0));
    XDestroyImage(image);
    return qRed(c) + 256 * qGreen(c) + 65536 * qBlue(c);
}

QImage X11Desktop::grab(const Rect& area) {
    if (area.width() <= 0 || area.height() <= 0) return {};
    QImage out(area.width(), area.height(), QImage::Format_RGB32);
    if (out.isNull()) return {};  // too large to hold
    out.fill(Qt::black);          // what lies outside the screen
    const Point s = size();
    const Rect visible{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, s.x),
                       std::min(area.bottom, s.y)};
    if (visible.width() <= 0 || visible.height() <= 0) return out;
    if (!d->shm) d->shm = std::make_unique<ShmCopy>(d->dpy);
    XImage* shared =
        d->shm->grab(d->root, visible.left, visible.top, visible.width(), visible.height());
    XImage* image =
        shared ? shared
               : XGetImage(d->dpy, d->root, visible.left, visible.top, unsigned(visible.width()),
                           unsigned(visible.height()), AllPlanes, ZPixmap);
    if (!image) return {};
    CopyInto(image, out, visible.left - area.left, visible.top - area.top);
    if (!shared) XDestroyImage(image);
    return out;
}

std::uint64_t X11Desktop::cursorId() {
    int event = 0, error = 0;
    if (!XFixesQueryExtension(d->dpy, &event, &error)) return 0;
    XFixesCursorImage* cursor = XFixesGetCursorImage(d->dpy);
    if (!cursor) return 0;
    // The serial names a cursor; a new shape has a new serial, the same cursor the same one.
    const std::uint64_t id = cursor->cursor_serial;
    XFree(cursor);
    return id;
}

}  // namespace tl::x11
