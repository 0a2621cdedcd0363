// The platform layer: everything the engine and the commands need from the desktop, one small
// interface per concern. Backends: sim/ (an in-memory desktop for tests and dry runs) and x11/
// (a real X server). Nothing outside platform/x11 sees Xlib.
#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tl {

// A window handle as scripts see it: an integer, 0 for none.
using WindowId = std::uint64_t;

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains(Point p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    bool operator==(const Rect&) const = default;
};

enum class ShowCommand { Restore, Maximize, Minimize, Hide, Show };

class IWindows {
public:
    virtual ~IWindows() = default;
    // Top-level windows in enumeration order (topmost first), hidden ones included.
    virtual QList<WindowId> topLevelWindows() = 0;
    // Direct children of a window in enumeration order.
    virtual QList<WindowId> childWindows(WindowId parent) = 0;
    virtual WindowId parent(WindowId window) = 0;
    virtual bool exists(WindowId window) = 0;
    // Title: at most 255 characters, cut at the first NUL.
    virtual QString title(WindowId window) = 0;
    virtual QString className(WindowId window) = 0;
    // Text as an edit control reports it (the "get text" messages); may exceed 255 characters.
    virtual QString text(WindowId window) = 0;
    // Shown, with every ancestor shown.
    virtual bool isVisible(WindowId window) = 0;
    virtual bool isMinimized(WindowId window) = 0;
    virtual bool isMaximized(WindowId window) = 0;
    // Outer rectangle in screen coordinates (the frame a user sees).
    virtual std::optional<Rect> rect(WindowId window) = 0;
    virtual Point clientToScreen(WindowId window, Point p) = 0;
    // The top-level window whose title is exactly this text (first in enumeration order).
    virtual WindowId findTopLevelByTitle(const QString& title) = 0;
    virtual WindowId foreground() = 0;
    // The window that has the keyboard focus (a control or a top-level window).
    virtual WindowId focus() = 0;
    // Brings a top-level window to the front and makes it the foreground; restores it first
    // when it is minimised and restore is set.
    virtual bool bringToFront(WindowId window, bool restore) = 0;
    virtual bool setFocus(WindowId window) = 0;
    virtual bool requestClose(WindowId window) = 0;
    virtual bool show(WindowId window, ShowCommand command) = 0;
    // Moves and/or resizes, placing the window at the top of the z-order.
    virtual bool moveResize(WindowId window, std::optional<Point> topLeft,
                            std::optional<Point> size) = 0;
    virtual std::int64_t processId(WindowId window) = 0;
    // A counter that grows whenever the window list, a title or a state changes, and a wait
    // for it to pass a value; waits sleep here instead of polling.
    virtual std::uint64_t changeCounter() = 0;
    virtual bool waitForChange(std::uint64_t seen, int timeoutMs) = 0;
};

