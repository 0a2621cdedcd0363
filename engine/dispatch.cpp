// The dispatcher: routes one line either to the loop's own statements or to a command handler.
#include <QDir>

#include <algorithm>

#include "engine/loomscript.h"
#include "engine/strutil.h"

namespace {

// Commands that name their own missing parameter ("CopyFile has Missing Parameter.", the
// MouseMove and AddTrayIcon messages): the comma count leaves them to it.
bool ReportsOwnMissingParameter(CmdCode code) {
    // The six codes listed here skip the minimum-comma check in RunCommand, because their handlers
    // report a missing parameter with their own message.
    constexpr CmdCode kOwn[] = {MakeCode("MOU"), MakeCode("MMR"), MakeCode("COP"),
                                MakeCode("MOV"), MakeCode("REN"), MakeCode("ATI")};
    return std::find(std::begin(kOwn), std::end(kOwn), code) != std::end(kOwn);
}

}  // namespace

// The handler is looked up by name on every call and not through the handler cache, so a name
// added to the registry later is found at once. A name with no handler goes through RunHandler's
// "Command not available" report.
void TfrmLoomScript::ExecProcByName(const char* handlerName, const QString& params,
                                    tVarArray& vars) {
    RunHandler(handlers_.find(QLatin1String(handlerName)), handlerName, params, vars);
}

// A null handler, such as a registry miss, becomes a script error naming the handler instead of a
// call. Otherwise the handler runs with the interpreter's shared context_ and the caller's
// variable store.
void TfrmLoomScript::RunHandler(CommandHandler handler, const char* handlerName,
                                const QString& params, tVarArray& vars) {
    if (!handler) {
        PerformError(QStringLiteral("Command not available: ") + QLatin1String(handlerName), vars);
        return;
    }
    handler(context_, params, vars);
}

void TfrmLoomScript::CheckCwd(tVarArray& vars) {
    // The current folder only changes through our own commands, so it is read again only
    // when one of them changed it; the variable is compared only when variables changed.
    if (cwdText_.isNull() || cwdEpoch_ != CurrentDirEpoch()) {
        // On the first call (null text) or after the folder changed, the path is read again.
        // Resetting cwdGeneration_ to 0 makes the tick test below fail for any nonzero tick, so
        // the variable is checked against the new text.
        cwdText_ = QDir::currentPath();
        cwdEpoch_ = CurrentDirEpoch();
        cwdGeneration_ = 0;
    }
    // If no assignment happened since the last check and the store is the same one, CWD cannot
    // have changed, so the check stops here.
    if (CurrentAssignmentTick() == cwdGeneration_ && &vars == cwdVars_) return;
    // The variable usually still holds the very text it was given last.
    const QString* current = FindVariable(cwdName_, vars);
    // If the variable's storage is the very buffer assigned last time, its text is unchanged. This
    // fast path is not taken while IgnoreSpaces is on, because then the resolved value can differ
    // from the stored text.
    const bool same = current && current->isSharedWith(cwdText_) && !IgnoreSpaces(vars);
    if (!same && PercentValue(u"CWD", vars) != cwdText_)
        PutVariable(QStringLiteral("CWD"), cwdText_, vars);
    // The tick and store are recorded after any PutVariable above, so the next line with no
    // assignments in between skips the whole comparison.
    cwdGeneration_ = CurrentAssignmentTick();
    cwdVars_ = &vars;
}

namespace {

// If both strings already share one buffer, the assignment is skipped. That is the usual case,
// because DispatchLine copies the same run settings on every line.
void CopyIfChanged(QString& target, const QString& source) {
    if (!target.isSharedWith(source)) target = source;
}

}  // namespace

// Bookkeeping runs for every line before the effect test: CWD is refreshed, and the run's log
// settings are mirrored into level 0, where commands such as Macro> read them. run.code then gets
// this line's code, which If statements may overwrite below.
void TfrmLoomScript::DispatchLine(const LineInfo& line, RunState& run) {
    tVarArray& vars = run.vars;
    UpdateCwd(vars);
    CopyIfChanged(vars[0].logLevel, run.logLevel);
    CopyIfChanged(vars[0].logReset, run.logReset);
    CopyIfChanged(vars[0].logFile, run.logFile);
    const CmdCode code = line.code;
    run.code = code;
    // A line whose effect flag is unset ends here, after the per-line bookkeeping.
    if (!line.effect) return;
    // run.current points at the line only while it is dispatched. It is cleared afterwards because
    // the line may be a temporary, such as the copy RunLoop makes for an Include.
    run.current = &line;
    Dispatch(line, line.params, run);
    run.current = nullptr;
}

