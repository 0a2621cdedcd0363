// The interpreter: one TfrmLoomScript per process owns the engine state, runs scripts and
// serves the command handlers. It is a plain object; the host supplies the user interface
// (UiHost) and the desktop (platform layer).
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "engine/commandcontext.h"
#include "engine/commandtable.h"
#include "engine/engineinternal.h"
#include "engine/handlers.h"
#include "engine/linecache.h"
#include "engine/uihost.h"
#include "engine/variables.h"
#include "platform/desktop.h"

class TfrmLoomScript;
class TEventHandlers;
struct JumpCache;

// Host callbacks of a debugged run (reset, line changed); called with the interpreter.
using DebugCallback = std::function<void(TfrmLoomScript&)>;

// One imported function: its definition file, library handle and section name.
struct tImports {
    QString iniPath;
    void* handle = nullptr;
    QString section;
};
using tImportsArray = std::vector<tImports>;

// One active subroutine call.
struct TSubNestTable {
    QString name;
    int returnLine = 0;  // index of the line after the Gosub
    QString skipLabel;
};
using tSubNestArray = std::vector<TSubNestTable>;

// The VBScript host of a run (provided by the VBScript bridge).
class ScriptControl {
public:
    virtual ~ScriptControl() = default;
    virtual void addCode(const QString& code, int lineOffset) = 0;
};

// The state of one ExecuteScript call: its lines, position, subroutine stack and the cells
// and settings it was given.
struct RunState {
    RunState(tVarArray& vars, tImportsArray& imports, int& lineCell, int& goCell,
             QStringList& watchList, int& debugMode);
    ~RunState();

    QStringList lines;
    int pos = 0;
    tSubNestArray subs{1};  // index 0 stays empty; entry d belongs to depth d
    int depth = 0;
    bool stepOver = false;

    tVarArray& vars;
    tImportsArray& imports;
    int& lineCell;
    int& goCell;
    QStringList& watchList;
    int& debugMode;

    ScriptControl* control = nullptr;
    QString macroName;
    QString startSub;
    const QStringList* breakOnValue = nullptr;
    bool scriptIsText = false;
    bool compiled = false;
    DebugCallback reset;
    DebugCallback lineChanged;
    int startLine = 0;
    QString logFile;
    QString logLevel;
    QString logReset;
    int vbLineCount = 0;
    bool mouseButtonsSwapped = false;  // the button order the mouse commands use in this run

    std::vector<std::unique_ptr<TEventHandlers>> eventHandlers;
    std::unique_ptr<JumpCache> jumps;   // jump targets, rebuilt after Include changes the lines
    LineCache lineCache;                // per line: code, parameters, parsed Let and If
    const LineInfo* current = nullptr;  // the line being dispatched
    JumpCache& jumpCache();             // made when first needed

    // The code of the statement being dispatched; an If may turn it into a subroutine call
    // of the label in params.
    CmdCode code = 0;
    QString params;
};

// Commands that change the current folder note it, so the dispatcher reads it again.
void NoteCurrentDirChanged();
std::uint64_t CurrentDirEpoch();

class TfrmLoomScript {
public:
    TfrmLoomScript(UiHost& ui, tl::Desktop& desktop, QStringList processArgs);
    ~TfrmLoomScript();
    TfrmLoomScript(const TfrmLoomScript&) = delete;
    TfrmLoomScript& operator=(const TfrmLoomScript&) = delete;

    UiHost& ui() { return ui_; }
    tl::Desktop& desktop() { return desktop_; }
    HandlerRegistry& handlers() { return handlers_; }

    // ---- Run entry ----
    // Runs a script file as a macro.
    void RunScript(const QString& macroName, const QString& scriptFile, QString& result,
                   bool compiled, DebugCallback reset, DebugCallback lineChanged, int& lineCell,
                   int& goCell, QStringList& watchList, int startLine, int debugMode,
                   const QString& parameters, const QString& logFile, const QString& encrypted,
                   const QString& logLevel, const QString& logReset);
    // Runs script lines with full control over debugging, logging and variables.
    void ExecuteScript(const QString& macroName, const QString& script, QString& result,
                       ScriptControl* control, const QString& startSub,
                       const QStringList* breakOnValue, bool scriptIsText, tImportsArray& imports,
                       tVarArray& vars, bool compiled, DebugCallback reset,
                       DebugCallback lineChanged, int& lineCell, int& goCell,
                       QStringList& watchList, int startLine, int& debugMode,
                       const QString& parameters, const QString& logFile, const QString& encrypted,
                       const QString& logLevel, const QString& logReset);
    // A simple top-level run of a file: what the console runner and most tests need.
    QString RunFile(const QString& scriptFile, const QString& parameters = QStringLiteral("0"),
                    const QString& macroName = QString());

