/*
 * Parses the scheduler service's command line and runs the windowless scheduler on the system
 * clock or on a simulated one. start chooses and checks the data folder, builds the MacroScheduler
 * with the right clock, loads the library, registers the keys, runs start-up recovery and starts
 * the timers. It must come before any other call, since scheduler_ is created there. Each timer
 * slot either advances the simulated clock and ticks, or ticks once on the system clock.
 * stopScheduling and startScheduling pause and resume the service so that it and the application
 * never schedule together, with SchedRun recording which one does.
 */
#include "manager/schedulerservice.h"

#include <QDir>
#include <QFileInfo>

#include "engine/loomscript.h"
#include "manager/commandlinerun.h"
#include "manager/datafolder.h"
#include "manager/groups.h"
#include "manager/instancechannel.h"
#include "manager/librarylock.h"
#include "manager/settings.h"

// The text is trimmed and tried with seconds first; a text without seconds fails that format,
// matches the second and gets zero seconds.
std::optional<QDateTime> ParseServiceTime(const QString& text) {
    for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm"}) {
        QDateTime at = QDateTime::fromString(text.trimmed(), QLatin1String(format));
        if (at.isValid()) return at;
    }
    return std::nullopt;
}

// Every argument but --dry-run must be "name=value". A repeated option overwrites the earlier one,
// and the first bad argument ends parsing with its message.
std::optional<SchedulerServiceOptions> ParseSchedulerServiceArgs(const QStringList& args,
                                                                 QString* error) {
    SchedulerServiceOptions options;
    const auto fail = [&](const QString& message) {
        if (error) *error = message;
        return std::nullopt;
    };
    for (const QString& arg : args) {
        // Gives the text after "name=" only on an exact prefix match, so a bare "--speed" with no
        // "=" matches nothing and is reported as unknown.
        const auto value = [&](const char* name) -> std::optional<QString> {
            const QString prefix = QLatin1String(name) + u'=';
            if (!arg.startsWith(prefix)) return std::nullopt;
            return arg.mid(prefix.size());
        };
        if (auto v = value("--data-folder")) {
            if (v->isEmpty()) return fail(QStringLiteral("--data-folder needs a folder"));
            options.dataFolder = *v;
        } else if (auto v = value("--desktop")) {
            options.desktop = *v;
        } else if (auto v = value("--from")) {
            options.from = ParseServiceTime(*v);
            if (!options.from)
                return fail(
                    QStringLiteral("--from needs \"YYYY-MM-DD HH:MM[:SS]\", not \"%1\"").arg(*v));
        } else if (auto v = value("--until")) {
            options.until = ParseServiceTime(*v);
            if (!options.until)
                return fail(
                    QStringLiteral("--until needs \"YYYY-MM-DD HH:MM[:SS]\", not \"%1\"").arg(*v));
        } else if (auto v = value("--speed")) {
            if (*v == QLatin1String("max")) {
                options.maxSpeed = true;
            } else {
                bool ok = false;
                // toInt fails on "1.5" or an empty value; "0" parses but is rejected by the lower
                // bound.
                options.speed = v->toInt(&ok);
                if (!ok || options.speed < 1)
                    return fail(QStringLiteral("--speed needs a whole number from 1 or \"max\""));
            }
        } else if (arg == QLatin1String("--dry-run")) {
            options.dryRun = true;
        } else {
            return fail(QStringLiteral("unknown argument %1").arg(arg));
        }
    }
    // Only the simulated clock can run faster. --until alone is accepted and is compared with the
    // system clock.
    if ((options.maxSpeed || options.speed != 1) && !options.from)
        return fail(
            QStringLiteral("--speed needs --from (the system clock runs at its own speed)"));
    // Equal --from and --until pass, and the service finishes on its first tick.
    if (options.until && options.from && *options.until < *options.from)
        return fail(QStringLiteral("--until is earlier than --from"));
    return options;
}

void SchedulerService::writeSchedRun(const QString& value) {
    if (options_.writesSchedRun) WriteSetting(QStringLiteral("SchedRun"), value);
}

