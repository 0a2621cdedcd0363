/*
 * Carries out the library's edit commands on a MacroList and on the macro files in the data
 * folder, returning whether the list changed and any message for the user. Records are read and
 * rewritten through ReadSchedFields and WriteSchedFields or removed from lines(), while files go
 * through the group file operations. Commands that remove records walk indexes from the highest
 * down. Rename, delete and move skip or refuse records of linked groups, as read from the groups
 * ini in the data folder.
 */
#include "manager/librarycommands.h"

#include <algorithm>

#include "manager/companionfiles.h"
#include "manager/groups.h"
#include "manager/macrolist.h"

namespace {

QString IniPath(const QString& dataFolder) {
    return dataFolder + u'/' + QLatin1String(kGroupsIniName);
}

// Indexes from the last, so removing one does not move the others.
QList<int> Descending(QList<int> indexes) {
    // Sorting puts duplicates side by side so unique drops them and no record is removed twice;
    // for example {2, 5, 2} becomes {5, 2}.
    std::sort(indexes.begin(), indexes.end(), std::greater<int>());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    return indexes;
}

}  // namespace

CommandOutcome RenameMacroCommand(MacroList& macros, int index, const QString& newName,
                                  const QString& dataFolder) {
    CommandOutcome outcome;
    TSchedFields f = macros.ReadSchedFields(index);
    // A record without a name, or one in a linked group, is left alone with an empty outcome.
    if (f.name.isEmpty() || IsLinkedGroup(IniPath(dataFolder), f.groupId)) return outcome;
    if (!IsMacroFileName(newName)) {
        outcome.message = QStringLiteral(
                              "A macro name cannot contain any of the following "
                              "characters:") +
                          u'\n' + QLatin1String(kForbiddenNameCharacters);
        return outcome;
    }
    const int other = macros.FindMacro(newName);
    // Matching the record itself is not a clash.
    if (other >= 0 && other != index) {
        outcome.message = QStringLiteral("A macro with this name already exists.");
        return outcome;
    }
    // Checked after the clash test, so an unchanged name returns without touching files.
    if (newName == f.name) return outcome;
    // Files are renamed before the record, so a failed file rename leaves the record as it was.
    const FileOpResult files = RenameMacroInGroup(dataFolder, f.groupId, f.name, newName);
    if (!files) {
        outcome.message = files.message;
        return outcome;
    }
    f.name = newName;
    outcome.changed = macros.WriteSchedFields(index, f);
    return outcome;
}

CommandOutcome DeleteMacrosCommand(MacroList& macros, QList<int> indexes,
                                   const QString& dataFolder) {
    CommandOutcome outcome;
    QStringList failures;
    for (int index : Descending(std::move(indexes))) {
        const TSchedFields f = macros.ReadSchedFields(index);
        // A record without a name is skipped here, while removal from the group only checks the
        // index range.
        if (f.name.isEmpty() || IsLinkedGroup(IniPath(dataFolder), f.groupId)) continue;
        // The record is removed before its files and stays removed even if deleting them fails;
        // that failure only adds to the message.
        macros.lines().removeAt(index);
        outcome.changed = true;
        const FileOpResult files = DeleteMacroInGroup(dataFolder, f.groupId, f.name);
        if (!files) failures << files.message;
    }
    outcome.message = failures.join(u'\n');
    return outcome;
}

CommandOutcome RemoveFromGroupCommand(MacroList& macros, QList<int> indexes) {
    CommandOutcome outcome;
    for (int index : Descending(std::move(indexes))) {
        // Only the range is checked, so any record in range is removed and no file is touched.
        if (index < 0 || index >= macros.count()) continue;
        macros.lines().removeAt(index);
        outcome.changed = true;
    }
    return outcome;
}

CommandOutcome MoveMacrosToGroupCommand(MacroList& macros, const QList<int>& indexes,
                                        const QString& currentGroupId, const QString& targetGroupId,
                                        const QString& dataFolder) {
    CommandOutcome outcome;
    // The whole move is refused when the current group is linked, before any record is changed.
    if (IsLinkedGroup(IniPath(dataFolder), currentGroupId)) {
        outcome.message = QStringLiteral("Cannot move linked macros");
        return outcome;
    }
    // Macros of the "All Macros" view come from many groups: their files move per group.
    QMap<QString, QStringList> namesByGroup;
    for (int index : indexes) {
        TSchedFields f = macros.ReadSchedFields(index);
        if (f.name.isEmpty()) continue;
        // Names are grouped by the group each record had before the rewrite below, since its files
        // still sit there.
        namesByGroup[f.groupId] << f.name;
        f.groupId = targetGroupId;
        // The write comes before || so every record is written even after an earlier one set
        // changed.
        outcome.changed = macros.WriteSchedFields(index, f) || outcome.changed;
    }
    QStringList failures;
    for (auto it = namesByGroup.cbegin(); it != namesByGroup.cend(); ++it) {
        // Records already in the target group need no file move.
        if (it.key() == targetGroupId) continue;
        const FileOpResult files =
            MoveMacrosToGroup(dataFolder, it.key(), targetGroupId, it.value());
        if (!files) failures << files.message;
    }
    outcome.message = failures.join(u'\n');
    return outcome;
}

CommandOutcome ToggleScheduleEnabledCommand(MacroList& macros, const QList<int>& indexes) {
    CommandOutcome outcome;
    if (indexes.isEmpty()) return outcome;
    // The first selected record decides for all: if it is enabled (any value but '0') every record
    // is disabled, so a mixed selection becomes uniform.
    const bool wasEnabled = macros.ReadSchedFields(indexes.first()).scheduleEnabled != u'0';
    for (int index : indexes) {
        const QString name = macros.ReadSchedFields(index).name;
        if (!name.isEmpty() && macros.SetScheduleEnabled(name, !wasEnabled)) outcome.changed = true;
    }
    return outcome;
}

QString GroupDeletionRefusal(const GroupTree& tree, int index, bool listShowsMacros, bool linked) {
    // Index 0 and out-of-range indexes give no refusal.
    if (index <= 0 || index >= tree.count()) return QString();
    // A linked group may be deleted while its macros are listed; an unlinked one may not.
    if (listShowsMacros && !linked)
        return QStringLiteral("Macros Exist in this Group, the Group Cannot be Deleted.") + u'\n' +
               QStringLiteral("Delete or move the Group's Macros first.");
    // Any node whose parent is index counts as a sub-group; the scan covers the whole tree.
    for (int i = 0; i < tree.count(); ++i)
        if (tree.node(i).parent == index)
            return QStringLiteral("This group has sub-groups, the Group cannot be deleted.") +
                   u'\n' + QStringLiteral("Delete the sub-groups first.");
    return QString();
}
