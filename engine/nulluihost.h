// A UI host that shows nothing and answers every box with its default (OK, No, Cancel): for
// benchmarks, fuzzing and runs without a user.
#pragma once

#include "engine/simpletrayicon.h"
#include "engine/uihost.h"

// Stands in for the user interface without showing anything: boxes are answered from the buttons
// they offer, input boxes return no value, and tray icons are SimpleTrayIcon objects. Its public
// counters record the boxes, windows and output a run asked for.
class NullUiHost : public UiHost {
public:
    // Chooses OK when offered, else No, else Cancel; for example, mbYes|mbNo gives mrNo.
    int messageBox(const QString&, MsgKind, int buttons) override {
        ++boxes;
        if (buttons & mbOK) return mrOk;
        return (buttons & mbNo) ? mrNo : mrCancel;
    }
    int askBox(const QString& text, MsgKind kind, int, int buttons) override {
        return messageBox(text, kind, buttons);
    }
    void closeAskBox(int) override {}
    void plainMessage(const QString&) override { ++boxes; }
    // Returns 1, 2, 3 and so on, one number per window.
    int showMessageWindow(const MessageWindowRequest&) override { return ++windows; }
    void closeMessageWindow(int) override {}
    std::optional<QString> inputBox(const InputBoxRequest&) override { return std::nullopt; }
    void setRunIconVisible(bool, const QString&) override {}
    void setRunIconAlternate(bool) override {}
    std::unique_ptr<TrayIcon> createTrayIcon(const QString& name) override {
        return std::make_unique<SimpleTrayIcon>(name);
    }
    void setApplicationIcon(const QString&) override {}
    void processEvents() override {}
    // Counts UTF-16 code units and always reports success.
    bool writeOutput(const QString& text) override {
        output += text.size();
        return true;
    }
    QString applicationTitle() const override { return QStringLiteral("Taskloom"); }

    int boxes = 0;
    int windows = 0;
    qsizetype output = 0;  // characters written
};
