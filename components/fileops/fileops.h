// The file-operation component of the file commands: copy, move, rename and delete of files
// and folders, with wildcards and folders as sources. It never asks and never uses a recycle
// bin. A copy or move never loses data: files are written under a temporary name in the
// target folder and renamed into place, so a failure half way leaves the source intact and no
// target truncated.
#pragma once

#include <QString>
#include <QStringList>

class TShellFileOp {
public:
    // Settings with the effect they have on the operations.
    bool FilesOnly = false;         // wildcards select files only
    bool NoConfirmation = true;     // every question is answered yes (we never ask)
    bool AutoMakeDir = false;       // kept for callers; missing target folders are always made
    bool RenameOnCollision = true;  // an existing target gives a new name instead of overwriting
    bool Animate = false;           // no progress display exists
    QString ProgressTitle;

    // Adds a source path or wildcard pattern; the list is sorted and keeps no duplicates.
    void AddSource(const QString& path);
    const QStringList& sources() const { return sources_; }

    // Each operation works on all listed sources, then clears the list. The result is true
    // when every part succeeded.
    bool Copy(const QString& target);
    bool Move(const QString& target);
    bool Rename(const QString& target);
    bool Delete();

    // True when a part was aborted; we never ask, so only failures abort.
    bool AnyOperationsAborted() const { return aborted_; }

    // The name a copy gets when its target exists: "name - Copy.ext", then
    // "name - Copy (2).ext" and so on, the first that is free in the same folder.
    static QString FreeName(const QString& path);

private:
    enum class Kind { Copy, Move };
    bool Transfer(Kind kind, const QString& target);
    // Expands wildcards; false when a plain source does not exist.
    bool ExpandSources(QStringList& items, bool& multiple) const;
    bool finish(bool ok);

    QStringList sources_;
    bool aborted_ = false;
};
