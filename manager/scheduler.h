// The scheduler and the run sequences of the macro manager: the one-second tick, triggers and
// custom triggers, start-up recovery, the stop, pause and macro hot keys, and every way a macro
// is run (schedule, trigger, recovery, hot key, Run Now, quick launch, command line). It works
// on the MacroList held in memory and reads the time only from its Clock; the windows (or the
// scheduler service) show what it asks through ManagerHost.
#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "engine/uihost.h"
#include "manager/hotkeys.h"
#include "manager/macrolist.h"

class Clock;
class TfrmLoomScript;

// How a run was started; the scheduler service prints the first six by these names.
enum class RunPath {
    Schedule,
    Trigger,
    Recovery,
    HotKey,
    Remote,
    CommandLine,
    RunNow,
    QuickLaunch
};
QString RunPathName(RunPath path);

// What the scheduler asks of the program around it. Every member has a quiet default, so a
// host implements only what it shows.
class ManagerHost {
public:
    virtual ~ManagerHost() = default;
    // The password prompt; nothing when it was cancelled.
    virtual std::optional<QString> askPassword(const QString& macroName) {
        (void)macroName;
        return std::nullopt;
    }
    virtual void showMessage(const QString& text, MsgKind kind) {
        (void)text;
        (void)kind;
    }
    // The run reminder with its "Don't show this dialog again" box; true when it was ticked.
    virtual bool showRunReminder(const QString& text) {
        (void)text;
        return false;
    }
    // Some run is in progress (Run Now disabled, Stop enabled) or none is.
    virtual void runningChanged(bool running) { (void)running; }
    // The stop key acts as the Stop command of the window.
    virtual void stopCommand() {}
    // Pause state and the status text that goes with it (empty: put the running text back).
    virtual void pauseChanged(bool paused, const QString& statusText) {
        (void)paused;
        (void)statusText;
    }
    // The clock text of each tick ("hh:mm:ss").
    virtual void tickStatus(const QString& clockText) { (void)clockText; }
    // While the properties dialog is open, window triggers are not looked at.
    virtual bool propertiesDialogOpen() const { return false; }
    // An exit asked for while macros ran can happen now.
    virtual void closeWhenIdle() {}
    // A run starts (or, in a dry run, would start) at the time of the tick or step that
    // started it.
    virtual void runStarting(const QDateTime& at, RunPath path, const QString& macroName) {
        (void)at;
        (void)path;
        (void)macroName;
    }
    // Writing the library failed; said once until a write succeeds again.
    virtual void libraryWriteFailed(const QString& message) { (void)message; }
    // Whether the user's session is locked (auto-logon runs note it in their log); logind's
    // answer unless the host knows better.
    virtual bool sessionLocked();
    // Processes pending events (between the records of start-up recovery).
    virtual void processEvents() {}
};

// The log settings of a command-line run given with "/LOGFILE=".
struct RunLogSettings {
    QString file;
    QString level = QStringLiteral("1");
    QString emptyLog = QStringLiteral("0");
};

struct CommandLineRun {
    bool found = false;
    QString result;
};

// One macro with a custom-event trigger: its name and script text.
struct TCustomTrigger {
    QString name;
    QString script;
    bool fired = false;
    bool busy = false;
};

// The key of the password files: it is also the prefix of an encrypted script's key.
inline constexpr char kPasswordFileKey[] = "QXJ";
// Ticks further apart than this (sleep, a clock set forward, the start of summer time) are
// treated like a start-up.
inline constexpr int kTickGapSeconds = 90;

class MacroScheduler {
public:
    MacroScheduler(MacroList& macros, TfrmLoomScript& engine, ManagerHost& host);
    MacroScheduler(const MacroScheduler&) = delete;
    MacroScheduler& operator=(const MacroScheduler&) = delete;

    // The clock of the scheduler and of its list; the system clock when none is set.
    void setClock(const Clock* clock);
    const Clock& clock() const;
    void setDataFolder(const QString& folder) { dataFolder_ = folder; }
    const QString& dataFolder() const { return dataFolder_; }
    QString groupsIniPath() const;
    QString libraryPath() const;
    // A dry run keeps every record update but starts no macro script (custom-trigger scripts
    // still run: they decide whether a macro fires).
    void setDryRun(bool dryRun) { dryRun_ = dryRun; }
    bool dryRun() const { return dryRun_; }

    // ---- Scheduling ----
    void setSchedulingEnabled(bool on) { schedulingEnabled_ = on; }
    bool schedulingEnabled() const { return schedulingEnabled_; }
    // One tick: due and triggered idle macros are posted as run requests, in list order.
    void Tick();
    // Start-up recovery: every record idle again, missed schedules handled by each macro's
    // recovery setting.
    void StartupRecovery();
    // The next tick is not compared with the last one (scheduling resumes after a pause).
    void forgetLastTick() { lastTick_ = QDateTime(); }
    // Posted run requests are run by RunPendingRequests; the host learns of a post (to run
    // them from its event loop) through this callback.
    void setRequestPosted(std::function<void()> posted) { posted_ = std::move(posted); }
    bool hasPendingRequests() const { return !pending_.isEmpty(); }
    void RunPendingRequests();
    // Whether any record has a trigger (the service may skip idle seconds when none has).
    bool anyTriggers() const;

