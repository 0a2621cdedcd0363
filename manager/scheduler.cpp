/*
 * Decides when macros run and runs them. Tick polls the list once per call, queues due or
 * triggered records in pending_, and RunPendingRequests later runs them through RunRequest. Run
 * now, quick launch, hot keys, the command line, auto-logon start and recovery share most of one
 * sequence: read the record, find its folder, check the password, mark it running, Execute,
 * RunEnded, store the next run, then SaveLibrary. The shared state between these steps includes
 * password_, which lives only for one run, running_ and activeRuns_ for nesting, and ticking_ and
 * passwordPrompts_, which keep a tick out while one is under way or a password is asked. Saves are
 * throttled to one a second, and a held-back save is retried by the next tick.
 */
#include "manager/scheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include "components/sendkeys/sendkeys.h"
#include "components/windowsearch/windowsearch.h"
#include "engine/datetimefmt.h"
#include "engine/loomscript.h"
#include "engine/strutil.h"
#include "engine/textcodec.h"
#include "engine/vovadir.h"
#include "manager/clock.h"
#include "manager/groups.h"
#include "manager/librarylock.h"
#include "manager/sessionlock.h"
#include "manager/settings.h"
#include "platform/textcodec.h"
#include "platform/vkeys.h"

namespace {

// The first character of the run state that marks a record as idle; the glance and Recover compare
// against it.
const QString kIdle = QStringLiteral("I");

// Any text that is not a whole integer, such as "" or "nn", reads as 0.
qint64 Number(const QString& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : 0;
}

// True only when the whole text parses as an integer, so "" and "nn" are false.
bool IsNumber(const QString& text) {
    bool ok = false;
    text.toLongLong(&ok);
    return ok;
}

// Zero-padded to at least two digits: 7 gives "07", while 123 stays "123".
QString TwoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The weekday as the days field writes it: 1 = Sunday ... 7 = Saturday.
QChar WeekdayDigit(const QDate& date) {
    // Qt counts Monday as 1 and Sunday as 7; the modulo turns Sunday into 0, so Sunday gives '1',
    // Monday gives '2' and Saturday gives '7'.
    return QChar(u'0' + date.dayOfWeek() % 7 + 1);
}

// The day-of-month field as two digits ("7" reads as "07").
QString DayOfMonthField(QStringView field) {
    // Prepends "00" and keeps the last two characters: "7" becomes "07", "15" stays "15" and an
    // empty field becomes "00", which no day of the month matches.
    return QStringLiteral("00").append(field).right(2);
}

// Seconds between two readings of the local wall clock: the hour that summer time skips
// counts, as the slots in it were never seen.
qint64 WallClockSeconds(const QDateTime& from, const QDateTime& to) {
    // Both readings are rebuilt as UTC with the same date and time, so no offset enters. From
    // 01:59 to 03:00 across a spring-forward night counts 61 minutes, where the real elapsed time
    // is one minute.
    const QDateTime a(from.date(), from.time(), Qt::UTC);
    const QDateTime b(to.date(), to.time(), Qt::UTC);
    return a.secsTo(b);
}

// Either match is enough: a weekday digit in the days field, or the two-digit day of the month.
bool ScheduledToday(const TSchedFields& f, const QDate& date) {
    return f.days.contains(WeekdayDigit(date)) ||
           TwoDigits(date.day()) == DayOfMonthField(f.dayOfMonth);
}

// The trigger's target path; "\" separators of a library made on Windows become "/".
QString TriggerTarget(const QString& definition, int codeLength) {
    // codeLength characters are dropped first; the two-character code plus its mark make 3.
    return ScriptPath(definition.mid(codeLength));
}

// Entries of a folder that are not folders, hidden ones included.
int FileCount(const QString& folder) {
    // A missing folder counts 0, the same as an empty one.
    QDir dir(folder);
    if (!dir.exists()) return 0;
    return int(
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size());
}

// A directory at the path does not count.
bool FileExists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

// An empty path is never a folder.
bool FolderExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

}  // namespace

bool ManagerHost::sessionLocked() {
    return SessionLockedHint();
}

// Gives the lower-case name of each run path, or an empty string for a value outside the enum.
QString RunPathName(RunPath path) {
    switch (path) {
        case RunPath::Schedule:
            return QStringLiteral("schedule");
        case RunPath::Trigger:
            return QStringLiteral("trigger");
        case RunPath::Recovery:
            return QStringLiteral("recovery");
        case RunPath::HotKey:
            return QStringLiteral("hotkey");
        case RunPath::Remote:
            return QStringLiteral("remote");
        case RunPath::CommandLine:
            return QStringLiteral("commandline");
        case RunPath::RunNow:
            return QStringLiteral("runnow");
        case RunPath::QuickLaunch:
            return QStringLiteral("quicklaunch");
    }
    return QString();
}

MacroScheduler::MacroScheduler(MacroList& macros, TfrmLoomScript& engine, ManagerHost& host)
    : macros_(macros), engine_(engine), host_(host), hotKeys_(engine.desktop(), atoms_) {
    // Every hot key id the desktop reports, including the stop and pause keys, arrives at
    // HotKeyPressed.
    engine_.desktop().hotKeys().setHandler([this](int id) { HotKeyPressed(id); });
}

void MacroScheduler::setClock(const Clock* clock) {
    // The macro list gets the same clock, so both read one time; a null clock falls back to the
    // system clock.
    clock_ = clock;
    macros_.setClock(clock);
}

