// The main window's library commands on records and files together: rename, delete, remove
// from the group, move to another group by drag, the schedule-enabled toggle, and the checks
// before a group is deleted. Each changes the list in memory and says whether the library
// must be written and what to tell the user.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class GroupTree;
class MacroList;

struct CommandOutcome {
    bool changed = false;  // the list changed: write macros12.dat
    QString message;       // for the user; empty when there is nothing to say
};

inline constexpr char kForbiddenNameCharacters[] = "\\ / : * ? \" < > |";

// Renames the record at index and its files. Nothing for a linked group's macro.
CommandOutcome RenameMacroCommand(MacroList& macros, int index, const QString& newName,
                                  const QString& dataFolder);
// Deletes the records (of groups that are not linked) and sends their files to the trash.
CommandOutcome DeleteMacrosCommand(MacroList& macros, QList<int> indexes,
                                   const QString& dataFolder);
// Removes the records and keeps every file.
CommandOutcome RemoveFromGroupCommand(MacroList& macros, QList<int> indexes);
// Gives the records the target group and moves their files when the folders differ. Refused
// with "Cannot move linked macros" when the current group is linked.
CommandOutcome MoveMacrosToGroupCommand(MacroList& macros, const QList<int>& indexes,
                                        const QString& currentGroupId, const QString& targetGroupId,
                                        const QString& dataFolder);
// The popup's "Schedule Enabled": every selected record gets "0" when the first one was
// enabled (not "0"), else "1".
CommandOutcome ToggleScheduleEnabledCommand(MacroList& macros, const QList<int>& indexes);
// Why the group at index cannot be deleted now, or nothing when it can.
QString GroupDeletionRefusal(const GroupTree& tree, int index, bool listShowsMacros, bool linked);
