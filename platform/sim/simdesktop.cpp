// The simulated desktop: scene building, hot keys, capture and DDE services.
#include "platform/sim/simdesktop.h"

#include <algorithm>
#include <limits>

namespace tl::sim {

// The edges are added in 64 bits and capped at INT_MAX. For example, left 10 with width -5 gives
// right 10, and left INT_MAX-1 with width 10 gives right INT_MAX instead of wrapping.
Rect SizedRect(int left, int top, int width, int height) {
    const auto edge = [](int start, int length) {
        const std::int64_t end = std::int64_t(start) + std::max(length, 0);
        return int(std::min<std::int64_t>(end, std::numeric_limits<int>::max()));
    };
    return {left, top, edge(left, width), edge(top, height)};
}

// The frame buffer starts at 1024 by 768, all black, until setScreenSize changes it.
SimDesktop::SimDesktop() : frame_(1024, 768, QImage::Format_RGB32) {
    frame_.fill(Qt::black);
}

WindowId SimDesktop::addWindow(const QString& title, const QString& className, WindowId parent,
                               WindowId handle) {
    // A requested handle that is already taken fails before anything changes.
    if (handle != 0 && windows_.count(handle)) return 0;
    SimWindow w;
    w.id = handle != 0 ? handle : nextId_;
    // Automatic ids step by 0x10 and skip ids already used by requested handles. For example, with
    // nextId_ 0x10010 taken, the window gets 0x10020 and nextId_ becomes 0x10030.
    while (handle == 0 && windows_.count(w.id))
        w.id += 0x10;
    if (handle == 0) nextId_ = w.id + 0x10;
    w.parent = parent;
    w.title = title;
    w.className = className;
    if (parent != 0) {
        auto it = windows_.find(parent);
        // An unknown parent returns 0, after the automatic id counter has already moved on.
        if (it == windows_.end()) return 0;
        it->second.children.push_back(w.id);
        // A child takes its parent's process id; a top-level window keeps 0 until set.
        w.pid = it->second.pid;
    } else {
        topLevel_.insert(topLevel_.begin(), w.id);
    }
    const WindowId id = w.id;
    windows_.emplace(id, std::move(w));
    touch();
    return id;
}

void SimDesktop::fireHotKey(int id) {
    // This bypasses the pending queue, but only for an id that is still registered.
    if (hotKeyHandler_ && hotKeys_.contains(id)) hotKeyHandler_(id);
}

void SimDesktop::pumpEvents() {
    // Ids are delivered in press order. An id unregistered between the press and this pump is
    // dropped, and a handler that presses again extends the same loop.
    while (!pendingHotKeys_.isEmpty()) {
        const int id = pendingHotKeys_.takeFirst();
        if (hotKeyHandler_ && hotKeys_.contains(id)) hotKeyHandler_(id);
    }
}

void SimDesktop::fireCapture(const CapturedEvent& event) {
    if (captureSink_) captureSink_(event);
}

// --- IHotKeys ---

HotKeyResult SimDesktop::registerHotKey(int id, std::uint16_t key, int modifiers) {
    const auto combination = std::make_pair(key, modifiers);
    // The same combination under a different id is in use. Registering an id again with a new
    // combination replaces its old one.
    if (foreignHotKeys_.count(combination)) return HotKeyResult::InUse;
    for (auto it = hotKeys_.begin(); it != hotKeys_.end(); ++it)
        if (it.key() != id && it.value() == combination) return HotKeyResult::InUse;
    hotKeys_[id] = combination;
    return HotKeyResult::Registered;
}

bool SimDesktop::pressHotKey(std::uint16_t vk, int modifiers) {
    // registerHotKey keeps combinations unique across ids, so at most one id matches and only it
    // is queued.
    for (auto it = hotKeys_.begin(); it != hotKeys_.end(); ++it)
        if (it.value() == std::make_pair(vk, modifiers)) {
            pendingHotKeys_.append(it.key());
            return true;
        }
    return false;
}

void SimDesktop::unregisterHotKey(int id) {
    hotKeys_.remove(id);
}

// --- ICapture ---

bool SimDesktop::start(std::function<void(const CapturedEvent&)> sink) {
    captureSink_ = std::move(sink);
    return true;
}

// --- IDde ---

void SimDesktop::setDdeItem(const QString& service, const QString& topic, const QString& item,
                            const QString& value) {
    // The key joins service and topic with '|' and upper-cases both it and the item, so lookups
    // ignore case.
    dde_[(service + u'|' + topic).toUpper()][item.toUpper()] = value;
}

std::optional<QString> SimDesktop::request(const QString& service, const QString& topic,
                                           const QString& item) {
    const auto conversation = dde_.constFind((service + u'|' + topic).toUpper());
    if (conversation == dde_.constEnd()) return std::nullopt;
    // The conversation opens; an item the server does not have gives no data.
    return conversation->value(item.toUpper());
}

bool SimDesktop::poke(const QString& service, const QString& topic, const QString& item,
                      const QString& value) {
    const auto conversation = dde_.find((service + u'|' + topic).toUpper());
    // A poke only works in a conversation some item already opened, and there it adds an item the
    // server lacked.
    if (conversation == dde_.end()) return false;
    (*conversation)[item.toUpper()] = value;
    return true;
}

}  // namespace tl::sim