const Clock& MacroScheduler::clock() const {
    return clock_ ? *clock_ : SystemClock::instance();
}

QDateTime MacroScheduler::now() const {
    return clock().now();
}

QString MacroScheduler::groupsIniPath() const {
    return dataFolder_ + u'/' + QLatin1String(kGroupsIniName);
}

QString MacroScheduler::libraryPath() const {
    return dataFolder_ + u'/' + QLatin1String(kMacroFileName);
}

QString MacroScheduler::folderOf(const TSchedFields& record) const {
    // A dry run opens no script and no password file.
    if (dryRun_) return QString();
    // The record's group id is looked up in the groups ini, with the data folder also passed to
    // GroupFolder.
    return ScriptPath(GroupFolder(groupsIniPath(), record.groupId, dataFolder_));
}

bool MacroScheduler::anyTriggers() const {
    // Only the field views are parsed, so scanning the whole list stays cheap.
    for (const QString& line : macros_.lines())
        if (!ParseSchedFieldViews(line).trigger.isEmpty()) return true;
    return false;
}

// ---- The tick ----

void MacroScheduler::Tick() {
    // A password prompt may pump events, and so may a run inside Recover; these counters keep a
    // second tick from starting inside the first.
    if (passwordPrompts_ > 0 || ticking_ > 0) return;
    ++ticking_;
    const QDateTime at = now();
    host_.tickStatus(at.toString(QStringLiteral("hh:mm:ss")));
    if (schedulingEnabled_) {
        // Sleep, a clock set forward or the start of summer time: the slots in between are
        // handled as a start-up handles them.
        if (lastTick_.isValid() && WallClockSeconds(lastTick_, at) > kTickGapSeconds)
            Recover(false);
        // Stored only after the gap check, so the next gap is measured from this tick.
        lastTick_ = at;

        // The tick's time parts are two-digit strings, the same form the glance pads its fields
        // to, so they compare as text.
        const QString hour = TwoDigits(at.time().hour());
        const QString minute = TwoDigits(at.time().minute());
        const QString date = ShortDateText(at.date());
        const QChar weekday = WeekdayDigit(at.date());
        const QString day = TwoDigits(at.date().day());
        // The cache follows the list's size on every tick; new slots start unmade.
        glances_.resize(size_t(macros_.count()));
        for (int i = 0; i < macros_.count(); ++i) {
            // Most records are neither due nor watching anything: what the tick needs of a
            // line is kept until the line changes, so they are settled without parsing.
            const Glance& g = glance(i);
            // Records that are running or in any other non-idle state are skipped.
            if (!g.idle) continue;
            if (!g.trigger && !((g.days.contains(weekday) || day == g.dayOfMonth) &&
                                g.nextHour == hour && g.nextMinute == minute))
                continue;
            const TSchedFields f = macros_.ReadSchedFields(i);
            // The trigger is evaluated before the enabled check, so a disabled record's trigger
            // state still follows its target; an empty trigger returns false.
            const bool fired = EvaluateTrigger(f);
            // Here every value but "0" counts as enabled, an empty field included.
            const bool enabled = f.scheduleEnabled != QLatin1String("0");
            const bool due = ScheduledToday(f, at.date()) && hour == f.nextHour &&
                             minute == f.nextMinute && enabled;
            // A fired trigger starts a run only when the schedule is enabled.
            if (!due && !(fired && enabled)) continue;
            const qint64 repeat = Number(f.repeat);
            // "nn" marks no stop time. With a stop at 17:30 the numbers compare as 1745 >= 1730,
            // so a run due at 17:45 is replaced by a reset to the start time.
            if (repeat > 0 && f.stopHour != QLatin1String("nn") && IsNumber(f.stopHour) &&
                IsNumber(f.stopMinute) &&
                Number(hour + minute) >= Number(f.stopHour + f.stopMinute)) {
                // The repetition ends for the day and starts again at the start time.
                macros_.StoreNextRun(f.name, f.startHour, f.lastRun, f.startMinute);
                continue;
            }
            if (repeat == 0 && f.lastRun == date && hour == f.nextHour && minute == f.nextMinute)
                continue;  // it already ran in this minute
            bool posted = false;
            // A record that is already queued is not queued twice.
            for (const Request& r : pending_)
                posted = posted || r.index == i;
            if (posted) continue;
            // The request is a schedule run when the time matched, otherwise a trigger run; in
            // both cases the tick's time is its start time.
            pending_.append({i, f.name, due ? RunPath::Schedule : RunPath::Trigger, at});
            // The tick only queues the run; the callback tells its owner that a request is
            // waiting, and RunPendingRequests does the run.
            if (posted_) posted_();
        }
    } else {
        // Clearing the last tick keeps the stretch with scheduling off from counting as a gap once
        // it is turned on again.
        lastTick_ = QDateTime();
    }
    // A save held back by the one-second throttle is retried here.
    if (savePending_) SaveLibrary(false);
    --ticking_;
    // The flag is cleared before the host is asked, so the close is asked for once.
    if (!running_ && closeWhenIdle_) {
        closeWhenIdle_ = false;
        host_.closeWhenIdle();
    }
}

