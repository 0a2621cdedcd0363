// Keyboard state of the X11 backend: which keys of the layout type which characters, and the
// spare key codes lent to characters the layout lacks.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include <X11/Xlib.h>

namespace tl::x11 {

// Virtual keys from this value on name an X key code directly (value - kRawKeyBase): keys of
// the layout without a virtual key of their own, and the spare key codes.
constexpr std::uint16_t kRawKeyBase = 0x100;

class X11Keymap {
public:
    // Asks the server to tell when the group or the keyboard's mapping changes.
    explicit X11Keymap(Display* dpy);
    // Gives the spare key codes back to the layout.
    ~X11Keymap();

    // Notes group and mapping changes among the connection's events.
    void handleEvent(const XEvent& event);
    // The event code of the XKB extension; -1 without it.
    int xkbEvent() const { return xkbEvent_; }

    struct Key {
        KeyCode code = 0;
        int level = 0;  // 0 plain, 1 with Shift
    };
    // The key (of the active group) that types the key sym at level 0 or 1; 0 when none.
    // Answers are kept until the group or the mapping changes.
    Key find(KeySym sym);
    // A spare key code whose level 0 types the key sym; remaps the least recently used one
    // when needed, and notices a layout switch that took the keys lent. 0 when the server has
    // no spare key code.
    KeyCode lend(KeySym sym);
    // Scroll Lock has no modifier on most layouts: its state is kept here when it is pressed.
    bool scrollLock = false;

private:
    void collectSpares();
    // Starts afresh after a new layout replaced the whole mapping: the keys lent are gone, and
    // the spare codes may have become keys of the layout.
    void forget();
    Display* dpy_;
    int xkbEvent_ = -1;  // the event code of the XKB extension; -1 without it
    int group_ = -1;     // the active group; -1 until asked again
    std::unordered_map<KeySym, Key> found_;
    bool collected_ = false;
    bool primed_ = false;
    std::vector<KeyCode> spares_;
    std::map<KeyCode, KeySym> lent_;
    std::map<KeyCode, std::uint64_t> lastUse_;
    std::uint64_t uses_ = 0;
};

// The key code of a virtual key on the current mapping; 0 when it has none.
KeyCode KeyCodeOfVk(Display* dpy, std::uint16_t vk);
// The key sym of a character (Latin-1 directly, others as Unicode key syms).
KeySym KeySymOfChar(char32_t ch);
// The character a key sym types; 0 when it is not known.
char32_t CharOfKeySym(KeySym sym);

}  // namespace tl::x11
