/*
 * Keeps a local mirror of the X window tree that is filled only as queries need it. A window
 * enters through its ancestors' child lists, which locate reads with XQueryTree. Each list is read
 * only after SubstructureNotify is selected on its owner, so handleEvent can keep it current from
 * then on. Per-window properties (title, class, WM_STATE, _NET_WM_STATE, process id) and root
 * properties (active window, manager check window, supported atoms, client list) are cached in
 * optionals, and PropertyNotify clears them. Every event from the display must pass through
 * handleEvent, or the mirror drifts from the server. The queries on top of the mirror decide which
 * window in each root child's subtree stands for a program's top-level window.
 */
#include "platform/x11/windowtracker.h"

#include <unistd.h>

#include <QByteArray>
#include <algorithm>
#include <iterator>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace tl::x11 {

namespace {

// Nested windows deeper than this are not followed (X allows any depth; no program needs it).
constexpr int kMaxDepth = 256;

// Truncating first and cutting at NUL second gives the same result either way. For example, a
// 300-character title with a NUL at index 10 comes back as 10 characters.
QString CutSystemText(QString text) {
    text.truncate(255);
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0) text.truncate(nul);
    return text;
}

// Lets std::unique_ptr free memory that Xlib returned; a null pointer is skipped.
struct XFreeDeleter {
    void operator()(void* p) const {
        if (p) XFree(p);
    }
};

// Xlib hands format-32 property data back as an array of C longs, whatever the server's 32-bit
// units are. Window and Atom are both unsigned long, so one reinterpretation serves both. A
// partial trailing element is dropped by the division: 24 bytes on a 64-bit build give 3 values.
std::vector<Window> AtomsOrWindows(const QByteArray& data) {
    const auto* values = reinterpret_cast<const unsigned long*>(data.constData());
    return std::vector<Window>(values, values + data.size() / qsizetype(sizeof(unsigned long)));
}

}  // namespace

// names and targets must stay in the same order; the static_assert below checks only that their
// counts match.
Atoms::Atoms(Display* dpy) {
    const char* names[] = {"WM_STATE",
                           "WM_PROTOCOLS",
                           "WM_DELETE_WINDOW",
                           "WM_CHANGE_STATE",
                           "WM_CLIENT_MACHINE",
                           "UTF8_STRING",
                           "COMPOUND_TEXT",
                           "_NET_WM_NAME",
                           "_NET_WM_PID",
                           "_NET_ACTIVE_WINDOW",
                           "_NET_SUPPORTING_WM_CHECK",
                           "_NET_SUPPORTED",
                           "_NET_CLIENT_LIST",
                           "_NET_CLOSE_WINDOW",
                           "_NET_MOVERESIZE_WINDOW",
                           "_NET_RESTACK_WINDOW",
                           "_NET_WM_STATE",
                           "_NET_WM_STATE_HIDDEN",
                           "_NET_WM_STATE_MAXIMIZED_VERT",
                           "_NET_WM_STATE_MAXIMIZED_HORZ",
                           "_TASKLOOM_RESTORE_GEOMETRY"};
    Atom* targets[] = {
        &wmState,         &wmProtocols,      &wmDeleteWindow,       &wmChangeState,
        &wmClientMachine, &utf8String,       &compoundText,         &netWmName,
        &netWmPid,        &netActiveWindow,  &netSupportingWmCheck, &netSupported,
        &netClientList,   &netCloseWindow,   &netMoveResizeWindow,  &netRestackWindow,
        &netWmState,      &netWmStateHidden, &netWmStateMaxVert,    &netWmStateMaxHorz,
        &restoreGeometry};
    constexpr int kCount = int(std::size(names));
    static_assert(kCount == int(std::size(targets)));
    Atom values[kCount] = {};
    // With only_if_exists False, the server creates any name it does not yet know, so no value
    // comes back as None.
    XInternAtoms(dpy, const_cast<char**>(names), kCount, False, values);  // one round trip
    for (int i = 0; i < kCount; ++i)
        *targets[i] = values[i];
}