// The returned reference points into glances_ and stays valid until the next resize.
const MacroScheduler::Glance& MacroScheduler::glance(int index) {
    const QString& line = macros_.lines().at(index);
    Glance& g = glances_[size_t(index)];
    // The glance holds a copy of the line it was made from: while the list's line shares
    // that copy's text, it is the same line (a changed line gets a text of its own).
    if (g.made && g.line.constData() == line.constData() && g.line.size() == line.size()) return g;
    const SchedFieldViews v = ParseSchedFieldViews(line);
    g.made = true;
    g.line = line;
    // The record is idle when the run state's first character is "I".
    g.idle = v.runState.left(1) == kIdle;
    g.trigger = !v.trigger.isEmpty();
    g.days = v.days.toString();
    g.dayOfMonth = DayOfMonthField(v.dayOfMonth);
    // A one-digit hour is padded: "9" gives "09", while an empty field gives "0", which no tick
    // hour matches.
    g.nextHour =
        v.nextHour.size() < 2 ? QStringLiteral("0").append(v.nextHour) : v.nextHour.toString();
    g.nextMinute = v.nextMinute.size() < 2 ? QStringLiteral("0").append(v.nextMinute)
                                           : v.nextMinute.toString();
    return g;
}

void MacroScheduler::RunPendingRequests() {
    // Requests are taken first in, first out, and emptiness is checked again after each run, so
    // requests added during a run are handled in the same call.
    while (!pending_.isEmpty()) {
        const Request request = pending_.takeFirst();
        int index = request.index;
        // The list may have been reread since the request was posted.
        if (RecordName(macros_.lines().value(index)).compare(request.name, Qt::CaseInsensitive))
            index = macros_.FindMacro(request.name);
        if (index >= 0) RunRequest(index, request.path, request.at);
    }
}

// ---- Runs ----

void MacroScheduler::setRunning(bool on) {
    // The host hears only real changes.
    if (running_ == on) return;
    running_ = on;
    host_.runningChanged(on);
}

void MacroScheduler::RunEnded() {
    // Running stays on while another run (an outer one this run was nested in) goes on; a
    // run's record reads "R" or "M" exactly while it is under way.
    if (activeRuns_ == 0) setRunning(false);
}

void MacroScheduler::NoteLockedSession(const TSchedFields& record) {
    const QString note = QStringLiteral(
        "The session is locked and could not be unlocked: the macro runs with the lock in place.");
    // The note is written only when the record has a log file and this is not a dry run.
    if (!record.logFile.isEmpty() && !dryRun_) engine_.WriteLogLine(note, record.logFile);
}

void MacroScheduler::Execute(const TSchedFields& record, const QString& folder, RunPath path,
                             const QDateTime& at, const QString& parameters, const QString& logFile,
                             const QString& logLevel, const QString& emptyLog) {
    // The host hears of the start even in a dry run.
    host_.runStarting(at, path, record.name);
    if (!dryRun_) {
        // activeRuns_ counts the runs under way, so RunEnded leaves running on while an outer run
        // continues.
        ++activeRuns_;
        const QString script = folder + u'/' + record.name + QStringLiteral(".scp");
        // password_ was filled by CheckPassword just before the run, or left empty.
        engine_.encryptedPassword = password_;
        QString result;
        engine_.RunScript(record.name, script, result, false, nullptr, nullptr, lineCell_, goCell_,
                          watchList_, 0, 0, parameters, logFile,
                          record.passwordMode.isEmpty() ? QStringLiteral(" ") : record.passwordMode,
                          logLevel, emptyLog);
        // lastResult_ changes only when a script actually ran.
        lastResult_ = result;
        --activeRuns_;
    }
    // The password stays in memory only for its run.
    password_.clear();
    engine_.encryptedPassword.clear();
}

bool MacroScheduler::PasswordAllows(const TSchedFields& record, const QString& folder,
                                    bool scheduled) {
    // A dry run never asks for a password.
    if (dryRun_) return true;
    const QString& mode = record.passwordMode;
    // A scheduled run asks on modes 3 and 4, a manual one on modes 2 and 4, so mode 3 asks at the
    // scheduled time but not for Run Now.
    const bool asks = scheduled ? (mode == u'3' || mode == u'4') : (mode == u'2' || mode == u'4');
    if (asks) return CheckPassword(record.name, folder, true);
    // Mode 1 loads the stored password without asking, and its outcome does not stop the run.
    if (mode == u'1') CheckPassword(record.name, folder, false);
    return true;
}

void MacroScheduler::RunRequest(int index, RunPath path, const QDateTime& at) {
    // The flag stays set for the whole run, including the storing and saving after it.
    runningFromSchedule_ = true;
    const TSchedFields f = macros_.ReadSchedFields(index);
    static const QStringList lockedModes{"1", "3", "7", "9"};
    // No unlocking with a stored password on Linux: the run goes ahead, and its log says so.
    if (lockedModes.contains(f.autoLogon) && host_.sessionLocked()) NoteLockedSession(f);
    const QString folder = folderOf(f);
    const QString date = ShortDateText(at.date());
    // The request's date is passed to MarkRunning, so a request queued just before midnight keeps
    // the date it was due on.
    macros_.MarkRunning(f.name, false, date);
    setRunning(true);
    if (PasswordAllows(f, folder, true))
        Execute(f, folder, path, at, QString(), f.logFile, f.logLevel, f.emptyLog);
    RunEnded();
    // The next run is stored whether or not the macro ran.
    macros_.AdvanceNextRun(f.name);
    // The record is read again by name because AdvanceNextRun rewrote its line. The advanced time
    // is then stored with the request's date as its last run.
    const TSchedFields advanced = macros_.ReadSchedFields(macros_.FindMacro(f.name));
    macros_.StoreNextRun(f.name, advanced.nextHour, date, advanced.nextMinute);
    runningFromSchedule_ = false;
    SaveLibrary(false);
}

