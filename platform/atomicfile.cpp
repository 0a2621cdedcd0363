/*
 * Writes files without ever leaving a half-written target: data goes to a hidden temporary in the
 * target's folder, is fsynced, renamed over (or beside) the target, and then the folder is
 * fsynced. Each temporary name carries the writer's process id, so that before each new temporary
 * is named, leftovers from processes that no longer exist are removed from that folder.
 * `FolderListings` limits how often large folders are listed for this. An `AtomicFile` is used as
 * `open`, any number of `write`s, then `commit` or `discard`; the destructor discards anything not
 * committed.
 */
#include "platform/atomicfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <cerrno>
#include <filesystem>
#include <mutex>

namespace tl {

namespace {

// Temporary names have the form `.` + target name (cut to 200 bytes) + this marker + pid + `-` +
// six letters or digits, e.g. `a/cfg.ini` from pid 4321 gives `a/.cfg.ini.tltmp-4321-Xy3k9Q`.
constexpr char kMarker[] = ".tltmp-";
// Long names are cut in temporary names so that the marker and suffix still fit NAME_MAX.
constexpr qsizetype kMaxNamePart = 200;

// `file` gives `.`, `/x` gives `/`, `a/b/c` gives `a/b`.
QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// With no slash, `lastIndexOf` returns -1, so the whole path is the name.
QByteArray NameOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

bool IsAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The writer's process id of a temporary name, or 0 when the name is not one.
pid_t WriterOf(const QByteArray& name) {
    // Traced: `.cfg.ini.tltmp-4321-Xy3k9Q` has the tail `4321-Xy3k9Q`, with the dash at 4 and six
    // letters or digits after it, giving 4321.
    if (!name.startsWith('.')) return 0;
    const qsizetype marker = name.lastIndexOf(kMarker);
    // A marker at position 0 would mean an empty target name, which is rejected.
    if (marker <= 0) return 0;
    const QByteArray tail = name.mid(marker + qsizetype(sizeof kMarker) - 1);
    const qsizetype dash = tail.indexOf('-');
    if (dash <= 0 || tail.size() - dash - 1 != 6) return 0;
    for (qsizetype i = dash + 1; i < tail.size(); ++i)
        if (!IsAlnum(tail[i])) return 0;
    bool ok = false;
    const qlonglong pid = tail.left(dash).toLongLong(&ok);
    // Digits only, so forms that `toLongLong` would also accept, such as `+12`, are not taken as a
    // pid.
    for (qsizetype i = 0; i < dash; ++i)
        if (tail[i] < '0' || tail[i] > '9') return 0;
    // The upper bound keeps the value within a 32-bit signed `pid_t`.
    return ok && pid > 0 && pid <= 0x7FFFFFFF ? pid_t(pid) : 0;
}

bool WriterIsGone(pid_t pid) {
    // EPERM means a live process of another user: kept.
    return pid != ::getpid() && ::kill(pid, 0) == -1 && errno == ESRCH;
}

// The last listing of each folder. A folder with many entries is listed at most once a
// second, so that many writes into it (a large copy) do not list it each time; a small one,
// such as the configuration folder, is listed on every write.
class FolderListings {
public:
    static FolderListings& instance() {
        static FolderListings listings;
        return listings;
    }
    bool listedRecently(const QByteArray& folder) {
        const std::lock_guard lock(mutex_);
        const auto it = listed_.constFind(folder);
        // Example: a folder with 300 entries listed 400 ms ago is skipped; one with 10 entries is
        // never skipped.
        return it != listed_.cend() && it->entries > kSmallFolder &&
               clock_.elapsed() - it->at < 1000;
    }
    void noteListed(const QByteArray& folder, qsizetype entries) {
        const std::lock_guard lock(mutex_);
        // Once more than 256 folders are remembered, the whole cache is dropped rather than
        // trimmed.
        if (listed_.size() > 256) listed_.clear();
        listed_.insert(folder, {clock_.elapsed(), entries});
    }

private:
    static constexpr qsizetype kSmallFolder = 256;
    struct Listing {
        qint64 at;
        qsizetype entries;
    };
    FolderListings() { clock_.start(); }
    std::mutex mutex_;
    QHash<QByteArray, Listing> listed_;
    QElapsedTimer clock_;
};

void SyncFolder(const QByteArray& folder) {
    // Syncing the folder makes the rename itself durable; if the folder cannot be opened, this is
    // silently skipped.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

QByteArray ResolvedTarget(const QString& target, bool followLink) {
    const QFileInfo info(target);
    // When following links, the link's target is written, so the link itself stays in place; a
    // dangling link falls back to the path it names.
    if (!followLink || !info.isSymLink()) return QFile::encodeName(target);
    QString real = info.canonicalFilePath();  // empty for a dangling link
    if (real.isEmpty()) real = info.symLinkTarget();
    return QFile::encodeName(real);
}

}  // namespace

void RemoveStaleTemporaries(const QByteArray& folder) {
    FolderListings& listings = FolderListings::instance();
    if (listings.listedRecently(folder)) return;
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return;
    // Stale names are collected first and removed only after `closedir`, so the folder is not
    // changed while it is being read.
    QList<QByteArray> stale;
    qsizetype entries = 0;
    while (const dirent* entry = ::readdir(dir)) {
        ++entries;
        const QByteArray name(entry->d_name);
        if (const pid_t pid = WriterOf(name); pid && WriterIsGone(pid)) stale << name;
    }
    ::closedir(dir);
    listings.noteListed(folder, entries);
    for (const QByteArray& name : stale) {
        const QByteArray path = folder + '/' + name;
        // `ENOENT` means someone else already removed the entry; any other `unlink` failure is
        // treated as a folder.
        if (::unlink(path.constData()) == 0 || errno == ENOENT) continue;
        std::error_code ec;  // a folder being copied: removed with its content, links unfollowed
        std::filesystem::remove_all(std::filesystem::path(path.toStdString()), ec);
    }
}

QByteArray TemporaryNameFor(const QByteArray& target) {
    const QByteArray folder = FolderOf(target);
    RemoveStaleTemporaries(folder);
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray suffix(6, Qt::Uninitialized);
    for (char& c : suffix)
        c = kChars[QRandomGenerator::global()->bounded(int(sizeof kChars) - 1)];
    const QByteArray name = '.' + NameOf(target).left(kMaxNamePart) + kMarker +
                            QByteArray::number(qint64(::getpid())) + '-' + suffix;
    // A target with no slash keeps a relative temporary name, in the same folder as the target.
    return target.contains('/') ? folder + '/' + name : name;
}

bool RenameNoReplace(const QByteArray& from, const QByteArray& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // `EINVAL` or `ENOSYS` means the filesystem or kernel lacks the flag; the fallback below then
    // checks with `lstat`, which also counts a dangling link as existing.
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    struct stat st {};
    if (::lstat(to.constData(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

AtomicFile::AtomicFile(const QString& target) : AtomicFile(target, Options{}) {}

AtomicFile::AtomicFile(const QString& target, Options options)
    : target_(ResolvedTarget(target, options.followLink)), options_(options) {}

AtomicFile::~AtomicFile() {
    discard();
}

bool AtomicFile::open() {
    discard();
    failed_ = false;
    if (target_.isEmpty()) return false;
    // Up to 100 random names are tried while they collide (`EEXIST`); any other open error stops
    // at once.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temp_ = TemporaryNameFor(target_);
        fd_ = ::open(temp_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, options_.newMode);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        temp_.clear();
        return false;
    }
    struct stat st {};
    // The target's current permissions are copied onto the temporary so that replacing it keeps
    // them; `newMode` only matters for a new target. A failed copy marks the file failed, so
    // `commit` will refuse.
    if (::stat(target_.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::fchmod(fd_, st.st_mode & 07777) != 0)
        failed_ = true;
    return true;
}

bool AtomicFile::write(const char* data, qsizetype size) {
    if (fd_ < 0 || failed_) return false;
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size_t(size));
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte write is treated as failure, so the loop cannot spin forever. Once failed,
        // every later write is refused.
        if (n <= 0) {
            failed_ = true;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool AtomicFile::commit(bool replace) {
    if (fd_ < 0) return false;
    // The data is fsynced before the rename, so the target never names a file whose contents are
    // not yet on disk.
    bool ok = !failed_ && ::fsync(fd_) == 0;
    // The descriptor is closed even when the fsync failed.
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    if (ok)
        ok = replace ? ::rename(temp_.constData(), target_.constData()) == 0
                     : RenameNoReplace(temp_, target_);
    if (!ok) {
        // `errno` is saved across the `unlink`, so the caller sees the fsync, close or rename
        // error. With `replace` false, an existing target fails with `EEXIST`.
        const int error = errno;
        ::unlink(temp_.constData());
        errno = error;
    } else {
        SyncFolder(FolderOf(target_));
    }
    temp_.clear();
    return ok;
}

// Can be called repeatedly; after `commit` the temporary name is empty, so nothing is unlinked.
void AtomicFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.isEmpty()) ::unlink(temp_.constData());
    temp_.clear();
}

bool WriteFileAtomically(const QString& path, const QByteArray& data, mode_t newMode) {
    // Links are followed, so writing through a symlink updates the file it points to.
    AtomicFile file(path, AtomicFile::Options{newMode, true});
    return file.open() && file.write(data) && file.commit();
}

bool ReplaceKeepingBackup(const QString& path, const QByteArray& data,
                          const QString& backupSuffix) {
    QFile old(path);
    if (old.open(QIODevice::ReadOnly)) {
        const QByteArray previous = old.readAll();
        // Identical content writes nothing, not even the backup, and counts as success.
        if (previous == data) return true;
        struct stat info {};
        const mode_t mode = ::fstat(old.handle(), &info) == 0 ? info.st_mode & 07777 : 0600;
        old.close();
        // The backup keeps the old file's permissions (0600 if they cannot be read). A failed
        // backup does not stop the main write, and a missing or unreadable original gets no
        // backup.
        WriteFileAtomically(path + backupSuffix, previous, mode);
    }
    return WriteFileAtomically(path, data);
}

}  // namespace tl
