// Feeds arbitrary text to the scene reader: it either builds a desktop or names a line, never
// crashes, and what it builds is a consistent window tree the search can walk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/sim/scene.h"
#include "platform/sim/simdesktop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    tl::sim::SimDesktop desktop;
    QString error;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!tl::sim::ApplyScene(desktop, text, &error) && error.isEmpty()) std::abort();
    const QList<tl::WindowId> top = desktop.topLevelWindows();
    std::vector<tl::WindowId> pending(top.begin(), top.end());
    while (!pending.empty()) {
        const tl::WindowId w = pending.back();
        pending.pop_back();
        if (!desktop.exists(w) || desktop.title(w).size() > 255) std::abort();
        desktop.isVisible(w);
        for (tl::WindowId child : desktop.childWindows(w)) {
            if (desktop.parent(child) != w) std::abort();
            pending.push_back(child);
        }
    }
    const tl::WindowId foreground = desktop.foreground();
    if (foreground != 0 && desktop.topLevelOf(foreground) != foreground) std::abort();
    return 0;
}
