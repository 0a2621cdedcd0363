#include "platform/x11/x11desktop.h"

#include <QThread>
#include <vector>

#include "platform/vkeys.h"

// Xlib defines Bool, Status and friends as macros: it comes after every Qt header.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace tl::x11 {

namespace {

// A window that vanishes while we look at it is simply not there: X's errors are never fatal
// to us.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

struct XFreeDeleter {
    void operator()(void* p) const {
        if (p) XFree(p);
    }
};

}  // namespace

struct X11Desktop::Impl {
    Display* dpy = nullptr;
    ::Window root = 0;
    Atom wmState = 0, netWmName = 0, utf8String = 0, netActiveWindow = 0, wmProtocols = 0;
    Atom wmDeleteWindow = 0, netWmState = 0, netWmStateHidden = 0, netWmStateMaxVert = 0;
    Atom netWmStateMaxHorz = 0, netWmPid = 0, netSupportingWmCheck = 0;
    std::uint64_t changes = 0;
    int savedTimeout = 0, savedInterval = 0, savedBlanking = 0, savedExposures = 0;

    ~Impl() {
        if (dpy) XCloseDisplay(dpy);
    }

    bool hasProperty(::Window w, Atom property) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const int rc = XGetWindowProperty(dpy, w, property, 0, 0, False, AnyPropertyType, &type,
                                          &format, &count, &after, &data);
        if (data) XFree(data);
        return rc == Success && type != 0;
    }

    QByteArray property(::Window w, Atom property, Atom wanted, Atom* actual = nullptr) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, w, property, 0, 1 << 16, False, wanted, &type, &format, &count,
                               &after, &data) != Success) {
            return {};
        }
        std::unique_ptr<unsigned char, XFreeDeleter> owned(data);
        if (actual) *actual = type;
        if (!data || type == 0) return {};
        const int unit = format == 32 ? int(sizeof(long)) : format / 8;
        return QByteArray(reinterpret_cast<const char*>(data), int(count) * unit);
    }

    std::vector<::Window> children(::Window w) {
        ::Window rootReturn = 0, parentReturn = 0, *kids = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(dpy, w, &rootReturn, &parentReturn, &kids, &count)) return {};
        std::vector<::Window> out(kids, kids + count);
        if (kids) XFree(kids);
        return out;
    }

    ::Window parentOf(::Window w) {
        ::Window rootReturn = 0, parentReturn = 0, *kids = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(dpy, w, &rootReturn, &parentReturn, &kids, &count)) return 0;
        if (kids) XFree(kids);
        return parentReturn;
    }

    // The client window inside a window-manager frame (depth-first), or 0.
    ::Window clientIn(::Window frame, int depth) {
        if (hasProperty(frame, wmState)) return frame;
        if (depth <= 0) return 0;
        for (::Window child : children(frame))
            if (::Window c = clientIn(child, depth - 1)) return c;
        return 0;
    }

    bool windowManagerRunning() {
        const QByteArray check = property(root, netSupportingWmCheck, XA_WINDOW);
        return check.size() >= int(sizeof(long));
    }

    // The direct child of the root that holds a window (its frame under a window manager).
    ::Window frameOf(::Window w) {
        ::Window current = w;
        for (int i = 0; i < 64; ++i) {
            const ::Window p = parentOf(current);
            if (p == 0 || p == root) return current;
            current = p;
        }
        return w;
    }
};

X11Desktop::X11Desktop(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
X11Desktop::~X11Desktop() = default;

std::unique_ptr<X11Desktop> X11Desktop::open(const QString& display, QString* error) {
    XSetErrorHandler(IgnoreXError);
    auto impl = std::make_unique<Impl>();
    const QByteArray name = display.toLocal8Bit();
    impl->dpy = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!impl->dpy) {
        if (error) *error = QStringLiteral("cannot open display %1").arg(display);
        return nullptr;
    }
    Display* dpy = impl->dpy;
    impl->root = DefaultRootWindow(dpy);
    impl->wmState = XInternAtom(dpy, "WM_STATE", False);
    impl->netWmName = XInternAtom(dpy, "_NET_WM_NAME", False);
    impl->utf8String = XInternAtom(dpy, "UTF8_STRING", False);
    impl->netActiveWindow = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    impl->wmProtocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    impl->wmDeleteWindow = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    impl->netWmState = XInternAtom(dpy, "_NET_WM_STATE", False);
    impl->netWmStateHidden = XInternAtom(dpy, "_NET_WM_STATE_HIDDEN", False);
    impl->netWmStateMaxVert = XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    impl->netWmStateMaxHorz = XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    impl->netWmPid = XInternAtom(dpy, "_NET_WM_PID", False);
    impl->netSupportingWmCheck = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    return std::unique_ptr<X11Desktop>(new X11Desktop(std::move(impl)));
}

