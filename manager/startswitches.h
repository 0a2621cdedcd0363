// The program's parameters read into its start mode, and the parts of a macro command line
// (the text that names a macro or script, with optional parameter text and log file).
#pragma once

#include <QString>
#include <QStringList>

struct StartSwitches {
    bool hasParameters = false;
    bool hidden = false;   // -HIDE or /HIDE anywhere (also -RECORD first)
    bool noTray = false;   // -NOSYSTRAY or /NOSYSTRAY anywhere (also -RECORD first)
    bool record = false;   // the first parameter is -RECORD
    QString recordFile;    // the parameters after -RECORD, joined with spaces
    bool editor = false;   // -EDITOR anywhere: no main window, no scheduling
    bool service = false;  // the joined parameters start with "-SVC:"
    bool remote = false;   // --remote first: ask the running instance to run a command line
    QString remoteCommandLine;
    bool commandLineRun = false;  // run macroCommandLine, then exit
    QString macroCommandLine;     // the joined parameters, a leading "-SVC:" stripped
    bool skipSingleInstance = false;
    bool forceStartMinimized = false;
    bool stopSchedulerAtStart = false;  // when SchedSvc is "1"
    bool startSchedulerAtExit = false;  // when SchedSvc is "1"; also: the layout is saved at exit
};

// Reads the parameters (without the program path). disallowMultipleInstances is the
// DisAllowMultInst setting read as a flag (true unless "0").
StartSwitches ParseStartSwitches(const QStringList& parameters, bool disallowMultipleInstances);

struct MacroCommandLine {
    QString name;        // a macro name, a script path or an address
    QString parameters;  // the run's parameter text (empty when none)
    bool hasLogFile = false;
    QString logFile;
    QString logLevel;  // "1" with a log file, else empty (the macro's own settings apply)
    QString emptyLog;  // "0" with a log file
};

// Splits a macro command line. The parameter text starts after a "/" that is preceded by white
// space or followed by a name and "=" ("Macro /x=1", "Macro/x=1"); other slashes belong to the
// name, so a script path such as "/home/me/a.scp /x=1" keeps its folders. "/LOGFILE=" anywhere
// gives the log file up to the next such "/".
MacroCommandLine ParseMacroCommandLine(const QString& text);

// True when the command line is an address to download ("http://" or "https://").
bool IsDownloadAddress(const QString& text);