WindowTracker::WindowTracker(Display* dpy, const Atoms& atoms)
    : dpy_(dpy), atoms_(atoms), root_(DefaultRootWindow(dpy)), clientPids_(dpy) {
    // Passing one byte less than the buffer keeps a terminating NUL even when gethostname
    // truncates the name. hostName_ is what pid compares WM_CLIENT_MACHINE against.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) hostName_ = QString::fromLocal8Bit(host);
    // The root node is set up by hand, and its attributes are never loaded. It counts as mapped,
    // so viewable stops there, and it is never forgotten.
    Node& root = nodes_[root_];
    root.isMapped = true;
    root.overrideRedirect = false;
    root.inputOnly = false;
    select(root_, root, SubstructureNotifyMask | PropertyChangeMask);
    // Only once the server has the selection does every later change reach us.
    XSync(dpy_, False);
}

// --- reading the server ---

WindowTracker::Node* WindowTracker::find(Window w) {
    const auto it = nodes_.find(w);
    return it == nodes_.end() ? nullptr : &it->second;
}

// XSelectInput replaces a window's whole event mask, so node.mask carries the union of everything
// selected so far. The request is sent only when the new mask adds bits.
void WindowTracker::select(Window w, Node& node, long mask) {
    if ((node.mask | mask) == node.mask) return;
    node.mask |= mask;
    XSelectInput(dpy_, w, node.mask);
}

// nodes_[w] keeps the cached data of a node that already exists; only the parent is overwritten.
WindowTracker::Node& WindowTracker::add(Window w, Window parent) {
    Node& node = nodes_[w];
    node.parent = parent;
    return node;
}

// Replaces the node's child list with the server's, in XQueryTree's bottom-to-top stacking order.
// Listed children that are unknown are added. Known ones that sit under another parent are moved
// here. Former children that still name this window as parent but are no longer listed are
// forgotten with their subtrees. A failed query leaves the list empty.
void WindowTracker::loadKids(Window w, Node& node) {
    // Selecting first: every change after the list was read arrives as an event.
    select(w, node, SubstructureNotifyMask);
    Window rootReturn = 0, parentReturn = 0, *list = nullptr;
    unsigned int count = 0;
    std::vector<Window> kids;
    if (XQueryTree(dpy_, w, &rootReturn, &parentReturn, &list, &count)) {
        kids.assign(list, list + count);
        if (list) XFree(list);
    }
    // A copy, because the loop below looks at the former list after node.kids has been replaced.
    const std::vector<Window> previous = node.kids;
    node.kids = kids;
    node.kidsKnown = true;
    for (Window old : previous) {
        const Node* n = find(old);
        // A former child that another event has already moved under a different parent keeps its
        // node.
        if (n && n->parent == w && std::find(kids.begin(), kids.end(), old) == kids.end())
            forget(old);
    }
    for (Window kid : kids) {
        Node* n = find(kid);
        if (!n) {
            add(kid, w);
        } else if (n->parent != w) {
            detach(kid);
            n->parent = w;
        }
    }
}

// A map state learned from Map/UnmapNotify is never overwritten; the server's answer only fills an
// unknown one.
void WindowTracker::loadAttributes(Window w, Node& node) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy_, w, &attrs)) {
        node.isMapped = false;
        // Marking it override-redirect and input-only makes clientOfRootChild reject it.
        node.overrideRedirect = true;  // a window that is gone stands for nothing
        node.inputOnly = true;
        return;
    }
    if (!node.isMapped) node.isMapped = attrs.map_state != IsUnmapped;
    node.overrideRedirect = attrs.override_redirect != 0;
    node.inputOnly = attrs.c_class == InputOnly;
}

// Walks up with XQueryTree, for at most kMaxDepth levels, until it reaches a known ancestor. It
// then walks back down, loading each ancestor's child list, so the window enters the mirror the
// same way every other window does. It returns null for a window of another screen, a root, a
// window that vanished between requests, or one nested deeper than the limit.
WindowTracker::Node* WindowTracker::locate(Window w) {
    if (w == 0) return nullptr;
    if (Node* n = find(w)) return n;
    // Unknown: find its place through its ancestors, loading their children lists.
    std::vector<Window> chain{w};
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        Window rootReturn = 0, parent = 0, *list = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(dpy_, chain.back(), &rootReturn, &parent, &list, &count)) return nullptr;
        if (list) XFree(list);
        // A different rootReturn means a window of another screen; a parent of 0 means the window
        // is itself a root.
        if (rootReturn != root_ || parent == 0) return nullptr;  // another screen's window
        if (find(parent)) break;
        chain.push_back(parent);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (find(*it)) continue;
        Window rootReturn = 0, parent = 0, *list = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(dpy_, *it, &rootReturn, &parent, &list, &count)) return nullptr;
        if (list) XFree(list);
        Node* p = find(parent);
        if (!p) return nullptr;
        loadKids(parent, *p);
        // The window may have been destroyed between the two requests.
        if (!find(*it)) return nullptr;
    }
    return find(w);
}