bool MacroScheduler::RunNow(int index) {
    // While anything runs, Run Now acts as Stop: the script is stopped and nothing new starts.
    if (running_) {
        engine_.StopScript();
        setRunning(false);
        return false;
    }
    // Once the host reports true from the reminder, the setting is written and the reminder is not
    // shown again.
    if (!SettingFlag(QStringLiteral("RunReminder")) && host_.showRunReminder(RunReminderText()))
        WriteSetting(QStringLiteral("RunReminder"), QStringLiteral("1"));
    const TSchedFields f = macros_.ReadSchedFields(index);
    // An empty name means there is no record at that index.
    if (f.name.isEmpty()) return false;
    const QString folder = folderOf(f);
    if (!PasswordAllows(f, folder, false)) return false;
    // The record keeps its last-run date, and its next run is stored back unchanged afterwards, so
    // a manual run does not move the schedule.
    macros_.MarkRunning(f.name, true, f.lastRun);
    setRunning(true);
    Execute(f, folder, RunPath::RunNow, now(), QString(), f.logFile, f.logLevel, f.emptyLog);
    RunEnded();
    macros_.StoreNextRun(f.name, f.nextHour, f.lastRun, f.nextMinute);
    SaveLibrary(false);
    return true;
}

void MacroScheduler::QuickLaunch(int index) {
    // Like Run Now, except there is no stop toggle and no reminder, and the schedule flag is set
    // during the run.
    const TSchedFields f = macros_.ReadSchedFields(index);
    if (f.name.isEmpty()) return;
    runningFromSchedule_ = true;
    const QString folder = folderOf(f);
    if (PasswordAllows(f, folder, false)) {
        macros_.MarkRunning(f.name, true, f.lastRun);
        setRunning(true);
        Execute(f, folder, RunPath::QuickLaunch, now(), QString(), f.logFile, f.logLevel,
                f.emptyLog);
        RunEnded();
        macros_.StoreNextRun(f.name, f.nextHour, f.lastRun, f.nextMinute);
        SaveLibrary(false);
    }
    runningFromSchedule_ = false;
}

CommandLineRun MacroScheduler::RunMacroCommandLine(const QString& name, const QString& parameters,
                                                   const std::optional<RunLogSettings>& log,
                                                   RunPath path) {
    CommandLineRun run;
    const int index = macros_.FindMacro(name);
    // A name not in the list is taken as a script path; only an existing file counts as found.
    if (index < 0) {
        const QString path_ = ScriptPath(name);
        if (name.isEmpty() || !FileExists(path_)) return run;
        run.found = true;
        // The script is run directly by its path, without password, marking or Execute, so
        // lastResult_ is left as it was.
        host_.runStarting(now(), path, path_);
        if (!dryRun_) {
            QString result;
            engine_.RunScript(path_, path_, result, false, nullptr, nullptr, lineCell_, goCell_,
                              watchList_, 0, 0, parameters, log ? log->file : QString(),
                              QStringLiteral(" "), log ? log->level : QStringLiteral("0"),
                              log ? log->emptyLog : QStringLiteral("0"));
            run.result = result;
        }
        return run;
    }
    const TSchedFields f = macros_.ReadSchedFields(index);
    const QString folder = folderOf(f);
    // The macro must have its script file in its folder, or the call reports not found.
    if (!QFileInfo::exists(folder + u'/' + f.name + QStringLiteral(".scp"))) return run;
    run.found = true;
    if (!dryRun_) {
        if (f.passwordMode == u'2' || f.passwordMode == u'4') {
            // A refused password returns found with an empty result.
            if (!CheckPassword(f.name, folder, true)) return run;
        } else if (f.passwordMode == u'1') {
            CheckPassword(f.name, folder, false);
        }
    }
    macros_.MarkRunning(f.name, false, f.lastRun);
    setRunning(true);
    // Cleared so that a dry run returns an empty result rather than one left from an earlier run.
    lastResult_.clear();
    // Log settings given by the caller replace the record's own.
    if (log)
        Execute(f, folder, path, now(), parameters, log->file, log->level, log->emptyLog);
    else
        Execute(f, folder, path, now(), parameters, f.logFile, f.logLevel, f.emptyLog);
    run.result = lastResult_;
    RunEnded();
    macros_.StoreNextRun(f.name, f.nextHour, f.lastRun, f.nextMinute);
    SaveLibrary(false);
    return run;
}

