// A script's notification-area icon on QSystemTrayIcon. Without a system tray it keeps its
// name, hint and bound events but shows nothing.
#pragma once

#include <QList>
#include <QPoint>
#include <QSystemTrayIcon>
#include <memory>

#include "engine/simpletrayicon.h"

// One event a tray activation gives a script, with its parameters after the sender.
struct TrayEvent {
    QString name;
    QList<qint64> params;
    bool operator==(const TrayEvent&) const = default;
};

// The script events of one activation of a tray icon: a click gives mouse down, mouse up and
// click; a double click gives the double click; the context and middle clicks give mouse down
// and up with their button. Buttons and shift states are numbered as scripts know them.
QList<TrayEvent> TrayEventsFor(QSystemTrayIcon::ActivationReason reason,
                               Qt::KeyboardModifiers modifiers, QPoint at);

class GuiTrayIcon : public SimpleTrayIcon {
public:
    explicit GuiTrayIcon(const QString& name);
    ~GuiTrayIcon() override;

    void setIconFile(const QString& path) override;
    void setHint(const QString& hint) override;
    void setVisible(bool visible) override;

    // The widget icon, or null when no system tray is available.
    QSystemTrayIcon* systemIcon() const { return icon_.get(); }

private:
    void activated(QSystemTrayIcon::ActivationReason reason);

    std::unique_ptr<QSystemTrayIcon> icon_;
    // Cleared when the icon is freed: a script's handler may delete the icon that fired it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
