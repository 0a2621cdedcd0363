/*
 * Builds freedesktop.org desktop entries for a macro's desktop launcher and for the log-in
 * autostart entry, and starts outside programs detached. Entry text is put together one key at a
 * time with EntryLine. Free-text values pass through EscapeStringValue, and Exec arguments go
 * through DesktopExecArgument, which quotes first and escapes second. Folder locations come from
 * QStandardPaths, with home-relative fallbacks when Qt reports none. Files are written through
 * tl::WriteFileAtomically. IsWaylandSession reads only environment variables.
 */
#include "manager/desktopintegration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "platform/atomicfile.h"

namespace {

// Characters that make an Exec argument need quotes.
bool IsReserved(QChar c) {
    // Built once because it is static; any one of these characters is enough to force quotes.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

// A string value of a desktop entry: backslashes and control characters escaped.
QString EscapeStringValue(const QString& text) {
    // Example: a one-backslash value a\b comes out as a\\b, and a tab becomes the two characters
    // \t.
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
            case u'\\':
                out += QStringLiteral("\\\\");
                break;
            case u'\n':
                out += QStringLiteral("\\n");
                break;
            case u'\t':
                out += QStringLiteral("\\t");
                break;
            case u'\r':
                out += QStringLiteral("\\r");
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Gives key=value and a line break; the value must already be escaped, because nothing is escaped
// here.
QString EntryLine(const char* key, const QString& value) {
    return QLatin1String(key) + u'=' + value + u'\n';
}

// The mode is passed as octal permission bits; 0777 is used only when the entry must be
// executable.
bool WriteEntry(const QString& path, const QByteArray& content, bool executable, QString* error) {
    // Launchers on the desktop must be executable to start.
    if (tl::WriteFileAtomically(path, content, executable ? 0777 : 0666)) return true;
    if (error) *error = QStringLiteral("Cannot write %1").arg(path);
    return false;
}

}  // namespace

QString DesktopExecArgument(const QString& argument) {
    QString arg = argument;
    // Percent signs are doubled before anything else so they stay literal, e.g. 50% becomes 50%%,
    // which has no reserved character and stays unquoted.
    arg.replace(u'%', QStringLiteral("%%"));
    // An empty argument is quoted so that it still counts as one argument: it becomes "".
    bool quote = arg.isEmpty();
    for (const QChar c : arg)
        quote = quote || IsReserved(c);
    if (quote) {
        QString quoted;
        for (const QChar c : arg) {
            // Example: a b$ has a space, so it is quoted as "a b\$"; EscapeStringValue then
            // doubles that backslash in the result.
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
            quoted += c;
        }
        arg = u'"' + quoted + u'"';
    }
    return EscapeStringValue(arg);
}

QByteArray MacroShortcutEntry(const QString& macroName, const QString& programPath) {
    QString text = QStringLiteral("[Desktop Entry]\n");
    text += EntryLine("Type", QStringLiteral("Application"));
    text += EntryLine("Name", EscapeStringValue(macroName));
    text += EntryLine("Comment", EscapeStringValue(macroName));
    text +=
        EntryLine("Exec", DesktopExecArgument(programPath) + u' ' + DesktopExecArgument(macroName));
    // The working folder is the program's own folder, taken from QFileInfo::absolutePath.
    text += EntryLine("Path", EscapeStringValue(QFileInfo(programPath).absolutePath()));
    text += EntryLine("Icon", QStringLiteral("taskloom"));
    text += EntryLine("Terminal", QStringLiteral("false"));
    return text.toUtf8();
}

QString DesktopFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Used when Qt gives no desktop location.
    if (folder.isEmpty()) folder = QDir::homePath() + QStringLiteral("/Desktop");
    return folder;
}

bool WriteMacroShortcut(const QString& macroName, const QString& programPath, const QString& folder,
                        QString* error) {
    // A name with a "/" cannot be a file name; macro names never hold one.
    if (macroName.isEmpty() || macroName.contains(u'/')) {
        // This check comes before any folder is created, so a rejected name leaves nothing on
        // disk.
        if (error) *error = QStringLiteral("The macro name cannot be a file name.");
        return false;
    }
    const QString target = folder.isEmpty() ? DesktopFolder() : folder;
    // mkpath also returns true when the folder already exists.
    if (!QDir().mkpath(target)) {
        if (error) *error = QStringLiteral("Cannot create the folder %1").arg(target);
        return false;
    }
    return WriteEntry(target + u'/' + macroName + QStringLiteral(".desktop"),
                      MacroShortcutEntry(macroName, programPath), true, error);
}

QString AutostartEntryPath() {
    QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty()) config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/taskloom.desktop");
}

bool AutostartEnabled() {
    return QFileInfo::exists(AutostartEntryPath());
}

bool SetAutostart(bool on, bool hidden, const QString& programPath, QString* error) {
    const QString path = AutostartEntryPath();
    if (!on) {
        // Turning autostart off succeeds when there is no entry; only a failed removal is an
        // error.
        if (!QFileInfo::exists(path) || QFile::remove(path)) return true;
        if (error) *error = QStringLiteral("Cannot remove %1").arg(path);
        return false;
    }
    // The result of mkpath is not checked here; a missing folder shows up as a failure from
    // WriteEntry.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString text = QStringLiteral("[Desktop Entry]\n");
    text += EntryLine("Type", QStringLiteral("Application"));
    text += EntryLine("Name", QStringLiteral("Taskloom"));
    text +=
        EntryLine("Comment", QStringLiteral("Runs your macros' schedules, hot keys and triggers"));
    QString exec = DesktopExecArgument(programPath);
    // -HIDE goes after the quoted program, as an argument of its own.
    if (hidden) exec += QStringLiteral(" -HIDE");
    text += EntryLine("Exec", exec);
    text += EntryLine("Icon", QStringLiteral("taskloom"));
    text += EntryLine("Terminal", QStringLiteral("false"));
    text += EntryLine("X-GNOME-Autostart-enabled", QStringLiteral("true"));
    // The autostart entry is written without execute bits, unlike the desktop launcher.
    return WriteEntry(path, text.toUtf8(), false, error);
}

ExternalCommand LogViewerCommand(const QString& viewerSetting, const QString& logFile) {
    // The setting is split with shell-like quoting but never run through a shell, e.g. gedit
    // --new-window gives program gedit, arguments --new-window and the log file.
    QStringList parts = QProcess::splitCommand(viewerSetting);
    if (parts.isEmpty()) parts = {QStringLiteral("xdg-open")};
    ExternalCommand command;
    command.program = parts.takeFirst();
    command.arguments = parts;
    command.arguments.append(logFile);
    return command;
}

bool StartExternal(const ExternalCommand& command, QString* error) {
    // Detached: the viewer is not tied to this process and is not waited for.
    if (QProcess::startDetached(command.program, command.arguments)) return true;
    if (error) *error = QStringLiteral("Cannot start %1").arg(command.program);
    return false;
}

bool IsWaylandSession() {
    // Either condition is enough; the session type is compared without regard to case.
    return qEnvironmentVariable("XDG_SESSION_TYPE")
                   .compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