bool MacroScheduler::RunAutoLogonStart() {
    // The index stored in the groups ini names the record to run; a negative value means no
    // auto-logon run is pending.
    const int index = ReadAutoLogonMacro(groupsIniPath());
    if (index < 0) return false;
    // An index past the end of the list runs nothing, but the save and the clearing below still
    // happen.
    if (index < macros_.count()) {
        const TSchedFields f = macros_.ReadSchedFields(index);
        const QDateTime at = now();
        const QString folder = folderOf(f);
        macros_.MarkRunning(f.name, false, ShortDateText(at.date()));
        setRunning(true);
        if (PasswordAllows(f, folder, true))
            Execute(f, folder, RunPath::Schedule, at, QString(), f.logFile, f.logLevel, f.emptyLog);
        RunEnded();
        macros_.AdvanceNextRun(f.name);
        const TSchedFields advanced = macros_.ReadSchedFields(macros_.FindMacro(f.name));
        macros_.StoreNextRun(f.name, advanced.nextHour, ShortDateText(at.date()),
                             advanced.nextMinute);
        // Logging the user off would end the session the user is working in.
        if (!f.logFile.isEmpty() && !dryRun_)
            engine_.WriteLogLine(
                QStringLiteral("Auto-logon run ended: the session was left as it was."), f.logFile);
    }
    // The save is forced, so it waits for the lock and skips the throttle.
    SaveLibrary(true);
    // Storing -1 keeps the next start from running the macro again.
    WriteAutoLogonMacro(groupsIniPath(), -1);
    return true;
}

bool MacroScheduler::CheckPassword(const QString& name, const QString& folder, bool ask) {
    QString typed;
    if (ask) {
        // The earlier password is cleared before asking, so a cancelled prompt leaves none behind.
        engine_.encryptedPassword.clear();
        password_.clear();
        // While the prompt is open, Tick returns at once.
        ++passwordPrompts_;
        const std::optional<QString> answer = host_.askPassword(name);
        --passwordPrompts_;
        typed = answer.value_or(QString());
        // Cancelling and typing nothing both refuse the run.
        if (typed.isEmpty()) return false;
    }
    // The password file is decrypted in memory: no plain password reaches the disk.
    TVOVadir cipher;
    cipher.key = QLatin1String(kPasswordFileKey);
    QByteArray plain;
    const bool read = cipher.DecryptToBytes(folder + u'/' + name + QStringLiteral(".pwd"), plain);
    // Only the first line of the decrypted file is the password; an unreadable file gives an empty
    // one.
    const QString stored = read ? SplitLines(DecodeText(plain)).value(0) : QString();
    // Without asking, the stored password is used as it is, empty if the file could not be read,
    // and the run is always allowed.
    if (!ask) {
        password_ = stored;
        return true;
    }
    if (!read) {
        host_.showMessage(QStringLiteral("Error - Password File Missing"), MsgKind::Error);
        return false;
    }
    // Surrounding spaces on either side do not count.
    if (stored.trimmed() != typed.trimmed()) {
        host_.showMessage(QStringLiteral("Incorrect Password!"), MsgKind::Warning);
        return false;
    }
    password_ = typed.trimmed();
    return true;
}

// ---- Start-up recovery ----

void MacroScheduler::StartupRecovery() {
    Recover(true);
    // The first tick then measures from start-up, so recovery is not repeated as a gap.
    lastTick_ = now();
}

// Checks the password as a scheduled run and runs the macro; callers store the next run
// themselves.
void MacroScheduler::RecoveryRun(const TSchedFields& f, const QDateTime& at) {
    const QString folder = folderOf(f);
    if (!PasswordAllows(f, folder, true)) return;
    macros_.MarkRunning(f.name, true, f.lastRun);
    setRunning(true);
    Execute(f, folder, RunPath::Recovery, at, QString(), f.logFile, f.logLevel, f.emptyLog);
    RunEnded();
}