    void LoadImports(tImportsArray& imports);
    void UnloadImports(tImportsArray& imports);
    // Folder of the program's executable (shipped data, imports, Macro>name).
    QString programDir() const { return programDir_; }
    void setProgramDir(const QString& dir) { programDir_ = dir; }
    QString programPath() const { return programPath_; }
    void setProgramPath(const QString& path);

    // ---- Variables ----
    QString ResolveParam(const QString& text, tVarArray& vars);
    QString ResolveParamEx(const QString& text, tVarArray& vars, bool& found);
    void PutVariable(const QString& name, const QString& value, tVarArray& vars);
    void CreateLocalVars(const QString& names, tVarArray& vars, const QString& value,
                         int arrayFlag);
    QString GetVariablesDelimed(const QString& text, tVarArray& vars);
    void DoVarAssigns(tVarArray& vars, bool compiled, const QString& scriptFile,
                      const QString& parameters);
    // ResolveParam of an operand of Let or If; a plain name is looked up once per layout.
    QString ResolveOperand(const Operand& operand, tVarArray& vars) {
        if (operand.plainName && operand.store == &vars && operand.layout == VariableLayout() &&
            PlainLookup(vars)) {
            if (operand.value) return *operand.value;
            if (commandLineValues_.empty()) return operand.text;
        }
        return ResolveOperandFully(operand, vars);
    }
    QString ResolveOperandFully(const Operand& operand, tVarArray& vars);
    // A bare name resolves by a plain lookup: variables exist, VAREXPLICIT is off and
    // IGNORESPACES is not on.
    bool PlainLookup(tVarArray& vars) const {
        return !vars.empty() && !vars[0].variables.empty() && !IgnoreSpaces(vars) &&
               VarExplicitOff(vars);
    }
    // PutVariable of Let's target; the variable set is remembered with the name.
    void Assign(const Operand& name, QString value, tVarArray& vars);
    // Resolution without the repeat of percent substitution (names in Let).
    QString ResolveOnePass(const QString& text, tVarArray& vars);
    void Let(const QString& params, tVarArray& vars);  // the Let command
    void Let(const LetForm& form, const QString& params, tVarArray& vars);
    void ConCat(const QString& params, tVarArray& vars);  // the ConCat command
    // Evaluates an expression text (braces removed) as part of a parameter: false on failure.
    bool EvaluateComplex(const QString& inner, tVarArray& vars, QString& result);
    // Evaluates a braced text "{...}": its variables put in, then the evaluator. A parameter
    // resolves a bare name inside as parameters do (recursing as asked); an assignment (Let)
    // keeps spaces while it resolves. False, with the message given, on failure.
    enum class BraceContext { Parameter, Assignment };
    bool EvaluateBraces(QStringView braced, BraceContext context, tVarArray& vars, QString& value,
                        bool recurse = true);
    // True, with the evaluator's message, when a braced text would be resolved through more
    // levels of braces than are allowed (trimming as IGNORESPACES does between levels).
    bool BracesTooDeep(QStringView text, bool trimming, tVarArray& vars);
    // IGNORESPACES is "1": names, values and labels are trimmed.
    bool IgnoreSpaces(tVarArray& vars) const {
        const QString* value = FixedValue(vars, kIgnoreSpacesPos);
        return value && *value == u'1';
    }
    // True when %name% resolves to "1" (IGNOREERRORS and friends).
    bool FlagIsOne(const char* name, tVarArray& vars);

    // ---- Errors, stop, pause ----
    void PerformError(const QString& message, tVarArray& vars);
    int MessageDlg(const QString& message, MsgKind kind, int helpContext, int buttons);
    int AskMessageDlg(const QString& message, MsgKind kind, int helpContext, int buttons);
    void StopScript();
    bool stopFlag() const { return stop_.load(std::memory_order_relaxed); }
    // Asks for a stop from anywhere, signal handlers included; performed at the next message
    // processing.
    static void RequestStopAsync();
    void setPaused(bool paused) { paused_ = paused; }
    bool paused() const { return paused_; }
    void CheckPause(const QString& logFile);
    // Processes the host's event loop and the desktop's events.
    void ProcessMessages();
    // Processes messages when at least a millisecond has passed since the last time.
    void ProcessMessagesIfDue();
    // A check that runs at each message processing until it returns false (for example, to
    // give a started program's first window its show mode after the command has returned).
    void AddMessageWatcher(std::function<bool()> watcher);
    // Waits in 1 ms sleeps with message processing; ends early on the stop flag.
    void MSWait(int ms);

