// Keyboard and mouse of the X11 backend, through XTest. Characters are looked up in the
// active layout; those it lacks are typed with a spare key code mapped to them for the time.
#include <QThread>

#include "platform/vkeys.h"
#include "platform/x11/x11desktop.h"
#include "platform/x11/x11impl.h"
#include "platform/x11/x11input.h"

// Xlib after every Qt header.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace tl::x11 {

namespace {

// Virtual keys and their key syms; the first of a key sym is the virtual key it maps back to.
struct VkSym {
    std::uint16_t vk;
    KeySym sym;
};

constexpr VkSym kVkSyms[] = {
    {vk::BACK, XK_BackSpace},
    {vk::TAB, XK_Tab},
    {vk::RETURN, XK_Return},
    {vk::SHIFT, XK_Shift_L},
    {vk::LSHIFT, XK_Shift_L},
    {vk::RSHIFT, XK_Shift_R},
    {vk::CONTROL, XK_Control_L},
    {vk::LCONTROL, XK_Control_L},
    {vk::RCONTROL, XK_Control_R},
    {vk::MENU, XK_Alt_L},
    {vk::LMENU, XK_Alt_L},
    {vk::RMENU, XK_Alt_R},
    {vk::PAUSE, XK_Pause},
    {vk::CAPITAL, XK_Caps_Lock},
    {vk::ESCAPE, XK_Escape},
    {vk::SPACE, XK_space},
    {vk::PRIOR, XK_Prior},
    {vk::NEXT, XK_Next},
    {vk::END, XK_End},
    {vk::HOME, XK_Home},
    {vk::LEFT, XK_Left},
    {vk::UP, XK_Up},
    {vk::RIGHT, XK_Right},
    {vk::DOWN, XK_Down},
    {vk::INSERT, XK_Insert},
    {vk::DELETE_, XK_Delete},
    {vk::LWIN, XK_Super_L},
    {vk::RWIN, XK_Super_R},
    {vk::APPS, XK_Menu},
    {vk::NUMLOCK, XK_Num_Lock},
    {vk::SCROLL, XK_Scroll_Lock},
    {vk::SNAPSHOT, XK_Print},
    {vk::MULTIPLY, XK_KP_Multiply},
    {vk::ADD, XK_KP_Add},
    {vk::SUBTRACT, XK_KP_Subtract},
    {vk::DECIMAL, XK_KP_Decimal},
    {vk::DIVIDE, XK_KP_Divide},
    {vk::OEM_1, XK_semicolon},
    {vk::OEM_PLUS, XK_equal},
    {vk::OEM_COMMA, XK_comma},
    {vk::OEM_MINUS, XK_minus},
    {vk::OEM_PERIOD, XK_period},
    {vk::OEM_2, XK_slash},
    {vk::OEM_3, XK_grave},
    {vk::OEM_4, XK_bracketleft},
    {vk::OEM_5, XK_backslash},
    {vk::OEM_6, XK_bracketright},
    {vk::OEM_7, XK_apostrophe},
    {vk::OEM_102, XK_less},
    {vk::CLEAR, XK_Clear},
};

KeySym KeySymOfVk(std::uint16_t key) {
    if (key >= 'A' && key <= 'Z') return XK_a + (key - 'A');
    if (key >= '0' && key <= '9') return XK_0 + (key - '0');
    if (key >= vk::F1 && key <= vk::F24) return XK_F1 + (key - vk::F1);
    if (key >= vk::NUMPAD0 && key <= vk::NUMPAD0 + 9) return XK_KP_0 + (key - vk::NUMPAD0);
    for (const VkSym& v : kVkSyms)
        if (v.vk == key) return v.sym;
    return NoSymbol;
}

// The virtual key of a key of the layout, by what it types without modifiers.
std::uint16_t VkOfKey(Display* dpy, KeyCode code) {
    const KeySym sym = XkbKeycodeToKeysym(dpy, code, 0, 0);
    if (sym >= XK_a && sym <= XK_z) return std::uint16_t('A' + (sym - XK_a));
    if (sym >= XK_0 && sym <= XK_9) return std::uint16_t(sym);
    for (const VkSym& v : kVkSyms)
        if (v.sym == sym && XKeysymToKeycode(dpy, sym) == code) return v.vk;
    return std::uint16_t(kRawKeyBase + code);
}

// The first key sym of a key code as the server has it now (Xlib's copy may be older).
KeySym ServerSym(Display* dpy, KeyCode code) {
    int perCode = 0;
    KeySym* syms = XGetKeyboardMapping(dpy, code, 1, &perCode);
    const KeySym sym = syms && perCode > 0 ? syms[0] : NoSymbol;
    if (syms) XFree(syms);
    return sym;
}

int ActiveGroup(Display* dpy) {
    XkbStateRec state{};
    return XkbGetState(dpy, XkbUseCoreKbd, &state) == Success ? state.group : 0;
}

}  // namespace

