// X11Desktop's windows: reads come from the event-kept window model; actions go to the window
// manager when one runs (EWMH requests, then a bounded wait for it to carry them out) and are
// done directly otherwise, with WM_STATE and _NET_WM_STATE kept as a window manager would, so
// that minimised and maximised windows read the same either way.
#include <QElapsedTimer>
#include <algorithm>

#include "platform/x11/x11impl.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tl::x11 {

namespace {

// How long an action waits for the window manager to carry it out.
constexpr int kWmReplyMs = 1000;
// How long bringing a window forward waits for a window that is not shown yet.
constexpr int kShowGraceMs = 500;
// Source indication of EWMH requests: a pager, which window managers obey without question.
constexpr long kSourcePager = 2;

// Sends an EWMH-style request: a 32-bit client message that names w but goes to the root window
// with the substructure masks, which is where a running window manager listens for such requests.
// The flush puts the message on the wire at once, before the caller starts waiting for the result.
void SendToRoot(Display* dpy, ::Window root, ::Window w, Atom type, long l0, long l1 = 0,
                long l2 = 0, long l3 = 0, long l4 = 0) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(dpy);
}

// Returns w's _NET_WM_STATE atoms, reading at most 1024 of them; the list is empty when the read
// fails or yields no data.
std::vector<Atom> NetStateList(Display* dpy, ::Window w, Atom netWmState) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> out;
    if (XGetWindowProperty(dpy, w, netWmState, 0, 1024, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        // Xlib returns format-32 items as longs, so the buffer reads directly as an array of Atom.
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        out.assign(atoms, atoms + count);
    }
    if (data) XFree(data);
    return out;
}

// Without a window manager we keep _NET_WM_STATE ourselves.
void EditNetState(Display* dpy, const Atoms& atoms, ::Window w, std::initializer_list<Atom> states,
                  bool add) {
    // Read, edit, write back. Each state is erased before it is added, so adding a state that is
    // already present leaves a single copy and removing an absent one does nothing. Example: a
    // list of {A,B} with states {B,C} and add set gives {A,B,C}; with add unset it gives {A}.
    std::vector<Atom> list = NetStateList(dpy, w, atoms.netWmState);
    for (Atom s : states) {
        std::erase(list, s);
        if (add) list.push_back(s);
    }
    // PropModeReplace writes the whole edited list; an empty list still leaves an empty property
    // behind.
    XChangeProperty(dpy, w, atoms.netWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
}

// WM_STATE is written the way a window manager writes it: two 32-bit items, the state and an icon
// window of 0, with WM_STATE itself as the property type. isMinimized therefore reads the same
// value whether or not a manager runs.
void SetWmState(Display* dpy, const Atoms& atoms, ::Window w, long state) {
    const long value[2] = {state, 0};
    XChangeProperty(dpy, w, atoms.wmState, atoms.wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value), 2);
}

// Measures w including its border, in root coordinates. XTranslateCoordinates gives the root
// position of w's inside origin, and subtracting the border width moves that to the outer corner.
// Example: inside origin at (100,50), border 2, size 300x200 gives Rect{98,48,402,252}. The result
// is nullopt when either call fails, for example when w is gone.
std::optional<Rect> OuterRect(Display* dpy, ::Window root, ::Window w) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy, w, &attrs)) return std::nullopt;
    int x = 0, y = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(dpy, w, root, 0, 0, &x, &y, &child)) return std::nullopt;
    x -= attrs.border_width;
    y -= attrs.border_width;
    return Rect{x, y, x + attrs.width + 2 * attrs.border_width,
                y + attrs.height + 2 * attrs.border_width};
}

// True only when w lists WM_DELETE_WINDOW in its WM_PROTOCOLS; a window without that property
// counts as not supporting it.
bool SupportsDelete(Display* dpy, const Atoms& atoms, ::Window w) {
    Atom* protocols = nullptr;
    int count = 0;
    if (!XGetWMProtocols(dpy, w, &protocols, &count)) return false;
    const bool found =
        std::find(protocols, protocols + count, atoms.wmDeleteWindow) != protocols + count;
    XFree(protocols);
    return found;
}

}  // namespace

