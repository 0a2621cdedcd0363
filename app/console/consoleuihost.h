// The user interface of taskloom-console: boxes and messages go to standard error, answers and
// input come from standard input, SOWrite goes to standard output.
#pragma once

#include <QList>
#include <QString>

#include "engine/uihost.h"

class ConsoleUiHost : public UiHost {
public:
    explicit ConsoleUiHost(bool abortOnError) : abortOnError_(abortOnError) {}

    int messageBox(const QString& text, MsgKind kind, int buttons) override;
    int askBox(const QString& text, MsgKind kind, int helpContext, int buttons) override;
    void closeAskBox(int result) override;
    void plainMessage(const QString& text) override;
    int showMessageWindow(const MessageWindowRequest& request) override;
    void closeMessageWindow(int) override {}
    std::optional<QString> inputBox(const InputBoxRequest& request) override;
    void setRunIconVisible(bool, const QString&) override {}
    void setRunIconAlternate(bool) override {}
    std::unique_ptr<TrayIcon> createTrayIcon(const QString& name) override;
    void setApplicationIcon(const QString&) override {}
    void processEvents() override {}
    bool writeOutput(const QString& text) override;
    QString applicationTitle() const override { return QStringLiteral("Taskloom"); }

private:
    // Reads a line from standard input while keeping the event loop alive; nothing at end of
    // input or when closeAskBox ends the wait.
    std::optional<QString> readLine(int timeoutMs);
    int answerYesNo(const QString& text, int buttons);

    bool abortOnError_;
    int nextWindowId_ = 1;
    std::optional<int> closedWith_;
    QByteArray pending_;
    bool inputEnded_ = false;
};