    // Idle counters, reset by input and paint activity, counted by the idle timer.
    enum class Activity { Input, Paint };
    void AppMessageHandler(Activity activity);
    void tmrIdleTimer();
    int inputIdleCount() const { return inputIdle_; }
    int paintIdleCount() const { return inputPaintIdle_; }
    // A timed question: the idle timer answers Yes once the time has run out.
    void setTimedQuestion(int remainingMs);
    void clearTimedQuestion();
    void setBlinking(bool on) { blinking_ = on; }

    // ---- Logging ----
    void WriteLogLine(const QString& text, const QString& logFile);
    void DumpVariables(tVarArray& vars, const QString& logFile);

    // ---- Debugger ----
    void DebugStep(RunState& run, QString& line);
    void FillWatchList(RunState& run);
    void MyResetDebug(TfrmLoomScript&) {}
    void MyDebugLineChanged(TfrmLoomScript&) {}
    // The interpreter's own cells, handed to nested runs of the Macro command.
    int& ownLineCell() { return ownLineCell_; }
    int& ownGoCell() { return ownGoCell_; }
    QStringList& ownWatchList() { return ownWatchList_; }

    // ---- Event handlers ----
    void AddEventHandler(const QString& params, tVarArray& vars);
    void RunEventHandler(TEventHandlers& handler);
    int eventHandlerNesting() const { return eventNesting_; }

    // ---- Run state ----
    RunState* currentRun() { return run_; }
    // 1-based number of the line being run (variable 0 of level 0), 0 outside a run.
    int currentLine(tVarArray& vars) const;
    QString macroName(tVarArray& vars) const;
    // The process command line, as the scripts see it.
    const QStringList& processArgs() const { return processArgs_; }
    bool processArgsContain(const QString& option) const;

    // Hooks the command families fill when they register.
    EngineHooks hooks;
    // What command handlers, the families' registrars and the application may use.
    CommandContext& context() { return context_; }
    FamilySetup familySetup() { return {handlers_, hooks, context_}; }

    // ---- Process-wide state ----
    bool vbscriptAvailable = false;
    bool noTray = false;
    bool screenSaverFlag = true;
    QString winDir, sysDir, userName, computerName, osVersion;
    QString encryptedPassword;
    // Libraries loaded by LoadImports, in load order; StopScript frees them.
    std::vector<void*> importLibraries;
    void* vedivHandle = nullptr;
    // Stops a run after this many lines (0: no limit); fuzzing uses it to bound random scripts.
    std::uint64_t lineBudget = 0;

    // Finds a handler by name (case-insensitive) and calls it; reports "Command not available"
    // when no command family registered it.
    void ExecProcByName(const char* handlerName, const QString& params, tVarArray& vars);
    // Unloads and reloads the text-capture library slot (GetTextReset).
    void ReloadTextCaptureLibrary();

