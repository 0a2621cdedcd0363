// taskloom-console: runs one script headless.
//   taskloom-console [--desktop=x11|xvfb|sim[:SCENE]] [--on-error=ok|abort] SCRIPT.scp
//                    [/name=value ...]
// Exit status: 0 the run ended, 1 it was aborted or stopped, 2 it could not start.
#include <signal.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "app/console/consoleuihost.h"
#include "app/console/desktopchoice.h"
#include "commands/commands.h"
#include "engine/loomscript.h"

namespace {

// Printed to stdout with --help, and to stderr in front of a usage error.
constexpr const char* kUsage =
    "usage: taskloom-console [--desktop=x11|xvfb|sim[:SCENE]] [--on-error=ok|abort] "
    "SCRIPT.scp [/name=value ...]\n";

constexpr const char* kHelp =
    "Runs a LoomScript script without windows of its own.\n"
    "\n"
    "  --desktop=x11        drive the X server of $DISPLAY\n"
    "  --desktop=xvfb       start a private Xvfb for the run and stop it afterwards\n"
    "  --desktop=sim[:SCENE]\n"
    "                       the simulated desktop, with the windows of a scene file;\n"
    "                       default: x11 with $DISPLAY, else xvfb when installed, else sim\n"
    "  --on-error=ok|abort  answer error reports with OK (go on, the default) or Abort\n"
    "  /name=value          read-only variables for the script\n"
    "\n"
    "SOWrite and SOWriteLn write to standard output; error reports and messages go to\n"
    "standard error; questions are answered from standard input (y/yes is Yes).\n"
    "\n"
    "Exit status: 0 the run ended, 1 it was aborted or stopped (Ctrl+C stops it cleanly),\n"
    "2 it could not start (usage, missing or unreadable script, no display).\n";

// Prints the message with the program prefix and returns 2, the could-not-start status.
int Fail(const QString& message) {
    std::fprintf(stderr, "taskloom-console: %s\n", qPrintable(message));
    return 2;
}

// The handler only asks the engine to stop. The run then ends by itself, and main reports status 1
// from the stop flag.
void OnSignal(int) {
    TfrmLoomScript::RequestStopAsync();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString desktopSpec, script;
    bool abortOnError = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // Options count only before the script path. Once the path is set, every later argument,
        // even one that starts with --, is left to the script, because the engine gets the whole
        // argument list.
        if (!script.isEmpty()) break;  // the rest belongs to the script
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (a.startsWith(QLatin1String("--desktop="))) {
            // mid(10) skips the ten characters of "--desktop="; an empty value keeps the automatic
            // choice.
            desktopSpec = a.mid(10);
        } else if (a == QLatin1String("--on-error=ok") || a == QLatin1String("--on-error=abort")) {
            // Only these two exact spellings are accepted; any other --on-error value falls into
            // the unknown-option branch and gives status 2.
            abortOnError = a.endsWith(QLatin1String("abort"));
        } else if (a.startsWith(QLatin1String("--"))) {
            std::fputs(kUsage, stderr);
            return Fail(QStringLiteral("unknown option %1").arg(a));
        } else {
            script = a;
        }
    }
    if (script.isEmpty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const QFileInfo info(script);
    if (!info.exists()) return Fail(QStringLiteral("no such script: %1").arg(script));
    if (!info.isFile()) return Fail(QStringLiteral("not a script file: %1").arg(script));
    // Opening the file once turns an unreadable script into status 2 here, not into a failure
    // inside the run. The probe closes when the if statement ends.
    if (QFile probe(script); !probe.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read script: %1").arg(script));

    QString error;
    // An empty desktopSpec lets OpenDesktop pick x11, xvfb or sim.
    std::unique_ptr<DesktopChoice> desktop = OpenDesktop(desktopSpec, &error);
    if (!desktop) return Fail(error);

    ConsoleUiHost ui(abortOnError);
    // Because ui and engine are declared after desktop, they are destroyed before it, so the
    // desktop and any private Xvfb outlast the engine.
    TfrmLoomScript engine(ui, *desktop->desktop, args);
    RegisterAllCommands(engine);
    // A signal that arrives before this line still has its default action and ends the program at
    // once.
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);

    const QString path = info.absoluteFilePath();
    engine.RunFile(path, QStringLiteral("0"), path);
    // Status 1 whenever the stop flag is set, whether by a signal or by the script; every other
    // ending gives 0.
    return engine.stopFlag() ? 1 : 0;
}