KeySym KeySymOfChar(char32_t ch) {
    if (ch == '\r' || ch == '\n') return XK_Return;
    if (ch == '\t') return XK_Tab;
    if (ch == '\b') return XK_BackSpace;
    if (ch == 0x1B) return XK_Escape;
    if ((ch >= 0x20 && ch <= 0x7E) || (ch >= 0xA0 && ch <= 0xFF)) return KeySym(ch);
    if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0) || ch > 0x10FFFF) return NoSymbol;
    return KeySym(0x01000000 | ch);
}

char32_t CharOfKeySym(KeySym sym) {
    if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) return char32_t(sym);
    if ((sym & 0xFF000000) == 0x01000000) return char32_t(sym & 0x00FFFFFF);
    if (sym == XK_EuroSign) return 0x20AC;
    return 0;
}

X11Keymap::~X11Keymap() {
    for (const auto& [code, sym] : lent_) {
        // A key a layout switch gave to the new layout is the layout's now.
        if (ServerSym(dpy_, code) != sym) continue;
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(dpy_, code, 2, none, 1);
    }
    if (!lent_.empty()) XSync(dpy_, False);
}

X11Keymap::X11Keymap(Display* dpy) : dpy_(dpy) {
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(dpy_, &opcode, &event, &error, &major, &minor)) return;
    xkbEvent_ = event;
    XkbSelectEventDetails(dpy_, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask,
                          XkbGroupStateMask);
    XkbSelectEvents(dpy_, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
}

void X11Keymap::handleEvent(const XEvent& event) {
    if (event.type == MappingNotify) {
        found_.clear();
    } else if (xkbEvent_ >= 0 && event.type == xkbEvent_) {
        const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
        if (xkb.any.xkb_type == XkbStateNotify) {
            group_ = xkb.state.group;
            found_.clear();
        } else if (xkb.any.xkb_type == XkbMapNotify || xkb.any.xkb_type == XkbNewKeyboardNotify) {
            group_ = -1;
            found_.clear();
        }
    }
}

X11Keymap::Key X11Keymap::find(KeySym sym) {
    // Without the extension's notices every lookup asks the server afresh.
    if (xkbEvent_ < 0) found_.clear();
    if (const auto known = found_.find(sym); known != found_.end()) return known->second;
    if (group_ < 0 || xkbEvent_ < 0) group_ = ActiveGroup(dpy_);
    int min = 0, max = 0;
    XDisplayKeycodes(dpy_, &min, &max);
    Key key;
    for (int level = 0; level < 2 && key.code == 0; ++level)
        for (int code = min; code <= max; ++code)
            if (XkbKeycodeToKeysym(dpy_, KeyCode(code), group_, level) == sym) {
                key = {KeyCode(code), level};
                break;
            }
    found_[sym] = key;
    return key;
}