    // Line-level operations of the loop (interpreter.cpp, dispatch.cpp).
    void DispatchLine(const LineInfo& line, RunState& run);
    void IncludeFile(const QString& stripped, RunState& run);
    void Goto(const QString& params, RunState& run);
    void Gosub(const QString& params, RunState& run);
    void EndSub(const QString& params, RunState& run);
    void SkipSub(const QString& params, RunState& run);
    void If(const QString& params, RunState& run);
    void If(const IfForm& form, RunState& run);
    // The condition of an If; labelled tells whether its labels apply.
    bool TestIf(const IfForm& form, bool evaluate, RunState& run, bool& labelled);
    // The stripped line opens an If block (an If-family statement without labels).
    bool OpensIfBlock(QStringView stripped, RunState& run);
    void IfFamily(CmdCode code, const QString& params, RunState& run);
    void Else(RunState& run);
    void While(const QString& params, RunState& run);
    void EndWhile(RunState& run);
    void Until(const QString& params, RunState& run);
    void CollectVBScript(RunState& run);
    void SkipDialog(const QString& params, RunState& run);
    void LabelToVar(const QString& params, RunState& run);
    void ExportData(const QString& params, RunState& run);
    bool EvaluateIfCondition(const QString& text, bool evaluate, RunState& run, QString& trueLabel,
                             QString& falseLabel);
    bool EvaluateIfCondition(const IfForm& form, bool evaluate, RunState& run, QString& trueLabel,
                             QString& falseLabel);
    bool EvaluateLoopCondition(const QString& text, bool forUntil, RunState& run,
                               QString& repeatName);

private:
    void FormCreate();
    void Dispatch(const LineInfo& line, const QString& params, RunState& run);
    void RunCommand(TFuncCodes fc, CmdCode code, int commas, const QString& params,
                    tVarArray& vars);
    void RunLoop(RunState& run);
    // Both are read again only when a variable changed since the last line.
    int StepDelay(tVarArray& vars) {
        if (CurrentAssignmentTick() == stepDelayGeneration_ && &vars == stepDelayVars_)
            return stepDelay_;
        return ReadStepDelay(vars);
    }
    int ReadStepDelay(tVarArray& vars);
    void UpdateCwd(tVarArray& vars) {
        if (cwdText_.isNull() || cwdEpoch_ != CurrentDirEpoch() ||
            CurrentAssignmentTick() != cwdGeneration_ || &vars != cwdVars_)
            CheckCwd(vars);
    }
    void CheckCwd(tVarArray& vars);
    void RunHandler(CommandHandler handler, const char* handlerName, const QString& params,
                    tVarArray& vars);
    void LogLine(RunState& run, const QString& stripped, bool after);
    QString ResolveText(const QString& text, tVarArray& vars, bool recurse, bool& found);
    QString PercentSubstitute(const QString& text, tVarArray& vars, bool delimit);
    QString LookupFixed(tVarArray& vars, int position) const;
    bool VarExplicitOff(tVarArray& vars) const {
        const QString* value = FixedValue(vars, kVarExplicitPos);
        return !value || *value == u'0';
    }
    // The variable of that name in the nearest level that has one, or nullptr.
    const QString* FindVariable(QStringView name, tVarArray& vars) const;
    // The same, remembered in the operand until the layout or the store changes.
    const QString* FindVariable(const Operand& name, tVarArray& vars) const;
    // The value of a /name=value argument of the process command line, or nullptr.
    const QString* CommandLineValue(QStringView name) const;
    // What %name% gives for one name: the variable, else the command-line value, else the
    // text %name% itself.
    QString PercentValue(QStringView name, tVarArray& vars) const;
    void SetFixed(tVarArray& vars, int position, const QString& value);
    void CloseAllDialogs(tVarArray& vars);
    void ReleaseRunResources(tVarArray& vars);

    UiHost& ui_;
    tl::Desktop& desktop_;
    HandlerRegistry handlers_;
    QStringList processArgs_;
    std::vector<std::pair<QString, QString>> commandLineValues_;  // /name=value arguments
    QString programDir_;
    QString programPath_;

    std::atomic<bool> stop_{true};
    bool paused_ = false;
    RunState* run_ = nullptr;
    int eventNesting_ = 0;

    int inputIdle_ = 0;
    int inputPaintIdle_ = 0;
    bool timedQuestion_ = false;
    int timedRemaining_ = 0;
    bool blinking_ = false;
    bool blinkPhase_ = false;

    int handlerCacheGeneration_ = 0;
    CommandHandler handlerCache_[kFuncCodeCount] = {};
    std::uint64_t cwdGeneration_ = 0;
    const tVarArray* cwdVars_ = nullptr;
    std::uint64_t cwdEpoch_ = 0;
    QString cwdText_;
    std::uint64_t stepDelayGeneration_ = 0;
    const tVarArray* stepDelayVars_ = nullptr;
    int stepDelay_ = 0;
    QString stepDelayText_;  // the value stepDelay_ was read from
    bool stepDelayTrimmed_ = false;
    const Operand stepDelayName_ = MakeOperand(QStringLiteral("STEP_DELAY"));
    const Operand cwdName_ = MakeOperand(QStringLiteral("CWD"));
    std::uint64_t linesRun_ = 0;

    std::unique_ptr<QTimer> idleTimer_;
    QElapsedTimer messageClock_;
    qint64 lastMessages_ = 0;
    unsigned messageLines_ = 0;  // lines run, for reading the message clock every eighth one
    std::vector<std::function<bool()>> messageWatchers_;
    bool inWatchers_ = false;

    int substitutionDepth_ = 0;
    bool substitutionReported_ = false;
    QString substitutionText_;

    int ownLineCell_ = 0;
    int ownGoCell_ = 0;
    QStringList ownWatchList_;

    friend class CommandContext;
    CommandContext context_{*this};
    std::vector<std::pair<const void*, std::unique_ptr<RunResource>>> familyStates_;
};

// Registers the commands the engine provides itself (Let, ConCat, Macro).
void RegisterEngineHandlers(HandlerRegistry& registry);
// Section names of an INI file, in file order.
QStringList IniSectionNames(const QString& path);

// A variable's value as a literal of a complex expression: numbers as they are, other texts
// in double quotes with their quotes doubled.
QString ExpressionLiteral(const QString& value);