// The length argument counts 32-bit units, so at most 1 << 16 of them (256 KiB) are read, and a
// longer value is cut short. It returns an empty array on a failed request, a missing property, or
// a type other than the one asked for. actual still receives the type the server reported in that
// last case.
QByteArray WindowTracker::readProperty(Window w, Atom property, Atom type, Atom* actual) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy_, w, property, 0, 1 << 16, False, type, &actualType, &format, &count,
                           &after, &data) != Success) {
        return {};
    }
    std::unique_ptr<unsigned char, XFreeDeleter> owned(data);
    if (actual) *actual = actualType;
    if (!data || actualType == 0 || (type != AnyPropertyType && actualType != type)) return {};
    // Format-32 items occupy a long each in Xlib's buffer: 3 items make 24 bytes on a 64-bit
    // build. Format 8 is one byte per item, and format 16 is two.
    const int unit = format == 32 ? int(sizeof(long)) : format / 8;
    return QByteArray(reinterpret_cast<const char*>(data), int(count) * unit);
}

// The property names are listed once per node, after PropertyChangeMask is selected. From then on
// onProperty keeps that sorted list current, so a later check of an absent property sends no
// request.
bool WindowTracker::has(Window w, Node& node, Atom property) {
    if (!node.present) {
        select(w, node, PropertyChangeMask);
        int count = 0;
        Atom* list = XListProperties(dpy_, w, &count);
        node.present = std::vector<Atom>(list, list + (list ? count : 0));
        if (list) XFree(list);
        std::sort(node.present->begin(), node.present->end());
    }
    return std::binary_search(node.present->begin(), node.present->end(), property);
}

// UTF8_STRING is decoded directly. COMPOUND_TEXT goes through Xlib's conversion, which returns
// Success or a positive count of unconvertible characters, hence >= Success; only the first string
// is kept. STRING, any other type, and a failed conversion are read as Latin-1.
QString WindowTracker::readText(Window w, Atom property) {
    Atom type = 0;
    const QByteArray raw = readProperty(w, property, AnyPropertyType, &type);
    if (raw.isEmpty()) return {};
    if (type == atoms_.utf8String) return QString::fromUtf8(raw);
    if (type == atoms_.compoundText) {
        XTextProperty text{reinterpret_cast<unsigned char*>(const_cast<char*>(raw.constData())),
                           type, 8, static_cast<unsigned long>(raw.size())};
        char** list = nullptr;
        int count = 0;
        if (Xutf8TextPropertyToTextList(dpy_, &text, &list, &count) >= Success && list) {
            const QString out = count > 0 ? QString::fromUtf8(list[0]) : QString();
            XFreeStringList(list);
            return out;
        }
    }
    return QString::fromLatin1(raw);
}

// --- queries ---

std::vector<Window> WindowTracker::children(Window w) {
    Node* node = locate(w);
    if (!node) return {};
    if (!node->kidsKnown) loadKids(w, *node);
    return node->kids;
}

Window WindowTracker::parentOf(Window w) {
    const Node* node = locate(w);
    return node ? node->parent : 0;
}

bool WindowTracker::exists(Window w) {
    return locate(w) != nullptr;
}

// A map state known from events is used first; the server is asked only when it is unknown.
bool WindowTracker::mapped(Window w) {
    Node* node = locate(w);
    if (!node) return false;
    if (!node->isMapped) loadAttributes(w, *node);
    return *node->isMapped;
}

// A window is viewable when it and every ancestor up to the root are mapped. mapped has already
// located each window, so find cannot return null here.
bool WindowTracker::viewable(Window w) {
    for (int depth = 0; depth < kMaxDepth && w != 0; ++depth) {
        if (w == root_) return true;
        if (!mapped(w)) return false;
        w = find(w)->parent;
    }
    return false;
}

