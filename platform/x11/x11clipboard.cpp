#include <poll.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <algorithm>

#include "platform/x11/x11clipboard.h"

// Xlib after every Qt header.
#include <X11/Xatom.h>

namespace tl::x11 {

std::unique_ptr<X11Clipboard> X11Clipboard::open(const QByteArray& display) {
    Display* dpy = XOpenDisplay(display.isEmpty() ? nullptr : display.constData());
    if (!dpy) return nullptr;
    const ::Window window =
        XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(dpy, window, PropertyChangeMask);
    return std::unique_ptr<X11Clipboard>(new X11Clipboard(dpy, window));
}

X11Clipboard::X11Clipboard(Display* dpy, ::Window window) : dpy_(dpy), window_(window) {
    auto atom = [&](const char* name) { return XInternAtom(dpy_, name, False); };
    clipboard_ = atom("CLIPBOARD");
    targets_ = atom("TARGETS");
    timestamp_ = atom("TIMESTAMP");
    multiple_ = atom("MULTIPLE");
    utf8_ = atom("UTF8_STRING");
    textAtom_ = atom("TEXT");
    plain_ = atom("text/plain");
    plainUtf8_ = atom("text/plain;charset=utf-8");
    png_ = atom("image/png");
    bmp_ = atom("image/bmp");
    incr_ = atom("INCR");
    property_ = atom("TASKLOOM_CLIPBOARD");
    manager_ = atom("CLIPBOARD_MANAGER");
    saveTargets_ = atom("SAVE_TARGETS");
    atomPair_ = atom("ATOM_PAIR");
    // Property data goes out in pieces below the server's request limit.
    const long maxRequest =
        XExtendedMaxRequestSize(dpy_) ? XExtendedMaxRequestSize(dpy_) : XMaxRequestSize(dpy_);
    chunk_ = std::clamp<qsizetype>(qsizetype(maxRequest) * 4 - 1024, 4096, 1 << 20);
}

X11Clipboard::~X11Clipboard() {
    handOver(2000);
    XDestroyWindow(dpy_, window_);
    XCloseDisplay(dpy_);
}

Time X11Clipboard::serverTime() {
    // A zero-length append makes the server report its time in the PropertyNotify.
    unsigned char nothing = 0;
    XChangeProperty(dpy_, window_, property_, XA_STRING, 8, PropModeAppend, &nothing, 0);
    XEvent event;
    XWindowEvent(dpy_, window_, PropertyChangeMask, &event);
    return event.xproperty.time;
}

bool X11Clipboard::own() {
    encoded_.clear();
    transfers_.clear();
    ownedSince_ = serverTime();
    XSetSelectionOwner(dpy_, clipboard_, window_, ownedSince_);
    owned_ = XGetSelectionOwner(dpy_, clipboard_) == window_;
    XFlush(dpy_);
    return owned_;
}

bool X11Clipboard::setText(const QString& text) {
    text_ = text;
    image_ = QImage();
    return own();
}

bool X11Clipboard::setImage(const QImage& image) {
    text_.reset();
    image_ = image;
    return own();
}

QByteArray X11Clipboard::dataOf(Atom target) const {
    if (text_) {
        if (target == XA_STRING || target == textAtom_) return text_->toLatin1();
        return text_->toUtf8();
    }
    auto cached = encoded_.find(target);
    if (cached != encoded_.end()) return cached->second;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image_.save(&buffer, target == png_ ? "PNG" : "BMP");
    return encoded_[target] = bytes;
}

bool X11Clipboard::put(::Window requestor, Atom property, Atom target) {
    const std::vector<Atom> textTargets = {utf8_, XA_STRING, textAtom_, plain_, plainUtf8_};
    const std::vector<Atom> imageTargets = {png_, bmp_};
    const std::vector<Atom>& offered = text_ ? textTargets : imageTargets;
    if (target == targets_) {
        std::vector<Atom> list = {targets_, timestamp_};
        list.insert(list.end(), offered.begin(), offered.end());
        XChangeProperty(dpy_, requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(list.data()), int(list.size()));
        return true;
    }
    if (target == timestamp_) {
        long time = long(ownedSince_);
        XChangeProperty(dpy_, requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&time), 1);
        return true;
    }
    if (std::find(offered.begin(), offered.end(), target) == offered.end()) return false;
    const QByteArray data = dataOf(target);
    const Atom type = target == textAtom_ ? XA_STRING : target;
    if (data.size() <= chunk_) {
        XChangeProperty(dpy_, requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.constData()), int(data.size()));
        return true;
    }
    // Too large for one request: announce the size, then a piece each time the requestor
    // deletes the property.
    XSelectInput(dpy_, requestor, PropertyChangeMask);
    long size = long(data.size());
    XChangeProperty(dpy_, requestor, property, incr_, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&size), 1);
    transfers_.push_back({requestor, property, type, data, 0});
    return true;
}

