// A model of the X server's window tree, kept up to date from the server's structure and
// property events instead of walking the tree for every search. Windows, their children lists and
// their properties are read on first use (selecting the events that keep them true first) and
// then only change when an event says so.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

// Xlib comes after every Qt header: it defines Bool, Status, None and friends as macros.
#include <X11/Xlib.h>

#include "platform/x11/xresource.h"

namespace tl::x11 {

// The atoms the backend speaks.
struct Atoms {
    explicit Atoms(Display* dpy);
    Atom wmState, wmProtocols, wmDeleteWindow, wmChangeState, wmClientMachine;
    Atom utf8String, compoundText, netWmName, netWmPid, netActiveWindow, netSupportingWmCheck;
    Atom netSupported, netClientList, netCloseWindow, netMoveResizeWindow, netRestackWindow;
    Atom netWmState, netWmStateHidden, netWmStateMaxVert, netWmStateMaxHorz;
    // Where a maximised window's earlier geometry is kept when no window manager runs.
    Atom restoreGeometry;
};

class WindowTracker {
public:
    WindowTracker(Display* dpy, const Atoms& atoms);

    // Applies one event of the connection; unrelated events are ignored.
    void handleEvent(const XEvent& event);
    // Grows with every event that may change what a search sees.
    std::uint64_t changes() const { return changes_; }

    // Top-level windows, topmost first: the client windows (inside window-manager frames, the
    // frames themselves never), and root children that are shown or describe themselves
    // with a name or class; never override-redirect windows or the window manager's own.
    std::vector<Window> topLevels();
    // Children in X's stacking order, bottom first: creation order unless restacked.
    std::vector<Window> children(Window w);
    // The X parent; 0 for the root and for windows that do not exist.
    Window parentOf(Window w);
    // The top-level window that holds w (w itself when it is one); 0 when none does.
    Window topLevelOf(Window w);
    bool isTopLevel(Window w) { return w != 0 && topLevelOf(w) == w; }
    // The child of the root that holds w: a top-level window's frame under a window manager.
    Window rootChildOf(Window w);

    bool exists(Window w);
    // Mapped, with every ancestor mapped.
    bool viewable(Window w);
    bool mapped(Window w);
    // Title: _NET_WM_NAME, else WM_NAME; at most 255 characters, cut at the first NUL.
    QString title(Window w);
    // The class part of WM_CLASS, cut the same way.
    QString className(Window w);
    // WM_STATE's state (NormalState, IconicState, ...); -1 without WM_STATE.
    long wmState(Window w);
    bool hasNetState(Window w, Atom state);
    // _NET_WM_PID of the window or its nearest ancestor that has one, else the local process
    // that created the window (X-Resource); 0 when none is known or the window belongs to
    // another machine.
    std::int64_t pid(Window w);

    Window root() const { return root_; }
    // A window manager runs: _NET_SUPPORTING_WM_CHECK names a live window that names itself.
    bool wmRunning() { return wmCheckWindow() != 0; }
    Window wmCheckWindow();
    // _NET_ACTIVE_WINDOW of the root; 0 when unset.
    Window activeWindow();
    // The window manager lists the atom in _NET_SUPPORTED.
    bool wmSupports(Atom atom);

private:
    struct Node {
        Window parent = 0;
        std::vector<Window> kids;  // bottom first
        bool kidsKnown = false;    // kids is the server's list, kept by events
        long mask = 0;             // the events we selected on the window
        std::optional<bool> isMapped;
        std::optional<bool> overrideRedirect;
        std::optional<bool> inputOnly;
        std::optional<QString> titleText;
        std::optional<QString> classText;
        std::optional<bool> described;  // has a name or a class
        std::optional<long> state;
        std::optional<std::int64_t> processId;
        std::optional<std::vector<Atom>> netState;
        // The properties the window has (sorted), kept by PropertyNotify: one request tells
        // which of the others need reading at all.
        std::optional<std::vector<Atom>> present;
    };

    Node* find(Window w);
    // The node of a window, read from the server when the model does not know it yet; nullptr
    // when the window does not exist.
    Node* locate(Window w);
    Node& add(Window w, Window parent);
    void forget(Window w);
    void select(Window w, Node& node, long mask);
    void loadKids(Window w, Node& node);
    void loadAttributes(Window w, Node& node);
    QByteArray readProperty(Window w, Atom property, Atom type, Atom* actual = nullptr);
    // Whether the window has the property, with PropertyChange selected from now on.
    bool has(Window w, Node& node, Atom property);
    QString readText(Window w, Atom property);
    // The top-level client a child of the root stands for; 0 when it stands for none.
    Window clientOfRootChild(Window r);
    Window clientInside(Window w, int depth, const std::vector<Window>* clients);
    const std::vector<Window>* clientList();

    void detach(Window w);
    void attach(Window w, Window parent);
    void onCreate(const XCreateWindowEvent& e);
    void onDestroy(const XDestroyWindowEvent& e);
    void onReparent(const XReparentEvent& e);
    void onProperty(const XPropertyEvent& e);
    void restacked(Window parent);

    Display* dpy_;
    const Atoms& atoms_;
    Window root_;
    std::unordered_map<Window, Node> nodes_;
    std::uint64_t changes_ = 0;
    QString hostName_;
    ClientPids clientPids_;
    // Process ids of X clients by their resource base, dropped when a window of theirs goes
    // (a later client may get the same base).
    std::unordered_map<Window, std::int64_t> pidByClient_;

    // Root properties, read on first use and dropped by their PropertyNotify.
    std::optional<Window> wmCheck_;
    std::optional<Window> active_;
    std::optional<std::vector<Atom>> supported_;
    std::optional<std::optional<std::vector<Window>>> clients_;
};

}  // namespace tl::x11
