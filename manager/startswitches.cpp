/*
 * Turns the program's parameter list into StartSwitches flags, and splits a macro command line
 * into name, parameter text and log file. ParseStartSwitches joins the parameters with spaces and
 * tests most switches by substring in that text. The first parameter alone decides --remote,
 * -RECORD and whether the start is plain. ParseMacroCommandLine depends on IsSwitchSlash and
 * NextSwitchSlash to tell a switch slash from a slash inside a path.
 */
#include "manager/startswitches.h"

namespace {

const QString kHide1 = QStringLiteral("-HIDE");
const QString kHide2 = QStringLiteral("/HIDE");
const QString kNoTray1 = QStringLiteral("-NOSYSTRAY");
const QString kNoTray2 = QStringLiteral("/NOSYSTRAY");
const QString kRecord = QStringLiteral("-RECORD");
const QString kEditor = QStringLiteral("-EDITOR");
const QString kService = QStringLiteral("-SVC:");
const QString kRemote = QStringLiteral("--remote");

bool IsHideOrTraySwitch(const QString& parameter) {
    return parameter == kHide1 || parameter == kHide2 || parameter == kNoTray1 ||
           parameter == kNoTray2;
}

// The first parameter of a command-line run starts with none of these.
bool StartsWithStartSwitch(const QString& parameter) {
    const QString trimmed = parameter.trimmed();
    for (const QString& s : {kNoTray1, kNoTray2, kHide1, kHide2, kRecord})
        if (trimmed.startsWith(s)) return true;
    return false;
}

// Whether the "/" at index i starts the parameter text (or ends a log file path).
bool IsSwitchSlash(const QString& text, qsizetype i) {
    // A slash after white space counts at once. Otherwise it counts only when a non-empty run
    // without space or slash follows it and ends in "=". In "a/x=1" the slash at 1 counts; in
    // "/home/me" the first slash does not, since "home" ends at another slash.
    if (i > 0 && text.at(i - 1).isSpace()) return true;
    qsizetype j = i + 1;
    while (j < text.size() && !text.at(j).isSpace() && text.at(j) != u'/' && text.at(j) != u'=')
        ++j;
    return j > i + 1 && j < text.size() && text.at(j) == u'=';
}

qsizetype NextSwitchSlash(const QString& text, qsizetype from) {
    for (qsizetype i = text.indexOf(u'/', from); i >= 0; i = text.indexOf(u'/', i + 1))
        if (IsSwitchSlash(text, i)) return i;
    return -1;
}

}  // namespace

StartSwitches ParseStartSwitches(const QStringList& parameters, bool disallowMultipleInstances) {
    StartSwitches s;
    s.hasParameters = !parameters.isEmpty();
    const QString joined = parameters.join(u' ');
    const QString first = parameters.value(0);
    // --remote must be the whole first parameter; everything after it becomes remoteCommandLine,
    // and every other field keeps its default.
    s.remote = first == kRemote;
    if (s.remote) {
        s.remoteCommandLine = parameters.mid(1).join(u' ');
        s.skipSingleInstance = true;
        return s;
    }
    s.record = first == kRecord;
    s.recordFile = s.record ? parameters.mid(1).join(u' ') : QString();
    // The substring tests match anywhere in the joined text, including inside a macro name or
    // path.
    s.hidden = s.record || joined.contains(kHide1) || joined.contains(kHide2);
    s.noTray = s.record || joined.contains(kNoTray1) || joined.contains(kNoTray2);
    s.editor = joined.contains(kEditor);
    s.service = joined.startsWith(kService);
    // For example "Backup /x=1" starts a run, while a first parameter "-HIDE" or " -RECORD" (after
    // trimming) does not.
    s.commandLineRun = !s.editor && s.hasParameters && !StartsWithStartSwitch(first);
    if (s.commandLineRun) s.macroCommandLine = s.service ? joined.mid(kService.size()) : joined;
    const bool plainStart = !s.hasParameters || IsHideOrTraySwitch(first);
    // The single-instance check applies only to a plain start (no parameters, or a hide or no-tray
    // switch first) with DisAllowMultInst on and no -EDITOR. A first "-RECORD" is not plain, so it
    // skips the check and forces a minimized start.
    s.skipSingleInstance = !disallowMultipleInstances || s.editor || !plainStart;
    s.forceStartMinimized = !plainStart;
    // Only the first parameter is searched, and "-SVC:" may sit anywhere in it, unlike service,
    // which needs it at the start of the joined text.
    s.stopSchedulerAtStart = !s.editor && !first.contains(kService);
    s.startSchedulerAtExit = !s.hasParameters;
    return s;
}

MacroCommandLine ParseMacroCommandLine(const QString& text) {
    MacroCommandLine m;
    const QString line = text.trimmed();
    const QString logSwitch = QStringLiteral("/LOGFILE=");
    // /LOGFILE= is found anywhere, and the path runs to the next switch slash or to the end. "M
    // /LOGFILE=/tmp/a.log /x=1" gives "/tmp/a.log", since the slashes inside the path are not
    // switch slashes.
    const qsizetype log = line.indexOf(logSwitch);
    if (log >= 0) {
        const qsizetype start = log + logSwitch.size();
        const qsizetype end = NextSwitchSlash(line, start);
        m.hasLogFile = true;
        m.logFile = line.mid(start, end < 0 ? -1 : end - start).trimmed();
        m.logLevel = QStringLiteral("1");
        m.emptyLog = QStringLiteral("0");
    }
    // The name ends at the first switch slash; in the example above the name is "M" and the
    // parameters are "LOGFILE=/tmp/a.log /x=1", the log switch included.
    const qsizetype slash = NextSwitchSlash(line, 0);
    m.name = line.left(slash < 0 ? line.size() : slash).trimmed();
    if (slash >= 0) m.parameters = line.mid(slash + 1).trimmed();
    return m;
}

bool IsDownloadAddress(const QString& text) {
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}
