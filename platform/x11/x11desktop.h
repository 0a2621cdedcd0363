// The desktop of a real X server. Handles are X window ids; top-level windows are the client
// windows (inside window-manager frames, which are never listed themselves; without a window
// manager the children of the root that are shown or name themselves). Positions and sizes of
// top-level windows are those of their frames, as a user sees them. Works with and without a
// window manager; a window that vanishes during a call is simply not there.
#pragma once

#include <map>
#include <memory>

#include "platform/desktop.h"
#include "platform/linuxprocesses.h"

namespace tl::x11 {

class X11Keymap;
class X11Clipboard;
class X11HotKeys;

class X11Desktop final : public Desktop,
                         IWindows,
                         IKeyboard,
                         IMouse,
                         IScreen,
                         IClipboard,
                         IControls,
                         IHotKeys,
                         ICapture {
public:
    // Connects to a display (empty: $DISPLAY); nullptr with *error set on failure.
    static std::unique_ptr<X11Desktop> open(const QString& display, QString* error);
    ~X11Desktop() override;

    QString name() const override { return QStringLiteral("x11"); }
    IWindows& windows() override { return *this; }
    IKeyboard& keyboard() override { return *this; }
    IMouse& mouse() override { return *this; }
    IScreen& screen() override { return *this; }
    IClipboard& clipboard() override { return *this; }
    IControls& controls() override { return *this; }
    IProcesses& processes() override { return processes_; }
    IHotKeys& hotKeys() override { return *this; }
    ICapture& capture() override { return *this; }
    void pumpEvents() override;

    // --- IWindows ---
    QList<WindowId> topLevelWindows() override;
    QList<WindowId> childWindows(WindowId parent) override;
    WindowId parent(WindowId window) override;
    bool exists(WindowId window) override;
    QString title(WindowId window) override;
    QString className(WindowId window) override;
    QString text(WindowId window) override { return title(window); }
    bool isVisible(WindowId window) override;
    bool isMinimized(WindowId window) override;
    bool isMaximized(WindowId window) override;
    std::optional<Rect> rect(WindowId window) override;
    Point clientToScreen(WindowId window, Point p) override;
    WindowId findTopLevelByTitle(const QString& title) override;
    WindowId foreground() override;
    WindowId focus() override;
    bool bringToFront(WindowId window, bool restore) override;
    bool setFocus(WindowId window) override;
    bool requestClose(WindowId window) override;
    bool show(WindowId window, ShowCommand command) override;
    bool moveResize(WindowId window, std::optional<Point> topLeft,
                    std::optional<Point> size) override;
    std::int64_t processId(WindowId window) override;
    std::uint64_t changeCounter() override;
    bool waitForChange(std::uint64_t seen, int timeoutMs) override;

    // --- IKeyboard ---
    void keyEvent(std::uint16_t vk, std::uint16_t scan, bool extended, bool up) override;
    void unicodeEvent(char32_t ch, bool up) override;
    std::optional<LayoutKey> layoutLookup(char32_t ch) override;
    std::uint16_t scanCode(std::uint16_t vk) override;
    bool isKeyDown(std::uint16_t vk) override;
    bool toggleState(std::uint16_t vk) override;
    // Blocking the user's input would block our own XTest input with it.
    BlockInputResult blockInput(bool) override { return BlockInputResult::Unsupported; }
    bool typesAltCodes() override { return false; }  // X has no Alt+keypad codes

    // --- IMouse ---
    void moveTo(Point p) override;
    void moveBy(int dx, int dy) override;
    void button(MouseButton button, bool down) override;
    Point position() override;

    // --- IScreen ---
    Point size() override;
    int bitsPerPixel() override;
    std::int64_t pixel(Point p) override;
    QImage grab(const Rect& area) override;
    std::uint64_t cursorId() override;
    // X has no text caret of other programs to ask for.
    std::optional<Point> caretPosition() override { return std::nullopt; }
    bool suspendScreenSaver() override;
    void resumeScreenSaver() override;

    // --- IClipboard: the CLIPBOARD selection; no program holds it "open" on X ---
    std::optional<QString> text() override;
    bool setText(const QString& text) override;
    bool setImage(const QImage& image) override;
    bool heldOpenByOther() override { return false; }

    // --- IControls: other programs' controls are not reachable through X ---
    bool clickButton(WindowId) override { return false; }
    std::optional<int> checkState(WindowId) override { return std::nullopt; }
    bool setCheckState(WindowId, int) override { return false; }
    bool setText(WindowId, const QString&) override { return false; }
    std::optional<QList<MenuItem>> menuBar(WindowId) override { return std::nullopt; }
    bool postMenuCommand(WindowId, int) override { return false; }
    QList<Rect> toolbarButtons(WindowId) override { return {}; }
    QStringList treeItems(WindowId) override { return {}; }
    QStringList listItems(WindowId, int) override { return {}; }

    // --- IHotKeys ---
    HotKeyResult registerHotKey(int id, std::uint16_t vk, int modifiers) override;
    void unregisterHotKey(int id) override;
    void setHandler(std::function<void(int id)> handler) override;

    // --- ICapture ---
    bool start(std::function<void(const CapturedEvent&)> sink) override;
    void stop() override;

private:
    struct Impl;
    void deiconify(WindowId window);
    void setMaximized(WindowId window, bool on);
    explicit X11Desktop(std::unique_ptr<Impl> impl);
    // The clipboard's own connection, opened at first use: most runs never touch it.
    X11Clipboard* ownClipboard();
    std::unique_ptr<Impl> d;
    LinuxProcesses processes_;
    std::unique_ptr<X11Keymap> keys_;
    std::unique_ptr<X11Clipboard> clipboard_;
    std::unique_ptr<X11HotKeys> hotKeys_;
    bool clipboardTried_ = false;
    std::map<char32_t, unsigned char> unicodeDown_;  // key codes of Unicode keys held down
};

}  // namespace tl::x11
