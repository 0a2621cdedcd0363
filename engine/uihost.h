// The engine's window onto the user: message and question boxes, message windows, input
// boxes, tray icons, the event loop and standard output. The GUI implements it with widgets,
// taskloom-console with the terminal, tests with a scripted host.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// Kinds of standard message boxes.
enum class MsgKind { Warning, Error, Information, Confirmation, Custom };

// Buttons of a message box, combinable as a set.
enum MsgButton : int {
    mbYes = 1 << 0,
    mbNo = 1 << 1,
    mbOK = 1 << 2,
    mbCancel = 1 << 3,
    mbAbort = 1 << 4,
    mbRetry = 1 << 5,
    mbIgnore = 1 << 6,
};

// Results of a modal box, numbered as the scripts and stored settings know them.
enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};

// What a Message or MessageModal command asks of a message window.
struct MessageWindowRequest {
    QString text;
    QString dateTimeLabel;             // shown above the text
    std::optional<int> width, height;  // outer size; unset keeps the window's size
    std::optional<int> left, top;      // unset keeps the window's position
    // Centre along that axis on the primary screen with the window's outer size (left or top
    // is then ignored).
    bool centreLeft = false, centreTop = false;
    // MSG_CENTERED: centre on both axes, even a shared window that keeps its place.
    bool centred = false;
    bool stayOnTop = false;
    bool modal = false;      // MessageModal: wait until the window is closed
    bool newWindow = false;  // MSG_MULTI: never reuse the shared window
    bool memorised = false;  // MSG_MEMPOS: the shared window keeps size and place
};

// What the Input command asks of an input box.
struct InputBoxRequest {
    QString caption;
    QString prompt;
    QString defaultText;
    bool password = false;
    enum class Browse { None, File, Folder } browse = Browse::File;
    int timeoutMs = 0;  // 0: never closes by itself
};

// A notification-area icon shown by a script. Events a test or the GUI fires reach the
// script through the handlers bound with AddTrayHandler.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    virtual QString name() const = 0;
    virtual void setIconFile(const QString& path) = 0;
    virtual void setHint(const QString& hint) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;
    // Names of the events the icon offers, with the names of their parameters after the
    // sender ("OnClick" has none, "OnMouseDown" has Button, Shift, X, Y).
    virtual QStringList eventNames() const = 0;
    virtual QStringList eventParameters(const QString& event) const = 0;
    // Binds an event to a callback taking the event's parameters; false when the icon has
    // no event of that name.
    using EventCallback = std::function<void(const QList<qint64>& params)>;
    virtual bool bindEvent(const QString& event, EventCallback callback) = 0;
};

class UiHost {
public:
    virtual ~UiHost() = default;

    // A standard message box; returns the ModalResult of the button pressed.
    virtual int messageBox(const QString& text, MsgKind kind, int buttons) = 0;
    // A question box that the idle timer may close with a given result (timed questions).
    virtual int askBox(const QString& text, MsgKind kind, int helpContext, int buttons) = 0;
    // Closes the question box shown by askBox, making it return result; no-op when none.
    virtual void closeAskBox(int result) = 0;
    // The plain box used by the expression evaluator ("Line: N message").
    virtual void plainMessage(const QString& text) = 0;

    // Message windows of Message/MessageModal; returns an id for closeMessageWindow.
    virtual int showMessageWindow(const MessageWindowRequest& request) = 0;
    virtual void closeMessageWindow(int id) = 0;
    // The input box; returns the text on OK, nothing on Cancel, close or time-out.
    virtual std::optional<QString> inputBox(const InputBoxRequest& request) = 0;

    // The run's own tray icon (shows that a script runs).
    virtual void setRunIconVisible(bool visible, const QString& hint) = 0;
    virtual void setRunIconAlternate(bool alternate) = 0;  // blinking phase
    // A script's extra tray icon; nullptr when the host cannot show one.
    virtual std::unique_ptr<TrayIcon> createTrayIcon(const QString& name) = 0;
    // The application's window icon (ChangeIcon).
    virtual void setApplicationIcon(const QString& path) = 0;

    // Processes pending events of the host's loop (timers, hot keys, windows).
    virtual void processEvents() = 0;
    // Standard output of a console program (SOWrite/SOWriteLn); false when there is none.
    virtual bool writeOutput(const QString& text) = 0;
    // The application title used in captions.
    virtual QString applicationTitle() const = 0;
};
