/*
 * Implements the UiHost interface with Qt widgets. Message and question boxes are QMessageBox
 * objects on the stack: SetButtons gives them their buttons, execModal runs them and ResultOf
 * turns the clicked button into a modal result. Message windows live on the heap, are tracked by
 * id in windows_ through QPointer, and one shared window is reused unless a request asks for a new
 * one. While any modal dialog waits, execModal calls the modal pump from a 10 ms timer. The run
 * icon is a tray icon created on first need, whose picture switches between the application icon
 * and a greyed copy.
 */
#include "gui/guiuihost.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

#include "gui/guitrayicon.h"
#include "gui/messagewindow.h"

namespace {

// Ties a script button bit to its Qt standard button and to the modal result given when it is
// clicked.
struct ButtonPair {
    int button;
    QMessageBox::StandardButton standard;
    ModalResult result;
};

// This order sets the order buttons are added and the first-in-set default: No and Cancel together
// default to No.
constexpr ButtonPair kButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes},
    {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},
    {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},
    {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
};

QMessageBox::Icon IconOf(MsgKind kind) {
    switch (kind) {
        case MsgKind::Warning:
            return QMessageBox::Warning;
        case MsgKind::Error:
            return QMessageBox::Critical;
        case MsgKind::Information:
            return QMessageBox::Information;
        case MsgKind::Confirmation:
            return QMessageBox::Question;
        case MsgKind::Custom:
            break;
    }
    return QMessageBox::NoIcon;
}

// A box of the given buttons (OK when the set is empty); the default button is OK, else Yes,
// else the first of the set.
void SetButtons(QMessageBox& box, int buttons) {
    // A set holding none of the known bits counts as empty, so unknown bits alone still give an OK
    // box.
    if ((buttons & (mbYes | mbNo | mbOK | mbCancel | mbAbort | mbRetry | mbIgnore)) == 0)
        buttons = mbOK;
    QMessageBox::StandardButton first = QMessageBox::NoButton;
    for (const ButtonPair& pair : kButtons) {
        if (!(buttons & pair.button)) continue;
        box.addButton(pair.standard);
        if (first == QMessageBox::NoButton) first = pair.standard;
    }
    // OK wins over Yes, Yes over the first: Yes, No and Cancel default to Yes; OK and Cancel to
    // OK.
    if (buttons & mbOK)
        first = QMessageBox::Ok;
    else if (buttons & mbYes)
        first = QMessageBox::Yes;
    box.setDefaultButton(first);
    // Escape and the close box answer Cancel, else No, else OK: never Abort, which would stop
    // the script from a key meant to dismiss the box.
    for (const int escape : {mbCancel, mbNo, mbOK, mbIgnore}) {
        if (!(buttons & escape)) continue;
        for (const ButtonPair& pair : kButtons)
            if (pair.button == escape) box.setEscapeButton(pair.standard);
        // The first candidate present wins; a set with none of them, such as Abort and Retry, gets
        // no escape button from here.
        return;
    }
}

int ResultOf(const QMessageBox& box) {
    // A box ended without a listed button, as closeAskBox ends it, matches no pair and answers
    // mrCancel.
    const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
    for (const ButtonPair& pair : kButtons)
        if (pair.standard == clicked) return pair.result;
    return mrCancel;
}

}  // namespace

GuiUiHost::GuiUiHost() = default;

GuiUiHost::~GuiUiHost() {
    for (const QPointer<MessageWindow>& window : std::as_const(windows_)) {
        if (!window) continue;
        // The destroyed connection is cut first so its lambda cannot reach windows_ after this
        // host is gone.
        QObject::disconnect(window, &QObject::destroyed, nullptr, nullptr);
        window->deleteLater();
    }
    delete runIcon_;
}

int GuiUiHost::execModal(QDialog& dialog) {
    // The timer is local, so it stops when the dialog returns; it runs only when a pump is set.
    QTimer pump;
    if (modalPump_) {
        pump.setInterval(10);
        QObject::connect(&pump, &QTimer::timeout, [this] {
            // Checked again because the pump can be cleared while the nested loop runs.
            if (modalPump_) modalPump_();
        });
        pump.start();
    }
    // execBox ignores this exec code and reads the clicked button instead.
    return dialog.exec();
}

int GuiUiHost::execBox(QMessageBox& box) {
    box.setWindowTitle(applicationTitle());
    // Plain text so markup in a script's message is shown literally.
    box.setTextFormat(Qt::PlainText);
    execModal(box);
    return ResultOf(box);
}

int GuiUiHost::messageBox(const QString& text, MsgKind kind, int buttons) {
    QMessageBox box(IconOf(kind), QString(), text);
    SetButtons(box, buttons);
    return execBox(box);
}