// _NET_WM_NAME is preferred, and WM_NAME is the fallback when it is absent or empty. An empty
// title is cached too, until either property changes.
QString WindowTracker::title(Window w) {
    Node* node = locate(w);
    if (!node) return {};
    if (!node->titleText) {
        QString text;
        if (has(w, *node, atoms_.netWmName)) text = readText(w, atoms_.netWmName);
        if (text.isEmpty() && has(w, *node, XA_WM_NAME)) text = readText(w, XA_WM_NAME);
        node->titleText = CutSystemText(text);
    }
    return *node->titleText;
}

// For example, "xterm\0XTerm\0" yields "XTerm": the part after the first NUL, with the trailing
// NUL cut off by CutSystemText. Data without any NUL yields an empty name.
QString WindowTracker::className(Window w) {
    Node* node = locate(w);
    if (!node) return {};
    if (!node->classText) {
        // WM_CLASS holds the instance name and the class name, each ended by a NUL.
        const QByteArray raw =
            has(w, *node, XA_WM_CLASS) ? readProperty(w, XA_WM_CLASS, XA_STRING) : QByteArray();
        const qsizetype end = raw.indexOf('\0');
        node->classText =
            CutSystemText(end < 0 ? QString() : QString::fromLatin1(raw.mid(end + 1)));
    }
    return *node->classText;
}

// The first long of WM_STATE, or -1 when the property is absent or too short. Callers treat any
// value >= 0 as "the window carries WM_STATE".
long WindowTracker::wmState(Window w) {
    Node* node = locate(w);
    if (!node) return -1;
    if (!node->state) {
        const QByteArray raw = has(w, *node, atoms_.wmState)
                                   ? readProperty(w, atoms_.wmState, atoms_.wmState)
                                   : QByteArray();
        node->state = raw.size() >= qsizetype(sizeof(long))
                          ? *reinterpret_cast<const long*>(raw.constData())
                          : -1;
    }
    return *node->state;
}

bool WindowTracker::hasNetState(Window w, Atom state) {
    Node* node = locate(w);
    if (!node) return false;
    if (!node->netState) {
        node->netState = has(w, *node, atoms_.netWmState)
                             ? AtomsOrWindows(readProperty(w, atoms_.netWmState, XA_ATOM))
                             : std::vector<Atom>();
    }
    return std::find(node->netState->begin(), node->netState->end(), state) !=
           node->netState->end();
}

// Walks from w up toward the root and stops at the first window whose _NET_WM_PID is nonzero. A
// pid whose WM_CLIENT_MACHINE names another host is stored as -1. That ends the walk, and the
// caller gets 0. When the walk finds nothing, clientPids_ is asked, and its answer is cached in
// pidByClient_ under the key its clientOf gives.
std::int64_t WindowTracker::pid(Window w) {
    const Window start = w;
    for (int depth = 0; depth < kMaxDepth && w != 0 && w != root_; ++depth) {
        Node* node = locate(w);
        if (!node) return 0;
        if (!node->processId) {
            const QByteArray raw = has(w, *node, atoms_.netWmPid)
                                       ? readProperty(w, atoms_.netWmPid, XA_CARDINAL)
                                       : QByteArray();
            std::int64_t value = raw.size() >= qsizetype(sizeof(long))
                                     ? *reinterpret_cast<const long*>(raw.data())
                                     : 0;
            // A process id means something only on the machine the program runs on.
            if (value != 0) {
                const QByteArray machine = readProperty(w, atoms_.wmClientMachine, XA_STRING);
                if (!machine.isEmpty() &&
                    QString::fromLatin1(machine).section(QChar(0), 0, 0) != hostName_)
                    value = -1;
            }
            node = find(w);
            node->processId = value;
        }
        if (*node->processId != 0) return std::max<std::int64_t>(*node->processId, 0);
        w = node->parent;
    }
    // A start window of 0, or one locate could not place, gives 0.
    if (!find(start)) return 0;
    const Window base = clientPids_.clientOf(start);
    const auto known = pidByClient_.find(base);
    if (known != pidByClient_.end()) return known->second;
    return pidByClient_[base] = clientPids_.of(start);
}