void X11Keymap::collectSpares() {
    collected_ = true;
    int min = 0, max = 0, perCode = 0;
    XDisplayKeycodes(dpy_, &min, &max);
    KeySym* map = XGetKeyboardMapping(dpy_, KeyCode(min), max - min + 1, &perCode);
    if (!map) return;
    // The highest empty codes: the least likely to be on a real keyboard. Sixteen cover what
    // a layout types only with AltGr and a few more, so a key seldom changes while in use.
    for (int code = max; code >= min && spares_.size() < 16; --code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty = empty && map[(code - min) * perCode + i] == NoSymbol;
        if (empty) spares_.push_back(KeyCode(code));
    }
    XFree(map);
}

void X11Keymap::forget() {
    found_.clear();
    collected_ = false;
    primed_ = false;
    spares_.clear();
    lent_.clear();
    lastUse_.clear();
}

KeyCode X11Keymap::lend(KeySym sym) {
    if (!collected_) collectSpares();
    for (const auto& [code, lentSym] : lent_) {
        if (lentSym != sym) continue;
        // A layout switch (setxkbmap) since the key was lent takes it: the key would type
        // nothing.
        if (ServerSym(dpy_, code) == sym) {
            lastUse_[code] = ++uses_;
            return code;
        }
        forget();
        collectSpares();
        break;
    }
    if (spares_.empty()) return 0;
    KeyCode chosen = spares_.front();
    for (KeyCode code : spares_)
        if (lastUse_[code] < lastUse_[chosen]) chosen = code;
    // The same for a key about to be lent again: it must still be spare or ours.
    const auto held = lent_.find(chosen);
    if (ServerSym(dpy_, chosen) != (held == lent_.end() ? NoSymbol : held->second)) {
        forget();
        collectSpares();
        if (spares_.empty()) return 0;
        chosen = spares_.front();
    }
    KeySym syms[2] = {sym, sym};
    // Clients first finish the keys already sent: an Xlib client fetches its copy of the
    // keyboard at its first key and only then asks for notices of changes, so a change made
    // while it fetches passes it by, and its key would type nothing.
    QThread::msleep(20);
    // Clients read the new mapping when its notice reaches them; give them a moment, as a key
    // that arrives first would type the old symbol. The very first change is missed by some
    // clients (they fetch the keyboard description then), so it is made twice.
    for (int pass = primed_ ? 1 : 0; pass < 2; ++pass) {
        XChangeKeyboardMapping(dpy_, chosen, 2, syms, 1);
        found_.clear();
        XSync(dpy_, False);
        QThread::msleep(20);
    }
    primed_ = true;
    lent_[chosen] = sym;
    lastUse_[chosen] = ++uses_;
    return chosen;
}

// --- IKeyboard ---

KeyCode KeyCodeOfVk(Display* dpy, std::uint16_t key) {
    if (key >= kRawKeyBase) return KeyCode(key - kRawKeyBase);
    const KeySym sym = KeySymOfVk(key);
    return sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
}

void X11Desktop::keyEvent(std::uint16_t key, std::uint16_t, bool, bool up) {
    const KeyCode code = KeyCodeOfVk(d->dpy, key);
    if (code == 0) return;
    if (key == vk::SCROLL && !up) keys_->scrollLock = !keys_->scrollLock;
    XTestFakeKeyEvent(d->dpy, code, up ? False : True, CurrentTime);
    // A key going down leaves with its release, the next request or the next look at the
    // connection (every wait has one): one write a keystroke instead of two or four.
    if (up) XFlush(d->dpy);
}

void X11Desktop::unicodeEvent(char32_t ch, bool up) {
    const KeySym sym = KeySymOfChar(ch);
    if (sym == NoSymbol) return;
    d->pump();
    // The layout's own key when it types the character unshifted, else a lent key.
    X11Keymap::Key key = keys_->find(sym);
    KeyCode code = key.code != 0 && key.level == 0 ? key.code : 0;
    if (code == 0) code = up ? unicodeDown_[ch] : keys_->lend(sym);
    if (code == 0) return;
    if (up) {
        unicodeDown_.erase(ch);
    } else {
        unicodeDown_[ch] = code;
    }
    XTestFakeKeyEvent(d->dpy, code, up ? False : True, CurrentTime);
    XFlush(d->dpy);
}