// Refreshes the tracker first, so windows created or destroyed since the last pump are counted.
// childWindows, by contrast, reads the model as it stands.
QList<WindowId> X11Desktop::topLevelWindows() {
    d->refresh();
    QList<WindowId> out;
    for (::Window w : d->tracker.topLevels())
        out << w;
    return out;
}

QList<WindowId> X11Desktop::childWindows(WindowId parent) {
    QList<WindowId> out;
    for (::Window w : d->tracker.children(::Window(parent)))
        out << w;
    return out;
}

// Top-level windows report no parent even when a frame holds them, and a window directly under the
// root also gives 0.
WindowId X11Desktop::parent(WindowId window) {
    const ::Window w = ::Window(window);
    if (w == 0 || d->tracker.isTopLevel(w)) return 0;
    const ::Window p = d->tracker.parentOf(w);
    return p == d->root ? 0 : p;
}

// Ids of 0 and ids beyond 32 bits are turned away before the refresh, since an X window id fits in
// 32 bits.
bool X11Desktop::exists(WindowId window) {
    if (window == 0 || window > 0xFFFFFFFFu) return false;
    d->refresh();
    return d->tracker.exists(::Window(window));
}

QString X11Desktop::title(WindowId window) {
    return window == 0 ? QString() : d->tracker.title(::Window(window));
}

QString X11Desktop::className(WindowId window) {
    return window == 0 ? QString() : d->tracker.className(::Window(window));
}

// Walks up through the parents towards the root. The first unmapped window on the way decides the
// answer: it counts as shown only when it is a top-level window whose WM_STATE is Iconic. The
// 256-step cap ends the walk on a very deep tree or a parent cycle, and an unknown parent (0)
// gives false.
bool X11Desktop::isVisible(WindowId window) {
    ::Window w = ::Window(window);
    for (int depth = 0; depth < 256 && w != 0; ++depth) {
        if (w == d->root) return true;
        // A minimised window is still shown, as an icon; its frame is unmapped meanwhile.
        if (!d->tracker.mapped(w))
            return d->tracker.wmState(w) == IconicState && d->tracker.isTopLevel(w);
        w = d->tracker.parentOf(w);
    }
    return false;
}

bool X11Desktop::isMinimized(WindowId window) {
    return window != 0 && d->tracker.wmState(::Window(window)) == IconicState;
}

// Both the vertical and the horizontal states are needed; a window maximised in one direction only
// reads as not maximised.
bool X11Desktop::isMaximized(WindowId window) {
    const ::Window w = ::Window(window);
    return w != 0 && d->tracker.hasNetState(w, d->atoms.netWmStateMaxVert) &&
           d->tracker.hasNetState(w, d->atoms.netWmStateMaxHorz);
}

std::optional<Rect> X11Desktop::rect(WindowId window) {
    const ::Window w = ::Window(window);
    if (w == 0) return std::nullopt;
    // A top-level window measures as its frame: what the user sees.
    const ::Window measured = d->tracker.isTopLevel(w) ? d->tracker.rootChildOf(w) : w;
    // When rootChildOf gives 0, w itself is measured. Either way the result is in root coordinates
    // and includes the border.
    return OuterRect(d->dpy, d->root, measured != 0 ? measured : w);
}

// p is relative to w's inside origin, and the border is not included.
Point X11Desktop::clientToScreen(WindowId window, Point p) {
    int x = p.x, y = p.y;
    ::Window child = 0;
    XTranslateCoordinates(d->dpy, ::Window(window), d->root, p.x, p.y, &x, &y, &child);
    return {x, y};
}