// The result is cached until the root's or any tracked window's _NET_SUPPORTING_WM_CHECK changes,
// or the check window is forgotten.
Window WindowTracker::wmCheckWindow() {
    if (!wmCheck_) {
        // The check window names itself: a value left behind by a window manager that died
        // names a window that no longer does.
        const std::vector<Window> check =
            AtomsOrWindows(readProperty(root_, atoms_.netSupportingWmCheck, XA_WINDOW));
        Window found = 0;
        if (!check.empty() && check[0] != 0) {
            const std::vector<Window> self =
                AtomsOrWindows(readProperty(check[0], atoms_.netSupportingWmCheck, XA_WINDOW));
            if (!self.empty() && self[0] == check[0]) found = check[0];
        }
        wmCheck_ = found;
    }
    return *wmCheck_;
}

Window WindowTracker::activeWindow() {
    if (!active_) {
        const std::vector<Window> active =
            AtomsOrWindows(readProperty(root_, atoms_.netActiveWindow, XA_WINDOW));
        active_ = active.empty() ? 0 : active[0];
    }
    return *active_;
}

bool WindowTracker::wmSupports(Atom atom) {
    if (!wmRunning()) return false;
    if (!supported_) supported_ = AtomsOrWindows(readProperty(root_, atoms_.netSupported, XA_ATOM));
    return std::find(supported_->begin(), supported_->end(), atom) != supported_->end();
}

// clients_ is set once it has been read. Its inner optional is empty when the root has no
// _NET_CLIENT_LIST of type WINDOW, and then the result is null. The list is sorted for
// binary_search. The pointer stays valid until handleEvent sees that property change.
const std::vector<Window>* WindowTracker::clientList() {
    if (!clients_) {
        Atom type = 0;
        const QByteArray raw = readProperty(root_, atoms_.netClientList, XA_WINDOW, &type);
        if (type == XA_WINDOW) {
            std::vector<Window> list = AtomsOrWindows(raw);
            std::sort(list.begin(), list.end());
            clients_ = std::optional<std::vector<Window>>(std::move(list));
        } else {
            clients_ = std::optional<std::vector<Window>>();
        }
    }
    return *clients_ ? &**clients_ : nullptr;
}

// Looks for the client inside a frame. It tries a direct child that is in the client list first,
// then a direct child that carries WM_STATE, a title or a class. Only then does it recurse, depth
// - 1 more levels. With depth 2, children and grandchildren are searched.
Window WindowTracker::clientInside(Window w, int depth, const std::vector<Window>* clients) {
    const std::vector<Window> kids = children(w);
    if (clients) {
        for (Window kid : kids)
            if (std::binary_search(clients->begin(), clients->end(), kid)) return kid;
    }
    // While a window manager takes a window in, its client list and WM_STATE come after the
    // reparenting: a framed window that has WM_STATE or describes itself is the client.
    for (Window kid : kids)
        if (wmState(kid) >= 0 || !title(kid).isEmpty() || !className(kid).isEmpty()) return kid;
    if (depth <= 1) return 0;
    for (Window kid : kids)
        if (const Window c = clientInside(kid, depth - 1, clients)) return c;
    return 0;
}

// Decides which window represents a root child. The answer is 0 for an override-redirect or
// input-only window, and for the manager's check window. When a manager runs, the root child
// itself is the answer if it is listed (or has WM_STATE when there is no list); otherwise a client
// inside it, or else itself if it describes itself. Without a manager, the root child counts when
// it has WM_STATE, is mapped, or describes itself.
Window WindowTracker::clientOfRootChild(Window r) {
    Node* node = locate(r);
    if (!node) return 0;
    // onCreate sets overrideRedirect but never inputOnly, so a newly created window gets one
    // attribute read here.
    if (!node->overrideRedirect || !node->inputOnly) loadAttributes(r, *node);
    node = find(r);
    if (*node->overrideRedirect || *node->inputOnly) return 0;
    if (wmRunning()) {
        if (r == wmCheckWindow()) return 0;
        const std::vector<Window>* clients = clientList();
        if (clients ? std::binary_search(clients->begin(), clients->end(), r) : wmState(r) >= 0)
            return r;
        if (const Window c = clientInside(r, 2, clients)) return c;
        // A window the manager does not manage (never shown, or withdrawn) that describes
        // itself is a hidden top-level window.
        return !title(r).isEmpty() || !className(r).isEmpty() ? r : 0;
    }
    if (wmState(r) >= 0 || mapped(r)) return r;
    return !title(r).isEmpty() || !className(r).isEmpty() ? r : 0;
}

