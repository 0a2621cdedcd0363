// The scheduler service: the scheduler core with no windows, ticking on the system clock or on
// a simulated one (--from, --speed, --until) for previews and tests, stopping and starting
// again on request so that the application and the service never schedule at the same time.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "manager/clock.h"
#include "manager/scheduler.h"

class InstanceServer;
class TfrmLoomScript;

struct SchedulerServiceOptions {
    QString dataFolder;  // empty: the DataDir setting, else the default folder
    QString desktop;     // as --desktop gives it
    std::optional<QDateTime> from;
    std::optional<QDateTime> until;
    int speed = 1;
    bool maxSpeed = false;
    bool dryRun = false;
    // The scheduler service says in SchedRun whether it schedules; the application does not.
    bool writesSchedRun = true;
};

// Reads the service's command line (without the program name). Nothing, with the message in
// *error, for an unknown option or a bad value.
std::optional<SchedulerServiceOptions> ParseSchedulerServiceArgs(const QStringList& args,
                                                                 QString* error);
// "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS", local time.
std::optional<QDateTime> ParseServiceTime(const QString& text);

class SchedulerService {
public:
    SchedulerService(const SchedulerServiceOptions& options, TfrmLoomScript& engine,
                     ManagerHost& host);
    ~SchedulerService();

    // Reads the data folder and the library and does the start-up work at the start time:
    // migration, hot keys, custom triggers, recovery. False, with the reason, when the data
    // folder cannot be used.
    bool start(QString* error);
    // Stops ticking, releases the hot keys, writes the library and SchedRun "0".
    void stopScheduling();
    // Reads the library again (from the folder given, when one is) and schedules again.
    void startScheduling(const QString& dataFolder);
    bool scheduling() const { return scheduling_; }
    // Ends the service: writes the library when it scheduled.
    void shutDown();
    // Reads the library again from disk and schedules (the reread request).
    void reread();

    // Serves the instance channel of that name: run requests (path "remote") and rereads;
    // the scheduler's own channel also answers STOPSCHEDULER and STARTSCHEDULER:. False,
    // with the reason, when another process serves it already (alreadyRunning) or it cannot
    // be opened.
    bool serveChannel(const QString& channel, bool schedulerRequests, bool* alreadyRunning,
                      QString* error);
    // What an activation request does (the windows show themselves).
    void setActivateHandler(std::function<void()> activate) { activate_ = std::move(activate); }
    QString channelPath() const;

    MacroScheduler& scheduler() { return *scheduler_; }
    MacroList& macros() { return macros_; }
    const Clock& clock() const;
    QString dataFolder() const { return dataFolder_; }

    // Called when the clock reached --until (after its tick and the library write).
    void setFinished(std::function<void()> finished) { finished_ = std::move(finished); }

private:
    void tickOnce();
    void advanceSimulated();
    void loadLibrary();
    void writeSchedRun(const QString& value);

    SchedulerServiceOptions options_;
    TfrmLoomScript& engine_;
    ManagerHost& host_;
    MacroList macros_;
    std::unique_ptr<MacroScheduler> scheduler_;
    std::unique_ptr<TestClock> simulated_;
    QString dataFolder_;
    QTimer timer_;
    QTimer pump_;
    bool scheduling_ = false;
    bool anyTriggers_ = true;
    bool done_ = false;
    std::unique_ptr<InstanceServer> server_;
    std::function<void()> activate_;
    QDateTime lastTick_;
    std::function<void()> finished_;
};
