// Clipboard commands: GetClipBoard, PutClipBoard and WaitClipBoard.
#include "commands/commands.h"
#include "commands/wait.h"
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

// While another program holds the clipboard open; the message queue is not served meanwhile.
void msWaitClipboard(CommandContext& e, const QString&, tVarArray& vars) {
    tl::IClipboard& clipboard = e.desktop().clipboard();
    WaitOptions options;
    options.processMessages = false;
    WaitUntil(e, vars, options, [&] { return !clipboard.heldOpenByOther(); });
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