// The first exact, case-sensitive match in the tracker's top-level order wins; the result is 0
// when no title matches.
WindowId X11Desktop::findTopLevelByTitle(const QString& wanted) {
    d->refresh();
    for (::Window w : d->tracker.topLevels())
        if (d->tracker.title(w) == wanted) return w;
    return 0;
}

// With a window manager, the tracked _NET_ACTIVE_WINDOW is the answer. When the manager reports
// none, or no manager runs, the input focus is used instead, mapped to its top-level client. None
// and PointerRoot mean no window holds the focus.
WindowId X11Desktop::foreground() {
    d->refresh();
    if (d->tracker.wmRunning()) {
        if (const ::Window active = d->tracker.activeWindow()) return active;
    }
    ::Window focused = 0;
    int revert = 0;
    XGetInputFocus(d->dpy, &focused, &revert);
    if (focused == None || focused == PointerRoot) return 0;
    return d->tracker.topLevelOf(focused);
}

// Returns the window that holds the keys, not its top-level window. Focus on the root, or no focus
// at all, gives 0.
WindowId X11Desktop::focus() {
    ::Window focused = 0;
    int revert = 0;
    XGetInputFocus(d->dpy, &focused, &revert);
    if (focused == None || focused == PointerRoot || focused == d->root) return 0;
    // A window manager may focus a frame: the client inside is what has the keys.
    if (d->tracker.parentOf(focused) == d->root) {
        if (const ::Window client = d->tracker.topLevelOf(focused)) return client;
    }
    return focused;
}

// Back from minimised: a request to the window manager, or done directly.
void X11Desktop::deiconify(WindowId window) {
    const ::Window w = ::Window(window);
    // Under a window manager, mapping an iconic window is the ICCCM request to restore it; this
    // code then waits up to kWmReplyMs for WM_STATE to leave Iconic. Without a manager, the map
    // itself restores the window, and WM_STATE and _NET_WM_STATE are then written back.
    XMapWindow(d->dpy, w);
    if (d->tracker.wmRunning()) {
        d->waitUntil([&] { return d->tracker.wmState(w) != IconicState; }, kWmReplyMs);
        return;
    }
    SetWmState(d->dpy, d->atoms, w, NormalState);
    EditNetState(d->dpy, d->atoms, w, {d->atoms.netWmStateHidden}, false);
    // Refreshing lets the tracker take in the map and the properties just written before the
    // caller reads them.
    d->refresh();
}

// The given window is first mapped to its top-level client, and false is returned only when there
// is none. Every other path returns true, whether or not the window manager acted within the wait.
bool X11Desktop::bringToFront(WindowId window, bool restore) {
    d->refresh();
    const ::Window w = d->tracker.topLevelOf(::Window(window));
    if (w == 0) return false;
    if (restore && d->tracker.wmState(w) == IconicState) deiconify(w);
    // A window found the moment it was created is often not shown yet: give it a moment.
    if (!isVisible(w)) d->waitUntil([&] { return isVisible(w); }, kShowGraceMs);
    // A window with a negative wmState is raised and focused directly, even when a window manager
    // runs.
    if (d->tracker.wmRunning() && d->tracker.wmState(w) >= 0) {
        // The _NET_ACTIVE_WINDOW request carries the pager source, CurrentTime and the currently
        // active window; the code then waits up to kWmReplyMs for the active window to become w.
        SendToRoot(d->dpy, d->root, w, d->atoms.netActiveWindow, kSourcePager, CurrentTime,
                   long(d->tracker.activeWindow()));
        d->waitUntil([&] { return d->tracker.activeWindow() == w; }, kWmReplyMs);
        return true;
    }
    XRaiseWindow(d->dpy, w);
    // Focus is set only on a viewable window, because XSetInputFocus fails with BadMatch on one
    // that is not viewable.
    if (d->tracker.viewable(w)) XSetInputFocus(d->dpy, w, RevertToParent, CurrentTime);
    d->refresh();
    return true;
}

