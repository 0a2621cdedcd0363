/*
 * Passes each call of the command context straight on to the interpreter it wraps, so a handler
 * reaches parameters, dialogs, message processing, the stop flag and facts of the run through this
 * narrow interface. Family state has two homes: per-engine objects sit in the interpreter's own
 * list, and per-run objects sit in the first level of the variable store. The clock override is
 * itself per-engine family state.
 */
#include "engine/commandcontext.h"

#include "engine/loomscript.h"

QString CommandContext::ResolveParam(const QString& text, tVarArray& vars) {
    return engine_.ResolveParam(text, vars);
}

void CommandContext::PutVariable(const QString& name, const QString& value, tVarArray& vars) {
    engine_.PutVariable(name, value, vars);
}

void CommandContext::CreateLocalVars(const QString& names, tVarArray& vars, const QString& value,
                                     int arrayFlag) {
    engine_.CreateLocalVars(names, vars, value, arrayFlag);
}

bool CommandContext::FlagIsOne(const char* name, tVarArray& vars) {
    return engine_.FlagIsOne(name, vars);
}

void CommandContext::PerformError(const QString& message, tVarArray& vars) {
    engine_.PerformError(message, vars);
}

int CommandContext::MessageDlg(const QString& message, MsgKind kind, int helpContext, int buttons) {
    return engine_.MessageDlg(message, kind, helpContext, buttons);
}

int CommandContext::AskMessageDlg(const QString& message, MsgKind kind, int helpContext,
                                  int buttons) {
    return engine_.AskMessageDlg(message, kind, helpContext, buttons);
}

void CommandContext::setTimedQuestion(int remainingMs) {
    engine_.setTimedQuestion(remainingMs);
}

void CommandContext::clearTimedQuestion() {
    engine_.clearTimedQuestion();
}

tl::Desktop& CommandContext::desktop() {
    return engine_.desktop();
}

UiHost& CommandContext::ui() {
    return engine_.ui();
}

bool CommandContext::stopFlag() const {
    return engine_.stopFlag();
}

void CommandContext::StopScript() {
    engine_.StopScript();
}

void CommandContext::ProcessMessages() {
    engine_.ProcessMessages();
}

void CommandContext::ProcessMessagesIfDue() {
    engine_.ProcessMessagesIfDue();
}

void CommandContext::MSWait(int ms) {
    engine_.MSWait(ms);
}

void CommandContext::AddMessageWatcher(std::function<bool()> watcher) {
    engine_.AddMessageWatcher(std::move(watcher));
}

int CommandContext::inputIdleCount() const {
    return engine_.inputIdleCount();
}

int CommandContext::paintIdleCount() const {
    return engine_.paintIdleCount();
}

void CommandContext::setBlinking(bool on) {
    engine_.setBlinking(on);
}

namespace {

// The clock override; it stays empty until setClock stores a function.
struct ClockState : FamilyState {
    std::function<QDateTime()> clock;
};

}  // namespace

QDateTime CommandContext::now() {
    // An empty function, which is the state's starting value, falls back to the system clock; a
    // function that has been set answers for this engine's date and time reads.
    const ClockState& state = engineState<ClockState>();
    return state.clock ? state.clock() : QDateTime::currentDateTime();
}

void CommandContext::setClock(std::function<QDateTime()> clock) {
    engineState<ClockState>().clock = std::move(clock);
}

const QStringList& CommandContext::processArgs() const {
    return engine_.processArgs();
}

QString CommandContext::programDir() const {
    return engine_.programDir();
}

QString CommandContext::encryptedPassword() const {
    return engine_.encryptedPassword;
}

bool CommandContext::mouseButtonsSwapped() const {
    // Outside a run there is no run state, so the buttons count as not swapped.
    const RunState* run = engine_.currentRun();
    return run && run->mouseButtonsSwapped;
}

std::vector<std::unique_ptr<TrayIcon>>& CommandContext::runTrayIcons(tVarArray& vars) {
    // An empty store gets its first level here, so vars[0] exists before the tray icons are read;
    // runSlots does the same for run state.
    if (vars.empty()) vars.emplace_back();
    return vars[0].trayIcons;
}

void CommandContext::NoteCurrentDirChanged() {
    ::NoteCurrentDirChanged();
}

// Engine state is kept in the interpreter's own list, so it lasts as long as the interpreter.
CommandContext::Slots& CommandContext::engineSlots() {
    return engine_.familyStates_;
}

CommandContext::Slots& CommandContext::runSlots(tVarArray& vars) {
    if (vars.empty()) vars.emplace_back();
    return vars[0].familyStates;
}

// Hands back the wrapped interpreter itself, for code that needs more than the context offers; it
// is declared a friend because engine_ is private.
TfrmLoomScript& EngineOf(CommandContext& context) {
    return context.engine_;
}
