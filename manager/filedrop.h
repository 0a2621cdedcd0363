// Script files dropped on the main window become macros of the current group.
#pragma once

#include <QString>
#include <QStringList>

class MacroList;

struct DropOutcome {
    QStringList added;     // the new macros' names, in the order of the files
    QStringList messages;  // one per file left out, saying why
};

// For each ".scp" file (any case): the macro name is the file name with its extension text
// removed wherever it occurs; while a macro of that name exists, or a file of that name is
// already in the group's folder, the next value of a counter from 1 is appended (Report,
// Report1, Report12, ...). The file is copied into the group folder under that name (never
// over another file; a file already there under that name is taken as it is) and gets a
// default record in the group (groupId empty: no group). Files that are not scripts, or
// whose names cannot be macro names, are left out with a message. The records change in
// memory only.
DropOutcome DropScriptFiles(MacroList& macros, const QStringList& files, const QString& groupId,
                            const QString& groupFolder);
