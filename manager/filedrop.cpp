/*
 * Turns each dropped path into a macro. The extension and the file are checked, a name is derived
 * and made free of both macro records and other files in the group folder, the file is copied
 * there, and a default record is appended. Each file gives either a name in added or a message.
 */
#include "manager/filedrop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "manager/groups.h"
#include "manager/macrolist.h"

DropOutcome DropScriptFiles(MacroList& macros, const QStringList& files, const QString& groupId,
                            const QString& groupFolder) {
    DropOutcome outcome;
    const QDir folder(groupFolder);
    for (const QString& file : files) {
        const QFileInfo source(file);
        const QString fileName = source.fileName();
        const qsizetype dot = fileName.lastIndexOf(u'.');
        // The extension starts at the last dot, so a.b.SCP gives .SCP.
        const QString extension = dot >= 0 ? fileName.mid(dot) : QString();
        if (extension.compare(QLatin1String(".scp"), Qt::CaseInsensitive) != 0 ||
            !source.isFile()) {
            outcome.messages << QStringLiteral("%1 is not a script file (.scp).").arg(fileName);
            continue;
        }
        QString name = fileName;
        // Removes every case-exact occurrence, so x.scp.scp becomes x.
        name.remove(extension);
        if (!IsMacroFileName(name)) {
            outcome.messages << QStringLiteral(
                                    "%1 cannot be a macro: its name is empty or holds one of "
                                    "\\ / : * ? \" < > | or a control character.")
                                    .arg(fileName);
            continue;
        }
        // Canonical paths let a file dropped from the group folder itself be recognised.
        const QString sourcePath = source.canonicalFilePath();
        const auto target = [&](const QString& n) {
            return folder.filePath(n + QStringLiteral(".scp"));
        };
        // A file of the name in the folder is another script, unless it is the dropped one.
        const auto taken = [&](const QString& n) {
            const QFileInfo there(target(n));
            return macros.FindMacro(n) >= 0 ||
                   (there.exists() && there.canonicalFilePath() != sourcePath);
        };
        // Counters are appended on top of each other: Report, then Report1, then Report12.
        for (int counter = 1; taken(name); ++counter)
            name += QString::number(counter);
        const QString destination = target(name);
        // No copy is made when the destination already is the dropped file.
        if (QFileInfo(destination).canonicalFilePath() != sourcePath &&
            !QFile::copy(file, destination)) {
            outcome.messages
                << QStringLiteral("%1 could not be copied to %2.").arg(fileName, groupFolder);
            continue;
        }
        // Only the in-memory list changes; saving is left to the caller.
        macros.lines().append(DefaultMacroLine(name, groupId));
        outcome.added << name;
    }
    return outcome;
}
