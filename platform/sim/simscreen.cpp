// The simulated desktop's screen: a frame buffer of pixels, copies of it, cursor and caret.
#include "platform/sim/simdesktop.h"

namespace tl::sim {

void SimDesktop::setScreenSize(int width, int height) {
    frame_ = QImage(width, height, QImage::Format_RGB32);
    frame_.fill(Qt::black);
}

void SimDesktop::setPixel(Point p, std::int64_t colour) {
    if (p.x < 0 || p.y < 0 || p.x >= frame_.width() || p.y >= frame_.height()) return;
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    frame_.setPixel(p.x, p.y, qRgb(r, g, b));
}

// --- IScreen ---

std::int64_t SimDesktop::pixel(Point p) {
    if (p.x < 0 || p.y < 0 || p.x >= frame_.width() || p.y >= frame_.height()) return -1;
    const QRgb c = frame_.pixel(p.x, p.y);
    return qRed(c) + 256 * qGreen(c) + 65536 * qBlue(c);
}

QImage SimDesktop::grab(const Rect& area) {
    return frame_.copy(area.left, area.top, area.width(), area.height());
}

}  // namespace tl::sim
