/*
 * Sets up the notification-area icon and its menu once, in the constructor, and passes each menu
 * choice to an optional handler; an action whose handler is empty does nothing. The menu is built
 * even when no tray exists, but the icon is created only when one does, so `icon_` stays null and
 * `shown()` false without one. `toggleWindow` and the icon's click both bring the window back, and
 * `windowShown` keeps the Show/Hide label in step with the window. The quick-launch menu is built
 * anew from `macros_` on each popup.
 */
#include "manager/ui/trayicon.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QWidget>

#include "manager/quicklaunch.h"

bool TTaskloomTray::available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

TTaskloomTray::TTaskloomTray(QWidget* window, const MacroList& macros, Handlers handlers)
    : window_(window),
      macros_(macros),
      handlers_(std::move(handlers)),
      menu_(std::make_unique<QMenu>()) {
    QAction* stop = menu_->addAction(tr("Stop"));
    connect(stop, &QAction::triggered, this, [this] {
        if (handlers_.stop) handlers_.stop();
    });
    showHide_ = menu_->addAction(tr("H&ide"));
    connect(showHide_, &QAction::triggered, this, &TTaskloomTray::toggleWindow);
    connect(menu_->addAction(tr("About")), &QAction::triggered, this, [this] {
        if (handlers_.about) handlers_.about();
    });
    connect(menu_->addAction(tr("Exit")), &QAction::triggered, this, [this] {
        if (handlers_.exit) handlers_.exit();
    });
    menu_->addSeparator();
    connect(menu_->addAction(tr("&Quick Launch...")), &QAction::triggered, this,
            &TTaskloomTray::popupQuickLaunch);
    // Without a tray the menu actions still exist for the caller, but no icon or click handling is
    // set up.
    if (!available()) return;
    icon_ = new QSystemTrayIcon(window->windowIcon(), this);
    icon_->setToolTip(window->windowTitle());
    icon_->setContextMenu(menu_.get());
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        // Only a plain or double click restores the window; a context click opens the menu set
        // above instead.
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) {
            window_->show();
            // Only the minimised flag is cleared, so a maximised window comes back maximised.
            window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
            window_->raise();
            window_->activateWindow();
            windowShown(true);
        }
    });
    icon_->show();
}

TTaskloomTray::~TTaskloomTray() = default;

bool TTaskloomTray::shown() const {
    return icon_ && icon_->isVisible();
}

// `running_` is stored even without an icon.
void TTaskloomTray::setRunning(bool running) {
    running_ = running;
    if (!icon_) return;
    // The running indicator: the play symbol while a macro runs.
    icon_->setIcon(running ? QApplication::style()->standardIcon(QStyle::SP_MediaPlay)
                           : window_->windowIcon());
}

void TTaskloomTray::windowShown(bool shown) {
    showHide_->setText(shown ? tr("H&ide") : tr("&Show"));
}

void TTaskloomTray::toggleWindow() {
    // A window that is visible but minimised counts as hidden, so it is restored rather than
    // hidden.
    const bool show = !window_->isVisible() || window_->isMinimized();
    if (show) {
        window_->show();
        window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
        window_->raise();
        window_->activateWindow();
    } else if (shown()) {
        window_->hide();
    } else {
        // Without a tray the window is only minimised, so it can always be found again.
        window_->showMinimized();
    }
    // After showing, the item reads "Hide"; after hiding or minimising, "Show".
    windowShown(show);
}

void TTaskloomTray::popupQuickLaunch() {
    // The menu lives on the stack and `exec` blocks, so its actions and their connections are
    // deleted when the popup closes.
    QMenu menu;
    QMenu* column = &menu;
    for (const QuickLaunchEntry& entry : QuickLaunchEntries(macros_)) {
        // Qt menus scroll instead of breaking into columns: each further twenty go into a
        // sub-menu of their own.
        if (entry.columnBreak) column = menu.addMenu(tr("More"));
        QAction* item = column->addAction(entry.name);
        if (!entry.hotKeyText.isEmpty()) item->setShortcut(QKeySequence(entry.hotKeyText));
        // The index is copied out because the lambda outlives this loop iteration's `entry`.
        const int index = entry.index;
        connect(item, &QAction::triggered, this, [this, index] {
            if (handlers_.quickLaunch) handlers_.quickLaunch(index);
        });
    }
    menu.exec(QCursor::pos());
}
