// The error report of scripts and the message boxes a run shows.
#include "engine/loomscript.h"

// An empty store gives an empty macro name in the report.
QString TfrmLoomScript::macroName(tVarArray& vars) const {
    return vars.empty() ? QString() : vars[0].macroName;
}

void TfrmLoomScript::PerformError(const QString& message, tVarArray& vars) {
    // When IGNOREERRORS is set to 1, nothing is shown and the script carries on as if the command
    // had succeeded.
    if (FlagIsOne("IGNOREERRORS", vars)) return;
    const QString text = QStringLiteral("Error in : ") + macroName(vars) + QStringLiteral("\r\n") +
                         QStringLiteral("Line") + QStringLiteral(": ") +
                         QString::number(currentLine(vars)) + QStringLiteral(" - ") + message;
    // Abort stops the script. OK returns, and the run continues after the failing command.
    if (MessageDlg(text, MsgKind::Information, 0, mbOK | mbAbort) == mrAbort) StopScript();
}

int TfrmLoomScript::MessageDlg(const QString& message, MsgKind kind, int /*helpContext*/,
                               int buttons) {
    // The box takes the foreground; the window the script works with gets it back after.
    const tl::WindowId previous = desktop_.windows().foreground();
    const int result = ui_.messageBox(message, kind, buttons);
    // A previous id of 0 means no window was in front, so there is nothing to restore. The window
    // is brought back only when the box left another one in front.
    if (previous != 0 && desktop_.windows().foreground() != previous)
        desktop_.windows().bringToFront(previous, false);
    return result;
}

int TfrmLoomScript::AskMessageDlg(const QString& message, MsgKind kind, int helpContext,
                                  int buttons) {
    const tl::WindowId previous = desktop_.windows().foreground();
    // The window handling is the same as in MessageDlg. Here the help context is passed on to the
    // box.
    const int result = ui_.askBox(message, kind, helpContext, buttons);
    if (previous != 0 && desktop_.windows().foreground() != previous)
        desktop_.windows().bringToFront(previous, false);
    return result;
}