void MacroScheduler::Recover(bool atStartup) {
    const QDateTime at = now();
    const QString date = ShortDateText(at.date());
    const QString hour = TwoDigits(at.time().hour());
    const QString minute = TwoDigits(at.time().minute());
    // The time as an HHMM number: 09:05 gives 905, comparable with the fields read through hhmm.
    const qint64 nowValue = Number(hour + minute);
    const auto hhmm = [this](const QString& h, const QString& m) {
        const QString text = h + m;
        // A non-numeric time is reported and then taken as 0.
        if (!IsNumber(text))
            host_.showMessage(text + QStringLiteral(" is not a valid time value."), MsgKind::Error);
        return Number(text);
    };
    for (int i = 0; i < macros_.count(); ++i) {
        TSchedFields f = macros_.ReadSchedFields(i);
        // After a gap, a record that runs (nested below this tick) is left to its run.
        if (!atStartup && f.runState != kIdle) continue;
        // The record is stored and read again, so the steps below see its stored form.
        macros_.StoreNextRun(f.name, f.nextHour, f.lastRun, f.nextMinute);
        f = macros_.ReadSchedFields(i);
        // Here only "1" counts as enabled.
        if (f.scheduleEnabled != QLatin1String("1")) continue;
        const qint64 repeat = Number(f.repeat);
        // Continuous means repeating with "nn" as the stop time.
        const bool continuous = f.stopHour == QLatin1String("nn") && repeat > 0;
        QString recovery = f.recovery;
        // After a gap, "always" means: run a missed slot, not every wake-up.
        if (!atStartup && recovery == u'2') recovery = QStringLiteral("1");

        // Mode 0 runs nothing; it moves the next run onto the repeat grid. With a start of 08:00,
        // a repeat of 15 and a time of 09:07, the slots step from 08:15 to 09:15, which becomes
        // the next run.
        if (recovery == u'0' && repeat > 0) {
            QDateTime s(at.date(), QTime(int(Number(f.startHour)), int(Number(f.startMinute))));
            // A start time that gives no valid time falls back to midnight.
            if (!s.isValid()) s = QDateTime(at.date(), QTime(0, 0));
            // For a continuous record before today's start, the grid is stepped from yesterday's
            // start, so slots past midnight carry on.
            if (at < s && continuous) s = s.addDays(-1);
            // Before the start time nothing is stored.
            if (at > s) {
                while (s < at)
                    s = s.addSecs(repeat * 60);
                QString h = TwoDigits(s.time().hour());
                QString m = TwoDigits(s.time().minute());
                // A slot at or past the stop time is replaced by the start time.
                if (!continuous && hhmm(h, m) >= hhmm(f.stopHour, f.stopMinute)) {
                    h = f.startHour;
                    m = f.startMinute;
                }
                macros_.StoreNextRun(f.name, h, f.lastRun, m);
            }
        } else if (recovery == u'1') {
            // When the time falls inside the start-to-stop window and the next run has already
            // passed, the macro runs once. The next run is then set to now and advanced one step.
            const bool withStop = !continuous && repeat > 0 && !f.stopHour.isEmpty();
            if (withStop && hhmm(f.startHour, f.startMinute) <= nowValue &&
                nowValue <= hhmm(f.stopHour, f.stopMinute) &&
                hhmm(f.nextHour, f.nextMinute) < nowValue) {
                RecoveryRun(f, at);
                macros_.StoreNextRun(f.name, hour, date, minute);
                macros_.AdvanceNextRun(f.name);
                const TSchedFields a = macros_.ReadSchedFields(macros_.FindMacro(f.name));
                macros_.StoreNextRun(f.name, a.nextHour, date, a.nextMinute);
            } else if (ScheduledToday(f, at.date()) && nowValue > hhmm(f.nextHour, f.nextMinute)) {
                // A non-repeating record that already ran today is not run again, but its next run
                // is still reset to the start time.
                if (f.lastRun.isEmpty() || repeat != 0 || f.lastRun != date) RecoveryRun(f, at);
                const TSchedFields r = macros_.ReadSchedFields(macros_.FindMacro(f.name));
                if (repeat != 0) {
                    macros_.StoreNextRun(f.name, hour, r.lastRun, minute);
                    macros_.AdvanceNextRun(f.name);
                    const TSchedFields a = macros_.ReadSchedFields(macros_.FindMacro(f.name));
                    macros_.StoreNextRun(f.name, a.nextHour, a.lastRun, a.nextMinute);
                } else {
                    macros_.StoreNextRun(f.name, f.startHour, date, f.startMinute);
                }
            }
        } else if (recovery == u'2') {
            // Mode 2 runs at every start-up, keeps the next run and records today as its last run.
            RecoveryRun(f, at);
            macros_.StoreNextRun(f.name, f.nextHour, date, f.nextMinute);
        }
        // Events are pumped between records; when Recover is called from Tick, ticking_ keeps a
        // nested tick out.
        host_.processEvents();
    }
    SaveLibrary(false);
}

// ---- Triggers ----

bool MacroScheduler::EvaluateTrigger(const TSchedFields& f) {
    const QString& def = f.trigger;
    if (def.isEmpty()) return false;
    // A definition is a two-character code, the U+00A4 mark and a target; with no mark at index 2,
    // the whole text is a window title.
    const QString code = def.size() >= 3 && def.at(2) == u'\u00A4' ? def.left(2) : QString();
    // Fires only when the target appears with the state at "H", then stores "V". An absent target
    // stores "H". A target already present at the first look therefore does not fire until it has
    // been seen absent.
    const auto opened = [&](bool present) {
        if (present) {
            if (f.triggerState == u'H') {
                macros_.SetTriggerState(f.name, QStringLiteral("V"));
                return true;
            }
            return false;
        }
        macros_.SetTriggerState(f.name, QStringLiteral("H"));
        return false;
    };
    // The opposite edge: fires when the state is "V" and the target is gone, so a window that
    // closes after being seen fires once.
    const auto closed = [&](bool present) {
        if (present) {
            macros_.SetTriggerState(f.name, QStringLiteral("V"));
            return false;
        }
        if (f.triggerState == u'V') {
            macros_.SetTriggerState(f.name, QStringLiteral("H"));
            return true;
        }
        return false;
    };
    const auto windowOpen = [&](const QString& title, int wfType) {
        QString matched;
        return MatchWindowTitle(engine_.context(), title, TitleSearch{wfType, false, false},
                                matched);
    };
    // The state holds the previous count. With 3 before and 5 now, code 22 fires and code 23 does
    // not. An "H" or "V" state, or any non-number, only stores the count without firing.
    const auto count = [&](bool fireWhenMore) {
        const int n = FileCount(TriggerTarget(def, 3));
        bool fired = false;
        if (f.triggerState != u'H' && f.triggerState != u'V') {
            bool ok = false;
            const qint64 before = f.triggerState.toLongLong(&ok);
            fired = ok && (fireWhenMore ? before < n : before > n);
        }
        macros_.SetTriggerState(f.name, QString::number(n));
        return fired;
    };

    // Three marks mean a title search of type 2.
    if (def.startsWith(QStringLiteral("\u00A4\u00A4\u00A4"))) {
        // While the properties dialog is open, window triggers return false and their state is
        // left as it was.
        if (host_.propertiesDialogOpen()) return false;
        return opened(windowOpen(def.mid(3), 2));
    }
    if (code.isEmpty()) {
        if (host_.propertiesDialogOpen()) return false;
        return opened(windowOpen(def, 0));
    }
    if (code == QLatin1String("00") || code == QLatin1String("01")) {
        if (host_.propertiesDialogOpen()) return false;
        // Code 00 searches titles with type 2, code 01 with type 0.
        return closed(windowOpen(def.mid(3), code == QLatin1String("00") ? 2 : 0));
    }
    if (code == QLatin1String("10")) return opened(FileExists(TriggerTarget(def, 3)));
    if (code == QLatin1String("11")) return closed(FileExists(TriggerTarget(def, 3)));
    if (code == QLatin1String("20")) return opened(FolderExists(TriggerTarget(def, 3)));
    if (code == QLatin1String("21")) return closed(FolderExists(TriggerTarget(def, 3)));
    if (code == QLatin1String("22")) return count(true);
    if (code == QLatin1String("23")) return count(false);
    if (code == QLatin1String("30")) return CustomTrigger(f);
    // Any other text is a window title that happens to hold the mark.
    if (host_.propertiesDialogOpen()) return false;
    return opened(windowOpen(def, 0));
}

