// The simulated desktop: an in-memory window tree, keyboard, mouse, frame buffer, clipboard and
// process table that behave as the scripts expect of a real desktop. Deterministic and fast;
// tests build scenes through the setters and read back what the script did.
#pragma once

#include <QHash>
#include <QImage>
#include <QMap>
#include <atomic>
#include <map>
#include <set>
#include <vector>

#include "platform/desktop.h"
#include "platform/sim/simprocesses.h"

namespace tl::sim {

// A rectangle of a corner and a size: a negative size counts as 0 (as the system takes it) and
// an edge past the range of int stays at its end, so width and height never overflow.
Rect SizedRect(int left, int top, int width, int height);

struct SimWindow {
    WindowId id = 0;
    WindowId parent = 0;
    // The owner of an owned top-level window (a tool window, a taskbar thumbnail); parent()
    // reports it for top-level windows, as the system's parent query does.
    WindowId owner = 0;
    std::vector<WindowId> children;  // enumeration order
    QString title;                   // stored whole; title() cuts it
    QString className;
    QString text;  // contents of an edit control; typed keys land here
    bool visible = true;
    bool minimized = false;
    bool maximized = false;
    bool restoreMaximized = false;  // a minimised window that was maximised before
    Rect rect{0, 0, 100, 100};
    Rect normalRect{0, 0, 100, 100};  // the rectangle a maximised window restores to
    std::int64_t pid = 0;
    // The user-interface thread the window belongs to; 0: the thread of its top-level window,
    // which for a top-level window is a thread of its own.
    std::uint64_t thread = 0;
    std::optional<int> checkState;
    QList<MenuItem> menu;
    QList<Rect> toolbarButtons;
    QStringList treeItems;
    QList<QStringList> listRows;  // rows of columns
    bool acceptsClose = true;
    int clicks = 0;           // button presses received
    QList<int> menuCommands;  // menu commands posted to it
};

class SimDesktop final : public Desktop,
                         IWindows,
                         IKeyboard,
                         IMouse,
                         IScreen,
                         IClipboard,
                         IControls,
                         IHotKeys,
                         ICapture,
                         IDde {
public:
    SimDesktop();

    // --- building a scene ---
    // Creates a window: a top-level window (parent 0) at the top of the z-order, a child after
    // its siblings. A handle may be asked for; returns the id, 0 when the parent is unknown or
    // the handle is taken.
    WindowId addWindow(const QString& title, const QString& className, WindowId parent = 0,
                       WindowId handle = 0);
    // A window's fields, for building a scene and reading back what a script did. Changes made
    // through it while a script waits are followed by changed(), so the wait looks again.
    SimWindow* window(WindowId id);
    void changed() { touch(); }
    // Moves a top-level window to the bottom of the z-order (the end of the enumeration).
    void placeAtBottom(WindowId id);
    void removeWindow(WindowId id);
    // Makes a window the foreground window (its top-level window) with the keyboard focus on it.
    void setForeground(WindowId id);
    // The thread a window belongs to (see SimWindow::thread).
    std::uint64_t threadOf(WindowId id);
    // The top-level window that holds a window (itself when it is one); 0 when unknown.
    WindowId topLevelOf(WindowId id);
    // The shown window under a point: the topmost top-level window there, then its deepest
    // child there; 0 when none.
    WindowId windowAt(Point p);
    void setScreenSize(int width, int height);
    void setPixel(Point p, std::int64_t colour);
    void setCursorId(std::uint64_t id) { cursor_ = id; }
    void setCaret(std::optional<Point> caret) { caret_ = caret; }
    void setClipboardHeldOpen(bool held) { clipboardHeld_ = held; }
    std::int64_t addProcess(const QString& fullPath) { return processes_.addProcess(fullPath); }
    // The process table, where tests make programs known and read what was started.
    SimProcesses& processTable() { return processes_; }
    // Every key and mouse event the desktop received, as readable text ("down VK=65", ...).
    const QStringList& inputLog() const { return inputLog_; }
    // Logging is on by default, for tests; a long session that never reads the log turns it
    // off, so the log does not grow for ever.
    void setInputLogging(bool on) { logInput_ = on; }
    // Calls the hot-key handler at once for a registered id.
    void fireHotKey(int id);
    // A key press as the user makes it: when a registered hot key has that key and modifier
    // set, its id is delivered at the next pumpEvents (true); else nothing happens.
    bool pressHotKey(std::uint16_t vk, int modifiers);
    // A combination another program holds: registering it reports InUse.
    void holdForeignHotKey(std::uint16_t vk, int modifiers) {
        foreignHotKeys_.insert({vk, modifiers});
    }
    // The combination registered under the id, if any.
    std::optional<std::pair<std::uint16_t, int>> registeredHotKey(int id) const {
        if (!hotKeys_.contains(id)) return std::nullopt;
        return hotKeys_.value(id);
    }
    void fireCapture(const CapturedEvent& event);
    // A DDE item a script can request and poke (service, topic and item compare
    // case-insensitively).
    void setDdeItem(const QString& service, const QString& topic, const QString& item,
                    const QString& value);

    // --- Desktop ---
    QString name() const override { return QStringLiteral("sim"); }
    IWindows& windows() override { return *this; }
    IKeyboard& keyboard() override { return *this; }
    IMouse& mouse() override { return *this; }
    IScreen& screen() override { return *this; }
    IClipboard& clipboard() override { return *this; }
    IControls& controls() override { return *this; }
    IProcesses& processes() override { return processes_; }
    IHotKeys& hotKeys() override { return *this; }
    ICapture& capture() override { return *this; }
    IDde* dde() override { return this; }
    // Delivers the hot keys pressed since the last call.
    void pumpEvents() override;

    // --- IWindows ---
    QList<WindowId> topLevelWindows() override;
    QList<WindowId> childWindows(WindowId parent) override;
    WindowId parent(WindowId window) override;
    bool exists(WindowId window) override;
    QString title(WindowId window) override;
    QString className(WindowId window) override;
    QString text(WindowId window) override;
    bool isVisible(WindowId window) override;
    bool isMinimized(WindowId window) override;
    bool isMaximized(WindowId window) override;
    std::optional<Rect> rect(WindowId window) override;
    Point clientToScreen(WindowId window, Point p) override;
    WindowId findTopLevelByTitle(const QString& title) override;
    WindowId foreground() override { return foreground_; }
    // The focus window of the foreground window's thread.
    WindowId focus() override;
    bool bringToFront(WindowId window, bool restore) override;
    bool setFocus(WindowId window) override;
    bool requestClose(WindowId window) override;
    bool show(WindowId window, ShowCommand command) override;
    bool moveResize(WindowId window, std::optional<Point> topLeft,
                    std::optional<Point> size) override;
    std::int64_t processId(WindowId window) override;
    std::uint64_t changeCounter() override { return changes_; }
    bool waitForChange(std::uint64_t seen, int timeoutMs) override;

    // --- IKeyboard ---
    void keyEvent(std::uint16_t vk, std::uint16_t scan, bool extended, bool up) override;
    void unicodeEvent(char32_t ch, bool up) override;
    std::optional<LayoutKey> layoutLookup(char32_t ch) override;
    std::uint16_t scanCode(std::uint16_t vk) override;
    bool isKeyDown(std::uint16_t vk) override { return keysDown_.count(vk) != 0; }
    bool toggleState(std::uint16_t vk) override { return toggles_.count(vk) != 0; }
    BlockInputResult blockInput(bool block) override;

    // --- IMouse ---
    void moveTo(Point p) override;
    void moveBy(int dx, int dy) override;
    void button(MouseButton button, bool down) override;
    Point position() override { return pointer_; }

    // --- IScreen ---
    Point size() override { return {frame_.width(), frame_.height()}; }
    int bitsPerPixel() override { return 32; }
    std::int64_t pixel(Point p) override;
    QImage grab(const Rect& area) override;
    std::uint64_t cursorId() override { return cursor_; }
    std::optional<Point> caretPosition() override { return caret_; }
    bool suspendScreenSaver() override { return false; }
    void resumeScreenSaver() override {}

    // --- IClipboard ---
    std::optional<QString> text() override;
    bool setText(const QString& text) override;
    bool setImage(const QImage& image) override;
    bool heldOpenByOther() override { return clipboardHeld_; }
    const QImage& clipboardImage() const { return clipImage_; }

    // --- IControls ---
    bool clickButton(WindowId button) override;
    std::optional<int> checkState(WindowId box) override;
    bool setCheckState(WindowId box, int state) override;
    bool setText(WindowId control, const QString& text) override;
    std::optional<QList<MenuItem>> menuBar(WindowId window) override;
    bool postMenuCommand(WindowId window, int commandId) override;
    QList<Rect> toolbarButtons(WindowId toolbar) override;
    QStringList treeItems(WindowId tree) override;
    QStringList listItems(WindowId list, int column) override;

    // --- IHotKeys ---
    HotKeyResult registerHotKey(int id, std::uint16_t vk, int modifiers) override;
    void unregisterHotKey(int id) override;
    void setHandler(std::function<void(int id)> handler) override { hotKeyHandler_ = handler; }

    // --- ICapture ---
    bool start(std::function<void(const CapturedEvent&)> sink) override;
    void stop() override { captureSink_ = nullptr; }

    // --- IDde ---
    std::optional<QString> request(const QString& service, const QString& topic,
                                   const QString& item) override;
    bool poke(const QString& service, const QString& topic, const QString& item,
              const QString& value) override;

private:
    void touch() { ++changes_; }
    void typeCharacter(char32_t ch);
    void typeAltDigits();
    bool shiftDown() const;
    // Activation: the window's top-level window goes to the top and becomes the foreground;
    // its thread keeps a focus inside it, else the focus goes to the top-level window.
    void activate(WindowId topLevel);
    // After the foreground window went away or was minimised: the next shown top-level window.
    void activateNext();

    std::map<WindowId, SimWindow> windows_;
    std::vector<WindowId> topLevel_;  // enumeration order, topmost first
    WindowId nextId_ = 0x10010;
    WindowId foreground_ = 0;
    std::map<std::uint64_t, WindowId> threadFocus_;  // focus window of each thread
    std::uint64_t changes_ = 0;

    std::set<std::uint16_t> keysDown_;
    std::set<std::uint16_t> toggles_;
    QString altDigits_;  // keypad digits typed while Alt is down
    QStringList inputLog_;
    bool logInput_ = true;
    Point pointer_;
    WindowId pressedOn_ = 0;  // window under the primary button when it went down
    QImage frame_;
    std::uint64_t cursor_ = 1;
    std::optional<Point> caret_;

    std::optional<QString> clipText_;
    QImage clipImage_;
    // Another thread of a test may let go of the clipboard while a script waits for it.
    std::atomic<bool> clipboardHeld_{false};

    SimProcesses processes_;

    QMap<int, std::pair<std::uint16_t, int>> hotKeys_;
    std::function<void(int)> hotKeyHandler_;
    QList<int> pendingHotKeys_;
    std::set<std::pair<std::uint16_t, int>> foreignHotKeys_;
    std::function<void(const CapturedEvent&)> captureSink_;
    // DDE items by upper-case "service|topic", then upper-case item.
    QHash<QString, QHash<QString, QString>> dde_;
};

}  // namespace tl::sim