SchedulerService::SchedulerService(const SchedulerServiceOptions& options, TfrmLoomScript& engine,
                                   ManagerHost& host)
    : options_(options), engine_(engine), host_(host) {
    // One timer serves both modes: on a simulated clock each slot moves the clock before ticking.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (simulated_)
            advanceSimulated();
        else
            tickOnce();
    });
    // Hot keys arrive through the desktop's event pump.
    pump_.setInterval(20);
    QObject::connect(&pump_, &QTimer::timeout, [this] { engine_.desktop().pumpEvents(); });
}

// The channel's handlers call back into this object, so it is closed before any other member is
// destroyed.
SchedulerService::~SchedulerService() {
    server_.reset();
}

const Clock& SchedulerService::clock() const {
    return simulated_ ? static_cast<const Clock&>(*simulated_) : SystemClock::instance();
}

bool SchedulerService::start(QString* error) {
    dataFolder_ = options_.dataFolder.isEmpty() ? StartDataFolder() : options_.dataFolder;
    const QFileInfo folder(dataFolder_);
    // The folder must be a directory that can be both listed and entered.
    if (!folder.isDir() || !folder.isReadable() || !folder.isExecutable()) {
        if (error) *error = QStringLiteral("cannot use the data folder %1").arg(dataFolder_);
        return false;
    }
    dataFolder_ = folder.absoluteFilePath();
    if (options_.from) simulated_ = std::make_unique<TestClock>(*options_.from);
    scheduler_ = std::make_unique<MacroScheduler>(macros_, engine_, host_);
    // A null clock, when --from is absent, leaves the scheduler on the system clock.
    scheduler_->setClock(simulated_.get());
    scheduler_->setDataFolder(dataFolder_);
    scheduler_->setDryRun(options_.dryRun);
    // With a simulated clock no callback is set: tickOnce runs the posted requests itself.
    if (!simulated_) {
        // Runs start from an event of their own: the tick's timer stays free to fire while
        // a macro runs, so further ticks (and the runs they post) happen nested inside it.
        scheduler_->setRequestPosted([this] {
            QTimer::singleShot(0, [this] {
                if (scheduler_) scheduler_->RunPendingRequests();
            });
        });
    }

    // Migration comes before the load, and the load before the keys and recovery, which both read
    // the loaded records.
    MigrateOldLibrary(dataFolder_);
    loadLibrary();
    scheduler_->RegisterSystemKeys();
    scheduler_->RegisterMacroHotKeys();
    scheduler_->StartupRecovery();
    writeSchedRun(QStringLiteral("1"));
    scheduling_ = true;
    // When the clock already stands at or past --until, a single queued tick ends the run and the
    // timers never start.
    if (options_.until && clock().now() >= *options_.until) {
        QTimer::singleShot(0, [this] { tickOnce(); });
        return true;
    }
    // The interval is 1000/speed milliseconds per simulated second: speed 4 gives 250 ms, and any
    // speed above 1000 gives 0, as max does.
    timer_.setInterval(simulated_ ? (options_.maxSpeed ? 0 : 1000 / options_.speed) : 1000);
    timer_.start();
    pump_.start();
    return true;
}

void SchedulerService::loadLibrary() {
    // The lock is held for the read. anyTriggers_ is cached so that advanceSimulated can skip
    // quiet minutes.
    LibraryLock lock(dataFolder_);
    macros_.load(dataFolder_ + u'/' + QLatin1String(kMacroFileName));
    anyTriggers_ = scheduler_->anyTriggers();
}

void SchedulerService::advanceSimulated() {
    // At full speed, one timer slot runs many simulated seconds; events still get their turn
    // between slots.
    const int batch = options_.maxSpeed ? 500 : 1;
    // At max speed one slot covers up to 500 simulated seconds; the loop stops as soon as
    // scheduling ends or --until is reached.
    for (int i = 0; i < batch && scheduling_ && !done_; ++i) {
        const QDateTime now = simulated_->now();
        QDateTime next = now.addSecs(1);
        // Example: at 10:15:20, with the last tick at 10:15:00 and no triggers, next becomes
        // 10:16:00 (60 − 20 = 40 seconds ahead).
        if (options_.maxSpeed && !anyTriggers_ && lastTick_.isValid() &&
            lastTick_.secsTo(now) < 60 && lastTick_.time().minute() == now.time().minute()) {
            // This minute has had its tick and nothing but the minute can make a macro due:
            // skip to the next whole minute.
            next = now.addSecs(60 - now.time().second());
        }
        // The clamp makes the last tick land exactly on --until, which then triggers the finish in
        // tickOnce.
        if (options_.until && next > *options_.until) next = *options_.until;
        simulated_->set(next);
        tickOnce();
    }
}

