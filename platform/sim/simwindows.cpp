// The simulated desktop's windows: the tree, enumeration order, titles, states, activation
// and the changes waits sleep on.
#include "platform/sim/simdesktop.h"

#include <QThread>
#include <algorithm>

namespace tl::sim {

// Every lookup by id goes through here. A missing id gives nullptr, which the callers treat as a
// window that is gone.
SimWindow* SimDesktop::window(WindowId id) {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : &it->second;
}

void SimDesktop::placeAtBottom(WindowId id) {
    // topLevel_ lists the top of the z-order first, so moving an id to the back sends it to the
    // bottom. Ids that are not top-level are left alone, and no change is counted.
    if (std::erase(topLevel_, id) == 0) return;
    topLevel_.push_back(id);
    touch();
}

void SimDesktop::removeWindow(WindowId id) {
    SimWindow* w = window(id);
    if (!w) return;
    // The child list is copied because each recursive removal erases that child from this window's
    // children vector.
    const std::vector<WindowId> children = w->children;
    for (WindowId child : children)
        removeWindow(child);
    w = window(id);
    if (w->parent != 0) {
        if (SimWindow* p = window(w->parent)) std::erase(p->children, id);
    } else {
        std::erase(topLevel_, id);
    }
    // Drops focus entries that point at the removed window, so focus() cannot return its id.
    for (auto it = threadFocus_.begin(); it != threadFocus_.end();) {
        it = it->second == id ? threadFocus_.erase(it) : std::next(it);
    }
    windows_.erase(id);
    // Hands the foreground to the first visible, unminimized top-level window, or to 0 when there
    // is none.
    if (foreground_ == id) activateNext();
    touch();
}

void SimDesktop::setForeground(WindowId id) {
    if (!window(id)) return;
    // The foreground is always a top-level window, while the thread's focus records the exact
    // window asked for, which may be a child.
    foreground_ = topLevelOf(id);
    threadFocus_[threadOf(id)] = id;
    touch();
}

WindowId SimDesktop::topLevelOf(WindowId id) {
    // The depth cap ends the walk after 4096 steps, so a cycle in the parent links gives 0 instead
    // of looping.
    for (int depth = 0; depth < 4096; ++depth) {
        SimWindow* w = window(id);
        if (!w) return 0;
        if (w->parent == 0) return id;
        id = w->parent;
    }
    return 0;
}

std::uint64_t SimDesktop::threadOf(WindowId id) {
    // The first window up the chain with a nonzero thread decides. A tree with none uses its
    // top-level window's id as the thread key, so each such tree gets its own focus entry.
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
    // Keeps the thread's remembered focus when it lies inside this top-level window; otherwise the
    // top-level window itself takes the focus.
    if (focused == threadFocus_.end() || topLevelOf(focused->second) != top)
        threadFocus_[thread] = top;
    touch();
}

void SimDesktop::activateNext() {
    foreground_ = 0;
    // Changes only foreground_: the z-order and focus stay as they are, and no change is counted.
    for (WindowId id : topLevel_) {
        const SimWindow* w = window(id);
        if (w && w->visible && !w->minimized) {
            foreground_ = id;
            break;
        }
    }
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
    // A top-level window reports its owner as its parent.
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
    // Unlike title, text is not cut to 255 characters, only at the first NUL.
    return nul < 0 ? t : t.left(nul);
}

bool SimDesktop::isVisible(WindowId id) {
    for (SimWindow* w = window(id); w; w = window(w->parent)) {
        // A window is visible only when it and each ancestor up to its top-level window are
        // visible. Minimizing does not count here.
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
    // Focus is looked up for the thread of the foreground window. No foreground, no entry, or an
    // entry for a removed window gives 0.
    return focused == threadFocus_.end() || !window(focused->second) ? 0 : focused->second;
}

bool SimDesktop::bringToFront(WindowId id, bool restore) {
    SimWindow* w = window(id);
    if (!w) return false;
    if (w->parent != 0) {
        // A child goes to the top of its siblings and its top-level window comes forward.
        SimWindow* p = window(w->parent);
        // Moving the child to the front of its siblings puts it on top, because windowAt checks
        // children in list order.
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
    // A window that refuses to close stays open, but true comes back either way.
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
                // Returns a minimized window to the maximized state it had before. Restoring a
                // maximized window instead puts back the rect saved in normalRect.
                w->maximized = w->restoreMaximized;
            } else if (w->maximized) {
                w->maximized = false;
                w->rect = w->normalRect;
            }
            w->visible = true;
            if (topLevel) activate(id);
            break;
        case ShowCommand::Maximize:
            // The normal rect is saved only from a normal window. Maximizing twice, or maximizing
            // a minimized window, keeps the earlier saved size.
            if (!w->maximized && !w->minimized) w->normalRect = w->rect;
            w->maximized = true;
            w->minimized = false;
            w->visible = true;
            // A maximized window fills the whole frame buffer.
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
            // Show neither activates the window nor changes the foreground.
            break;
    }
    touch();
    return true;
}

bool SimDesktop::moveResize(WindowId id, std::optional<Point> topLeft, std::optional<Point> size) {
    SimWindow* w = window(id);
    if (!w) return false;
    // Either part may come alone: moving keeps the size, and resizing keeps the top-left corner.
    // For example, a 100x50 window at (10,20) moved to (0,0) stays 100x50.
    if (topLeft) w->rect = SizedRect(topLeft->x, topLeft->y, w->rect.width(), w->rect.height());
    if (size) w->rect = SizedRect(w->rect.left, w->rect.top, size->x, size->y);
    // A maximized window keeps its saved normal rect, so Restore still returns to the size it had
    // before maximizing.
    if (!w->maximized) w->normalRect = w->rect;
    // Moving or resizing also raises the window among its siblings.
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
    // Returns at once when the counter has already moved past seen. Otherwise it sleeps at most
    // one millisecond and checks again.
    if (timeoutMs > 0) QThread::msleep(static_cast<unsigned long>(std::min(timeoutMs, 1)));
    return changes_ != seen;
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
    // Descends from the top-level hit into the first shown child that contains the point, level by
    // level, and stops when no child contains it.
    for (int depth = 0; found != 0 && depth < 4096; ++depth) {
        const std::vector<WindowId>& children = window(found)->children;
        const auto child = std::find_if(children.begin(), children.end(), shownAt);
        if (child == children.end()) break;
        found = *child;
    }
    return found;
}

}  // namespace tl::sim
