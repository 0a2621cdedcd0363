// Global hot keys of the X11 backend: passive key grabs on the root window, one for every
// combination of the lock modifiers (Caps, Num and Scroll Lock), so a hot key works whatever
// locks are on.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "platform/desktop.h"

#include <X11/Xlib.h>

namespace tl::x11 {

class X11HotKeys {
public:
    // xkbEvent: the XKB extension's event code (its map notices re-grab), -1 without it.
    X11HotKeys(Display* dpy, ::Window root, int xkbEvent);
    ~X11HotKeys();
    X11HotKeys(const X11HotKeys&) = delete;
    X11HotKeys& operator=(const X11HotKeys&) = delete;

    HotKeyResult add(int id, std::uint16_t vk, int modifiers);
    void remove(int id);
    void setHandler(std::function<void(int id)> handler) { handler_ = std::move(handler); }

    // Reads key presses of our grabs and notes keyboard mapping changes; calls nothing.
    void handleEvent(const XEvent& event);
    // Grabs again after a mapping change, then calls the handler for each press read. The
    // handler may pump events again (a nested run): each press is taken off before its call.
    void deliver();

private:
    struct HotKey {
        std::uint16_t vk = 0;
        int modifiers = 0;
        KeyCode code = 0;
        unsigned int mods = 0;  // X modifier mask
    };
    // Grabs the key for every lock combination; on refusal (another client holds one) undoes
    // them all and answers false.
    bool grab(KeyCode code, unsigned int mods);
    void ungrab(KeyCode code, unsigned int mods, const std::vector<unsigned int>& locks);
    // The masks of Caps, Num and Scroll Lock in all their combinations, from the modifier map.
    std::vector<unsigned int> lockCombinations();
    void regrab();

    Display* dpy_;
    ::Window root_;
    int xkbEvent_;
    std::vector<unsigned int> locks_;
    std::map<int, HotKey> keys_;
    std::function<void(int)> handler_;
    std::deque<int> pending_;
    // Grabbed keys held down, with the time of their last press: the auto-repeat's presses
    // while a key stays down are not new presses.
    std::map<KeyCode, Time> down_;
    bool mappingChanged_ = false;
};

}  // namespace tl::x11
