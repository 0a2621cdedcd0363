// The manager's links to the desktop around it: desktop entries (a macro's shortcut on the
// desktop, the log-in autostart entry), external programs started with an argument list
// (never through a shell), and whether the session is Wayland.
#pragma once

#include <QString>
#include <QStringList>

// One argument of a desktop entry's Exec key, quoted as freedesktop.org desktop entries ask
// (reserved characters in double quotes, with ", `, $ and \ escaped inside them, % doubled),
// then escaped as a string value (backslashes doubled, line breaks and tabs as \n, \t, \r).
QString DesktopExecArgument(const QString& argument);

// The content of a desktop entry that starts the program with the macro name as its only
// argument (Name and Comment are the macro's name; the working folder is the program's).
QByteArray MacroShortcutEntry(const QString& macroName, const QString& programPath);
// Writes "<macro name>.desktop" into the folder (the user's desktop folder when empty), made
// executable as desktops require for launchers. False, with the reason, when it cannot.
bool WriteMacroShortcut(const QString& macroName, const QString& programPath, const QString& folder,
                        QString* error);
QString DesktopFolder();

// The log-in autostart entry ($XDG_CONFIG_HOME/autostart/taskloom.desktop): written with
// "-HIDE" when the program is to start hidden, removed when off.
QString AutostartEntryPath();
bool SetAutostart(bool on, bool hidden, const QString& programPath, QString* error);
bool AutostartEnabled();

// The program and arguments that show a log file: the LogViewer setting split like a command
// line (empty: xdg-open), the log file one argument of its own.
struct ExternalCommand {
    QString program;
    QStringList arguments;
};
ExternalCommand LogViewerCommand(const QString& viewerSetting, const QString& logFile);
// Starts it detached; false, with the reason, when it cannot start.
bool StartExternal(const ExternalCommand& command, QString* error);

// Whether the desktop session is Wayland (hot keys, triggers, the recorder and the window
// commands then reach X11 programs only, through XWayland).
bool IsWaylandSession();
