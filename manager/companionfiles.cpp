/*
 * Carries out the file side of the library operations on a macro's script and its companion files.
 * The group-aware functions at the end find the folders through the groups ini file, refuse linked
 * groups, and call the folder-level operations. Those operations pick files by CompanionSuffixes
 * and act on them through a CompanionFileSystem, so each single step can be replaced. ShellMove
 * and RenameMacroFiles record each move they make and undo them with MoveBack when a later one
 * fails. Every failure is added to one FileOpResult.
 */
#include "manager/companionfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "manager/groups.h"
#include "platform/atomicfile.h"

namespace {

// Turns a path into the local 8-bit file name that the POSIX calls below take.
QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// An entry of that name exists, a dangling link included.
bool Exists(const QString& path) {
    // lstat does not follow a final link, so a link whose target is gone still counts as existing
    // and is not written over.
    struct stat st {};
    return ::lstat(Native(path).constData(), &st) == 0;
}

// Both paths reach the same file (a name differing in case only on a folder that ignores
// case, or the same path written twice).
bool SameEntry(const QString& a, const QString& b) {
    // Compares device and inode after following links; when either path cannot be reached the
    // answer is false, so a missing target is never the same entry.
    struct stat sa {
    }, sb{};
    if (::stat(Native(a).constData(), &sa) != 0 || ::stat(Native(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Both tests are needed: in a case-sensitive folder holding a.scp and A.scp, the names match
// without case but reach different files, so this is false.
bool CaseOnlyRename(const QString& from, const QString& to) {
    return from.compare(to, Qt::CaseInsensitive) == 0 && SameEntry(from, to);
}

// Copies through a temporary file beside the target, so an existing target is either kept or
// replaced whole.
bool CopyFile(const QString& from, const QString& to, bool overwrite) {
    // Close-on-exec keeps the descriptor from being inherited by a program started while the copy
    // runs.
    const int in = ::open(Native(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    // Only a regular file is copied; anything else leaves ok false, which skips the open, the loop
    // and the commit.
    bool ok = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode);
    tl::AtomicFile::Options options;
    // The copy takes the source's permission bits, setuid and sticky bits included; 0666 is used
    // only when the copy is already failing.
    options.newMode = ok ? (st.st_mode & 07777) : 0666;
    options.followLink = false;
    tl::AtomicFile out(to, options);
    ok = ok && out.open();
    // Each pass writes exactly what one read returned, so short reads need no special handling.
    char buffer[64 * 1024];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        // A read interrupted by a signal is tried again rather than counted as an error.
        if (n < 0 && errno == EINTR) continue;
        // Zero is end of file and ends the copy with success; any other negative count ends it as
        // a failure.
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = out.write(buffer, n);
    }
    ::close(in);
    // The commit is reached only when every byte was written, and it is handed the overwrite
    // choice for an existing target.
    return ok && out.commit(overwrite);
}

// For example, folder "/g", name "Mail" and suffix ".pwd" give "/g/Mail.pwd".
QString FilePath(const QString& folder, const QString& name, const QString& suffix) {
    return QDir(folder).filePath(name + suffix);
}

QString ForbiddenNameMessage(const QString& name) {
    return QStringLiteral("\"%1\" cannot be a macro name.").arg(name);
}

// Sends the moved files back, the last first; a file that cannot go back is reported where it
// now is.
void MoveBack(const QList<std::pair<QString, QString>>& moved, CompanionFileSystem& fs,
              FileOpResult& result) {
    // Walking backwards undoes the moves in reverse order, each from its new place (second) to its
    // old place (first); one failure does not stop the rest from being tried.
    for (auto it = moved.crbegin(); it != moved.crend(); ++it) {
        if (!fs.move(it->second, it->first))
            result.fail(QStringLiteral("%1 could not be moved back and is now %2.")
                            .arg(it->first, it->second),
                        it->first);
    }
}

// A path inside a freedesktop trash: "files" below the home trash ("Trash") or a top-folder
// trash (".Trash-UID" or ".Trash/UID").
bool IsTrashEntry(const QString& path) {
    // A relative path is never a trash entry. For /home/u/.local/share/Trash/files/a.scp the
    // parent is files and its parent is Trash, so this is true. For /mnt/.Trash/1000/files/a.scp
    // the second cdUp reaches .Trash.
    if (!QDir::isAbsolutePath(path)) return false;
    QDir files = QFileInfo(path).dir();
    if (files.dirName() != QLatin1String("files")) return false;
    QDir root = files;
    if (!root.cdUp()) return false;
    const QString name = root.dirName();
    if (name == QLatin1String("Trash") || name.startsWith(QLatin1String(".Trash-"))) return true;
    return root.cdUp() && root.dirName() == QLatin1String(".Trash");
}

QString IniPath(const QString& dataFolder) {
    return QDir(dataFolder).filePath(QLatin1String(kGroupsIniName));
}

// A failed result carrying the message and naming no file.
FileOpResult Refused(const QString& message) {
    FileOpResult result;
    result.fail(message);
    return result;
}

}  // namespace

// Lines join with newlines, so two failures A and B give "A", a newline, then "B". An empty item
// adds the line without listing any file.
void FileOpResult::fail(const QString& line, const QString& item) {
    ok = false;
    message += message.isEmpty() ? line : u'\n' + line;
    if (!item.isEmpty()) failed << item;
}

// The rename that never replaces an existing target is tried first. errno is saved at once, since
// the calls that follow may change it.
bool CompanionFileSystem::move(const QString& from, const QString& to) {
    const QByteArray source = Native(from);
    const QByteArray target = Native(to);
    if (tl::RenameNoReplace(source, target)) return true;
    const int error = errno;
    if (error == EEXIST) {
        // The same file under a name in other letter case (a folder that ignores case).
        return CaseOnlyRename(from, to) && ::rename(source.constData(), target.constData()) == 0;
    }
    // Any error but EXDEV (a target on another file system) is a failure. EXDEV falls back to a
    // copy that does not overwrite, followed by an unlink of the source.
    if (error != EXDEV) return false;
    if (!CopyFile(from, to, false)) return false;
    if (::unlink(source.constData()) == 0) return true;
    ::unlink(target.constData());  // the source stays whole; the copy must not double it
    return false;
}

bool CompanionFileSystem::copy(const QString& from, const QString& to, bool overwrite) {
    return CopyFile(from, to, overwrite);
}

bool CompanionFileSystem::trash(const QString& path) {
    // When no trash folder can be made, some Qt versions put "files" and "info" folders in the
    // working folder and report success: that is no trash, so the file goes back and the
    // folders made for it go away.
    const QDir here = QDir::current();
    // The folders that do not exist yet are noted before the trash call, so afterwards only
    // folders this call could have made are removed.
    const QStringList parts = {QStringLiteral("files"), QStringLiteral("info")};
    QStringList madeHere;
    for (const QString& part : parts)
        if (!here.exists(part)) madeHere << part;
    QString inTrash;
    if (!QFile::moveToTrash(path, &inTrash)) return false;
    // A path inside a real trash means success; anything else is treated as a fake trash that must
    // be undone.
    if (IsTrashEntry(inTrash)) return true;
    // The file sits in a files folder under some root. Its info/NAME.trashinfo record is deleted,
    // and the file is renamed back to its old path without replacing anything there.
    const QFileInfo moved(inTrash);
    QDir root = moved.absoluteDir();
    root.cdUp();
    root.remove(QStringLiteral("info/") + moved.fileName() + QStringLiteral(".trashinfo"));
    tl::RenameNoReplace(Native(moved.absoluteFilePath()), Native(path));
    // Cleanup happens only when the fake root is the working folder, and only for the folders
    // noted before the call.
    if (root == here)
        for (const QString& part : madeHere)
            root.rmdir(part);  // only when empty
    // This is false even when the file went back, so TrashMacroFiles falls back to removing it
    // directly.
    return false;
}

// unlink removes the entry itself; for a link, the link goes and its target stays.
bool CompanionFileSystem::remove(const QString& path) {
    return ::unlink(Native(path).constData()) == 0;
}

// One shared instance, used by the default arguments in the header.
CompanionFileSystem& CompanionFileSystem::standard() {
    static CompanionFileSystem fs;
    return fs;
}

// Every set starts with .scp. Rename and Import skip it with mid(1) because they handle the script
// on its own before the companions.
QStringList CompanionSuffixes(CompanionOp op) {
    switch (op) {
        case CompanionOp::Rename:
            return {".scp", ".pwd", ".bkm", ".fol"};
        case CompanionOp::MoveToGroup:
            return {".scp", ".mac", ".pwd", ".bkm", ".fol"};
        case CompanionOp::GroupChange:
            return {".scp", ".mac", ".pwd", ".bkm"};
        case CompanionOp::GroupFolderChange:
        case CompanionOp::Delete:
            return {".scp", ".mac", ".pwd"};
        case CompanionOp::Import:
            return {".scp", ".fol", ".bkm", ".pwd"};
    }
    // Reached only for a value outside the enum, giving no files.
    return {};
}

QStringList PresentCompanionFiles(const QString& folder, const QString& name, CompanionOp op) {
    QStringList files;
    for (const QString& suffix : CompanionSuffixes(op)) {
        const QString path = FilePath(folder, name, suffix);
        // Uses Exists, so a dangling link counts as present and is moved or deleted with the rest.
        if (Exists(path)) files << path;
    }
    return files;
}

// Canonical paths resolve links but are empty for a path that does not exist. Then the cleaned
// absolute paths are compared as text, so /a/b/../c matches /a/c.
bool SameFolder(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty()) return ca == cb;
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

FileOpResult ShellMove(const QStringList& files, const QString& targetFolder,
                       CompanionFileSystem& fs) {
    FileOpResult result;
    if (!QFileInfo(targetFolder).isDir()) {
        result.fail(QStringLiteral("The folder %1 does not exist.").arg(targetFolder));
        return result;
    }
    QStringList targets;
    // Every target is checked before anything moves. An existing target, or two files sharing a
    // file name from different folders, fails that file, and the loop goes on so every clash is
    // reported.
    for (const QString& file : files) {
        const QString target = QDir(targetFolder).filePath(QFileInfo(file).fileName());
        if (Exists(target) || targets.contains(target))
            result.fail(QStringLiteral("%1 already exists.").arg(target), file);
        // The target is appended even after a clash, so targets[i] always belongs to files[i]
        // below.
        targets << target;
    }
    if (!result) return result;
    QList<std::pair<QString, QString>> moved;
    for (qsizetype i = 0; i < files.size(); ++i) {
        // The first failed move is reported. The files moved before it go back, and the files
        // after it are not tried.
        if (!fs.move(files[i], targets[i])) {
            result.fail(QStringLiteral("%1 could not be moved to %2.").arg(files[i], targetFolder),
                        files[i]);
            MoveBack(moved, fs, result);
            break;
        }
        moved.append({files[i], targets[i]});
    }
    return result;
}

FileOpResult RenameMacroFiles(const QString& folder, const QString& oldName, const QString& newName,
                              CompanionFileSystem& fs) {
    // Both names are checked before any file is touched.
    for (const QString& name : {oldName, newName})
        if (!IsMacroFileName(name)) return Refused(ForbiddenNameMessage(name));
    // Only an exactly equal name does nothing; names that differ only in case go on as a case-only
    // rename.
    if (oldName == newName) return {};
    FileOpResult result;
    const QString script = FilePath(folder, oldName, QStringLiteral(".scp"));
    const QString newScript = FilePath(folder, newName, QStringLiteral(".scp"));
    // The script moves first and never over an existing file, so a taken new name stops here with
    // nothing changed.
    if (!fs.move(script, newScript)) {
        result.fail(
            QStringLiteral("Error Renaming Script File - Specified File May Already Exist."),
            script);
        return result;
    }
    QList<std::pair<QString, QString>> moved{{script, newScript}};
    for (const QString& suffix : CompanionSuffixes(CompanionOp::Rename).mid(1)) {
        const QString from = FilePath(folder, oldName, suffix);
        if (!Exists(from)) continue;
        const QString to = FilePath(folder, newName, suffix);
        // The new script name was free, so a file holding this name belongs to no macro.
        const bool leftover = Exists(to) && !CaseOnlyRename(from, to);
        // A leftover is trashed before the move. If the trash or the move fails, every file moved
        // so far, the script included, goes back to the old name.
        if ((leftover && !fs.trash(to)) || !fs.move(from, to)) {
            result.fail(QStringLiteral("%1 could not be renamed to %2.").arg(from, to), from);
            MoveBack(moved, fs, result);
            return result;
        }
        moved.append({from, to});
    }
    return result;
}

FileOpResult MoveMacroFiles(const QStringList& names, const QString& fromFolder,
                            const QString& toFolder, CompanionFileSystem& fs) {
    for (const QString& name : names)
        if (!IsMacroFileName(name)) return Refused(ForbiddenNameMessage(name));
    // Two paths to one folder, through a link for example, mean there is nothing to move, and the
    // result is ok.
    if (SameFolder(fromFolder, toFolder)) return {};
    QStringList files;
    // All the macros' files go into one ShellMove, so a single clash or failure leaves every macro
    // where it was.
    for (const QString& name : names)
        files << PresentCompanionFiles(fromFolder, name, CompanionOp::MoveToGroup);
    return ShellMove(files, toFolder, fs);
}

FileOpResult MoveGroupFolderFiles(const QStringList& names, const QString& fromFolder,
                                  const QString& toFolder, CompanionFileSystem& fs) {
    FileOpResult result;
    if (SameFolder(fromFolder, toFolder)) return result;
    // Each macro moves on its own. A forbidden name or a failed move is recorded under the macro
    // name, and the next macro is still tried.
    for (const QString& name : names) {
        if (!IsMacroFileName(name)) {
            result.fail(ForbiddenNameMessage(name), name);
            continue;
        }
        const QStringList files =
            PresentCompanionFiles(fromFolder, name, CompanionOp::GroupFolderChange);
        if (files.isEmpty()) continue;
        const FileOpResult moved = ShellMove(files, toFolder, fs);
        // The whole message of that move is added, which may be several lines.
        if (!moved) result.fail(moved.message, name);
    }
    return result;
}

FileOpResult DeletePreviousGroupFiles(const QString& name, const QString& previousFolder,
                                      const QString& newFolder, CompanionFileSystem& fs) {
    if (!IsMacroFileName(name)) return Refused(ForbiddenNameMessage(name));
    FileOpResult result;
    // A shared folder means the previous files are the new ones, so nothing is deleted.
    if (SameFolder(previousFolder, newFolder)) return result;
    // Files are unlinked directly, not trashed; a failure is listed and the remaining files are
    // still tried.
    for (const QString& file :
         PresentCompanionFiles(previousFolder, name, CompanionOp::GroupChange))
        if (!fs.remove(file))
            result.fail(QStringLiteral("%1 could not be deleted.").arg(file), file);
    return result;
}

FileOpResult TrashMacroFiles(const QString& folder, const QString& name, CompanionFileSystem& fs) {
    if (!IsMacroFileName(name)) return Refused(ForbiddenNameMessage(name));
    FileOpResult result;
    for (const QString& file : PresentCompanionFiles(folder, name, CompanionOp::Delete)) {
        // A file counts as handled when the trash took it, when it is already gone, or when unlink
        // removed it. It is reported only when all three fail, tried in that order.
        if (fs.trash(file) || !Exists(file) || fs.remove(file)) continue;
        result.fail(QStringLiteral("%1 could not be deleted.").arg(file), file);
    }
    return result;
}

ImportCopyResult CopyImportFiles(const QString& sourceScript, const QString& targetFolder,
                                 const QString& name, bool overwrite, CompanionFileSystem& fs) {
    ImportCopyResult result;
    // The target is set before any check, so the caller can show it in every outcome; a forbidden
    // name leaves the status at Failed.
    result.target = FilePath(targetFolder, name, QStringLiteral(".scp"));
    if (!IsMacroFileName(name)) return result;
    if (!QFileInfo(sourceScript).isFile()) {
        result.status = ImportCopyResult::SourceMissing;
        return result;
    }
    // A file imported onto itself needs no copy, but the import still proceeds and its companions
    // are still copied.
    if (SameEntry(sourceScript, result.target)) {
        result.status = ImportCopyResult::SameFile;
    } else if (fs.copy(sourceScript, result.target, overwrite)) {
        result.status = ImportCopyResult::Copied;
    } else {
        // After a failed copy the cause is judged again: the source vanished since the check, an
        // existing target with overwrite off, or else Failed. No companions are copied in any of
        // these cases.
        result.status = !QFileInfo(sourceScript).isFile()     ? ImportCopyResult::SourceMissing
                        : !overwrite && Exists(result.target) ? ImportCopyResult::Collision
                                                              : ImportCopyResult::Failed;
        return result;
    }
    // The companions sit beside the source under its name with the last suffix replaced.
    const QFileInfo source(sourceScript);
    // completeBaseName drops only the last suffix: for /in/My.mac.scp the stem is /in/My.mac, so
    // the companions are looked for as /in/My.mac.fol and so on.
    const QString stem = source.dir().filePath(source.completeBaseName());
    for (const QString& suffix : CompanionSuffixes(CompanionOp::Import).mid(1)) {
        const QString from = stem + suffix;
        const QString to = FilePath(targetFolder, name, suffix);
        // A companion that is the target itself is skipped, and the result of each companion copy
        // is ignored.
        if (QFileInfo(from).isFile() && !SameEntry(from, to)) fs.copy(from, to, overwrite);
    }
    return result;
}

FileOpResult RenameMacroInGroup(const QString& dataFolder, const QString& groupId,
                                const QString& oldName, const QString& newName,
                                CompanionFileSystem& fs) {
    const QString ini = IniPath(dataFolder);
    // The linked-group check comes before any file is touched.
    if (IsLinkedGroup(ini, groupId))
        return Refused(QStringLiteral("Macros of a linked group cannot be renamed."));
    return RenameMacroFiles(GroupFolder(ini, groupId, dataFolder), oldName, newName, fs);
}

FileOpResult MoveMacrosToGroup(const QString& dataFolder, const QString& fromGroup,
                               const QString& toGroup, const QStringList& names,
                               CompanionFileSystem& fs) {
    const QString ini = IniPath(dataFolder);
    // Only the source group is checked for a link; a linked target group is not refused here.
    if (IsLinkedGroup(ini, fromGroup)) return Refused(QStringLiteral("Cannot move linked macros"));
    return MoveMacroFiles(names, GroupFolder(ini, fromGroup, dataFolder),
                          GroupFolder(ini, toGroup, dataFolder), fs);
}

FileOpResult DeleteMacroInGroup(const QString& dataFolder, const QString& groupId,
                                const QString& name, CompanionFileSystem& fs) {
    const QString ini = IniPath(dataFolder);
    if (IsLinkedGroup(ini, groupId))
        return Refused(QStringLiteral("Macros of a linked group cannot be deleted."));
    return TrashMacroFiles(GroupFolder(ini, groupId, dataFolder), name, fs);
}

FileOpResult ChangeGroupFolderFiles(const QString& dataFolder, const QString& groupId,
                                    const QString& newFolder, const QStringList& names,
                                    CompanionFileSystem& fs) {
    const QString ini = IniPath(dataFolder);
    if (IsLinkedGroup(ini, groupId))
        return Refused(QStringLiteral("The folder of a linked group cannot be changed."));
    // The new folder is used as given, while the old folder comes from the ini file.
    return MoveGroupFolderFiles(names, GroupFolder(ini, groupId, dataFolder), newFolder, fs);
}
