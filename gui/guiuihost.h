// The user interface of the Taskloom application: message and question boxes, message windows,
// the input box and tray icons as Qt widgets. Boxes are modal and run a nested event loop, in
// which the script's timers keep working.
#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QSystemTrayIcon>
#include <functional>

#include "engine/uihost.h"
#include "gui/inputbox.h"
#include "gui/messagewindow.h"

class QMessageBox;

class GuiUiHost : public UiHost {
    Q_DECLARE_TR_FUNCTIONS(GuiUiHost)
public:
    GuiUiHost();
    ~GuiUiHost() override;

    int messageBox(const QString& text, MsgKind kind, int buttons) override;
    int askBox(const QString& text, MsgKind kind, int helpContext, int buttons) override;
    void closeAskBox(int result) override;
    void plainMessage(const QString& text) override;
    int showMessageWindow(const MessageWindowRequest& request) override;
    void closeMessageWindow(int id) override;
    std::optional<QString> inputBox(const InputBoxRequest& request) override;
    void setRunIconVisible(bool visible, const QString& hint) override;
    void setRunIconAlternate(bool alternate) override;
    std::unique_ptr<TrayIcon> createTrayIcon(const QString& name) override;
    void setApplicationIcon(const QString& path) override;
    void processEvents() override;
    bool writeOutput(const QString&) override { return false; }
    QString applicationTitle() const override { return QStringLiteral("Taskloom"); }

    // Called about every 10 ms while a box or modal window waits, so that events the Qt loop
    // does not see (the desktop backend's own queue) keep flowing.
    void setModalPump(std::function<void()> pump) { modalPump_ = std::move(pump); }
    // Replaces the input box's file and folder dialogs.
    void setBrowser(InputBox::Browser browser) { browser_ = std::move(browser); }

    // The shared message window, or null when none is open.
    MessageWindow* sharedMessageWindow() const { return shared_; }
    // The open message window of an id, or null.
    MessageWindow* messageWindow(int id) const;
    // The run icon, or null when no system tray is available.
    QSystemTrayIcon* runIcon() const { return runIcon_; }

private:
    int execBox(QMessageBox& box);
    int execModal(QDialog& dialog);
    MessageWindow* newMessageWindow();
    QIcon runIconPicture(bool alternate) const;

    std::function<void()> modalPump_;
    InputBox::Browser browser_ = &InputBox::browseWithDialogs;
    QPointer<QMessageBox> askBox_;
    std::optional<int> askResult_;
    QPointer<MessageWindow> shared_;
    QHash<int, QPointer<MessageWindow>> windows_;
    int nextWindowId_ = 1;
    QPointer<QSystemTrayIcon> runIcon_;
    bool runIconAlternate_ = false;
};
