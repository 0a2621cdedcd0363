/*
 * Finds the folder holding the user's data at start: the DataDir setting when it is set, otherwise
 * a folder under Documents. That folder is created and filled from the shipped samples when it is
 * new. StartDataFolder reads the setting, chooses the folder, and writes the setting back when the
 * default was used. Copies here never replace an existing file; a clash gets a numbered name.
 */
#include "manager/datafolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "manager/settings.h"

namespace {

bool IsFree(const QString& path) {
    const QFileInfo info(path);
    // exists() is false for a dangling link, so isSymLink is checked too, and such a name is not
    // free.
    return !info.exists() && !info.isSymLink();
}

// "name.ext", else "name (2).ext", "name (3).ext" ... the first that is free.
QString FreeName(const QDir& dir, const QString& name) {
    if (IsFree(dir.filePath(name))) return dir.filePath(name);
    // The last dot starts the extension, but a leading dot, as in .hidden, does not. For
    // report.txt the tries are "report (2).txt", "report (3).txt" and on, with no upper limit.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate =
            dir.filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(extension));
        if (IsFree(candidate)) return candidate;
    }
}

}  // namespace

bool CopyFolderContent(const QString& from, const QString& to) {
    const QDir source(from);
    QDir target(to);
    if (!source.exists() || !QDir().mkpath(to)) return false;
    bool ok = true;
    const auto entries = source.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // Links are skipped entirely, so neither a linked file nor a linked folder's content is
        // copied.
        if (entry.isSymLink()) continue;
        if (entry.isDir()) {
            // A folder of the same name is merged into; a file of that name makes a new one.
            QString dest = target.filePath(entry.fileName());
            if (QFileInfo(dest).exists() && !QFileInfo(dest).isDir())
                dest = FreeName(target, entry.fileName());
            // The recursive call comes first in the expression, so it still runs after an earlier
            // failure.
            ok = CopyFolderContent(entry.filePath(), dest) && ok;
        } else {
            // A file never replaces an existing one; it takes a free numbered name. A failure is
            // remembered while the remaining entries are still copied.
            ok = QFile::copy(entry.filePath(), FreeName(target, entry.fileName())) && ok;
        }
    }
    return ok;
}

DataFolderChoice ChooseDataFolder(const QString& dataDirSetting, const QString& documentsFolder,
                                  const QString& samplesFolder) {
    DataFolderChoice choice;
    choice.folder = dataDirSetting;
    // Only an empty setting falls back to the default folder, and only then is the setting written
    // back.
    if (choice.folder.isEmpty()) {
        choice.folder = documentsFolder + u'/' + QLatin1String(kDataFolderName);
        if (!QFileInfo(choice.folder).isDir()) {
            choice.created = QDir().mkpath(choice.folder);
            // Samples are copied only into a folder created just now, never into one that already
            // existed.
            if (choice.created) CopyFolderContent(samplesFolder, choice.folder);
        }
        choice.writeSetting = true;
    }
    const QString comdef = choice.folder + u'/' + QLatin1String(kCommandDefinitionFile);
    // A missing command definition file is restored from the samples even when DataDir was set, as
    // long as the folder exists.
    if (!QFileInfo::exists(comdef) && QFileInfo(choice.folder).isDir())
        QFile::copy(samplesFolder + u'/' + QLatin1String(kCommandDefinitionFile), comdef);
    return choice;
}

QString DocumentsFolder() {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) documents = QDir::homePath() + QStringLiteral("/Documents");
    return documents;
}

QString ShippedSamplesFolder() {
    const QString program = QCoreApplication::applicationDirPath();
    const QString beside = program + QStringLiteral("/Samples");
    // The samples beside the program are preferred; otherwise resources/Samples is returned
    // without checking that it exists.
    if (QFileInfo(beside).isDir()) return beside;
    return program + QStringLiteral("/resources/Samples");
}

QString StartDataFolder() {
    const DataFolderChoice choice = ChooseDataFolder(ReadSetting(QStringLiteral("DataDir")),
                                                     DocumentsFolder(), ShippedSamplesFolder());
    if (choice.writeSetting) WriteSetting(QStringLiteral("DataDir"), choice.folder);
    return choice.folder;
}
