// The files a macro has beside its script in its group folder, and what the library operations
// do with them: rename, move to another group's folder, delete to the trash, copy on import.
// A move of several files is all or nothing where it can be: nothing is moved over an existing
// file, and when one file fails the files already moved go back. No operation overwrites or
// drops a file it was not asked to remove; every failure comes back with a message.
#pragma once

#include <QString>
#include <QStringList>

// The outcome of a file operation; ok with an empty message when everything was done.
struct FileOpResult {
    bool ok = true;
    QString message;     // what went wrong, one line per failure
    QStringList failed;  // the files (or macro names) that were not handled

    explicit operator bool() const { return ok; }
    void fail(const QString& line, const QString& item = QString());
};

// The single file steps. Tests replace them to make one step fail.
class CompanionFileSystem {
public:
    virtual ~CompanionFileSystem() = default;
    // Moves or renames a file, never over another existing file (a change of letter case of the
    // same file is allowed); across file systems by a copy and a removal.
    virtual bool move(const QString& from, const QString& to);
    // Copies a file whole; without overwrite an existing target makes it fail.
    virtual bool copy(const QString& from, const QString& to, bool overwrite);
    // Sends a file to the user's trash (the freedesktop trash).
    virtual bool trash(const QString& path);
    virtual bool remove(const QString& path);

    static CompanionFileSystem& standard();
};

// The library operations that act on a macro's files, each with its own set of suffixes.
enum class CompanionOp {
    Rename,             // ".scp" (must succeed), then ".pwd", ".bkm", ".fol"
    MoveToGroup,        // ".scp", ".mac", ".pwd", ".bkm", ".fol", moved together
    GroupChange,        // ".scp", ".mac", ".pwd", ".bkm" of the previous folder, deleted
    GroupFolderChange,  // ".scp", ".mac", ".pwd", moved per macro
    Delete,             // ".scp", ".mac", ".pwd", each to the trash
    Import,             // ".scp", ".fol", ".bkm", ".pwd", copied
};

QStringList CompanionSuffixes(CompanionOp op);
// The files of the operation's set that exist for the macro in the folder, in set order.
QStringList PresentCompanionFiles(const QString& folder, const QString& name, CompanionOp op);
// Whether two paths name the same folder (a folder reached through a link included).
bool SameFolder(const QString& a, const QString& b);

// Moves the files into the folder under their own names, all or nothing: refused when any
// target exists; a failing file sends the ones moved before back where they were.
FileOpResult ShellMove(const QStringList& files, const QString& targetFolder,
                       CompanionFileSystem& fs = CompanionFileSystem::standard());

// Renames the macro's script, then its ".pwd", ".bkm" and ".fol" when present. A failing
// script rename changes nothing. A companion name taken by a leftover file (its script is
// gone, since the new script name was free) sends that file to the trash first; when a
// companion still cannot be renamed, everything goes back to the old name. A change of letter
// case only is allowed; the same name does nothing.
FileOpResult RenameMacroFiles(const QString& folder, const QString& oldName, const QString& newName,
                              CompanionFileSystem& fs = CompanionFileSystem::standard());

// Dragging macros to another group: the files of all the macros in one move, when the two
// folders differ.
FileOpResult MoveMacroFiles(const QStringList& names, const QString& fromFolder,
                            const QString& toFolder,
                            CompanionFileSystem& fs = CompanionFileSystem::standard());

// A group's folder changed: each macro's files in a move of their own. The result lists the
// names whose files stayed in the old folder.
FileOpResult MoveGroupFolderFiles(const QStringList& names, const QString& fromFolder,
                                  const QString& toFolder,
                                  CompanionFileSystem& fs = CompanionFileSystem::standard());

// The macro's group changed in its properties: its files in the previous folder are deleted
// (call this once the files are written in the new folder). When both groups share a folder
// nothing is deleted, since the new files are the same files.
FileOpResult DeletePreviousGroupFiles(const QString& name, const QString& previousFolder,
                                      const QString& newFolder,
                                      CompanionFileSystem& fs = CompanionFileSystem::standard());

// Deleting a macro: each file to the trash; one the trash refuses is removed directly.
FileOpResult TrashMacroFiles(const QString& folder, const QString& name,
                             CompanionFileSystem& fs = CompanionFileSystem::standard());

// Import of one script under the macro name into the target folder.
struct ImportCopyResult {
    enum Status {
        Copied,         // the script was copied
        SameFile,       // the source is the target (importing from the group's own folder)
        Collision,      // the target exists and overwriting was off
        SourceMissing,  // the source is gone
        Failed,         // another error
    };
    Status status = Failed;
    QString target;
    // The import goes on with this script: it was copied or is already in place.
    bool proceed() const { return status == Copied || status == SameFile; }
};

// Copies the script to target folder + name + ".scp", then the companions found beside the
// source with its suffix replaced (".fol", ".bkm", ".pwd"), silently skipping those that are
// missing or cannot be copied. A companion is copied only when the script was.
ImportCopyResult CopyImportFiles(const QString& sourceScript, const QString& targetFolder,
                                 const QString& name, bool overwrite,
                                 CompanionFileSystem& fs = CompanionFileSystem::standard());

// The group-aware forms: they find the folders through groups12.ini in the data folder and
// refuse what a linked group forbids (its macros cannot be renamed, deleted or moved to another
// group, and its folder cannot be changed).
FileOpResult RenameMacroInGroup(const QString& dataFolder, const QString& groupId,
                                const QString& oldName, const QString& newName,
                                CompanionFileSystem& fs = CompanionFileSystem::standard());
FileOpResult MoveMacrosToGroup(const QString& dataFolder, const QString& fromGroup,
                               const QString& toGroup, const QStringList& names,
                               CompanionFileSystem& fs = CompanionFileSystem::standard());
FileOpResult DeleteMacroInGroup(const QString& dataFolder, const QString& groupId,
                                const QString& name,
                                CompanionFileSystem& fs = CompanionFileSystem::standard());
FileOpResult ChangeGroupFolderFiles(const QString& dataFolder, const QString& groupId,
                                    const QString& newFolder, const QStringList& names,
                                    CompanionFileSystem& fs = CompanionFileSystem::standard());