// A key of the keyboard layout that produces a character: virtual key plus modifiers.
struct LayoutKey {
    std::uint16_t vk = 0;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

enum class BlockInputResult { Done, Failed, Unsupported };

class IKeyboard {
public:
    virtual ~IKeyboard() = default;
    virtual void keyEvent(std::uint16_t vk, std::uint16_t scan, bool extended, bool up) = 0;
    // A character sent as itself, whatever the layout (the Unicode path).
    virtual void unicodeEvent(char32_t ch, bool up) = 0;
    // The key that types ch on the current layout; nothing when the layout has none.
    virtual std::optional<LayoutKey> layoutLookup(char32_t ch) = 0;
    virtual std::uint16_t scanCode(std::uint16_t vk) = 0;
    virtual bool isKeyDown(std::uint16_t vk) = 0;
    // Caps Lock, Num Lock, Scroll Lock (by virtual key).
    virtual bool toggleState(std::uint16_t vk) = 0;
    virtual BlockInputResult blockInput(bool block) = 0;
    // Whether Alt held while keypad digits are typed makes the character of that code.
    virtual bool typesAltCodes() { return true; }
};

enum class MouseButton { Left, Right, Middle };

class IMouse {
public:
    virtual ~IMouse() = default;
    virtual void moveTo(Point p) = 0;
    virtual void moveBy(int dx, int dy) = 0;
    virtual void button(MouseButton button, bool down) = 0;
    virtual Point position() = 0;
};

class IScreen {
public:
    virtual ~IScreen() = default;
    // Size of the primary screen.
    virtual Point size() = 0;
    virtual int bitsPerPixel() = 0;
    // Colour as red + 256 green + 65536 blue; -1 outside the screen.
    virtual std::int64_t pixel(Point p) = 0;
    // A copy of a rectangle of the screen; a null image when it cannot be read.
    virtual QImage grab(const Rect& area) = 0;
    // An identity of the current mouse cursor shape; equal shapes give equal ids.
    virtual std::uint64_t cursorId() = 0;
    // Caret of the foreground window in screen coordinates; nothing when there is none.
    virtual std::optional<Point> caretPosition() = 0;
    // Wakes a running screen saver and keeps it off until resumed; false when there was
    // nothing to keep off.
    virtual bool suspendScreenSaver() = 0;
    virtual void resumeScreenSaver() = 0;
};

class IClipboard {
public:
    virtual ~IClipboard() = default;
    // Nothing when the clipboard holds no text.
    virtual std::optional<QString> text() = 0;
    virtual bool setText(const QString& text) = 0;
    virtual bool setImage(const QImage& image) = 0;
    // Another program holds the clipboard open, so it cannot be read or written now.
    virtual bool heldOpenByOther() = 0;
};

// A menu of another program, as a tree of items.
struct MenuItem {
    QString caption;
    int commandId = 0;
    bool enabled = true;
    QList<MenuItem> children;
};

class IControls {
public:
    virtual ~IControls() = default;
    virtual bool clickButton(WindowId button) = 0;
    // 0 unchecked, 1 checked, 2 indeterminate; nothing when the window is no check box.
    virtual std::optional<int> checkState(WindowId box) = 0;
    virtual bool setCheckState(WindowId box, int state) = 0;
    virtual bool setText(WindowId control, const QString& text) = 0;
    virtual std::optional<QList<MenuItem>> menuBar(WindowId window) = 0;
    virtual bool postMenuCommand(WindowId window, int commandId) = 0;
    // Rectangles of a tool bar's buttons in client coordinates, in button order.
    virtual QList<Rect> toolbarButtons(WindowId toolbar) = 0;
    // Texts of a tree control's items in visible order.
    virtual QStringList treeItems(WindowId tree) = 0;
    // Texts of a list control's items in one column.
    virtual QStringList listItems(WindowId list, int column) = 0;
};

struct ProcessInfo {
    std::int64_t pid = 0;
    QString exeName;    // file name of the executable
    QString fullPath;   // full path of the executable; empty when unknown
    QString startName;  // the name it was started under when that differs (a script, a link)
};

enum class WindowMode { Normal, Minimized, Maximized, Hidden };

// What starting a program asks for. Its standard input is always empty.
struct StartRequest {
    QString program;  // a path, or a name looked up in PATH
    QStringList arguments;
    QString workingDirectory;  // empty: the current folder
    // The show command of the program's first window; backends that cannot give it at the
    // start leave it to the caller.
    WindowMode windowMode = WindowMode::Normal;
    // Standard output and error go nowhere, as for a program with a console of its own;
    // otherwise they are ours.
    bool quiet = false;
    // What the program writes to standard error is kept (its first few kilobytes) for
    // errorOutput().
    bool captureErrors = false;
};

struct StartResult {
    std::int64_t pid = 0;  // 0 when the program could not start
    int error = 0;         // errno of the failure
};

class IProcesses {
public:
    virtual ~IProcesses() = default;
    virtual QList<ProcessInfo> list() = 0;
    virtual bool terminate(std::int64_t pid) = 0;
    virtual StartResult start(const StartRequest& request) = 0;
    // The program start() would run for a name: the path of its executable, empty when there
    // is none.
    virtual QString findProgram(const QString& name) = 0;
    // Exit code of a started process (128 + the signal number when a signal ended it);
    // nothing while it runs.
    virtual std::optional<int> exitCode(std::int64_t pid) = 0;
    // Waits at most timeoutMs for a started process to end; true once it has.
    virtual bool waitForEnd(std::int64_t pid, int timeoutMs) = 0;
    // Waits until a started process is ready for input (it idles, or has ended); false on
    // time-out. Successive short waits add up, so a caller may poll with small time-outs.
    virtual bool waitReady(std::int64_t pid, int timeoutMs) = 0;
    // What a process started with captureErrors has written to standard error so far.
    virtual QByteArray errorOutput(std::int64_t pid) = 0;
    // The caller is done with a started process: its exit code is forgotten, and one still
    // running is reaped in the background once it ends.
    virtual void release(std::int64_t pid) = 0;
};

// Modifier set of a hot key.
enum HotKeyModifier : int { hkShift = 1, hkCtrl = 2, hkAlt = 4, hkWin = 8 };

// How a hot-key registration ended.
enum class HotKeyResult {
    Registered,
    InUse,        // another program (or another id of ours) already holds the combination
    Unsupported,  // the key has no key code on this desktop, or the backend has no hot keys
};

class IHotKeys {
public:
    virtual ~IHotKeys() = default;
    // Registers a global hot key under an id of the caller's choice; registering an id again
    // replaces its key. The key works whatever lock keys (Caps, Num, Scroll Lock) are on.
    virtual HotKeyResult registerHotKey(int id, std::uint16_t vk, int modifiers) = 0;
    virtual void unregisterHotKey(int id) = 0;
    // Delivered from the event loop (pumpEvents) when a registered key is pressed, so a hot
    // key can start a run nested inside a waiting command.
    virtual void setHandler(std::function<void(int id)> handler) = 0;
};

// One low-level input event as the recorder sees it.
struct CapturedEvent {
    enum class Kind { KeyDown, KeyUp, MouseMove, ButtonDown, ButtonUp, Wheel } kind;
    std::uint16_t vk = 0;
    std::uint16_t scan = 0;
    MouseButton button = MouseButton::Left;
    Point position;
    int wheelDelta = 0;
    std::uint64_t timeMs = 0;
    WindowId window = 0;  // window under the pointer or with the focus
};

class ICapture {
public:
    virtual ~ICapture() = default;
    virtual bool start(std::function<void(const CapturedEvent&)> sink) = 0;
    virtual void stop() = 0;
};

// DDE conversations with other programs. Linux has no DDE: only the simulated desktop offers
// services (defined by tests).
class IDde {
public:
    virtual ~IDde() = default;
    // The value of an item of a service's topic; nothing when no conversation with the service
    // and topic opens; the empty text for an item the server does not have.
    virtual std::optional<QString> request(const QString& service, const QString& topic,
                                           const QString& item) = 0;
    // Sets an item; false when the service or topic is unknown.
    virtual bool poke(const QString& service, const QString& topic, const QString& item,
                      const QString& value) = 0;
};

// One desktop: a backend's set of interfaces.
class Desktop {
public:
    virtual ~Desktop() = default;
    virtual QString name() const = 0;
    virtual IWindows& windows() = 0;
    virtual IKeyboard& keyboard() = 0;
    virtual IMouse& mouse() = 0;
    virtual IScreen& screen() = 0;
    virtual IClipboard& clipboard() = 0;
    virtual IControls& controls() = 0;
    virtual IProcesses& processes() = 0;
    virtual IHotKeys& hotKeys() = 0;
    virtual ICapture& capture() = 0;
    // DDE services; nullptr where the backend has none (every real one on Linux).
    virtual IDde* dde() { return nullptr; }
    // Handles the backend's pending events (window changes, hot keys, clipboard requests).
    virtual void pumpEvents() = 0;

    // Called on user activity the backend sees: input (keys, mouse) or painting. The
    // interpreter's idle counters start again from it.
    void setActivityHook(std::function<void(bool input)> hook) { activity_ = std::move(hook); }

protected:
    void noteActivity(bool input) {
        if (activity_) activity_(input);
    }

private:
    std::function<void(bool input)> activity_;
};

}  // namespace tl