// Root children are visited from the top of the stack down, so the result runs from the frontmost
// window to the one furthest back.
std::vector<Window> WindowTracker::topLevels() {
    std::vector<Window> out;
    const std::vector<Window> kids = children(root_);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        const Window c = clientOfRootChild(*it);
        if (c == 0) continue;
        out.push_back(c);
        // Focus changes of top-level windows wake waits on the foreground window.
        if (Node* node = find(c)) select(c, *node, FocusChangeMask);
    }
    return out;
}

// Returns the ancestor directly below the root. It returns 0 for the root itself, for 0, for a
// window locate cannot place (parentOf gives 0), and past kMaxDepth.
Window WindowTracker::rootChildOf(Window w) {
    for (int depth = 0; depth < kMaxDepth && w != 0 && w != root_; ++depth) {
        const Window p = parentOf(w);
        if (p == root_) return w;
        w = p;
    }
    return 0;
}

// Take a frame F whose children are a title bar T and a client C. topLevelOf(F) and topLevelOf(C)
// give C. topLevelOf(T) walks T, F without meeting C and gives 0.
Window WindowTracker::topLevelOf(Window w) {
    const Window r = rootChildOf(w);
    if (r == 0) return 0;
    const Window client = clientOfRootChild(r);
    if (client == 0) return 0;
    if (w == r) return client;  // a frame stands for its client
    for (Window x = w; x != 0 && x != r; x = parentOf(x))
        if (x == client) return client;
    return 0;
}

// --- events ---

void WindowTracker::detach(Window w) {
    // Only the parent's list changes; node->parent still names the old parent until attach or
    // forget.
    Node* node = find(w);
    if (!node) return;
    if (Node* p = find(node->parent)) std::erase(p->kids, w);
}

void WindowTracker::attach(Window w, Window parent) {
    Node* node = find(w);
    Node* p = find(parent);
    if (!node || !p) return;
    node->parent = parent;
    if (std::find(p->kids.begin(), p->kids.end(), w) == p->kids.end()) p->kids.push_back(w);
}

// Drops the window and every descendant that still names it as parent. The child list is copied
// because each recursive forget detaches the child, which erases it from this node's list. The
// root is never dropped.
void WindowTracker::forget(Window w) {
    if (w == root_) return;
    Node* node = find(w);
    if (!node) return;
    detach(w);
    const std::vector<Window> kids = node->kids;
    for (Window kid : kids) {
        const Node* k = find(kid);
        if (k && k->parent == w) forget(kid);
    }
    nodes_.erase(w);
    if (wmCheck_ && *wmCheck_ == w) wmCheck_.reset();
}

// A window under a parent whose list was never read is skipped; the window enters when that list
// is loaded.
void WindowTracker::onCreate(const XCreateWindowEvent& e) {
    Node* p = find(e.parent);
    if (!p || !p->kidsKnown) return;  // read when that list is first needed
    if (find(e.window)) {
        attach(e.window, e.parent);
        return;
    }
    Node& node = add(e.window, e.parent);
    node.isMapped = false;
    node.overrideRedirect = e.override_redirect != 0;
    find(e.parent)->kids.push_back(e.window);  // new windows go on top of their siblings
}

void WindowTracker::onDestroy(const XDestroyWindowEvent& e) {
    forget(e.window);
    pidByClient_.erase(clientPids_.clientOf(e.window));
}

// The event arrives once for each window that selected it, here both the old and the new parent.
// The first report moves the node, and the second finds it already in place. The map state is left
// unknown, to be read again when next needed.
void WindowTracker::onReparent(const XReparentEvent& e) {
    Node* node = find(e.window);
    Node* p = find(e.parent);
    if (node && node->parent == e.parent) return;  // the second report of the same move
    if (!p || !p->kidsKnown) {
        forget(e.window);  // read again when its new parent's list is needed
        return;
    }
    if (!node) {
        node = &add(e.window, e.parent);
        node->overrideRedirect = e.override_redirect != 0;
    } else {
        detach(e.window);
    }
    node->isMapped.reset();
    attach(e.window, e.parent);
}

void WindowTracker::restacked(Window parent) {
    // The order of a list changed in a way the event does not pin down: read it again.
    if (Node* p = find(parent)) p->kidsKnown = false;
}