// Focuses exactly the given window, not its top-level. With RevertToParent, focus falls back to
// the window's parent if the window later stops being viewable.
bool X11Desktop::setFocus(WindowId window) {
    if (!exists(window)) return false;
    XSetInputFocus(d->dpy, ::Window(window), RevertToParent, CurrentTime);
    d->refresh();
    return true;
}

bool X11Desktop::requestClose(WindowId window) {
    const ::Window w = ::Window(window);
    if (!exists(window)) return false;
    if (SupportsDelete(d->dpy, d->atoms, w)) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = d->atoms.wmProtocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(d->atoms.wmDeleteWindow);
        event.xclient.data.l[1] = CurrentTime;
        // With the window itself as the destination and an empty event mask, XSendEvent delivers
        // the message to the client that created the window, which is how ICCCM delivers
        // WM_DELETE_WINDOW.
        XSendEvent(d->dpy, w, False, NoEventMask, &event);
        XFlush(d->dpy);
        return true;
    }
    // A program that does not take close requests is left to the window manager; without
    // one nothing is forced on it (killing its connection could lose its work).
    if (d->tracker.wmRunning() && d->tracker.isTopLevel(w)) {
        // _NET_CLOSE_WINDOW carries a timestamp and the pager source. true is returned without
        // waiting, so the window may still be open afterwards.
        SendToRoot(d->dpy, d->root, w, d->atoms.netCloseWindow, CurrentTime, kSourcePager);
        return true;
    }
    // false means nothing could be asked: for example an unmanaged window without
    // WM_DELETE_WINDOW, or a managed window that is not top-level.
    return false;
}

void X11Desktop::setMaximized(WindowId window, bool on) {
    const ::Window w = ::Window(window);
    const Atoms& a = d->atoms;
    if (d->tracker.wmRunning()) {
        if (isMaximized(w) == on) return;
        // The state changes before the frame does: done once both have.
        const ::Window frame = d->tracker.rootChildOf(w);
        const std::optional<Rect> before = OuterRect(d->dpy, d->root, frame);
        // In the _NET_WM_STATE request the action is 1 to add and 0 to remove, applied to both
        // maximised states at once.
        SendToRoot(d->dpy, d->root, w, a.netWmState, on ? 1 : 0, long(a.netWmStateMaxVert),
                   long(a.netWmStateMaxHorz), kSourcePager);
        d->waitUntil(
            [&] { return isMaximized(w) == on && OuterRect(d->dpy, d->root, frame) != before; },
            kWmReplyMs);
        return;
    }
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d->dpy, w, &attrs)) return;
    const int border = 2 * attrs.border_width;
    if (on) {
        const std::optional<Rect> r = OuterRect(d->dpy, d->root, w);
        // The geometry is saved only when the window is not maximised already, so a second "on"
        // does not replace the saved size with the full-screen one. The saved values are the outer
        // left, top, width and height.
        if (!isMaximized(w) && r) {
            const long saved[4] = {r->left, r->top, r->width(), r->height()};
            XChangeProperty(d->dpy, w, a.restoreGeometry, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(saved), 4);
        }
        const Point screen = size();
        // The window size excludes the border, so with its border the window covers the screen.
        // Example: a 1920x1080 screen and a border width of 1 give a 1918x1078 window at (0,0).
        XMoveResizeWindow(d->dpy, w, 0, 0, unsigned(std::max(1, screen.x - border)),
                          unsigned(std::max(1, screen.y - border)));
        XMapWindow(d->dpy, w);
    } else {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Deleting on read makes the saved geometry a one-time restore: a second "off" finds
        // nothing and leaves the window where it is. The saved outer size loses the border again,
        // so a saved width of 304 with a border width of 2 comes back as 300.
        if (XGetWindowProperty(d->dpy, w, a.restoreGeometry, 0, 4, True, XA_CARDINAL, &type,
                               &format, &count, &after, &data) == Success &&
            data && count == 4) {
            const auto* g = reinterpret_cast<const long*>(data);
            XMoveResizeWindow(d->dpy, w, int(g[0]), int(g[1]),
                              unsigned(std::max(1L, g[2] - border)),
                              unsigned(std::max(1L, g[3] - border)));
        }
        if (data) XFree(data);
    }
    // Written on both paths without a manager, even when no saved geometry was found.
    EditNetState(d->dpy, a, w, {a.netWmStateMaxVert, a.netWmStateMaxHorz}, on);
    d->refresh();
}