void X11Desktop::pumpEvents() {
    while (XPending(d->dpy)) {
        XEvent event;
        XNextEvent(d->dpy, &event);
        ++d->changes;
    }
}

// --- IWindows ---

QList<WindowId> X11Desktop::topLevelWindows() {
    QList<WindowId> out;
    const std::vector<::Window> kids = d->children(d->root);  // bottom to top
    const bool managed = d->windowManagerRunning();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        if (const ::Window client = d->clientIn(*it, 3)) {
            out << client;
        } else if (!managed) {
            XWindowAttributes attrs;
            if (XGetWindowAttributes(d->dpy, *it, &attrs) && !attrs.override_redirect &&
                attrs.c_class == InputOutput)
                out << *it;
        }
    }
    return out;
}

QList<WindowId> X11Desktop::childWindows(WindowId parent) {
    QList<WindowId> out;
    const std::vector<::Window> kids = d->children(::Window(parent));
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        out << *it;
    return out;
}

WindowId X11Desktop::parent(WindowId window) {
    const ::Window p = d->parentOf(::Window(window));
    if (p == 0 || p == d->root || d->clientIn(::Window(window), 0)) return 0;
    return p;
}

bool X11Desktop::exists(WindowId window) {
    if (window == 0) return false;
    XWindowAttributes attrs;
    return XGetWindowAttributes(d->dpy, ::Window(window), &attrs) != 0;
}

QString X11Desktop::title(WindowId window) {
    QString t = QString::fromUtf8(d->property(::Window(window), d->netWmName, d->utf8String));
    if (t.isEmpty()) t = QString::fromLatin1(d->property(::Window(window), XA_WM_NAME, XA_STRING));
    t = t.left(255);
    const qsizetype nul = t.indexOf(QChar(0));
    return nul < 0 ? t : t.left(nul);
}

QString X11Desktop::className(WindowId window) {
    XClassHint hint{nullptr, nullptr};
    if (!XGetClassHint(d->dpy, ::Window(window), &hint)) return {};
    const QString cls = QString::fromLocal8Bit(hint.res_class ? hint.res_class : "");
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return cls;
}

bool X11Desktop::isVisible(WindowId window) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d->dpy, ::Window(window), &attrs)) return false;
    return attrs.map_state == IsViewable;
}

bool X11Desktop::isMinimized(WindowId window) {
    const QByteArray state = d->property(::Window(window), d->wmState, d->wmState);
    if (state.size() >= int(sizeof(long)))
        return *reinterpret_cast<const long*>(state.constData()) == IconicState;
    return false;
}

bool X11Desktop::isMaximized(WindowId window) {
    const QByteArray atoms = d->property(::Window(window), d->netWmState, XA_ATOM);
    const auto* list = reinterpret_cast<const long*>(atoms.constData());
    bool vert = false, horz = false;
    for (int i = 0; i < atoms.size() / int(sizeof(long)); ++i) {
        vert |= Atom(list[i]) == d->netWmStateMaxVert;
        horz |= Atom(list[i]) == d->netWmStateMaxHorz;
    }
    return vert && horz;
}

std::optional<Rect> X11Desktop::rect(WindowId window) {
    const ::Window w = ::Window(window);
    const bool topLevel = d->clientIn(w, 0) != 0;
    const ::Window measured = topLevel ? d->frameOf(w) : w;
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d->dpy, measured, &attrs)) return std::nullopt;
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(d->dpy, measured, d->root, 0, 0, &x, &y, &child);
    x -= attrs.border_width;
    y -= attrs.border_width;
    return Rect{x, y, x + attrs.width + 2 * attrs.border_width,
                y + attrs.height + 2 * attrs.border_width};
}