std::optional<LayoutKey> X11Desktop::layoutLookup(char32_t ch) {
    // Control characters type as the system's layout lookup gives them: CR is Enter, LF is
    // Ctrl+Enter, and a few more.
    if (ch == '\r') return LayoutKey{vk::RETURN};
    if (ch == '\n') return LayoutKey{vk::RETURN, false, true};
    if (ch == '\t') return LayoutKey{vk::TAB};
    if (ch == '\b') return LayoutKey{vk::BACK};
    if (ch == 0x1B) return LayoutKey{vk::ESCAPE};
    const KeySym sym = KeySymOfChar(ch);
    if (sym == NoSymbol) return std::nullopt;
    d->pump();  // group and mapping changes that have arrived count from this character on
    const X11Keymap::Key key = keys_->find(sym);
    if (key.code != 0) return LayoutKey{VkOfKey(d->dpy, key.code), key.level == 1};
    // A character the layout lacks gets a key of its own for the time.
    const KeyCode lent = keys_->lend(sym);
    if (lent == 0) return std::nullopt;
    return LayoutKey{std::uint16_t(kRawKeyBase + lent)};
}

std::uint16_t X11Desktop::scanCode(std::uint16_t key) {
    return KeyCodeOfVk(d->dpy, key);
}

bool X11Desktop::isKeyDown(std::uint16_t key) {
    if (key == vk::LBUTTON || key == vk::RBUTTON || key == vk::MBUTTON) {
        ::Window r = 0, c = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        XQueryPointer(d->dpy, d->root, &r, &c, &rx, &ry, &wx, &wy, &mask);
        return mask & (key == vk::LBUTTON   ? Button1Mask
                       : key == vk::RBUTTON ? Button3Mask
                                            : Button2Mask);
    }
    char keys[32];
    XQueryKeymap(d->dpy, keys);
    auto down = [&](KeyCode code) { return code != 0 && (keys[code / 8] & (1 << (code % 8))); };
    // The plain modifier names stand for either side.
    if (key == vk::SHIFT) return isKeyDown(vk::LSHIFT) || isKeyDown(vk::RSHIFT);
    if (key == vk::CONTROL) return isKeyDown(vk::LCONTROL) || isKeyDown(vk::RCONTROL);
    if (key == vk::MENU) return isKeyDown(vk::LMENU) || isKeyDown(vk::RMENU);
    return down(KeyCodeOfVk(d->dpy, key));
}

bool X11Desktop::toggleState(std::uint16_t key) {
    XkbStateRec state{};
    if (XkbGetState(d->dpy, XkbUseCoreKbd, &state) != Success) return false;
    if (key == vk::CAPITAL) return state.locked_mods & LockMask;
    if (key == vk::NUMLOCK) {
        const unsigned int mask = XkbKeysymToModifiers(d->dpy, XK_Num_Lock);
        return mask != 0 && (state.locked_mods & mask);
    }
    if (key == vk::SCROLL) {
        const unsigned int mask = XkbKeysymToModifiers(d->dpy, XK_Scroll_Lock);
        if (mask != 0) return state.locked_mods & mask;
        return keys_->scrollLock;
    }
    return false;
}

// --- IMouse ---

void X11Desktop::moveTo(Point p) {
    XTestFakeMotionEvent(d->dpy, DefaultScreen(d->dpy), p.x, p.y, CurrentTime);
    XFlush(d->dpy);
}

void X11Desktop::moveBy(int dx, int dy) {
    XTestFakeRelativeMotionEvent(d->dpy, dx, dy, CurrentTime);
    XFlush(d->dpy);
}

void X11Desktop::button(MouseButton b, bool down) {
    const unsigned int number = b == MouseButton::Left ? 1 : (b == MouseButton::Middle ? 2 : 3);
    XTestFakeButtonEvent(d->dpy, number, down ? True : False, CurrentTime);
    XFlush(d->dpy);
}

Point X11Desktop::position() {
    ::Window r = 0, c = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(d->dpy, d->root, &r, &c, &rx, &ry, &wx, &wy, &mask);
    return {rx, ry};
}

}  // namespace tl::x11