// A flat dispatch over the statement codes; command codes (never statements) go straight to
// their handlers.
void TfrmLoomScript::Dispatch(const LineInfo& line, const QString& params, RunState& run) {
    tVarArray& vars = run.vars;
    const CmdCode code = line.code;
    // A line with a command-table index goes to its handler. The statement branches below handle
    // only lines without one.
    if (line.func >= 0) return RunCommand(TFuncCodes(line.func), code, line.commas, params, vars);

    if (code == MakeCode("GTR")) {
        ReloadTextCaptureLibrary();
    } else if (code == MakeCode("VBR") || code == MakeCode("VBE")) {
        if (vbscriptAvailable) {
            // The VBScript codes run through handlers looked up by name. When the runtime is
            // unavailable, an information box shows the line number instead, and Abort in that box
            // stops the script.
            ExecProcByName(code == MakeCode("VBR") ? "MsvbRun" : "MsvbEval", params, vars);
        } else if (MessageDlg(QStringLiteral("Line") + QStringLiteral(": ") +
                                  QString::number(currentLine(vars)) + u' ' +
                                  QStringLiteral("VBScript Runtimes Are Not Properly Installed"),
                              MsgKind::Information, 0, mbOK | mbAbort) == mrAbort) {
            StopScript();
        }
    } else if (code == MakeCode("SKI")) {
        // The label is stored on the current subroutine frame, and EndSub jumps to it after
        // returning. At top level (depth 0) the line does nothing.
        if (run.depth > 0) run.subs[run.depth].skipLabel = ResolveParam(params, vars);
    } else if (code == MakeCode("ATH")) {
        // The line needs two commas, one between icon and event and one between event and
        // subroutine. AddEventHandler relies on this when it splits the text.
        if (int(params.count(u',')) >= 2) {
            AddEventHandler(params, vars);
        } else {
            PerformError(QStringLiteral("Missing parameters in function call."), vars);
        }
    } else if (line.endWhile) {
        // The endWhile flag is tested before the code comparisons that follow, so such a line
        // reaches EndWhile whatever its code.
        EndWhile(run);
    } else if (code == MakeCode("WHI")) {
        While(params, run);
    } else if (code == MakeCode("GOT")) {
        Goto(params, run);
    } else if (code == MakeCode("UNT")) {
        Until(params, run);
    } else if (code == MakeCode("DIA")) {
        SkipDialog(params, run);
    } else if (code == MakeCode("IFW") || code == MakeCode("IFE") || code == MakeCode("IFD") ||
               code == MakeCode("IFC")) {
        IfFamily(code, params, run);
        // When IfFamily leaves run.code set to GOS, the subroutine named in run.params is entered
        // here.
        if (run.code == MakeCode("GOS")) Gosub(run.params, run);
    } else if (code == MakeCode("IF>")) {
        If(params, run);
        if (run.code == MakeCode("GOS")) Gosub(run.params, run);
    } else if (code == MakeCode("ELS")) {
        Else(run);
    } else if (code == MakeCode("GOS")) {
        Gosub(params, run);
    } else if (code == MakeCode("END")) {
        // ENDDIA and ENDIF lines fall into this branch too, and they are ignored. For example,
        // "EndIf>x" upper-cased contains ENDIF. Only other END lines inside a subroutine call
        // EndSub.
        const QString upper = UpperName(line.stripped());
        if (!upper.contains(QLatin1String("ENDDIA")) && !upper.contains(QLatin1String("ENDIF")) &&
            run.depth > 0)
            EndSub(params, run);
    } else if (code == MakeCode("SRT")) {
        SkipSub(params, run);
    } else if (code == MakeCode("VBS")) {
        CollectVBScript(run);
    } else if (code == MakeCode("EXP") || code == MakeCode("L2V")) {
        // Both statements need a comma between the label and the target, so a missing comma is
        // reported here before either one runs.
        if (!params.contains(u',')) {
            PerformError(QStringLiteral("Missing parameters in function call."), vars);
        } else if (code == MakeCode("EXP")) {
            ExportData(params, run);
        } else {
            LabelToVar(params, run);
        }
    }
}

void TfrmLoomScript::RunCommand(TFuncCodes fc, CmdCode code, int commas, const QString& params,
                                tVarArray& vars) {
    const CommandTableEntry& entry = CommandTable[fc];
    // n parameters need n-1 commas. For example, minParams 3 with only 1 comma gives the error,
    // unless the code reports its own missing parameter.
    if (commas < entry.minParams - 1 && !ReportsOwnMissingParameter(code)) {
        PerformError(QStringLiteral("Missing parameters in function call (minimum of ") +
                         QString::number(entry.minParams) + QStringLiteral(" expected)"),
                     vars);
        return;
    }
    // When the registry changed since the last fill, every slot of the cache is looked up again.
    // Between changes, dispatch costs one array read.
    if (handlerCacheGeneration_ != handlers_.generation()) {
        for (int i = 0; i < kFuncCodeCount; ++i)
            handlerCache_[i] = handlers_.find(QLatin1String(CommandTable[i].handler));
        handlerCacheGeneration_ = handlers_.generation();
    }
    // The name from the command table goes along so that a missing handler is reported by its
    // name.
    RunHandler(handlerCache_[fc], entry.handler, params, vars);
}
