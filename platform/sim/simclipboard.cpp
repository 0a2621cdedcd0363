// The simulated desktop's clipboard: text and an image in memory.
#include "platform/sim/simdesktop.h"

namespace tl::sim {

// --- IClipboard ---

std::optional<QString> SimDesktop::text() {
    if (clipboardHeld_) return std::nullopt;
    return clipText_;
}

bool SimDesktop::setText(const QString& value) {
    if (clipboardHeld_) return false;
    clipText_ = value;
    clipImage_ = QImage();
    return true;
}

bool SimDesktop::setImage(const QImage& image) {
    if (clipboardHeld_) return false;
    clipImage_ = image;
    clipText_.reset();
    return true;
}

}  // namespace tl::sim
