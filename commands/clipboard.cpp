// Clipboard commands: GetClipBoard, PutClipBoard and WaitClipBoard.
#include <QThread>

#include "commands/commands.h"
#include "engine/commandcontext.h"

namespace {

void msGetClipboard(CommandContext& e, const QString& params, tVarArray& vars) {
    // No text on the clipboard leaves the variable as it was.
    if (const std::optional<QString> text = e.desktop().clipboard().text())
        e.PutVariable(params, *text, vars);
}

void msPutClipboard(CommandContext& e, const QString& params, tVarArray& vars) {
    const QString text = e.ResolveParam(params, vars);
    tl::IClipboard& clipboard = e.desktop().clipboard();
    if (!clipboard.heldOpenByOther()) clipboard.setText(text);
}

void msWaitClipboard(CommandContext& e, const QString&, tVarArray&) {
    tl::IClipboard& clipboard = e.desktop().clipboard();
    while (clipboard.heldOpenByOther() && !e.stopFlag())
        QThread::msleep(1);
}

constexpr HandlerEntry kClipboardHandlers[] = {
    {"msGetClipboard", msGetClipboard},
    {"msPutClipboard", msPutClipboard},
    {"msWaitClipboard", msWaitClipboard},
};

void Register(FamilySetup& setup) {
    setup.handlers.add(kClipboardHandlers);
}

}  // namespace

TASKLOOM_COMMAND_FAMILY(clipboard, Register);
