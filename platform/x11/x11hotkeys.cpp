#include "platform/x11/x11hotkeys.h"

#include "platform/x11/x11input.h"

// Xlib after every Qt header.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/keysym.h>

namespace tl::x11 {

namespace {

// The modifiers a hot key may have; the others (locks, buttons) do not tell hot keys apart.
constexpr unsigned int kHotKeyMods = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// A key held longer than this without a press or repeat seen was released where we could not
// see it (another client grabbed the keyboard): its next press is a new one.
constexpr Time kRepeatGapMs = 1500;

unsigned int XModifiers(int modifiers) {
    unsigned int mods = 0;
    if (modifiers & hkShift) mods |= ShiftMask;
    if (modifiers & hkCtrl) mods |= ControlMask;
    if (modifiers & hkAlt) mods |= Mod1Mask;
    if (modifiers & hkWin) mods |= Mod4Mask;
    return mods;
}

// Catches the BadAccess of refused grabs while it lives; every other error is ignored, as the
// backend does everywhere. Xlib's handler is per process: the previous one comes back after.
class GrabErrorTrap {
public:
    explicit GrabErrorTrap(Display* dpy) : dpy_(dpy) {
        XSync(dpy_, False);  // errors of earlier requests are not ours
        refused_ = false;
        display_ = dpy_;
        previous_ = XSetErrorHandler(Handler);
    }
    ~GrabErrorTrap() {
        XSync(dpy_, False);
        XSetErrorHandler(previous_);
        display_ = nullptr;
    }
    // Waits for the server's answers to the requests so far; true when a grab was refused.
    bool refused() {
        XSync(dpy_, False);
        return refused_;
    }

private:
    static int Handler(Display* dpy, XErrorEvent* error) {
        if (dpy == display_ && error->error_code == BadAccess && error->request_code == X_GrabKey)
            refused_ = true;
        return 0;
    }
    static inline bool refused_ = false;
    static inline Display* display_ = nullptr;
    Display* dpy_;
    XErrorHandler previous_ = nullptr;
};

}  // namespace

X11HotKeys::X11HotKeys(Display* dpy, ::Window root, int xkbEvent)
    : dpy_(dpy), root_(root), xkbEvent_(xkbEvent) {
    // The auto-repeat then sends presses alone, not release-press pairs, so a held key is seen
    // as held. Without it a release followed at once by a press of the same time is a repeat.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(dpy_, True, &supported);
}

X11HotKeys::~X11HotKeys() {
    for (const auto& [id, key] : keys_)
        if (key.code) ungrab(key.code, key.mods, locks_);
    XFlush(dpy_);
}

std::vector<unsigned int> X11HotKeys::lockCombinations() {
    unsigned int lockMasks[3] = {LockMask, 0, 0};
    XModifierKeymap* map = XGetModifierMapping(dpy_);
    if (map) {
        for (int mod = 0; mod < 8; ++mod)
            for (int i = 0; i < map->max_keypermod; ++i) {
                const KeyCode code = map->modifiermap[mod * map->max_keypermod + i];
                if (!code) continue;
                const KeySym sym = XkbKeycodeToKeysym(dpy_, code, 0, 0);
                if (sym == XK_Num_Lock) lockMasks[1] = 1u << mod;
                if (sym == XK_Scroll_Lock) lockMasks[2] = 1u << mod;
            }
        XFreeModifiermap(map);
    }
    unsigned int all = 0;
    for (unsigned int mask : lockMasks)
        if (!(mask & kHotKeyMods)) all |= mask;  // a lock on Shift or Alt would hide them
    // Every subset of the lock bits.
    std::vector<unsigned int> combinations;
    for (unsigned int subset = all;; subset = (subset - 1) & all) {
        combinations.push_back(subset);
        if (subset == 0) break;
    }
    return combinations;
}

bool X11HotKeys::grab(KeyCode code, unsigned int mods) {
    GrabErrorTrap trap(dpy_);
    for (unsigned int locks : locks_)
        XGrabKey(dpy_, code, mods | locks, root_, False, GrabModeAsync, GrabModeAsync);
    if (!trap.refused()) return true;
    // The grabs that did succeed go again; another client's grab is not touched by ours.
    ungrab(code, mods, locks_);
    return false;
}

void X11HotKeys::ungrab(KeyCode code, unsigned int mods, const std::vector<unsigned int>& locks) {
    for (unsigned int lock : locks)
        XUngrabKey(dpy_, code, mods | lock, root_);
    down_.erase(code);  // its release now goes elsewhere
}

HotKeyResult X11HotKeys::add(int id, std::uint16_t vk, int modifiers) {
    if (mappingChanged_) regrab();
    const KeyCode code = KeyCodeOfVk(dpy_, vk);
    if (code == 0) return HotKeyResult::Unsupported;
    const unsigned int mods = XModifiers(modifiers);
    for (auto& [other, key] : keys_) {
        if (key.code != code || key.mods != mods) continue;
        if (other != id) return HotKeyResult::InUse;
        key.vk = vk;  // the same grab (another name of the key)
        key.modifiers = modifiers;
        return HotKeyResult::Registered;
    }
    if (keys_.empty()) locks_ = lockCombinations();
    if (!grab(code, mods)) return HotKeyResult::InUse;  // an earlier key of the id stays
    if (const auto old = keys_.find(id); old != keys_.end() && old->second.code)
        ungrab(old->second.code, old->second.mods, locks_);
    keys_[id] = {vk, modifiers, code, mods};
    XFlush(dpy_);
    return HotKeyResult::Registered;
}

void X11HotKeys::remove(int id) {
    const auto key = keys_.find(id);
    if (key == keys_.end()) return;
    if (key->second.code) ungrab(key->second.code, key->second.mods, locks_);
    keys_.erase(key);
    XFlush(dpy_);
}

void X11HotKeys::handleEvent(const XEvent& event) {
    if (event.type == MappingNotify) {
        XMappingEvent mapping = event.xmapping;
        XRefreshKeyboardMapping(&mapping);
        mappingChanged_ = true;
        return;
    }
    if (xkbEvent_ >= 0 && event.type == xkbEvent_) {
        const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
        if (xkb.any.xkb_type == XkbMapNotify || xkb.any.xkb_type == XkbNewKeyboardNotify)
            mappingChanged_ = true;
        return;
    }
    if ((event.type != KeyPress && event.type != KeyRelease) || event.xkey.window != root_) return;
    const XKeyEvent& key = event.xkey;
    const KeyCode code = KeyCode(key.keycode);
    if (event.type == KeyRelease) {
        // Without detectable auto-repeat a repeat is a release and a press of the same time.
        if (XEventsQueued(dpy_, QueuedAlready)) {
            XEvent next;
            XPeekEvent(dpy_, &next);
            if (next.type == KeyPress && next.xkey.keycode == key.keycode &&
                next.xkey.time == key.time)
                return;
        }
        down_.erase(code);
        return;
    }
    const auto held = down_.find(code);
    const bool repeat = held != down_.end() && key.time - held->second < kRepeatGapMs;
    down_[code] = key.time;
    if (repeat) return;
    const unsigned int mods = key.state & kHotKeyMods;
    for (const auto& [id, hotKey] : keys_)
        if (hotKey.code == code && hotKey.mods == mods) {
            pending_.push_back(id);
            break;
        }
}

void X11HotKeys::regrab() {
    mappingChanged_ = false;
    if (keys_.empty()) return;
    const std::vector<unsigned int> locks = lockCombinations();
    const bool locksMoved = locks != locks_;
    std::vector<std::pair<int, KeyCode>> moved;
    for (const auto& [id, key] : keys_) {
        const KeyCode code = KeyCodeOfVk(dpy_, key.vk);
        if (locksMoved || code != key.code) moved.push_back({id, code});
    }
    if (moved.empty()) return;
    for (const auto& [id, code] : moved) {
        HotKey& key = keys_[id];
        if (key.code) ungrab(key.code, key.mods, locks_);
        key.code = 0;
    }
    locks_ = locks;
    // A key the new layout lacks, or that another client took meanwhile, stays registered
    // without a grab until the mapping changes again.
    for (const auto& [id, code] : moved) {
        HotKey& key = keys_[id];
        bool taken = false;
        for (const auto& [other, otherKey] : keys_)
            taken = taken || (other != id && otherKey.code == code && otherKey.mods == key.mods);
        if (code && !taken && grab(code, key.mods)) key.code = code;
    }
    XFlush(dpy_);
}

void X11HotKeys::deliver() {
    if (mappingChanged_) regrab();
    while (!pending_.empty()) {
        const int id = pending_.front();
        pending_.pop_front();
        // A key unregistered after its press has been read is not delivered any more.
        if (!keys_.count(id) || !handler_) continue;
        const std::function<void(int)> handler = handler_;  // it may replace itself
        handler(id);
    }
}

}  // namespace tl::x11
