#include "platform/x11/x11desktop.h"

#include <poll.h>

#include <QElapsedTimer>
#include <vector>

#include "platform/vkeys.h"
#include "platform/x11/x11clipboard.h"
#include "platform/x11/x11hotkeys.h"
#include "platform/x11/x11impl.h"
#include "platform/x11/x11input.h"

// Xlib defines Bool, Status and friends as macros: it comes after every Qt header.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "platform/x11/shmcopy.h"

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
    shm.reset();  // detaches through the connection
    XCloseDisplay(dpy);
}

void X11Desktop::Impl::pump() {
    while (XPending(dpy)) {
        XEvent event;
        XNextEvent(dpy, &event);
        tracker.handleEvent(event);
        if (keymap) keymap->handleEvent(event);
        if (hotKeys) hotKeys->handleEvent(event);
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

X11Desktop::X11Desktop(std::unique_ptr<Impl> impl)
    : d(std::move(impl)),
      keys_(std::make_unique<X11Keymap>(d->dpy)),
      hotKeys_(std::make_unique<X11HotKeys>(d->dpy, d->root, keys_->xkbEvent())) {
    d->keymap = keys_.get();
    d->hotKeys = hotKeys_.get();
    // Programs the scripts start work on the display we drive, whatever our own DISPLAY says.
    processes_.setDisplay(QString::fromLocal8Bit(DisplayString(d->dpy)));
}

X11Desktop::~X11Desktop() {
    // The clipboard first: it hands its contents to a clipboard manager before it goes.
    clipboard_.reset();
    d->hotKeys = nullptr;
    hotKeys_.reset();
    d->keymap = nullptr;
    keys_.reset();
}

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
    if (clipboard_) clipboard_->pump();
    // Last: a hot key's handler may start a run that pumps again.
    hotKeys_->deliver();
}

// --- IClipboard ---

X11Clipboard* X11Desktop::ownClipboard() {
    if (!clipboardTried_) {
        clipboardTried_ = true;
        clipboard_ = X11Clipboard::open(QByteArray(DisplayString(d->dpy)));
    }
    return clipboard_.get();
}

std::optional<QString> X11Desktop::text() {
    X11Clipboard* const c = ownClipboard();
    return c ? c->text() : std::nullopt;
}

bool X11Desktop::setText(const QString& value) {
    X11Clipboard* const c = ownClipboard();
    return c && c->setText(value);
}

bool X11Desktop::setImage(const QImage& image) {
    X11Clipboard* const c = ownClipboard();
    return c && c->setImage(image);
}

// The saved settings change only when this call switches the saver off, so a second call while
// it is off cannot replace them with the zero timeout.
bool X11Desktop::suspendScreenSaver() {
    int timeout = 0, interval = 0, blanking = 0, exposures = 0;
    XGetScreenSaver(d->dpy, &timeout, &interval, &blanking, &exposures);
    XResetScreenSaver(d->dpy);
    if (timeout == 0) return false;
    d->savedTimeout = timeout;
    d->savedInterval = interval;
    d->savedBlanking = blanking;
    d->savedExposures = exposures;
    XSetScreenSaver(d->dpy, 0, interval, blanking, exposures);
    XFlush(d->dpy);
    return true;
}

void X11Desktop::resumeScreenSaver() {
    XSetScreenSaver(d->dpy, d->savedTimeout, d->savedInterval, d->savedBlanking, d->savedExposures);
    XFlush(d->dpy);
}

// --- IHotKeys ---

HotKeyResult X11Desktop::registerHotKey(int id, std::uint16_t key, int modifiers) {
    d->pump();  // mapping changes that have arrived count for this key
    return hotKeys_->add(id, key, modifiers);
}

void X11Desktop::unregisterHotKey(int id) {
    hotKeys_->remove(id);
}

void X11Desktop::setHandler(std::function<void(int)> handler) {
    hotKeys_->setHandler(std::move(handler));
}

// --- ICapture arrives with the recorder ---

bool X11Desktop::start(std::function<void(const CapturedEvent&)>) {
    return false;
}
void X11Desktop::stop() {}

}  // namespace tl::x11
