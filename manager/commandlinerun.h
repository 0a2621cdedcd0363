// Running a macro command line: a macro of the library, a script file or a downloaded script,
// with its parameter text and log file. The command line of a start, a remote request and the
// scheduler service's request all end here.
#pragma once

#include <QString>

#include "manager/scheduler.h"

struct CommandLineOutcome {
    bool found = false;
    QString result;
    // A download that failed: the address and the server's response (the caller may offer
    // to show it).
    bool downloadFailed = false;
    QString address;
    QString serverResponse;
};

inline constexpr char kCommandLineNotFound[] = "Macro in Command Line Does Not Exist";

// Splits the text, downloads an http(s) address into a private temporary script that is
// removed after the run, and runs it through the scheduler.
CommandLineOutcome RunCommandLineText(MacroScheduler& scheduler, const QString& text,
                                      RunPath path);