void SchedulerService::tickOnce() {
    if (!scheduling_ || done_) return;
    // Recorded before Tick so that advanceSimulated can tell whether this minute was already
    // ticked.
    lastTick_ = clock().now();
    scheduler_->Tick();
    // On a simulated clock a run belongs to its tick's second: it starts before the clock
    // moves on.
    if (simulated_) scheduler_->RunPendingRequests();
    if (options_.until && clock().now() >= *options_.until) {
        done_ = true;
        timer_.stop();
        pump_.stop();
        scheduler_->SaveLibrary(true);
        if (finished_) finished_();
    }
}

// A second call does nothing. The timer stops before the keys are released, so no tick runs
// without them.
void SchedulerService::stopScheduling() {
    if (!scheduling_) return;
    timer_.stop();
    scheduling_ = false;
    scheduler_->UnregisterMacroHotKeys();
    scheduler_->UnregisterSystemKeys();
    scheduler_->SaveLibrary(true);
    writeSchedRun(QStringLiteral("0"));
}

void SchedulerService::startScheduling(const QString& dataFolder) {
    // A folder that is not an existing directory is ignored, and the current one is kept.
    if (!dataFolder.isEmpty() && QFileInfo(dataFolder).isDir()) {
        dataFolder_ = QFileInfo(dataFolder).absoluteFilePath();
        scheduler_->setDataFolder(dataFolder_);
    }
    loadLibrary();
    // The application scheduled meanwhile: the pause is no gap to recover.
    scheduler_->forgetLastTick();
    // Keys are registered only when coming back from a stop, so they are never registered twice.
    if (!scheduling_) {
        scheduler_->RegisterSystemKeys();
        scheduler_->RegisterMacroHotKeys();
    }
    scheduling_ = true;
    writeSchedRun(QStringLiteral("1"));
    // After --until has been reached the timer stays stopped, though SchedRun still says "1".
    if (!done_) timer_.start();
}

void SchedulerService::shutDown() {
    timer_.stop();
    pump_.stop();
    // Without a scheduler (start failed or was never called) there is nothing more to release.
    if (!scheduler_) return;
    if (scheduling_) {
        scheduler_->SaveLibrary(true);
        writeSchedRun(QStringLiteral("0"));
        scheduling_ = false;
    }
    scheduler_->UnregisterMacroHotKeys();
    scheduler_->UnregisterSystemKeys();
}

void SchedulerService::reread() {
    loadLibrary();
    // Hot keys are registered again only while scheduling; scheduling is re-enabled either way.
    if (scheduling_) scheduler_->RegisterMacroHotKeys();
    scheduler_->setSchedulingEnabled(true);
}

QString SchedulerService::channelPath() const {
    return server_ ? server_->socketPath() : QString();
}

bool SchedulerService::serveChannel(const QString& channel, bool schedulerRequests,
                                    bool* alreadyRunning, QString* error) {
    InstanceHandlers handlers;
    handlers.activate = [this] {
        if (activate_) activate_();
    };
    handlers.run = [this](const QString& commandLine) {
        // A remote request never pops up a box: the reply says what happened.
        const CommandLineOutcome outcome =
            RunCommandLineText(*scheduler_, commandLine, RunPath::Remote);
        return RunOutcome{outcome.found, outcome.result};
    };
    handlers.reread = [this] { reread(); };
    // Only the scheduler's own channel can stop or restart it.
    if (schedulerRequests) {
        handlers.stopScheduler = [this] { stopScheduling(); };
        handlers.startScheduler = [this](const QString& folder) { startScheduling(folder); };
    }
    auto server = std::make_unique<InstanceServer>(channel, std::move(handlers));
    const InstanceServer::ListenResult result = server->listen(error);
    if (alreadyRunning) *alreadyRunning = result == InstanceServer::ListenResult::AlreadyRunning;
    // The server is kept only when it listens; otherwise it is dropped, and alreadyRunning tells
    // the caller whether another process holds the channel.
    if (result != InstanceServer::ListenResult::Listening) return false;
    server_ = std::move(server);
    return true;
}
