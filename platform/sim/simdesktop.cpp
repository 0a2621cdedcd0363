#include "platform/sim/simdesktop.h"

#include <QThread>
#include <algorithm>
#include <limits>

#include "platform/vkeys.h"

namespace tl::sim {

namespace {

// The US layout: character -> virtual key, shifted or not.
struct UsKey {
    char ch;
    std::uint16_t vk;
    bool shift;
};

constexpr UsKey kUsPunctuation[] = {
    {'`', vk::OEM_3, false},
    {'~', vk::OEM_3, true},
    {'-', vk::OEM_MINUS, false},
    {'_', vk::OEM_MINUS, true},
    {'=', vk::OEM_PLUS, false},
    {'+', vk::OEM_PLUS, true},
    {'[', vk::OEM_4, false},
    {'{', vk::OEM_4, true},
    {']', vk::OEM_6, false},
    {'}', vk::OEM_6, true},
    {'\\', vk::OEM_5, false},
    {'|', vk::OEM_5, true},
    {';', vk::OEM_1, false},
    {':', vk::OEM_1, true},
    {'\'', vk::OEM_7, false},
    {'"', vk::OEM_7, true},
    {',', vk::OEM_COMMA, false},
    {'<', vk::OEM_COMMA, true},
    {'.', vk::OEM_PERIOD, false},
    {'>', vk::OEM_PERIOD, true},
    {'/', vk::OEM_2, false},
    {'?', vk::OEM_2, true},
    {'!', '1', true},
    {'@', '2', true},
    {'#', '3', true},
    {'$', '4', true},
    {'%', '5', true},
    {'^', '6', true},
    {'&', '7', true},
    {'*', '8', true},
    {'(', '9', true},
    {')', '0', true},
    {' ', vk::SPACE, false},
    {'\t', vk::TAB, false},
    {'\r', vk::RETURN, false},
    {'\b', vk::BACK, false},
    {'\x1b', vk::ESCAPE, false},
};

// Scan codes of the US keyboard (set 1) by virtual key.
std::uint16_t usScanCode(std::uint16_t key) {
    static const char* const kLetters = "QWERTYUIOPASDFGHJKLZXCVBNM";
    static constexpr std::uint16_t kLetterScan[] = {
        0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1E, 0x1F, 0x20,
        0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
    if (key >= 'A' && key <= 'Z') {
        for (int i = 0; kLetters[i]; ++i)
            if (kLetters[i] == key) return kLetterScan[i];
    }
    if (key >= '1' && key <= '9') return static_cast<std::uint16_t>(0x02 + (key - '1'));
    if (key >= vk::F1 && key < vk::F1 + 10) return static_cast<std::uint16_t>(0x3B + key - vk::F1);
    static constexpr std::uint16_t kNumpad[] = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                0x4C, 0x4D, 0x47, 0x48, 0x49};
    if (key >= vk::NUMPAD0 && key <= vk::NUMPAD0 + 9) return kNumpad[key - vk::NUMPAD0];
    switch (key) {
        case '0':
            return 0x0B;
        case vk::ESCAPE:
            return 0x01;
        case vk::OEM_MINUS:
            return 0x0C;
        case vk::OEM_PLUS:
            return 0x0D;
        case vk::BACK:
            return 0x0E;
        case vk::TAB:
            return 0x0F;
        case vk::OEM_4:
            return 0x1A;
        case vk::OEM_6:
            return 0x1B;
        case vk::RETURN:
            return 0x1C;
        case vk::CONTROL:
        case vk::LCONTROL:
        case vk::RCONTROL:
            return 0x1D;
        case vk::OEM_1:
            return 0x27;
        case vk::OEM_7:
            return 0x28;
        case vk::OEM_3:
            return 0x29;
        case vk::SHIFT:
        case vk::LSHIFT:
            return 0x2A;
        case vk::OEM_5:
            return 0x2B;
        case vk::OEM_COMMA:
            return 0x33;
        case vk::OEM_PERIOD:
            return 0x34;
        case vk::OEM_2:
            return 0x35;
        case vk::RSHIFT:
            return 0x36;
        case vk::MULTIPLY:
            return 0x37;
        case vk::MENU:
        case vk::LMENU:
        case vk::RMENU:
            return 0x38;
        case vk::SPACE:
            return 0x39;
        case vk::CAPITAL:
            return 0x3A;
        case vk::NUMLOCK:
            return 0x45;
        case vk::SCROLL:
            return 0x46;
        case vk::HOME:
            return 0x47;
        case vk::UP:
            return 0x48;
        case vk::PRIOR:
            return 0x49;
        case vk::SUBTRACT:
            return 0x4A;
        case vk::LEFT:
            return 0x4B;
        case vk::RIGHT:
            return 0x4D;
        case vk::ADD:
            return 0x4E;
        case vk::END:
            return 0x4F;
        case vk::DOWN:
            return 0x50;
        case vk::NEXT:
            return 0x51;
        case vk::INSERT:
            return 0x52;
        case vk::DELETE_:
            return 0x53;
        case vk::F1 + 10:
            return 0x57;
        case vk::F1 + 11:
            return 0x58;
        default:
            return 0;
    }
}

// The character a key produces on the US layout, or 0.
char32_t usCharacter(std::uint16_t key, bool shift, bool caps) {
    if (key >= 'A' && key <= 'Z') {
        const bool upper = shift != caps;
        return upper ? key : key - 'A' + 'a';
    }
    if (key >= vk::NUMPAD0 && key <= vk::NUMPAD0 + 9) return '0' + (key - vk::NUMPAD0);
    if (key == vk::SPACE) return ' ';
    for (const UsKey& k : kUsPunctuation) {
        if (k.vk == key && k.shift == shift && k.ch >= ' ') return static_cast<unsigned char>(k.ch);
    }
    if (key >= '0' && key <= '9' && !shift) return key;
    return 0;
}

}  // namespace

Rect SizedRect(int left, int top, int width, int height) {
    const auto edge = [](int start, int length) {
        const std::int64_t end = std::int64_t(start) + std::max(length, 0);
        return int(std::min<std::int64_t>(end, std::numeric_limits<int>::max()));
    };
    return {left, top, edge(left, width), edge(top, height)};
}

SimDesktop::SimDesktop() : frame_(1024, 768, QImage::Format_RGB32) {
    frame_.fill(Qt::black);
}

WindowId SimDesktop::addWindow(const QString& title, const QString& className, WindowId parent,
                               WindowId handle) {
    if (handle != 0 && windows_.count(handle)) return 0;
    SimWindow w;
    w.id = handle != 0 ? handle : nextId_;
    while (handle == 0 && windows_.count(w.id))
        w.id += 0x10;
    if (handle == 0) nextId_ = w.id + 0x10;
    w.parent = parent;
    w.title = title;
    w.className = className;
    if (parent != 0) {
        auto it = windows_.find(parent);
        if (it == windows_.end()) return 0;
        it->second.children.push_back(w.id);
        w.pid = it->second.pid;
    } else {
        topLevel_.insert(topLevel_.begin(), w.id);
    }
    const WindowId id = w.id;
    windows_.emplace(id, std::move(w));
    touch();
    return id;
}

SimWindow* SimDesktop::window(WindowId id) {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : &it->second;
}

void SimDesktop::placeAtBottom(WindowId id) {
    if (std::erase(topLevel_, id) == 0) return;
    topLevel_.push_back(id);
    touch();
}

void SimDesktop::removeWindow(WindowId id) {
    SimWindow* w = window(id);
    if (!w) return;
    const std::vector<WindowId> children = w->children;
    for (WindowId child : children)
        removeWindow(child);
    w = window(id);
    if (w->parent != 0) {
        if (SimWindow* p = window(w->parent)) std::erase(p->children, id);
    } else {
        std::erase(topLevel_, id);
    }
    for (auto it = threadFocus_.begin(); it != threadFocus_.end();) {
        it = it->second == id ? threadFocus_.erase(it) : std::next(it);
    }
    windows_.erase(id);
    if (foreground_ == id) activateNext();
    touch();
}

void SimDesktop::setForeground(WindowId id) {
    if (!window(id)) return;
    foreground_ = topLevelOf(id);
    threadFocus_[threadOf(id)] = id;
    touch();
}

WindowId SimDesktop::topLevelOf(WindowId id) {
    for (int depth = 0; depth < 4096; ++depth) {
        SimWindow* w = window(id);
        if (!w) return 0;
        if (w->parent == 0) return id;
        id = w->parent;
    }
    return 0;
}

std::uint64_t SimDesktop::threadOf(WindowId id) {
    for (SimWindow* w = window(id); w; w = window(w->parent)) {
        if (w->thread != 0) return w->thread;
        if (w->parent == 0) return w->id;
    }
    return 0;
}

void SimDesktop::activate(WindowId top) {
    std::erase(topLevel_, top);
    topLevel_.insert(topLevel_.begin(), top);
    foreground_ = top;
    const std::uint64_t thread = threadOf(top);
    const auto focused = threadFocus_.find(thread);
    if (focused == threadFocus_.end() || topLevelOf(focused->second) != top)
        threadFocus_[thread] = top;
    touch();
}

void SimDesktop::activateNext() {
    foreground_ = 0;
    for (WindowId id : topLevel_) {
        const SimWindow* w = window(id);
        if (w && w->visible && !w->minimized) {
            foreground_ = id;
            break;
        }
    }
}

void SimDesktop::setScreenSize(int width, int height) {
    frame_ = QImage(width, height, QImage::Format_RGB32);
    frame_.fill(Qt::black);
}

void SimDesktop::setPixel(Point p, std::int64_t colour) {
    if (p.x < 0 || p.y < 0 || p.x >= frame_.width() || p.y >= frame_.height()) return;
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    frame_.setPixel(p.x, p.y, qRgb(r, g, b));
}

std::int64_t SimDesktop::addProcess(const QString& fullPath) {
    SimProcess p;
    p.info.pid = nextPid_++;
    p.info.fullPath = fullPath;
    p.info.exeName = fullPath.mid(fullPath.lastIndexOf('/') + 1);
    processes_[p.info.pid] = p;
    return p.info.pid;
}

void SimDesktop::fireHotKey(int id) {
    if (hotKeyHandler_ && hotKeys_.contains(id)) hotKeyHandler_(id);
}

void SimDesktop::fireCapture(const CapturedEvent& event) {
    if (captureSink_) captureSink_(event);
}

// --- IWindows ---

QList<WindowId> SimDesktop::topLevelWindows() {
    return {topLevel_.begin(), topLevel_.end()};
}

QList<WindowId> SimDesktop::childWindows(WindowId parent) {
    SimWindow* w = window(parent);
    if (!w) return {};
    return {w->children.begin(), w->children.end()};
}

WindowId SimDesktop::parent(WindowId id) {
    SimWindow* w = window(id);
    if (!w) return 0;
    return w->parent != 0 ? w->parent : w->owner;
}

bool SimDesktop::exists(WindowId id) {
    return window(id) != nullptr;
}

namespace {

// What the system's text queries give: at most 255 characters, cut at the first NUL.
QString CutSystemText(const QString& text) {
    const QString t = text.left(255);
    const qsizetype nul = t.indexOf(QChar(0));
    return nul < 0 ? t : t.left(nul);
}

}  // namespace

QString SimDesktop::title(WindowId id) {
    SimWindow* w = window(id);
    return w ? CutSystemText(w->title) : QString();
}

QString SimDesktop::className(WindowId id) {
    SimWindow* w = window(id);
    return w ? CutSystemText(w->className) : QString();
}

QString SimDesktop::text(WindowId id) {
    SimWindow* w = window(id);
    if (!w) return {};
    // A top-level window answers with its caption; keys typed into it do not change that.
    // Controls answer with their contents, else with their caption.
    const bool caption = w->text.isEmpty() || (w->parent == 0 && !w->title.isEmpty());
    QString t = caption ? w->title : w->text;
    const qsizetype nul = t.indexOf(QChar(0));
    return nul < 0 ? t : t.left(nul);
}

bool SimDesktop::isVisible(WindowId id) {
    for (SimWindow* w = window(id); w; w = window(w->parent)) {
        if (!w->visible) return false;
        if (w->parent == 0) return true;
    }
    return false;
}

bool SimDesktop::isMinimized(WindowId id) {
    SimWindow* w = window(id);
    return w && w->minimized;
}

bool SimDesktop::isMaximized(WindowId id) {
    SimWindow* w = window(id);
    return w && w->maximized;
}

std::optional<Rect> SimDesktop::rect(WindowId id) {
    SimWindow* w = window(id);
    if (!w) return std::nullopt;
    return w->rect;
}

Point SimDesktop::clientToScreen(WindowId id, Point p) {
    SimWindow* w = window(id);
    if (!w) return p;
    return {p.x + w->rect.left, p.y + w->rect.top};
}

WindowId SimDesktop::findTopLevelByTitle(const QString& wanted) {
    for (WindowId id : topLevel_)
        if (title(id) == wanted) return id;
    return 0;
}

WindowId SimDesktop::focus() {
    const auto focused = threadFocus_.find(threadOf(foreground_));
    return focused == threadFocus_.end() || !window(focused->second) ? 0 : focused->second;
}

bool SimDesktop::bringToFront(WindowId id, bool restore) {
    SimWindow* w = window(id);
    if (!w) return false;
    if (w->parent != 0) {
        // A child goes to the top of its siblings and its top-level window comes forward.
        SimWindow* p = window(w->parent);
        std::erase(p->children, id);
        p->children.insert(p->children.begin(), id);
        w = window(topLevelOf(id));
    }
    if (restore && w->minimized) show(w->id, ShowCommand::Restore);
    activate(w->id);
    return true;
}

bool SimDesktop::setFocus(WindowId id) {
    if (!window(id)) return false;
    threadFocus_[threadOf(id)] = id;
    touch();
    return true;
}

bool SimDesktop::requestClose(WindowId id) {
    SimWindow* w = window(id);
    if (!w) return false;
    if (w->acceptsClose) removeWindow(id);
    return true;
}

bool SimDesktop::show(WindowId id, ShowCommand command) {
    SimWindow* w = window(id);
    if (!w) return false;
    const bool topLevel = w->parent == 0;
    switch (command) {
        case ShowCommand::Restore:
            if (w->minimized) {
                w->minimized = false;
                w->maximized = w->restoreMaximized;
            } else if (w->maximized) {
                w->maximized = false;
                w->rect = w->normalRect;
            }
            w->visible = true;
            if (topLevel) activate(id);
            break;
        case ShowCommand::Maximize:
            if (!w->maximized && !w->minimized) w->normalRect = w->rect;
            w->maximized = true;
            w->minimized = false;
            w->visible = true;
            w->rect = {0, 0, frame_.width(), frame_.height()};
            if (topLevel) activate(id);
            break;
        case ShowCommand::Minimize:
            if (!w->minimized) w->restoreMaximized = w->maximized;
            w->minimized = true;
            w->maximized = false;
            if (foreground_ == id) activateNext();
            break;
        case ShowCommand::Hide:
            w->visible = false;
            if (foreground_ == id) activateNext();
            break;
        case ShowCommand::Show:
            w->visible = true;
            break;
    }
    touch();
    return true;
}

bool SimDesktop::moveResize(WindowId id, std::optional<Point> topLeft, std::optional<Point> size) {
    SimWindow* w = window(id);
    if (!w) return false;
    if (topLeft) w->rect = SizedRect(topLeft->x, topLeft->y, w->rect.width(), w->rect.height());
    if (size) w->rect = SizedRect(w->rect.left, w->rect.top, size->x, size->y);
    if (!w->maximized) w->normalRect = w->rect;
    std::vector<WindowId>& siblings = w->parent == 0 ? topLevel_ : window(w->parent)->children;
    std::erase(siblings, id);
    siblings.insert(siblings.begin(), id);
    touch();
    return true;
}

std::int64_t SimDesktop::processId(WindowId id) {
    SimWindow* w = window(id);
    return w ? w->pid : 0;
}

bool SimDesktop::waitForChange(std::uint64_t seen, int timeoutMs) {
    // Nothing changes the simulated desktop behind the script's back; sleep like a real wait.
    if (changes_ != seen) return true;
    if (timeoutMs > 0) QThread::msleep(static_cast<unsigned long>(std::min(timeoutMs, 1)));
    return changes_ != seen;
}

// --- IKeyboard ---

bool SimDesktop::shiftDown() const {
    return keysDown_.count(vk::SHIFT) || keysDown_.count(vk::LSHIFT) || keysDown_.count(vk::RSHIFT);
}

void SimDesktop::typeCharacter(char32_t ch) {
    SimWindow* w = window(focus());
    if (!w) return;
    if (ch == '\b') {
        w->text.chop(1);
    } else {
        w->text += QString::fromUcs4(&ch, 1);
    }
    touch();
}

void SimDesktop::keyEvent(std::uint16_t key, std::uint16_t scan, bool extended, bool up) {
    inputLog_ << QStringLiteral("key %1 vk=%2 scan=%3%4")
                     .arg(up ? "up" : "down")
                     .arg(key, 2, 16, QChar('0'))
                     .arg(scan, 2, 16, QChar('0'))
                     .arg(extended ? " ext" : "");
    // A key-up of a key that is not down (the release every run ends with) changes nothing
    // and is no activity.
    if (!up || keysDown_.count(key)) noteActivity(true);
    if (key == 0) return;  // the empty key event: no key goes down
    const bool alt =
        keysDown_.count(vk::MENU) || keysDown_.count(vk::LMENU) || keysDown_.count(vk::RMENU);
    if (up) {
        keysDown_.erase(key);
        if ((key == vk::MENU || key == vk::LMENU) && !altDigits_.isEmpty()) typeAltDigits();
        return;
    }
    keysDown_.insert(key);
    if (alt && key >= vk::NUMPAD0 && key <= vk::NUMPAD0 + 9) {
        altDigits_ += QChar(u'0' + (key - vk::NUMPAD0));
        return;
    }
    if (key == vk::CAPITAL || key == vk::NUMLOCK || key == vk::SCROLL) {
        if (!toggles_.erase(key)) toggles_.insert(key);
        return;
    }
    const bool ctrl = keysDown_.count(vk::CONTROL) || keysDown_.count(vk::LCONTROL) ||
                      keysDown_.count(vk::RCONTROL);
    if (ctrl || alt) return;
    if (key == vk::BACK) return typeCharacter('\b');
    if (key == vk::RETURN) return typeCharacter('\n');
    if (key == vk::TAB) return typeCharacter('\t');
    if (const char32_t ch = usCharacter(key, shiftDown(), toggles_.count(vk::CAPITAL) != 0))
        typeCharacter(ch);
}

void SimDesktop::typeAltDigits() {
    // Alt plus keypad digits types the character of that code: with a leading zero from
    // Windows-1252; without one from the OEM code page, of which only ASCII is modelled.
    const int code = altDigits_.toInt() & 0xFF;
    const bool ansi = altDigits_.startsWith(u'0');
    altDigits_.clear();
    if (code == 0 || (!ansi && code >= 0x80)) return;
    // Windows-1252 differs from Latin-1 only in 0x80-0x9F (0: unassigned).
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    const char32_t ch = code >= 0x80 && code < 0xA0 ? kHigh[code - 0x80] : char32_t(code);
    if (ch != 0) typeCharacter(ch);
}

void SimDesktop::unicodeEvent(char32_t ch, bool up) {
    noteActivity(true);
    inputLog_ << QStringLiteral("unicode %1 U+%2")
                     .arg(up ? "up" : "down")
                     .arg(static_cast<uint>(ch), 4, 16, QChar('0'));
    if (!up) typeCharacter(ch);
}

std::optional<LayoutKey> SimDesktop::layoutLookup(char32_t ch) {
    if (ch >= 'a' && ch <= 'z') return LayoutKey{static_cast<std::uint16_t>(ch - 'a' + 'A')};
    if (ch >= 'A' && ch <= 'Z') return LayoutKey{static_cast<std::uint16_t>(ch), true};
    if (ch >= '0' && ch <= '9') return LayoutKey{static_cast<std::uint16_t>(ch)};
    if (ch == '\n') return LayoutKey{vk::RETURN, false, true};
    for (const UsKey& k : kUsPunctuation)
        if (static_cast<unsigned char>(k.ch) == ch) return LayoutKey{k.vk, k.shift};
    return std::nullopt;
}

std::uint16_t SimDesktop::scanCode(std::uint16_t key) {
    return usScanCode(key);
}

BlockInputResult SimDesktop::blockInput(bool block) {
    inputLog_ << QStringLiteral("block %1").arg(block ? "on" : "off");
    return BlockInputResult::Done;
}

// --- IMouse ---

void SimDesktop::moveTo(Point p) {
    noteActivity(true);
    pointer_ = p;
    inputLog_ << QStringLiteral("mouse move %1,%2").arg(p.x).arg(p.y);
}

void SimDesktop::moveBy(int dx, int dy) {
    moveTo({pointer_.x + dx, pointer_.y + dy});
}

void SimDesktop::button(MouseButton b, bool down) {
    noteActivity(true);
    static const char* const kNames[] = {"left", "right", "middle"};
    inputLog_ << QStringLiteral("mouse %1 %2 at %3,%4")
                     .arg(kNames[static_cast<int>(b)])
                     .arg(down ? "down" : "up")
                     .arg(pointer_.x)
                     .arg(pointer_.y);
    if (b != MouseButton::Left) return;
    // The primary button as a user's: pressing activates the window under the pointer and
    // focuses it; pressing and releasing on the same button control clicks it.
    const WindowId hit = windowAt(pointer_);
    if (down) {
        pressedOn_ = hit;
        if (hit == 0) return;
        activate(topLevelOf(hit));
        threadFocus_[threadOf(hit)] = hit;
        touch();
    } else {
        if (hit != 0 && hit == pressedOn_ && window(hit)->className == QLatin1String("Button"))
            clickButton(hit);
        pressedOn_ = 0;
    }
}

WindowId SimDesktop::windowAt(Point p) {
    // Top-level windows from the top of the z-order; children from the first in enumeration
    // order, which lies on top of its later siblings.
    const auto shownAt = [&](WindowId id) {
        const SimWindow* w = window(id);
        return w && w->visible && !w->minimized && w->rect.contains(p);
    };
    WindowId found = 0;
    for (WindowId id : topLevel_) {
        if (shownAt(id)) {
            found = id;
            break;
        }
    }
    for (int depth = 0; found != 0 && depth < 4096; ++depth) {
        const std::vector<WindowId>& children = window(found)->children;
        const auto child = std::find_if(children.begin(), children.end(), shownAt);
        if (child == children.end()) break;
        found = *child;
    }
    return found;
}

// --- IScreen ---

std::int64_t SimDesktop::pixel(Point p) {
    if (p.x < 0 || p.y < 0 || p.x >= frame_.width() || p.y >= frame_.height()) return -1;
    const QRgb c = frame_.pixel(p.x, p.y);
    return qRed(c) + 256 * qGreen(c) + 65536 * qBlue(c);
}

QImage SimDesktop::grab(const Rect& area) {
    return frame_.copy(area.left, area.top, area.width(), area.height());
}

// --- IClipboard ---

std::optional<QString> SimDesktop::text() {
    if (clipboardHeld_) return std::nullopt;
    return clipText_;
}

bool SimDesktop::setText(const QString& value) {
    if (clipboardHeld_) return false;
    clipText_ = value;
    clipImage_ = QImage();
    return true;
}

bool SimDesktop::setImage(const QImage& image) {
    if (clipboardHeld_) return false;
    clipImage_ = image;
    clipText_.reset();
    return true;
}

// --- IControls ---

bool SimDesktop::clickButton(WindowId id) {
    SimWindow* w = window(id);
    if (!w) return false;
    ++w->clicks;
    if (w->checkState) w->checkState = *w->checkState == 1 ? 0 : 1;
    touch();
    return true;
}

std::optional<int> SimDesktop::checkState(WindowId id) {
    SimWindow* w = window(id);
    return w ? w->checkState : std::nullopt;
}

bool SimDesktop::setCheckState(WindowId id, int state) {
    SimWindow* w = window(id);
    if (!w || !w->checkState) return false;
    w->checkState = state;
    touch();
    return true;
}

bool SimDesktop::setText(WindowId id, const QString& value) {
    SimWindow* w = window(id);
    if (!w) return false;
    w->text = value;
    touch();
    return true;
}

std::optional<QList<MenuItem>> SimDesktop::menuBar(WindowId id) {
    SimWindow* w = window(id);
    if (!w || w->menu.isEmpty()) return std::nullopt;
    return w->menu;
}

bool SimDesktop::postMenuCommand(WindowId id, int commandId) {
    SimWindow* w = window(id);
    if (!w) return false;
    w->menuCommands << commandId;
    return true;
}

QList<Rect> SimDesktop::toolbarButtons(WindowId id) {
    SimWindow* w = window(id);
    return w ? w->toolbarButtons : QList<Rect>();
}

QStringList SimDesktop::treeItems(WindowId id) {
    SimWindow* w = window(id);
    return w ? w->treeItems : QStringList();
}

QStringList SimDesktop::listItems(WindowId id, int column) {
    SimWindow* w = window(id);
    QStringList out;
    if (!w) return out;
    for (const QStringList& row : w->listRows)
        out << row.value(column);
    return out;
}

// --- IProcesses ---

QList<ProcessInfo> SimDesktop::list() {
    QList<ProcessInfo> out;
    for (const auto& [pid, p] : processes_)
        if (!p.exitCode) out << p.info;
    return out;
}

bool SimDesktop::terminate(std::int64_t pid) {
    auto it = processes_.find(pid);
    if (it == processes_.end() || it->second.exitCode) return false;
    it->second.exitCode = 1;
    return true;
}

StartResult SimDesktop::start(const StartRequest& request) {
    return {addProcess(request.program), 0};
}

std::optional<int> SimDesktop::exitCode(std::int64_t pid) {
    auto it = processes_.find(pid);
    return it == processes_.end() ? std::nullopt : it->second.exitCode;
}

bool SimDesktop::waitReady(std::int64_t pid, int) {
    return processes_.count(pid) != 0;
}

// --- IHotKeys ---

bool SimDesktop::registerHotKey(int id, std::uint16_t key, int modifiers) {
    for (auto it = hotKeys_.begin(); it != hotKeys_.end(); ++it)
        if (it.key() != id && it.value() == std::make_pair(key, modifiers)) return false;
    hotKeys_[id] = {key, modifiers};
    return true;
}

void SimDesktop::unregisterHotKey(int id) {
    hotKeys_.remove(id);
}

// --- ICapture ---

bool SimDesktop::start(std::function<void(const CapturedEvent&)> sink) {
    captureSink_ = std::move(sink);
    return true;
}

// --- IDde ---

void SimDesktop::setDdeItem(const QString& service, const QString& topic, const QString& item,
                            const QString& value) {
    dde_[(service + u'|' + topic).toUpper()][item.toUpper()] = value;
}

std::optional<QString> SimDesktop::request(const QString& service, const QString& topic,
                                           const QString& item) {
    const auto conversation = dde_.constFind((service + u'|' + topic).toUpper());
    if (conversation == dde_.constEnd()) return std::nullopt;
    // The conversation opens; an item the server does not have gives no data.
    return conversation->value(item.toUpper());
}

bool SimDesktop::poke(const QString& service, const QString& topic, const QString& item,
                      const QString& value) {
    const auto conversation = dde_.find((service + u'|' + topic).toUpper());
    if (conversation == dde_.end()) return false;
    (*conversation)[item.toUpper()] = value;
    return true;
}

}  // namespace tl::sim
