/*
 * Turns tray-icon activations into script events and backs a script's tray icon with a
 * QSystemTrayIcon when the platform has a tray. TrayEventsFor maps an activation reason, the
 * keyboard modifiers and the cursor position to an ordered list of named events, and activated
 * hands that list to fire one event at a time. Each setter first updates the SimpleTrayIcon base
 * and only then mirrors the value onto the widget, so without a tray the base still holds it. The
 * shared alive_ flag lets activated stop mid-list when a handler has destroyed the icon.
 */
#include "gui/guitrayicon.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QStyle>

namespace {

// Mouse buttons and shift-state bits as the script events number them.
enum ScriptButton : qint64 { kLeft = 0, kRight = 1, kMiddle = 2 };
// Bits combine: Shift and Ctrl with the left button held give 1 | 4 | 8 = 13.
enum ScriptShift : qint64 {
    kShift = 1,
    kAlt = 2,
    kCtrl = 4,
    kLeftDown = 8,
    kRightDown = 16,
    kMiddleDown = 32,
};

// Only the key bits are set here; Press adds a button's held bit to the down event alone.
qint64 KeyShift(Qt::KeyboardModifiers modifiers) {
    qint64 shift = 0;
    if (modifiers & Qt::ShiftModifier) shift |= kShift;
    if (modifiers & Qt::AltModifier) shift |= kAlt;
    if (modifiers & Qt::ControlModifier) shift |= kCtrl;
    return shift;
}

// The up event drops the held bit because the button is released by then. A right click with Alt
// gives OnMouseDown (1, 18, x, y), then OnMouseUp (1, 2, x, y).
QList<TrayEvent> Press(qint64 button, qint64 downBit, qint64 keys, QPoint at) {
    return {{QStringLiteral("OnMouseDown"), {button, keys | downBit, at.x(), at.y()}},
            {QStringLiteral("OnMouseUp"), {button, keys, at.x(), at.y()}}};
}

// The fallback picture when the script's icon file cannot be loaded: the application's.
QIcon DefaultIcon() {
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) return icon;
    return QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
}

}  // namespace

QList<TrayEvent> TrayEventsFor(QSystemTrayIcon::ActivationReason reason,
                               Qt::KeyboardModifiers modifiers, QPoint at) {
    const qint64 keys = KeyShift(modifiers);
    switch (reason) {
        case QSystemTrayIcon::Trigger: {
            // OnClick follows down and up and carries no parameters.
            QList<TrayEvent> events = Press(kLeft, kLeftDown, keys, at);
            events.append({QStringLiteral("OnClick"), {}});
            return events;
        }
        case QSystemTrayIcon::DoubleClick:
            // A double click gives only OnDblClick, with no mouse down or up.
            return {{QStringLiteral("OnDblClick"), {}}};
        case QSystemTrayIcon::Context:
            return Press(kRight, kRightDown, keys, at);
        case QSystemTrayIcon::MiddleClick:
            return Press(kMiddle, kMiddleDown, keys, at);
        case QSystemTrayIcon::Unknown:
            break;
    }
    return {};
}

GuiTrayIcon::GuiTrayIcon(const QString& name) : SimpleTrayIcon(name) {
    // Without a tray icon_ stays null, and every setter below checks for that.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    icon_ = std::make_unique<QSystemTrayIcon>(DefaultIcon());
    // The widget is the connection context, so its deletion drops these connections.
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) { activated(reason); });
    QObject::connect(icon_.get(), &QSystemTrayIcon::messageClicked, icon_.get(),
                     [this] { fire(QStringLiteral("OnBalloonClick")); });
}

GuiTrayIcon::~GuiTrayIcon() {
    *alive_ = false;
    if (!icon_) return;
    // The icon may be in the middle of its own signal (a handler ran DelTrayIcon).
    QObject::disconnect(icon_.get(), nullptr, nullptr, nullptr);
    // Hidden at once so the icon leaves the tray now, not when the deferred deletion runs.
    icon_->hide();
    icon_.release()->deleteLater();
}

void GuiTrayIcon::setIconFile(const QString& path) {
    SimpleTrayIcon::setIconFile(path);
    if (!icon_) return;
    const QIcon loaded(path);
    // A path that is not a regular file, or does not load, falls back to the default picture
    // rather than an empty one.
    icon_->setIcon(QFileInfo(path).isFile() && !loaded.isNull() ? loaded : DefaultIcon());
}

void GuiTrayIcon::setHint(const QString& hint) {
    SimpleTrayIcon::setHint(hint);
    if (icon_) icon_->setToolTip(hint);
}

void GuiTrayIcon::setVisible(bool visible) {
    SimpleTrayIcon::setVisible(visible);
    if (icon_) icon_->setVisible(visible);
}

void GuiTrayIcon::activated(QSystemTrayIcon::ActivationReason reason) {
    // The activated signal carries only the reason, so modifiers and cursor position are read at
    // this moment.
    const QList<TrayEvent> events =
        TrayEventsFor(reason, QApplication::queryKeyboardModifiers(), QCursor::pos());
    // The local copy keeps the flag alive after this object is gone; it is checked before each
    // event, so a handler that deletes the icon ends the loop without touching freed members.
    const std::shared_ptr<bool> alive = alive_;
    for (const TrayEvent& event : events) {
        if (!*alive) return;
        fire(event.name, event.params);
    }
}