void X11Clipboard::answer(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // Old clients name no property: the target is the property then.
    const Atom property = request.property != None ? request.property : request.target;
    const bool ours = owned_ && request.selection == clipboard_ &&
                      (request.time == CurrentTime || request.time >= ownedSince_);
    bool given = false;
    if (ours && request.target == multiple_) {
        // Pairs of target and property; a pair we cannot serve gets None as its property.
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* raw = nullptr;
        if (XGetWindowProperty(dpy_, request.requestor, property, 0, 1 << 16, False, atomPair_,
                               &type, &format, &count, &after, &raw) == Success &&
            raw) {
            auto* pairs = reinterpret_cast<Atom*>(raw);
            for (unsigned long i = 0; i + 1 < count; i += 2)
                if (!put(request.requestor, pairs[i + 1], pairs[i])) pairs[i + 1] = None;
            XChangeProperty(dpy_, request.requestor, property, atomPair_, 32, PropModeReplace, raw,
                            int(count));
            XFree(raw);
            given = true;
        }
    } else if (ours) {
        given = put(request.requestor, property, request.target);
    }
    reply.property = given ? property : None;
    XSendEvent(dpy_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(dpy_);
}

void X11Clipboard::continueTransfer(const XPropertyEvent& event) {
    if (event.state != PropertyDelete) return;
    for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
        if (it->requestor != event.window || it->property != event.atom) continue;
        const qsizetype size = std::min(chunk_, it->data.size() - it->sent);
        XChangeProperty(dpy_, it->requestor, it->property, it->type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(it->data.constData() + it->sent),
                        int(size));
        it->sent += size;
        if (size == 0) transfers_.erase(it);  // the empty piece ends the transfer
        XFlush(dpy_);
        return;
    }
}

void X11Clipboard::handle(XEvent& event) {
    switch (event.type) {
        case SelectionRequest:
            answer(event.xselectionrequest);
            break;
        case SelectionClear:
            if (event.xselectionclear.selection == clipboard_) {
                owned_ = false;
                text_.reset();
                image_ = QImage();
                encoded_.clear();
            }
            break;
        case PropertyNotify:
            continueTransfer(event.xproperty);
            break;
        default:
            break;
    }
}

void X11Clipboard::pump() {
    while (XPending(dpy_)) {
        XEvent event;
        XNextEvent(dpy_, &event);
        handle(event);
    }
}

bool X11Clipboard::waitForNotify(Atom selection, int timeoutMs, XSelectionEvent& result) {
    QElapsedTimer clock;
    clock.start();
    while (true) {
        while (XPending(dpy_)) {
            XEvent event;
            XNextEvent(dpy_, &event);
            if (event.type == SelectionNotify && event.xselection.selection == selection &&
                event.xselection.requestor == window_) {
                result = event.xselection;
                return true;
            }
            handle(event);
        }
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) return false;
        pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
        poll(&p, 1, int(std::min<qint64>(left, 50)));
    }
}

std::optional<QByteArray> X11Clipboard::readProperty(Atom& type) {
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(dpy_, window_, property_, 0, 1 << 24, True, AnyPropertyType, &type,
                           &format, &count, &after, &raw) != Success)
        return std::nullopt;
    QByteArray data(reinterpret_cast<const char*>(raw), qsizetype(count) * (format / 8));
    if (raw) XFree(raw);
    return data;
}

std::optional<QByteArray> X11Clipboard::convert(Atom target) {
    XDeleteProperty(dpy_, window_, property_);
    XConvertSelection(dpy_, clipboard_, target, property_, window_, CurrentTime);
    XSelectionEvent notify{};
    if (!waitForNotify(clipboard_, 1000, notify) || notify.property == None) return std::nullopt;
    // Notices of the property's changes so far are old news: the pieces come after them.
    XSync(dpy_, False);
    for (XEvent stale; XCheckTypedWindowEvent(dpy_, window_, PropertyNotify, &stale);) {
    }
    Atom type = None;
    std::optional<QByteArray> data = readProperty(type);
    if (!data || type != incr_) return data;
    // An incremental transfer: each piece arrives as a new value of the property.
    QByteArray whole;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000) {
        XEvent event;
        if (!XCheckTypedWindowEvent(dpy_, window_, PropertyNotify, &event)) {
            pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
            poll(&p, 1, 50);
            continue;
        }
        if (event.xproperty.atom != property_ || event.xproperty.state != PropertyNewValue)
            continue;
        std::optional<QByteArray> piece = readProperty(type);
        if (!piece) return std::nullopt;
        if (piece->isEmpty()) return whole;
        whole += *piece;
    }
    return std::nullopt;
}

std::optional<QString> X11Clipboard::text() {
    pump();
    if (owned_) return text_;
    if (XGetSelectionOwner(dpy_, clipboard_) == None) return std::nullopt;
    if (std::optional<QByteArray> utf8 = convert(utf8_)) return QString::fromUtf8(*utf8);
    if (std::optional<QByteArray> latin1 = convert(XA_STRING)) return QString::fromLatin1(*latin1);
    return std::nullopt;
}

bool X11Clipboard::handOver(int timeoutMs) {
    pump();
    if (!owned_ || XGetSelectionOwner(dpy_, manager_) == None) return false;
    XConvertSelection(dpy_, manager_, saveTargets_, None, window_, serverTime());
    XSelectionEvent notify{};
    return waitForNotify(manager_, timeoutMs, notify) && notify.property != None;
}

}  // namespace tl::x11
