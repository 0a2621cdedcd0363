#include "platform/x11/x11desktop.h"

#include <poll.h>

#include <QElapsedTimer>
#include <vector>

#include "platform/vkeys.h"
#include "platform/x11/x11impl.h"

// Xlib defines Bool, Status and friends as macros: it comes after every Qt header.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace tl::x11 {

namespace {

// A window that vanishes while we look at it is simply not there: X's errors are never fatal
// to us, and no error box of X's own appears.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

X11Desktop::Impl::Impl(Display* display)
    : dpy(display), root(DefaultRootWindow(display)), atoms(display), tracker(display, atoms) {}

X11Desktop::Impl::~Impl() {
    XCloseDisplay(dpy);
}

void X11Desktop::Impl::pump() {
    while (XPending(dpy)) {
        XEvent event;
        XNextEvent(dpy, &event);
        tracker.handleEvent(event);
    }
}

void X11Desktop::Impl::refresh() {
    XSync(dpy, False);
    pump();
}

void X11Desktop::Impl::waitReadable(int timeoutMs) {
    if (timeoutMs <= 0 || XPending(dpy)) return;
    pollfd p{ConnectionNumber(dpy), POLLIN, 0};
    poll(&p, 1, timeoutMs);  // a signal (the stop request) ends it early
}

bool X11Desktop::Impl::waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (true) {
        refresh();
        if (done()) return true;
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) return false;
        waitReadable(int(std::min<qint64>(left, 10)));
    }
}

X11Desktop::X11Desktop(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
X11Desktop::~X11Desktop() = default;

std::unique_ptr<X11Desktop> X11Desktop::open(const QString& display, QString* error) {
    XSetErrorHandler(IgnoreXError);
    const QByteArray name = display.toLocal8Bit();
    Display* dpy = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!dpy) {
        if (error) *error = QStringLiteral("cannot open display %1").arg(display);
        return nullptr;
    }
    return std::unique_ptr<X11Desktop>(new X11Desktop(std::make_unique<Impl>(dpy)));
}

void X11Desktop::pumpEvents() {
    d->pump();
}

// --- IKeyboard ---

namespace {

KeySym KeySymOfVk(std::uint16_t key) {
    if ((key >= 'A' && key <= 'Z')) return XK_a + (key - 'A');
    if (key >= '0' && key <= '9') return XK_0 + (key - '0');
    if (key >= vk::F1 && key <= vk::F24) return XK_F1 + (key - vk::F1);
    if (key >= vk::NUMPAD0 && key <= vk::NUMPAD0 + 9) return XK_KP_0 + (key - vk::NUMPAD0);
    switch (key) {
        case vk::BACK:
            return XK_BackSpace;
        case vk::TAB:
            return XK_Tab;
        case vk::RETURN:
            return XK_Return;
        case vk::SHIFT:
        case vk::LSHIFT:
            return XK_Shift_L;
        case vk::RSHIFT:
            return XK_Shift_R;
        case vk::CONTROL:
        case vk::LCONTROL:
            return XK_Control_L;
        case vk::RCONTROL:
            return XK_Control_R;
        case vk::MENU:
        case vk::LMENU:
            return XK_Alt_L;
        case vk::RMENU:
            return XK_Alt_R;
        case vk::PAUSE:
            return XK_Pause;
        case vk::CAPITAL:
            return XK_Caps_Lock;
        case vk::ESCAPE:
            return XK_Escape;
        case vk::SPACE:
            return XK_space;
        case vk::PRIOR:
            return XK_Prior;
        case vk::NEXT:
            return XK_Next;
        case vk::END:
            return XK_End;
        case vk::HOME:
            return XK_Home;
        case vk::LEFT:
            return XK_Left;
        case vk::UP:
            return XK_Up;
        case vk::RIGHT:
            return XK_Right;
        case vk::DOWN:
            return XK_Down;
        case vk::INSERT:
            return XK_Insert;
        case vk::DELETE_:
            return XK_Delete;
        case vk::LWIN:
            return XK_Super_L;
        case vk::RWIN:
            return XK_Super_R;
        case vk::APPS:
            return XK_Menu;
        case vk::NUMLOCK:
            return XK_Num_Lock;
        case vk::SCROLL:
            return XK_Scroll_Lock;
        case vk::SNAPSHOT:
            return XK_Print;
        case vk::MULTIPLY:
            return XK_KP_Multiply;
        case vk::ADD:
            return XK_KP_Add;
        case vk::SUBTRACT:
            return XK_KP_Subtract;
        case vk::DECIMAL:
            return XK_KP_Decimal;
        case vk::DIVIDE:
            return XK_KP_Divide;
        case vk::OEM_1:
            return XK_semicolon;
        case vk::OEM_PLUS:
            return XK_equal;
        case vk::OEM_COMMA:
            return XK_comma;
        case vk::OEM_MINUS:
            return XK_minus;
        case vk::OEM_PERIOD:
            return XK_period;
        case vk::OEM_2:
            return XK_slash;
        case vk::OEM_3:
            return XK_grave;
        case vk::OEM_4:
            return XK_bracketleft;
        case vk::OEM_5:
            return XK_backslash;
        case vk::OEM_6:
            return XK_bracketright;
        case vk::OEM_7:
            return XK_apostrophe;
        default:
            return NoSymbol;
    }
}

}  // namespace

