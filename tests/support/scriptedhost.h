// A UI host for tests: records every box, message and output, and answers boxes and input
// boxes from queues (OK, No and Cancel when a queue is empty).
#pragma once

#include <QQueue>
#include <QStringList>
#include <functional>

#include "engine/simpletrayicon.h"
#include "engine/uihost.h"

class ScriptedHost : public UiHost {
public:
    int messageBox(const QString& text, MsgKind kind, int buttons) override;
    int askBox(const QString& text, MsgKind kind, int helpContext, int buttons) override;
    void closeAskBox(int result) override { closedWith = result; }
    void plainMessage(const QString& text) override { plain << text; }
    int showMessageWindow(const MessageWindowRequest& request) override;
    void closeMessageWindow(int id) override { closedWindows << id; }
    std::optional<QString> inputBox(const InputBoxRequest& request) override;
    void setRunIconVisible(bool visible, const QString&) override { runIconVisible = visible; }
    void setRunIconAlternate(bool alternate) override { runIconAlternate = alternate; }
    std::unique_ptr<TrayIcon> createTrayIcon(const QString& name) override;
    void setApplicationIcon(const QString& path) override { applicationIcon = path; }
    void processEvents() override {
        if (onProcessEvents) onProcessEvents();
    }
    bool writeOutput(const QString& text) override {
        output += text;
        return true;
    }
    QString applicationTitle() const override { return QStringLiteral("Taskloom"); }

    // Answers for message and question boxes, in order.
    QQueue<int> answers;
    // Answers for input boxes; std::nullopt stands for Cancel.
    QQueue<std::optional<QString>> inputs;
    // Called on every processEvents (a test's "user" acting while a script waits).
    std::function<void()> onProcessEvents;
    // Called while a question box is shown (before its answer is taken).
    std::function<void()> whileAsked;

    QStringList boxes;  // texts of message and question boxes
    QStringList plain;  // plain messages (expression errors)
    QList<MessageWindowRequest> messageWindows;
    QList<int> closedWindows;
    QList<InputBoxRequest> inputRequests;
    QString output;  // SOWrite / SOWriteLn
    std::optional<int> closedWith;
    bool runIconVisible = false;
    bool runIconAlternate = false;
    QString applicationIcon;
    // Every tray icon created, still owned by the run (null once freed).
    QList<SimpleTrayIcon*> trayIcons;
};