    // ---- Runs ----
    // The run request of a scheduled or triggered macro.
    void RunRequest(int index, RunPath path, const QDateTime& at);
    // Run Now: stops the running macros when one runs (false), else runs the macro.
    bool RunNow(int index);
    void QuickLaunch(int index);
    // Runs a macro command line already split into name and parameter text.
    CommandLineRun RunMacroCommandLine(const QString& name, const QString& parameters,
                                       const std::optional<RunLogSettings>& log, RunPath path);
    // The auto-logon start: runs the macro MACRO of the auto-logon section names, when there
    // is one, as a scheduled run, and resets it to -1. True when one was pending.
    bool RunAutoLogonStart();
    bool CheckPassword(const QString& name, const QString& folder, bool ask);

    bool running() const { return running_; }
    bool runningFromSchedule() const { return runningFromSchedule_; }
    // An exit was asked for while macros ran: the first tick with none running closes.
    void requestCloseWhenIdle() { closeWhenIdle_ = true; }

    // ---- Triggers ----
    bool EvaluateTrigger(const TSchedFields& record);
    bool CustomTrigger(const TSchedFields& record);
    void LoadCustomTriggers();
    const QList<TCustomTrigger>& customTriggers() const { return customTriggers_; }

    // ---- Hot keys ----
    // The stop and pause keys from their settings (Shift+Esc and Pause by default).
    void RegisterSystemKeys();
    void UnregisterSystemKeys();
    // Registers the macro hot keys again and rebuilds the custom triggers.
    void RegisterMacroHotKeys();
    void UnregisterMacroHotKeys();
    const HotKeyTable& hotKeyTable() const { return hotKeys_; }
    // The handler of every registered hot key.
    void HotKeyPressed(int id);
    int stopKeyId() { return atoms_.atom(QStringLiteral("PauseKey")); }
    int pauseKeyId() { return atoms_.atom(QStringLiteral("ActPauseKey")); }
    // The keys as the user set them; held elsewhere when another program holds them.
    QString stopKeyText() const { return stopKeyText_; }
    QString pauseKeyText() const { return pauseKeyText_; }
    QStringList systemKeysHeldElsewhere() const { return systemKeysHeld_; }
    // The run reminder's text for the current keys.
    QString RunReminderText() const;

    // ---- The library on disk ----
    // Writes macros12.dat under the library lock, at most once a second unless forced; a
    // write that has to wait is done by a later tick or by the forced write at exit.
    bool SaveLibrary(bool force);
    bool savePending() const { return savePending_; }

private:
    struct Request {
        int index;
        QString name;
        RunPath path;
        QDateTime at;
    };
    // What the tick reads of a record, kept with the line it was read from.
    struct Glance {
        bool made = false;
        QString line;
        bool idle = false;
        bool trigger = false;
        QString days, dayOfMonth, nextHour, nextMinute;
    };
    const Glance& glance(int index);
    QDateTime now() const;
    QString folderOf(const TSchedFields& record) const;
    // Runs the script of a record; the password, when known, is handed over for the run.
    void Execute(const TSchedFields& record, const QString& folder, RunPath path,
                 const QDateTime& at, const QString& parameters, const QString& logFile,
                 const QString& logLevel, const QString& emptyLog);
    // The password check of a manual-style path: "2"/"4" (or "3"/"4" for the schedule) ask.
    bool PasswordAllows(const TSchedFields& record, const QString& folder, bool scheduled);
    void setRunning(bool on);
    void RunEnded();
    void Recover(bool atStartup);
    void RecoveryRun(const TSchedFields& record, const QDateTime& at);
    void NoteLockedSession(const TSchedFields& record);

    MacroList& macros_;
    TfrmLoomScript& engine_;
    ManagerHost& host_;
    const Clock* clock_ = nullptr;
    QString dataFolder_;
    bool dryRun_ = false;

    bool schedulingEnabled_ = true;
    bool running_ = false;
    int activeRuns_ = 0;  // scripts under way, nested ones included
    bool runningFromSchedule_ = false;
    bool closeWhenIdle_ = false;
    int passwordPrompts_ = 0;  // ticks wait while a password prompt is open
    int ticking_ = 0;
    QDateTime lastTick_;
    QList<Request> pending_;
    std::vector<Glance> glances_;
    std::function<void()> posted_;

    QList<TCustomTrigger> customTriggers_;
    HotKeyAtoms atoms_;
    HotKeyTable hotKeys_;
    QString stopKeyText_;
    QString pauseKeyText_;
    bool pauseKeyDefault_ = true;
    QStringList systemKeysHeld_;

    QString lastResult_;
    QString password_;  // the password of the run about to start, in memory only
    int lineCell_ = 0;
    int goCell_ = 0;
    QStringList watchList_;

    bool savePending_ = false;
    bool saveFailureShown_ = false;
    QElapsedTimer lastSave_;
};
