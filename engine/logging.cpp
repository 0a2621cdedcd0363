// The log file of a run: one line per entry, stamped with the short date and the time to the
// millisecond.
#include <QFile>

#include "engine/datetimefmt.h"
#include "engine/loomscript.h"
#include "engine/strutil.h"

void TfrmLoomScript::WriteLogLine(const QString& text, const QString& logFile) {
    if (logFile.isEmpty()) return;
    // A path written the Windows way ("logs\run.log") names the same file with "/"; the null
    // device "\DEV\NUL" then names no file, so nothing is written, as intended.
    QFile file(QString(logFile).replace(u'\\', u'/'));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    const QDateTime now = context().now();  // the engine's clock, settable for tests
    const QString line = ShortDateText(now.date()) + u' ' +
                         now.time().toString(QStringLiteral("HH:mm:ss:zzz")) +
                         QStringLiteral(" - ") + text + QStringLiteral("\r\n");
    file.write(line.toUtf8());
}

void TfrmLoomScript::DumpVariables(tVarArray& vars, const QString& logFile) {
    WriteLogLine(QStringLiteral("*** START VARIABLES ***"), logFile);
    for (auto level = vars.rbegin(); level != vars.rend(); ++level) {
        for (auto v = level->variables.rbegin(); v != level->variables.rend(); ++v)
            WriteLogLine(v->name + u'=' + v->value, logFile);
    }
    WriteLogLine(QStringLiteral("*** END VARIABLES ***"), logFile);
}

void TfrmLoomScript::LogLine(RunState& run, const QString& line, bool after) {
    const QString& level = run.logLevel;
    const bool wanted = after ? (level == QLatin1String("1") || level == QLatin1String("3"))
                              : (level == QLatin1String("2") || level == QLatin1String("3"));
    if (!wanted) return;
    if (ResolveParam(QStringLiteral("%_WRITE_LOG_FILE%"), run.vars) == QLatin1String("0")) return;
    const QString text = ResolveParam(StripLeadingWhite(line).toString(), run.vars);
    if (level == QLatin1String("3")) {
        WriteLogLine((after ? QStringLiteral("  END: ") : QStringLiteral("START: ")) + text,
                     run.logFile);
    } else {
        WriteLogLine(text, run.logFile);
    }
}
