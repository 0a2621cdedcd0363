/*
 * Runs one command-line text through the scheduler. The parsed line's name goes straight to the
 * scheduler unless it is a download address. A download is fetched and written to a temporary
 * script, and that script's path is run instead. The outcome copies found and result from the run,
 * or, when the download fails, records the address and the server's response.
 */
#include "manager/commandlinerun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "manager/download.h"
#include "manager/startswitches.h"

CommandLineOutcome RunCommandLineText(MacroScheduler& scheduler, const QString& text,
                                      RunPath path) {
    CommandLineOutcome outcome;
    const MacroCommandLine line = ParseMacroCommandLine(text);
    std::optional<RunLogSettings> log;
    if (line.hasLogFile) log = RunLogSettings{line.logFile, line.logLevel, line.emptyLog};
    if (!IsDownloadAddress(line.name)) {
        const CommandLineRun run = scheduler.RunMacroCommandLine(line.name, line.parameters, log,
                                                                 path);
        outcome.found = run.found;
        outcome.result = run.result;
        return outcome;
    }
    const DownloadResult download = DownloadScript(line.name);
    if (!download.ok) {
        outcome.downloadFailed = true;
        outcome.address = line.name;
        outcome.serverResponse = download.serverResponse;
        return outcome;
    }
    // The script lives in a folder only this user can read, for the run only.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/taskloom-download-XXXXXX"));
    // When the temporary folder or the script file cannot be made, the outcome keeps its defaults:
    // found is false and no download failure is set.
    if (!folder.isValid()) return outcome;
    const QString script = folder.filePath(QStringLiteral("downloaded.scp"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly) || file.write(download.data) != download.data.size())
        return outcome;
    file.close();
    // The folder is destroyed when this function returns, and by QTemporaryDir's default the
    // script goes with it.
    const CommandLineRun run = scheduler.RunMacroCommandLine(script, line.parameters, log, path);
    outcome.found = run.found;
    outcome.result = run.result;
    return outcome;
}