// Returns false when the window does not exist, and for Minimize or Maximize of a window that is
// not top-level. Every other command returns true.
bool X11Desktop::show(WindowId window, ShowCommand command) {
    const ::Window w = ::Window(window);
    if (!exists(window)) return false;
    const bool topLevel = d->tracker.isTopLevel(w);
    const bool managed = d->tracker.wmRunning();
    switch (command) {
        case ShowCommand::Minimize:
            if (!topLevel) return false;
            if (d->tracker.wmState(w) == IconicState) return true;
            if (managed) {
                // XIconifyWindow sends the ICCCM WM_CHANGE_STATE request to the root; the code
                // then waits up to kWmReplyMs for WM_STATE to become Iconic.
                XIconifyWindow(d->dpy, w, DefaultScreen(d->dpy));
                d->waitUntil([&] { return d->tracker.wmState(w) == IconicState; }, kWmReplyMs);
            } else {
                // Without a manager, this writes the properties a manager would write and then
                // unmaps the window, so isMinimized and isVisible still report an icon.
                SetWmState(d->dpy, d->atoms, w, IconicState);
                EditNetState(d->dpy, d->atoms, w, {d->atoms.netWmStateHidden}, true);
                XUnmapWindow(d->dpy, w);
                d->refresh();
            }
            return true;
        // The first case that applies is taken: iconic windows are deiconified, maximised windows
        // are unmaximised, and unmapped windows are mapped. A window in none of these states is
        // left alone, and the result is still true.
        case ShowCommand::Restore:
            if (topLevel && d->tracker.wmState(w) == IconicState) {
                deiconify(w);
            } else if (topLevel && isMaximized(w)) {
                setMaximized(w, false);
            } else if (!d->tracker.mapped(w)) {
                XMapWindow(d->dpy, w);
                if (managed && topLevel) {
                    d->waitUntil([&] { return d->tracker.viewable(w); }, kWmReplyMs);
                }
                d->refresh();
            }
            return true;
        case ShowCommand::Maximize:
            if (!topLevel) return false;
            // An iconic window is restored first, so the window is shown when the maximise
            // happens.
            if (d->tracker.wmState(w) == IconicState) deiconify(w);
            setMaximized(w, true);
            return true;
        case ShowCommand::Hide:
            if (managed && topLevel) {
                // XWithdrawWindow unmaps the window and also sends the ICCCM synthetic UnmapNotify
                // to the root, so the manager moves the window to the withdrawn state.
                XWithdrawWindow(d->dpy, w, DefaultScreen(d->dpy));
            } else {
                XUnmapWindow(d->dpy, w);
            }
            d->refresh();
            return true;
        case ShowCommand::Show:
            XMapWindow(d->dpy, w);
            d->refresh();
            return true;
    }
    return false;
}