// On the root, only the root-level caches are cleared. On other windows, the sorted property list
// is kept in step: a new atom is inserted at its lower_bound so the list stays sorted. Then the
// cached values read from that property are cleared.
void WindowTracker::onProperty(const XPropertyEvent& e) {
    if (e.window == root_) {
        if (e.atom == atoms_.netActiveWindow) active_.reset();
        if (e.atom == atoms_.netSupportingWmCheck) wmCheck_.reset();
        if (e.atom == atoms_.netSupported) supported_.reset();
        if (e.atom == atoms_.netClientList) clients_.reset();
        return;
    }
    Node* node = find(e.window);
    if (!node) return;
    if (node->present) {
        std::vector<Atom>& present = *node->present;
        const auto at = std::lower_bound(present.begin(), present.end(), e.atom);
        const bool there = at != present.end() && *at == e.atom;
        if (e.state == PropertyNewValue && !there) present.insert(at, e.atom);
        if (e.state == PropertyDelete && there) present.erase(at);
    }
    if (e.atom == XA_WM_NAME || e.atom == atoms_.netWmName) node->titleText.reset();
    if (e.atom == XA_WM_CLASS) node->classText.reset();
    if (e.atom == atoms_.wmState) node->state.reset();
    if (e.atom == atoms_.netWmState) node->netState.reset();
    if (e.atom == atoms_.netWmPid || e.atom == atoms_.wmClientMachine) node->processId.reset();
    // The check window's own self-reference is part of wmCheckWindow's verdict, so a change on any
    // window clears it.
    if (e.atom == atoms_.netSupportingWmCheck) wmCheck_.reset();
}

// changes_ counts the events that changed, or may have changed, the mirror or the focus. Unknown
// event types, and ConfigureNotify reports that only move or resize, leave it as it is.
void WindowTracker::handleEvent(const XEvent& event) {
    switch (event.type) {
        case CreateNotify:
            onCreate(event.xcreatewindow);
            break;
        case DestroyNotify:
            onDestroy(event.xdestroywindow);
            break;
        case ReparentNotify:
            onReparent(event.xreparent);
            break;
        case MapNotify:
            // A synthetic MapNotify is sent by a client and says nothing about the server's state.
            if (Node* n = find(event.xmap.window); n && !event.xmap.send_event) n->isMapped = true;
            break;
        case UnmapNotify:
            // Synthetic unmaps are a client's withdraw request to the window manager.
            if (Node* n = find(event.xunmap.window); n && !event.xunmap.send_event)
                n->isMapped = false;
            break;
        case ConfigureNotify: {
            const XConfigureEvent& e = event.xconfigure;
            // A report to the window itself, with e.event equal to e.window, is skipped; the
            // reorder is taken from the copy sent to its parent.
            if (e.send_event || e.event == e.window) return;
            Node* p = find(e.event);
            if (!p || !p->kidsKnown) return;
            const auto at = std::find(p->kids.begin(), p->kids.end(), e.window);
            const auto below =
                e.above == 0 ? p->kids.end() : std::find(p->kids.begin(), p->kids.end(), e.above);
            // An unknown window or sibling means the local list cannot be patched, so it is read
            // again.
            if (at == p->kids.end() || (e.above != 0 && below == p->kids.end())) {
                restacked(e.event);
            } else if (e.above == 0 ? at != p->kids.begin() : at != below + 1) {
                p->kids.erase(at);
                const auto anchor = e.above == 0
                                        ? p->kids.begin()
                                        : std::find(p->kids.begin(), p->kids.end(), e.above) + 1;
                p->kids.insert(anchor, e.window);
            } else {
                return;  // moved or resized: the order is unchanged
            }
            break;
        }
        case CirculateNotify: {
            const XCirculateEvent& e = event.xcirculate;
            Node* p = find(e.event);
            if (!p || !p->kidsKnown || e.event == e.window) return;
            std::erase(p->kids, e.window);
            // The list runs bottom to top, so the top of the stack is the end of the list.
            if (e.place == PlaceOnTop) {
                p->kids.push_back(e.window);
            } else {
                p->kids.insert(p->kids.begin(), e.window);
            }
            break;
        }
        case PropertyNotify:
            onProperty(event.xproperty);
            break;
        case FocusIn:
        case FocusOut:
            break;
        default:
            return;
    }
    ++changes_;
}

}  // namespace tl::x11
