// What a command handler may use of the interpreter: parameter resolution and assignment, the
// error report, the desktop and the user interface, message processing and waits, the stop
// flag, a few facts of the run, and state that a command family keeps per engine or per run.
// The loop's own statements and the run's internals stay out of reach.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/handlers.h"
#include "engine/uihost.h"
#include "engine/variables.h"
#include "platform/desktop.h"

class TfrmLoomScript;
class CommandContext;

// State a command family keeps between commands. One object of each type per engine
// (CommandContext::engineState) or per run (CommandContext::runState); a type is made on first
// use, from the context when it takes one.
class FamilyState : public RunResource {
public:
    ~FamilyState() override = default;
};

// What the engine asks of the command families at fixed points of a run; a family fills the
// hooks it provides when it registers.
struct EngineHooks {
    // IfWindowOpen: whether a window of that title is open (the window search's rules).
    std::function<bool(const QString& title, tVarArray& vars)> ifWindowOpenTest;
    // IfFileChanged: the file, the text after it; gives the condition and the label part.
    std::function<bool(const QString& file, const QString& rest, tVarArray& vars, QString& labels)>
        ifFileChangedTest;
    // The end of every file run: modifier keys the script left down go up.
    std::function<void()> releaseModifiers;
    // Reads an encrypted script into lines in memory; false when it cannot be read.
    std::function<bool(const QString& file, const QString& marker, QStringList& lines)>
        decryptScript;
    // At the start of every run: true when the primary and secondary mouse buttons are
    // exchanged in the user's settings.
    std::function<bool()> readMouseButtonOrder;
};

class CommandContext {
public:
    explicit CommandContext(TfrmLoomScript& engine) : engine_(engine) {}
    CommandContext(const CommandContext&) = delete;
    CommandContext& operator=(const CommandContext&) = delete;

    // ---- Parameters and variables ----
    QString ResolveParam(const QString& text, tVarArray& vars);
    void PutVariable(const QString& name, const QString& value, tVarArray& vars);
    // Creates variables in the top level that it lacks (comma-separated names).
    void CreateLocalVars(const QString& names, tVarArray& vars, const QString& value,
                         int arrayFlag);
    // True when %name% resolves to "1" (IGNOREERRORS and friends).
    bool FlagIsOne(const char* name, tVarArray& vars);

    // ---- Errors and boxes ----
    void PerformError(const QString& message, tVarArray& vars);
    int MessageDlg(const QString& message, MsgKind kind, int helpContext, int buttons);
    // A question box that a timed question (below) may answer with Yes.
    int AskMessageDlg(const QString& message, MsgKind kind, int helpContext, int buttons);
    // Starts the countdown the idle timer keeps for the question box; cleared when answered.
    void setTimedQuestion(int remainingMs);
    void clearTimedQuestion();

    // ---- The desktop and the user interface ----
    tl::Desktop& desktop();
    UiHost& ui();

    // ---- Stop, message processing and waits ----
    bool stopFlag() const;
    void StopScript();
    void ProcessMessages();
    // Processes messages when at least a millisecond has passed since the last time.
    void ProcessMessagesIfDue();
    // Waits in 1 ms sleeps with message processing; ends early on the stop flag.
    void MSWait(int ms);
    // A check that runs at each message processing until it returns false.
    void AddMessageWatcher(std::function<bool()> watcher);
    // Seconds without input (keys, mouse), and without input or painting, seen by the idle
    // timer.
    int inputIdleCount() const;
    int paintIdleCount() const;
    // The run icon's blinking.
    void setBlinking(bool on);

    // ---- The wall clock ----
    // The local date and time the date and time commands read: the system clock, or the
    // clock set for this engine (tests set a fixed time; an empty function restores the
    // system clock).
    QDateTime now();
    void setClock(std::function<QDateTime()> clock);

    // ---- Facts of the process and the run ----
    const QStringList& processArgs() const;
    // Folder of the program's executable (shipped data, imports).
    QString programDir() const;
    // The password of the macro being run, as the manager gave it.
    QString encryptedPassword() const;
    // The button order the mouse commands use in this run (read at its start).
    bool mouseButtonsSwapped() const;
    // The script's extra tray icons: they belong to the run of this variable store.
    std::vector<std::unique_ptr<TrayIcon>>& runTrayIcons(tVarArray& vars);
    // Commands that change the current folder note it, so the dispatcher reads it again.
    void NoteCurrentDirChanged();

    // ---- Family state ----
    // The family's object of type T for this engine: it lives as long as the engine.
    template <typename T>
    T& engineState() {
        return slot<T>(engineSlots());
    }
    // The family's object of type T for the run of this variable store: it goes when the run
    // ends.
    template <typename T>
    T& runState(tVarArray& vars) {
        return slot<T>(runSlots(vars));
    }

private:
    friend TfrmLoomScript& EngineOf(CommandContext& context);
    using Slots = std::vector<std::pair<const void*, std::unique_ptr<RunResource>>>;

    template <typename T>
    static const void* Key() {
        static const char key = 0;
        return &key;
    }
    template <typename T>
    T& slot(Slots& states) {
        static_assert(std::is_base_of_v<FamilyState, T>);
        for (auto& [key, state] : states)
            if (key == Key<T>()) return static_cast<T&>(*state);
        if constexpr (std::is_constructible_v<T, CommandContext&>)
            states.emplace_back(Key<T>(), std::make_unique<T>(*this));
        else
            states.emplace_back(Key<T>(), std::make_unique<T>());
        return static_cast<T&>(*states.back().second);
    }
    Slots& engineSlots();
    Slots& runSlots(tVarArray& vars);

    TfrmLoomScript& engine_;
};

// What a command family's registrar sets up: its handler table and the hooks it provides.
// Hooks that need the interpreter capture the context.
struct FamilySetup {
    HandlerRegistry& handlers;
    EngineHooks& hooks;
    CommandContext& context;
};
