/*
 * A test GUI host: each call adds its request to a public list and answers from queues the test
 * fills beforehand, with a fixed answer when a queue is empty. askBox goes through messageBox, so
 * its text also lands in boxes.
 */
#include "tests/support/scriptedhost.h"

int ScriptedHost::messageBox(const QString& text, MsgKind, int buttons) {
    boxes << text;
    if (!answers.isEmpty()) return answers.dequeue();
    if (buttons & mbOK) return mrOk;
    return (buttons & mbNo) ? mrNo : mrCancel;
}

int ScriptedHost::askBox(const QString& text, MsgKind kind, int, int buttons) {
    closedWith.reset();
    if (whileAsked) whileAsked();
    const int answer = messageBox(text, kind, buttons);
    // An answer set through closedWith, for instance by whileAsked, overrides the queued or
    // default answer.
    return closedWith ? *closedWith : answer;
}

int ScriptedHost::showMessageWindow(const MessageWindowRequest& request) {
    messageWindows << request;
    return int(messageWindows.size());
}

std::optional<QString> ScriptedHost::inputBox(const InputBoxRequest& request) {
    inputRequests << request;
    if (inputs.isEmpty()) return std::nullopt;
    return inputs.dequeue();
}

std::unique_ptr<TrayIcon> ScriptedHost::createTrayIcon(const QString& name) {
    auto icon = std::make_unique<SimpleTrayIcon>(name);
    trayIcons << icon.get();
    return icon;
}
