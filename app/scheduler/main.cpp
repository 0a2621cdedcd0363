// taskloom-scheduler: the scheduler service. Schedules, triggers and hot keys of the macro
// library work while the application is closed; a simulated clock previews what would run.
#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/common/apphost.h"
#include "app/console/desktopchoice.h"
#include "commands/commands.h"
#include "engine/loomscript.h"
#include "manager/instancechannel.h"
#include "manager/schedulerservice.h"

namespace {

constexpr const char* kUsage =
    "usage: taskloom-scheduler [--data-folder=DIR] [--desktop=x11|xvfb|sim[:SCENE]]\n"
    "                          [--from=\"YYYY-MM-DD HH:MM[:SS]\"] [--speed=N|max]\n"
    "                          [--until=\"YYYY-MM-DD HH:MM[:SS]\"] [--dry-run]\n";

constexpr const char* kHelp =
    "Runs the macros of the library on their schedules, triggers and hot keys while the\n"
    "Taskloom application is closed. The application stops the service while it runs and\n"
    "hands the schedule back at exit when the option is set.\n"
    "\n"
    "  --data-folder=DIR  the library's folder (default: the one the application uses)\n"
    "  --desktop=...      x11 (default with $DISPLAY), xvfb, or sim[:SCENE] (default without)\n"
    "  --from=TIME        start a simulated clock at this local time\n"
    "  --speed=N|max      run the simulated clock N times faster, or as fast as it can\n"
    "  --until=TIME       end when the clock reaches this time (the library is written)\n"
    "  --dry-run          start no macro, only report and keep the records as a run would\n"
    "\n"
    "Every run started (or, with --dry-run, that would start) prints one line:\n"
    "  YYYY-MM-DD HH:MM:SS PATH NAME\n"
    "where PATH is schedule, trigger, recovery, hotkey, remote or commandline.\n"
    "\n"
    "Requests come through a per-user socket ($XDG_RUNTIME_DIR/taskloom/TASKLOOM_SCHEDULER):\n"
    "STOPSCHEDULER, STARTSCHEDULER: + data folder, and run requests of taskloom --remote.\n"
    "A preview (--from) does not listen there.\n"
    "\n"
    "Exit status: 0 at --until or on SIGTERM/SIGINT, 2 when it cannot start.\n";

// Reports runs on standard output and the rest on standard error.
class ServiceHost : public ManagerHost {
public:
    void runStarting(const QDateTime& at, RunPath path, const QString& name) override {
        const QByteArray line = (at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u' ' +
                                 RunPathName(path) + u' ' + name + u'\n')
                                    .toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        // A simulated clock may start thousands of runs a second: its lines go out once per
        // tick; on the real clock each line goes out at once.
        if (!simulated) std::fflush(stdout);
    }
    void tickStatus(const QString&) override { std::fflush(stdout); }
    bool simulated = false;
    void showMessage(const QString& text, MsgKind) override {
        std::fprintf(stderr, "taskloom-scheduler: %s\n", qPrintable(text));
    }
    void libraryWriteFailed(const QString& message) override { showMessage(message, {}); }
};

int Fail(const QString& message) {
    std::fprintf(stderr, "taskloom-scheduler: %s\n", qPrintable(message));
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // The macros it runs show their boxes and windows as in the application when there is a
    // display; a preview or a run without one answers on the console.
    const bool display = !qEnvironmentVariableIsEmpty("DISPLAY");
    std::unique_ptr<QCoreApplication> application =
        display ? std::make_unique<QApplication>(argc, argv)
                : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = *application;
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return 0;
    }
    QString error;
    const std::optional<SchedulerServiceOptions> options = ParseSchedulerServiceArgs(args, &error);
    if (!options) {
        std::fputs(kUsage, stderr);
        return Fail(error);
    }
    QString desktopName = options->desktop;
    if (desktopName.isEmpty())
        desktopName =
            qEnvironmentVariableIsEmpty("DISPLAY") ? QStringLiteral("sim") : QStringLiteral("x11");
    std::unique_ptr<DesktopChoice> desktop = OpenDesktop(desktopName, &error);
    if (!desktop) return Fail(error);

    std::unique_ptr<UiHost> ui = MakeUiHost(display && !options->dryRun, *desktop->desktop);
    TfrmLoomScript engine(*ui, *desktop->desktop, app.arguments());
    RegisterAllCommands(engine);
    ServiceHost host;
    host.simulated = options->from.has_value();
    SchedulerService service(*options, engine, host);
    service.setFinished([] { QCoreApplication::exit(0); });
    // A preview on a simulated clock stays off the channel, so it runs beside the service.
    if (!options->from) {
        bool alreadyRunning = false;
        if (!service.serveChannel(QLatin1String(kSchedulerChannel), true, &alreadyRunning, &error))
            return Fail(alreadyRunning ? QStringLiteral("a scheduler service already runs")
                                       : error);
    }
    if (!service.start(&error)) return Fail(error);

    QuitOnSignals();

    const int status = app.exec();
    service.shutDown();
    std::fflush(stdout);
    return status;
}
