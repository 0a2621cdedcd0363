// Atomic replacement of files. The data goes to a temporary file beside the target, is flushed
// to disk and renamed over the target, so the target is always either the old file or the
// complete new one. Temporary names are "." + target name + ".tltmp-" + the writer's process
// id + "-" + six random characters; a write removes the temporary entries of its folder whose
// writer is no longer running (killed or crashed midway), and never those of a live one.
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>

namespace tl {

class AtomicFile {
public:
    struct Options {
        // Permission bits of a new file, before the umask; an existing target keeps its own.
        mode_t newMode = 0666;
        // A target that is a symbolic link is replaced where the link points, keeping the link.
        bool followLink = true;
    };

    explicit AtomicFile(const QString& target);
    AtomicFile(const QString& target, Options options);
    ~AtomicFile();  // an uncommitted temporary file is removed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file; false when it cannot be created.
    bool open();
    // The temporary file's descriptor while open, else -1.
    int handle() const { return fd_; }
    bool write(const char* data, qsizetype size);
    bool write(const QByteArray& data) { return write(data.constData(), data.size()); }
    // Flushes and closes the temporary file and renames it over the target (with replace
    // false, only where no target exists). False when a step fails: the temporary file is then
    // removed and the target left as it was.
    bool commit(bool replace = true);
    // Drops the temporary file.
    void discard();

private:
    QByteArray target_;
    QByteArray temp_;
    Options options_;
    int fd_ = -1;
    bool failed_ = false;
};

// Replaces a file whole with the data; false when any step fails (the old file then stays).
bool WriteFileAtomically(const QString& path, const QByteArray& data, mode_t newMode = 0666);

// The same, first keeping the previous content as path + backupSuffix with the file's own
// permissions (a backup that cannot be written does not hold the replace back). Content equal
// to the file's is not written, so the backup stays one step behind.
bool ReplaceKeepingBackup(const QString& path, const QByteArray& data, const QString& backupSuffix);

// A fresh temporary name beside the target, for entries that are not written through a file
// descriptor (links, folders); its folder's stale temporary entries are removed first.
QByteArray TemporaryNameFor(const QByteArray& target);
// Removes the temporary entries (files, links, folders with their content) in a folder whose
// writer process no longer exists. A folder just cleaned is not scanned again for a second,
// so a long run of writes into one large folder stays linear.
void RemoveStaleTemporaries(const QByteArray& folder);
// Renames without replacing an existing entry (where the kernel cannot promise it, the check
// and the rename are two steps).
bool RenameNoReplace(const QByteArray& from, const QByteArray& to);

}  // namespace tl
