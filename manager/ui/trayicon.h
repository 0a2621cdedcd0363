// The application's notification-area icon and its menu: Stop, Show/Hide, About, Exit and the
// quick-launch menu. Without a system tray (many desktops show none) nothing is shown and the
// window stays the way in.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class MacroList;
class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

class TTaskloomTray : public QObject {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void()> stop;
        std::function<void()> about;
        std::function<void()> exit;
        std::function<void(int macroIndex)> quickLaunch;
    };
    TTaskloomTray(QWidget* window, const MacroList& macros, Handlers handlers);
    ~TTaskloomTray() override;

    // Whether the desktop shows tray icons now.
    static bool available();
    bool shown() const;
    void setRunning(bool running);
    // The window is hidden in the tray or shown: the Show/Hide item follows.
    void windowShown(bool shown);
    // Shows the window as a tray click does, or hides it.
    void toggleWindow();
    // The quick-launch menu at the pointer.
    void popupQuickLaunch();

private:
    QWidget* window_;
    const MacroList& macros_;
    Handlers handlers_;
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon* icon_ = nullptr;
    QAction* showHide_ = nullptr;
    bool running_ = false;
};