void MacroScheduler::LoadCustomTriggers() {
    // Entries are rebuilt from the list, so each one starts neither busy nor fired.
    customTriggers_.clear();
    for (const QString& line : macros_.lines()) {
        const TSchedFields f = ParseSchedFields(line);
        if (!f.trigger.startsWith(QStringLiteral("30\u00A4"))) continue;
        QFile file(TriggerTarget(f.trigger, 3));
        // A missing or unreadable script leaves no entry, and CustomTrigger then returns false for
        // that record.
        if (!FileExists(file.fileName()) || !file.open(QIODevice::ReadOnly)) continue;
        customTriggers_.append({f.name, DecodeText(file.readAll()), false, false});
    }
}

bool MacroScheduler::CustomTrigger(const TSchedFields& record) {
    TCustomTrigger* entry = nullptr;
    for (TCustomTrigger& t : customTriggers_)
        if (t.name == record.name) {
            entry = &t;
            break;
        }
    // The busy flag stops the same trigger's script from starting again while it runs, for example
    // from a nested tick.
    if (!entry || entry->busy) return false;
    entry->busy = true;
    // The entry may move while the script runs (the list is rebuilt): work on copies.
    const QString name = entry->name;
    const QString script = entry->script;
    const bool wasFired = entry->fired;

    // The script runs with a fresh variable set carrying the macro name, with the trigger file's
    // path given to the variable assignments and its imports loaded around the run.
    tVarArray vars;
    vars.emplace_back();
    vars[0].macroName = name;
    engine_.PutVariable(QStringLiteral("_LINE_NUM"), QStringLiteral("0"), vars);
    engine_.DoVarAssigns(vars, false, TriggerTarget(record.trigger, 3), QString());
    engine_.PutVariable(QStringLiteral("LOCALVARS"), QStringLiteral("0"), vars);
    engine_.PutVariable(QStringLiteral("_DO_IMPORTS"), QStringLiteral("0"), vars);
    tImportsArray imports;
    engine_.LoadImports(imports);
    int lineCell = 0, goCell = 0, debugMode = 0;
    QStringList watch;
    QString result;
    // The script starts at "Trigger" while the trigger is waiting and at "Reset" after it has
    // fired.
    engine_.ExecuteScript(name, script, result, nullptr,
                          wasFired ? QStringLiteral("Reset") : QStringLiteral("Trigger"), nullptr,
                          true, imports, vars, false, nullptr, nullptr, lineCell, goCell, watch, 0,
                          debugMode, QString(), QString(), QStringLiteral(" "), QStringLiteral("0"),
                          QStringLiteral("0"));
    engine_.UnloadImports(imports);

    bool fired = false;
    bool nowFired = wasFired;
    // After a fire, a result of exactly "TRUE" rearms the trigger. While waiting, "TRUE" in any
    // case fires it. So only the rising edge returns true.
    if (wasFired) {
        if (result == QLatin1String("TRUE")) nowFired = false;
    } else {
        fired = result.toUpper() == QLatin1String("TRUE");
        nowFired = fired;
    }
    // The entry is found again by name; if the list was rebuilt without it, the new state is
    // dropped.
    for (TCustomTrigger& t : customTriggers_)
        if (t.name == name) {
            t.fired = nowFired;
            t.busy = false;
            break;
        }
    return fired;
}

// ---- Hot keys ----

QString MacroScheduler::RunReminderText() const {
    // With the default pause key, the wording names it as "the PAUSE key."
    const QString pause = pauseKeyDefault_ ? QStringLiteral("the PAUSE key.") : pauseKeyText_;
    return QStringLiteral("You are about to run a macro.\r\nYou can stop running macros with ") +
           stopKeyText_ +
           QStringLiteral(
               "\r\nOr you can click the Stop button or select Stop from the tray "
               "menu.\r\nYou can also pause running macros with ") +
           pause +
           QStringLiteral("\r\nIf you want you can change the stop hotkey in Tools/Options.");
}