// topLeft and size describe the outer frame corner and the outer size; a nullopt keeps the current
// value.
bool X11Desktop::moveResize(WindowId window, std::optional<Point> topLeft,
                            std::optional<Point> size) {
    const ::Window w = ::Window(window);
    if (!exists(window)) return false;
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d->dpy, w, &attrs)) return false;
    const ::Window frame = d->tracker.isTopLevel(w) ? d->tracker.rootChildOf(w) : 0;
    if (frame != 0 && frame != w && d->tracker.wmRunning()) {
        // Inside a frame: ask the window manager to place the frame's outer corner and to give
        // the frame the outer size, the decorations taken off for the client.
        const std::optional<Rect> before = OuterRect(d->dpy, d->root, frame);
        if (!before) return false;
        const int x = topLeft ? topLeft->x : before->left;
        const int y = topLeft ? topLeft->y : before->top;
        // The decorations are the frame's outer size minus the client's size. Example: a frame of
        // 820x630 around an 800x600 client has 20x30 of decorations, so an asked size of 1000x700
        // gives the client 980x670.
        const int width =
            size ? std::max(1, size->x - (before->width() - attrs.width)) : attrs.width;
        const int height =
            size ? std::max(1, size->y - (before->height() - attrs.height)) : attrs.height;
        const Atoms& a = d->atoms;
        if (d->tracker.wmSupports(a.netMoveResizeWindow)) {
            // EWMH layout: the low byte is the gravity, bits 8 to 11 mark which of x, y, width and
            // height are given, and bits 12 and 13 hold the source. NorthWest gravity places the
            // frame's outer top-left corner at x,y.
            const long flags = NorthWestGravity | (topLeft ? (1L << 8) | (1L << 9) : 0) |
                               (size ? (1L << 10) | (1L << 11) : 0) | (kSourcePager << 12);
            SendToRoot(d->dpy, d->root, w, a.netMoveResizeWindow, flags, x, y, width, height);
        } else {
            XMoveResizeWindow(d->dpy, w, x, y, unsigned(width), unsigned(height));
        }
        if (d->tracker.wmSupports(a.netRestackWindow)) {
            // The restack request carries the pager source, no sibling (0) and Above, which raises
            // the window to the top.
            SendToRoot(d->dpy, d->root, w, a.netRestackWindow, kSourcePager, 0, Above);
        } else {
            XRaiseWindow(d->dpy, w);
        }
        // Done when the frame is where it was asked to be, or the manager placed it otherwise
        // (size hints, screen edges).
        const Rect wanted{x, y, size ? x + size->x : x + before->width(),
                          size ? y + size->y : y + before->height()};
        // No wait when nothing is to change. Otherwise the wait ends when the frame is gone, has
        // reached the wanted rect, or has moved anywhere else.
        if (wanted != *before) {
            d->waitUntil(
                [&] {
                    const std::optional<Rect> now = OuterRect(d->dpy, d->root, frame);
                    return !now || *now == wanted || *now != *before;
                },
                kWmReplyMs);
        }
        return true;
    }
    // The direct path handles windows that are not top-level, top-level windows without a distinct
    // frame, and all windows when no manager runs. One configure request raises the window and
    // optionally moves and resizes it; the border is taken off the outer size, so 304 with a
    // border width of 2 gives 300.
    XWindowChanges changes{};
    unsigned int mask = CWStackMode;
    changes.stack_mode = Above;
    if (topLeft) {
        changes.x = topLeft->x;
        changes.y = topLeft->y;
        mask |= CWX | CWY;
    }
    if (size) {
        changes.width = std::max(1, size->x - 2 * attrs.border_width);
        changes.height = std::max(1, size->y - 2 * attrs.border_width);
        mask |= CWWidth | CWHeight;
    }
    XConfigureWindow(d->dpy, w, mask, &changes);
    d->refresh();
    return true;
}

std::int64_t X11Desktop::processId(WindowId window) {
    return window == 0 ? 0 : d->tracker.pid(::Window(window));
}

std::uint64_t X11Desktop::changeCounter() {
    // Pending events are pumped first, so the count includes changes that are already queued.
    d->pump();
    return d->tracker.changes();
}

// Returns true at once if the counter already differs from seen. Otherwise it waits once, up to
// timeoutMs, for the connection to become readable, then pumps and compares again. Events that
// leave the model unchanged therefore give false before the full timeout has passed.
bool X11Desktop::waitForChange(std::uint64_t seen, int timeoutMs) {
    d->pump();
    if (d->tracker.changes() != seen) return true;
    d->waitReadable(timeoutMs);
    d->pump();
    return d->tracker.changes() != seen;
}

}  // namespace tl::x11