void X11Desktop::keyEvent(std::uint16_t key, std::uint16_t, bool, bool up) {
    const KeySym sym = KeySymOfVk(key);
    if (sym == NoSymbol) return;
    const KeyCode code = XKeysymToKeycode(d->dpy, sym);
    if (code == 0) return;
    XTestFakeKeyEvent(d->dpy, code, up ? False : True, CurrentTime);
    XFlush(d->dpy);
}

void X11Desktop::unicodeEvent(char32_t, bool) {
    // Typing characters that the layout lacks comes with the keyboard output work.
}

std::optional<LayoutKey> X11Desktop::layoutLookup(char32_t ch) {
    if (ch >= 'a' && ch <= 'z') return LayoutKey{std::uint16_t(ch - 'a' + 'A')};
    if (ch >= 'A' && ch <= 'Z') return LayoutKey{std::uint16_t(ch), true};
    if (ch >= '0' && ch <= '9') return LayoutKey{std::uint16_t(ch)};
    if (ch == ' ') return LayoutKey{vk::SPACE};
    return std::nullopt;
}

std::uint16_t X11Desktop::scanCode(std::uint16_t key) {
    const KeySym sym = KeySymOfVk(key);
    return sym == NoSymbol ? 0 : std::uint16_t(XKeysymToKeycode(d->dpy, sym));
}

bool X11Desktop::isKeyDown(std::uint16_t key) {
    char keys[32];
    XQueryKeymap(d->dpy, keys);
    const KeyCode code = XKeysymToKeycode(d->dpy, KeySymOfVk(key));
    return code != 0 && (keys[code / 8] & (1 << (code % 8)));
}

bool X11Desktop::toggleState(std::uint16_t key) {
    unsigned int mask = 0;
    ::Window r = 0, c = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    XQueryPointer(d->dpy, d->root, &r, &c, &rx, &ry, &wx, &wy, &mask);
    if (key == vk::CAPITAL) return mask & LockMask;
    if (key == vk::NUMLOCK) return mask & Mod2Mask;
    return false;
}

// --- IMouse ---

void X11Desktop::moveTo(Point p) {
    XTestFakeMotionEvent(d->dpy, -1, p.x, p.y, CurrentTime);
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

// --- IScreen ---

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
    const unsigned long value = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    const int r = int((value >> 16) & 0xFF), g = int((value >> 8) & 0xFF), b = int(value & 0xFF);
    return r + 256 * g + 65536 * b;
}

QImage X11Desktop::grab(const Rect& area) {
    if (area.width() <= 0 || area.height() <= 0) return {};
    XImage* image = XGetImage(d->dpy, d->root, area.left, area.top, unsigned(area.width()),
                              unsigned(area.height()), AllPlanes, ZPixmap);
    if (!image) return {};
    QImage out(area.width(), area.height(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < area.width(); ++x)
            line[x] = QRgb(XGetPixel(image, x, y)) | 0xFF000000u;
    }
    XDestroyImage(image);
    return out;
}

std::uint64_t X11Desktop::cursorId() {
    return 0;
}

bool X11Desktop::suspendScreenSaver() {
    XGetScreenSaver(d->dpy, &d->savedTimeout, &d->savedInterval, &d->savedBlanking,
                    &d->savedExposures);
    XResetScreenSaver(d->dpy);
    if (d->savedTimeout == 0) return false;
    XSetScreenSaver(d->dpy, 0, d->savedInterval, d->savedBlanking, d->savedExposures);
    XFlush(d->dpy);
    return true;
}

void X11Desktop::resumeScreenSaver() {
    XSetScreenSaver(d->dpy, d->savedTimeout, d->savedInterval, d->savedBlanking, d->savedExposures);
    XFlush(d->dpy);
}

// --- IHotKeys and ICapture arrive with the manager and the recorder ---

bool X11Desktop::registerHotKey(int, std::uint16_t, int) {
    return false;
}
void X11Desktop::unregisterHotKey(int) {}
void X11Desktop::setHandler(std::function<void(int)>) {}
bool X11Desktop::start(std::function<void(const CapturedEvent&)>) {
    return false;
}
void X11Desktop::stop() {}

}  // namespace tl::x11