void MacroScheduler::RegisterSystemKeys() {
    // The stop and pause ids are freed first, so registering again with new settings does not
    // collide with the earlier keys.
    UnregisterSystemKeys();
    tl::IHotKeys& keys = engine_.desktop().hotKeys();
    systemKeysHeld_.clear();
    // The stop key is read from the "PauseKeyId" setting; empty or unparsable text falls back to
    // Shift+Esc.
    stopKeyText_ = ReadSetting(QStringLiteral("PauseKeyId"));
    std::optional<KeyCombination> stop = ParseShortcutText(stopKeyText_);
    if (stopKeyText_.isEmpty() || !stop) {
        stopKeyText_ = QStringLiteral("Shift+Esc");
        stop = KeyCombination{tl::vk::ESCAPE, tl::hkShift};
    }
    // A key that another program holds is listed in systemKeysHeld_, and the scheduler goes on
    // without it.
    if (keys.registerHotKey(stopKeyId(), stop->vk, stop->modifiers) == tl::HotKeyResult::InUse)
        systemKeysHeld_.append(stopKeyText_);
    pauseKeyText_ = ReadSetting(QStringLiteral("ActPauseID"));
    std::optional<KeyCombination> pause = ParseShortcutText(pauseKeyText_);
    // The pause key comes from "ActPauseID". pauseKeyDefault_ selects the wording of the reminder
    // and of the resume message.
    pauseKeyDefault_ = pauseKeyText_.isEmpty() || !pause;
    if (pauseKeyDefault_) {
        pauseKeyText_ = QStringLiteral("Pause");
        pause = KeyCombination{tl::vk::PAUSE, 0};
    }
    if (keys.registerHotKey(pauseKeyId(), pause->vk, pause->modifiers) == tl::HotKeyResult::InUse)
        systemKeysHeld_.append(pauseKeyText_);
}

void MacroScheduler::UnregisterSystemKeys() {
    engine_.desktop().hotKeys().unregisterHotKey(stopKeyId());
    engine_.desktop().hotKeys().unregisterHotKey(pauseKeyId());
}

void MacroScheduler::RegisterMacroHotKeys() {
    hotKeys_.RegisterMacroHotKeys(macros_);
    // Custom trigger scripts are reloaded along with the hot keys, and UnregisterMacroHotKeys
    // drops both.
    LoadCustomTriggers();
}

void MacroScheduler::UnregisterMacroHotKeys() {
    hotKeys_.UnregisterAll();
    customTriggers_.clear();
}

void MacroScheduler::HotKeyPressed(int id) {
    if (id == stopKeyId()) {
        // The stop key always stops the engine's script; the host's stop command follows only
        // while a run is on.
        engine_.StopScript();
        if (running_) host_.stopCommand();
        return;
    }
    if (id == pauseKeyId()) {
        // Pause toggles only while something runs.
        if (!running_) return;
        if (engine_.paused()) {
            engine_.setPaused(false);
            host_.pauseChanged(false, QString());
        } else {
            engine_.setPaused(true);
            host_.pauseChanged(true, pauseKeyDefault_
                                         ? QStringLiteral("Press Pause key to resume")
                                         : QStringLiteral("Press") + u' ' + pauseKeyText_ + u' ' +
                                               QStringLiteral("to resume"));
        }
        return;
    }
    const HotKeyEntry* found = hotKeys_.find(id);
    if (!found) return;
    // The entry is copied, so its key and index stay usable whatever the run does to hotKeys_.
    const HotKeyEntry entry = *found;
    runningFromSchedule_ = true;
    // The user's fingers are still on the keys: release them so the macro types cleanly.
    CommandContext& e = engine_.context();
    TSendKeys& keys = SendKeysOf(e);
    keys.Send(QString(QChar(TSendKeys::kCtrlUp)) + QChar(TSendKeys::kAltUp) +
              QChar(TSendKeys::kShiftUp));
    KeyEvent(e, tl::vk::LWIN, true);
    KeyEvent(e, tl::vk::RWIN, true);
    KeyEvent(e, entry.key.vk, true);
    const TSchedFields f = macros_.ReadSchedFields(entry.macroIndex);
    const QString folder = folderOf(f);
    // A cleared record or a refused password runs nothing.
    if (!f.name.isEmpty() && PasswordAllows(f, folder, false)) {
        macros_.MarkRunning(f.name, true, f.lastRun);
        setRunning(true);
        Execute(f, folder, RunPath::HotKey, now(), QString(), f.logFile, f.logLevel, f.emptyLog);
        RunEnded();
        macros_.StoreNextRun(f.name, f.nextHour, f.lastRun, f.nextMinute);
        SaveLibrary(false);
    }
    KeyEvent(e, entry.key.vk, true);
    runningFromSchedule_ = false;
}

// ---- The library on disk ----

bool MacroScheduler::SaveLibrary(bool force) {
    // With no data folder there is no library to write.
    if (dataFolder_.isEmpty()) return false;
    // A save within a second of the last one is held back and marked pending for the next tick; a
    // forced save skips this.
    if (!force && lastSave_.isValid() && lastSave_.elapsed() < 1000) {
        savePending_ = true;
        return false;
    }
    // A tick must not hang on a peer holding the lock: it tries again at the next tick.
    LibraryLock lock(dataFolder_, force ? kLibraryLockWaitMs : 200);
    QString error;
    const bool saved = lock.locked() && macros_.save(libraryPath(), &error);
    // The timer restarts whether or not the write worked, so failed tries are also spaced a second
    // apart.
    lastSave_.start();
    savePending_ = !saved;
    if (saved) {
        saveFailureShown_ = false;
    } else if (!saveFailureShown_ && (force || lock.locked())) {
        saveFailureShown_ = true;
        host_.libraryWriteFailed(lock.locked() ? error
                                               : QStringLiteral("The macro library in %1 is "
                                                                "locked by another program.")
                                                     .arg(dataFolder_));
    }
    return saved;
}