Point X11Desktop::clientToScreen(WindowId window, Point p) {
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(d->dpy, ::Window(window), d->root, p.x, p.y, &x, &y, &child);
    return {x, y};
}

WindowId X11Desktop::findTopLevelByTitle(const QString& wanted) {
    for (WindowId w : topLevelWindows())
        if (title(w) == wanted) return w;
    return 0;
}

WindowId X11Desktop::foreground() {
    const QByteArray active = d->property(d->root, d->netActiveWindow, XA_WINDOW);
    if (active.size() >= int(sizeof(long))) {
        const auto w = ::Window(*reinterpret_cast<const long*>(active.constData()));
        if (w != 0) return w;
    }
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(d->dpy, &focus, &revert);
    if (focus == PointerRoot || focus == 0) return 0;
    const ::Window frame = d->frameOf(focus);
    const ::Window client = d->clientIn(frame, 3);
    return client ? client : frame;
}

WindowId X11Desktop::focus() {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(d->dpy, &focus, &revert);
    return focus == PointerRoot ? 0 : focus;
}

bool X11Desktop::bringToFront(WindowId window, bool restore) {
    const ::Window w = ::Window(window);
    if (!exists(window)) return false;
    if (restore && isMinimized(window)) XMapWindow(d->dpy, w);
    if (d->windowManagerRunning()) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = d->netActiveWindow;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;  // a pager-like request, honoured by window managers
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(d->dpy, d->root, False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XRaiseWindow(d->dpy, d->frameOf(w));
    } else {
        XRaiseWindow(d->dpy, w);
        XSetInputFocus(d->dpy, w, RevertToParent, CurrentTime);
    }
    XSync(d->dpy, False);
    return true;
}

bool X11Desktop::setFocus(WindowId window) {
    if (!exists(window)) return false;
    XSetInputFocus(d->dpy, ::Window(window), RevertToParent, CurrentTime);
    XSync(d->dpy, False);
    return true;
}

bool X11Desktop::requestClose(WindowId window) {
    if (!exists(window)) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = ::Window(window);
    event.xclient.message_type = d->wmProtocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(d->wmDeleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d->dpy, ::Window(window), False, NoEventMask, &event);
    XFlush(d->dpy);
    return true;
}

bool X11Desktop::show(WindowId window, ShowCommand command) {
    const ::Window w = ::Window(window);
    if (!exists(window)) return false;
    switch (command) {
        case ShowCommand::Minimize:
            XIconifyWindow(d->dpy, w, DefaultScreen(d->dpy));
            break;
        case ShowCommand::Hide:
            XUnmapWindow(d->dpy, w);
            break;
        case ShowCommand::Restore:
        case ShowCommand::Show:
        case ShowCommand::Maximize:
            XMapWindow(d->dpy, w);
            break;
    }
    XSync(d->dpy, False);
    return true;
}

bool X11Desktop::moveResize(WindowId window, std::optional<Point> topLeft,
                            std::optional<Point> size) {
    const ::Window w = ::Window(window);
    if (!exists(window)) return false;
    if (topLeft && size) {
        XMoveResizeWindow(d->dpy, w, topLeft->x, topLeft->y, unsigned(std::max(1, size->x)),
                          unsigned(std::max(1, size->y)));
    } else if (topLeft) {
        XMoveWindow(d->dpy, w, topLeft->x, topLeft->y);
    } else if (size) {
        XResizeWindow(d->dpy, w, unsigned(std::max(1, size->x)), unsigned(std::max(1, size->y)));
    }
    XRaiseWindow(d->dpy, d->frameOf(w));
    XSync(d->dpy, False);
    return true;
}

std::int64_t X11Desktop::processId(WindowId window) {
    const QByteArray pid = d->property(::Window(window), d->netWmPid, XA_CARDINAL);
    return pid.size() >= int(sizeof(long)) ? *reinterpret_cast<const long*>(pid.constData()) : 0;
}

std::uint64_t X11Desktop::changeCounter() {
    pumpEvents();
    return d->changes;
}

bool X11Desktop::waitForChange(std::uint64_t seen, int timeoutMs) {
    pumpEvents();
    if (d->changes != seen) return true;
    QThread::msleep(static_cast<unsigned long>(std::max(0, std::min(timeoutMs, 1))));
    pumpEvents();
    return d->changes != seen;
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