int GuiUiHost::askBox(const QString& text, MsgKind kind, int, int buttons) {
    QMessageBox box(IconOf(kind), QString(), text);
    SetButtons(box, buttons);
    // A question asked while another waits (an event handler's) is the one a time-out closes.
    const QPointer<QMessageBox> outer = askBox_;
    const std::optional<int> outerResult = askResult_;
    askBox_ = &box;
    askResult_.reset();
    int result = execBox(box);
    // askResult_ is set only by closeAskBox, and overrides the mrCancel that ResultOf gives a box
    // closed without a click.
    if (askResult_) result = *askResult_;
    // Restoring the outer state lets nested questions unwind so that closeAskBox always targets
    // the innermost one still waiting.
    askBox_ = outer;
    askResult_ = outerResult;
    return result;
}

void GuiUiHost::closeAskBox(int result) {
    // Nothing is done when no question waits or when this one was already closed, so a second
    // time-out keeps the first result.
    if (!askBox_ || askResult_) return;
    askResult_ = result;
    // Rejected only ends exec; askBox reads the answer from askResult_.
    askBox_->done(QDialog::Rejected);
}

void GuiUiHost::plainMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QString(), text);
    box.addButton(QMessageBox::Ok);
    execBox(box);
}

MessageWindow* GuiUiHost::newMessageWindow() {
    auto* window = new MessageWindow(applicationTitle());
    // The id is stored on the window so showMessageWindow can read it back from the shared window
    // too.
    window->setProperty("taskloomWindowId", nextWindowId_);
    windows_.insert(nextWindowId_, window);
    // Ids start at 1 and grow with each window, so none is handed out twice by one host.
    const int id = nextWindowId_++;
    // This lambda has no context object, which is why the destructor disconnects it by hand.
    QObject::connect(window, &QObject::destroyed, [this, id] { windows_.remove(id); });
    return window;
}

int GuiUiHost::showMessageWindow(const MessageWindowRequest& request) {
    MessageWindow* window = nullptr;
    bool fresh = true;
    if (request.newWindow) {
        window = newMessageWindow();
    } else {
        // A modal message never joins a modeless window already on the screen.
        if (shared_ && request.modal && shared_->isVisible() && !shared_->isModal())
            shared_->close();
        // shared_ is a QPointer that becomes null once the shared window closes and deletes
        // itself, so the next request makes a fresh one.
        fresh = !shared_;
        if (fresh) shared_ = newMessageWindow();
        window = shared_;
    }
    // The remembered place is kept only for a shared window being reused, never for a fresh or new
    // one.
    window->place(request, fresh, request.memorised && !fresh && !request.newWindow);
    window->setContents(request);
    const int id = window->property("taskloomWindowId").toInt();

    // A modal request for a window already visible just raises it instead of nesting another loop.
    if (request.modal && !window->isVisible()) {
        execModal(*window);  // the window deletes itself when closed
    } else {
        window->show();
        window->raise();
        window->activateWindow();
    }
    // After a modal window closes this id finds nothing, as messageWindow then returns null.
    return id;
}

void GuiUiHost::closeMessageWindow(int id) {
    if (MessageWindow* window = messageWindow(id)) window->close();
}

MessageWindow* GuiUiHost::messageWindow(int id) const {
    return windows_.value(id);
}

std::optional<QString> GuiUiHost::inputBox(const InputBoxRequest& request) {
    InputBox box(request, applicationTitle());
    box.setBrowser(browser_);
    // Cancel or the time-out give no value; OK gives the text, which may be empty.
    if (execModal(box) != QDialog::Accepted) return std::nullopt;
    return box.text();
}

QIcon GuiUiHost::runIconPicture(bool alternate) const {
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_MediaPlay);
    if (!alternate) return icon;
    // The blinking phase: the same picture, greyed.
    const QSize size = icon.availableSizes().value(0, QSize(32, 32));
    return QIcon(icon.pixmap(size, QIcon::Disabled));
}

void GuiUiHost::setRunIconVisible(bool visible, const QString& hint) {
    if (!runIcon_) {
        // No icon is created just to be hidden, nor when there is no tray.
        if (!visible || !QSystemTrayIcon::isSystemTrayAvailable()) return;
        runIcon_ = new QSystemTrayIcon(runIconPicture(false));
    }
    runIcon_->setToolTip(hint);
    runIcon_->setVisible(visible);
}

void GuiUiHost::setRunIconAlternate(bool alternate) {
    // Unchanged phases return early, so repeated calls do not rebuild the picture.
    if (!runIcon_ || alternate == runIconAlternate_) return;
    runIconAlternate_ = alternate;
    runIcon_->setIcon(runIconPicture(alternate));
}

std::unique_ptr<TrayIcon> GuiUiHost::createTrayIcon(const QString& name) {
    return std::make_unique<GuiTrayIcon>(name);
}

void GuiUiHost::setApplicationIcon(const QString& path) {
    const QIcon icon(path);
    // A path that is not a file or does not load leaves the current icon as it is.
    if (!QFileInfo(path).isFile() || icon.isNull()) return;
    QApplication::setWindowIcon(icon);
    // The run icon picks up the new picture in its current blink phase.
    if (runIcon_) runIcon_->setIcon(runIconPicture(runIconAlternate_));
}

void GuiUiHost::processEvents() {
    QApplication::processEvents();
}
