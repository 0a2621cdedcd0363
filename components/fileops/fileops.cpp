/*
 * Implements TShellFileOp's copy, move, rename and delete over a sorted, duplicate-free queue of
 * source patterns. Callers queue patterns with AddSource, then run one operation. Each operation
 * expands the queue through ExpandSources into existing paths or wildcard matches, decides each
 * destination and how collisions are handled, and does the work through CopyEntry or MoveEntry.
 * Every operation ends in finish, which empties the queue and sets aborted_ on failure, so the
 * sources must be added again before the next operation. New files, links and folders are built
 * under temporary names and only then renamed into place. A failed item does not stop the
 * remaining items from being processed.
 */
#include "components/fileops/fileops.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "components/fileops/filehelpers.h"
#include "engine/strutil.h"
#include "platform/atomicfile.h"

namespace {

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// lstat does not follow links, so Exists is true for a dangling link. IsDir uses stat and so
// follows them.
bool Lstat(const QString& path, struct stat& st) {
    return ::lstat(Native(path).constData(), &st) == 0;
}

bool Exists(const QString& path) {
    struct stat st {};
    return Lstat(path, st);
}

bool IsDir(const QString& path) {
    struct stat st {};
    return ::stat(Native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty folder leaves the name relative. A folder such as "/" already ends in a slash, so no
// second one is added.
QString Join(const QString& folder, const QString& name) {
    if (folder.isEmpty()) return name;
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// "a//" gives "a", while "/" stays "/".
QString StripTrailingSlashes(QString path) {
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// "a.txt" gives ".", "/a" gives "/", and "x/y/z" gives "x/y".
QString ParentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// Without a slash, lastIndexOf returns -1, so the whole path is the name.
QString NameOf(const QString& path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

bool RenameNoReplace(const QString& from, const QString& to) {
    return tl::RenameNoReplace(Native(from), Native(to));
}

bool RenameInto(const QString& from, const QString& to, bool replace) {
    // rename(2) silently replaces an existing target. Otherwise the rename goes through
    // tl::RenameNoReplace.
    if (replace) return ::rename(Native(from).constData(), Native(to).constData()) == 0;
    return RenameNoReplace(from, to);
}

bool CopyBytes(int from, int to) {
    for (;;) {
        // With null offsets, copy_file_range reads from and advances both file offsets, and it
        // returns 0 at the end of the source. The fallback loop below therefore continues from
        // wherever this loop stopped.
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (n == 0) return true;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return false;
        break;  // the kernel cannot copy between these files: copy by hand
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may accept only part of the buffer, so the remainder is written until the whole
        // read chunk is out.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer + done, std::size_t(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            done += put;
        }
    }
}

// Copies one file under a temporary name, then renames it into place: the target is either
// the old file or the complete new one. Permissions and the last-write time go along.
bool CopyFileSafely(const QString& source, const QString& target, bool replace) {
    // Non-blocking, so a pipe or device as source is refused instead of waited on.
    const int in = ::open(Native(source).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    // A target that is a link is replaced by the copy, not written through.
    tl::AtomicFile out(target, tl::AtomicFile::Options{0600, false});
    if (!out.open()) {
        ::close(in);
        return false;
    }
    // The source's times are taken before copying, and futimens then applies both the access time
    // and the last-write time.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    // Masking with 07777 carries the setuid, setgid and sticky bits along with the permissions.
    const bool ok = CopyBytes(in, out.handle()) &&
                    ::fchmod(out.handle(), st.st_mode & 07777) == 0 &&
                    ::futimens(out.handle(), times) == 0;
    ::close(in);
    // Nothing is committed if any step failed. replace is passed on to commit.
    return ok && out.commit(replace);
}

// Copies the link text itself, not what it points to, so a relative link resolves against its new
// location.
bool CopySymlink(const QString& source, const QString& target, bool replace) {
    std::error_code ec;
    const auto link = std::filesystem::read_symlink(Native(source).toStdString(), ec);
    if (ec) return false;
    QByteArray temp;
    // Up to 100 temporary names are tried, and only EEXIST leads to another try. Any other error
    // fails at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = tl::TemporaryNameFor(Native(target));
        if (::symlink(link.c_str(), temp.constData()) == 0) break;
        if (errno != EEXIST) return false;
        temp.clear();
    }
    if (temp.isEmpty()) return false;
    // When the final rename fails, the temporary link is removed.
    if (RenameInto(QFile::decodeName(temp), target, replace)) return true;
    ::unlink(temp.constData());
    return false;
}

QStringList Children(const QString& folder) {
    return MatchingEntries(folder, QStringLiteral("*"), EntryKind::Any);
}

// Errors are ignored. remove_all removes links themselves and does not follow them.
void RemoveTree(const QString& path) {
    std::error_code ec;
    std::filesystem::remove_all(Native(path).toStdString(), ec);
}

// Declared ahead because CopyChildren and CopyEntry call each other recursively.
bool CopyEntry(const QString& source, const QString& target, bool replace, bool follow);

bool CopyChildren(const QString& source, const QString& target, bool replace) {
    bool ok = true;
    for (const QString& name : Children(source))
        ok = CopyEntry(Join(source, name), Join(target, name), replace, false) && ok;
    return ok;
}

// A new folder is built under a temporary name and renamed into place when complete; an
// existing folder receives the entries one by one (merge).
bool CopyFolder(const QString& source, const QString& target, bool replace, mode_t mode) {
    struct stat st {};
    // lstat is used here, so a link to a folder at the target is no folder and makes the copy
    // fail.
    if (Lstat(target, st)) {
        if (!S_ISDIR(st.st_mode)) return false;
        return CopyChildren(source, target, replace);
    }
    QByteArray temp;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = tl::TemporaryNameFor(Native(target));
        // The temporary folder is created with mode 0700 while it is being filled.
        if (::mkdir(temp.constData(), 0700) == 0) break;
        if (errno != EEXIST) return false;
        temp.clear();
    }
    if (temp.isEmpty()) return false;
    const QString tempPath = QFile::decodeName(temp);
    // The children go into a fresh folder, so nothing needs replacing. The real mode is applied
    // only afterwards, so a read-only mode cannot block the writes.
    bool ok = CopyChildren(source, tempPath, false) && ::chmod(temp.constData(), mode) == 0;
    // If something has appeared at the target in the meantime, the rename fails and the partial
    // tree is removed.
    if (ok) ok = RenameNoReplace(tempPath, target);
    if (!ok) RemoveTree(tempPath);
    return ok;
}

// follow only affects the top entry. Transfer passes true, so a link named as a source is copied
// as what it points to.
bool CopyEntry(const QString& source, const QString& target, bool replace, bool follow) {
    struct stat st {};
    const int got =
        follow ? ::stat(Native(source).constData(), &st) : ::lstat(Native(source).constData(), &st);
    if (got != 0) return false;
    if (S_ISLNK(st.st_mode)) return CopySymlink(source, target, replace);
    if (S_ISDIR(st.st_mode)) return CopyFolder(source, target, replace, st.st_mode & 07777);
    // A file is never copied onto an existing folder.
    if (IsDir(target)) return false;
    return CopyFileSafely(source, target, replace);
}

bool MoveEntry(const QString& source, const QString& target, bool replace) {
    struct stat from {
    }, to{};
    if (!Lstat(source, from)) return false;
    const bool targetExists = Lstat(target, to);
    // The same device and inode, such as the same path or a hard link, means there is nothing to
    // move.
    if (targetExists && from.st_dev == to.st_dev && from.st_ino == to.st_ino) return true;
    // A folder moved onto a folder merges child by child. The emptied source is removed with rmdir
    // only when every child succeeded.
    if (targetExists && S_ISDIR(from.st_mode) && S_ISDIR(to.st_mode)) {
        bool ok = true;
        for (const QString& name : Children(source))
            ok = MoveEntry(Join(source, name), Join(target, name), replace) && ok;
        if (ok) ::rmdir(Native(source).constData());
        return ok;
    }
    // A folder and a non-folder cannot replace each other.
    if (targetExists && (S_ISDIR(from.st_mode) || S_ISDIR(to.st_mode))) return false;
    if (RenameInto(source, target, replace)) return true;
    // Only a cross-device rename falls back to copying. Any other rename error fails.
    if (errno != EXDEV) return false;
    // Another file system: copy completely first, remove the source only then.
    if (!CopyEntry(source, target, replace, false)) return false;
    // A failure to remove the source is ignored, and the move still counts as done.
    RemoveTree(source);
    return true;
}

// True when the path is the folder itself or inside it.
bool IsInside(const QString& path, const QString& folder) {
    // The path may not exist yet, so only its parent is canonicalized and the name is appended to
    // it.
    const QString a = QFileInfo(path).absoluteFilePath();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    QString parent = QFileInfo(ParentOf(a)).canonicalFilePath();
    if (canonicalFolder.isEmpty() || parent.isEmpty()) return false;
    const QString full = Join(parent, NameOf(a));
    // Appending the "/" keeps "/t/srcx" from counting as inside "/t/src".
    return full == canonicalFolder || full.startsWith(canonicalFolder + u'/');
}

}  // namespace

void TShellFileOp::AddSource(const QString& path) {
    // Binary insertion keeps sources_ sorted and without duplicates, so expansion runs in sorted
    // order rather than in the order of the calls.
    const auto at = std::lower_bound(sources_.begin(), sources_.end(), path);
    if (at == sources_.end() || *at != path) sources_.insert(at, path);
}

// "dir/a.txt" gives "dir/a - Copy.txt", then "dir/a - Copy (2).txt". Because the dot must come
// after the first character, ".bashrc" becomes ".bashrc - Copy". A folder keeps its full name, so
// "x.d" becomes "x.d - Copy". Candidates are tried until one does not exist.
QString TShellFileOp::FreeName(const QString& path) {
    const QString folder = ParentOf(path);
    const QString name = NameOf(path);
    QString stem = name, ext;
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0 && !IsDir(path)) {
        stem = name.left(dot);
        ext = name.mid(dot);
    }
    // Without a slash, the candidate stays a bare name instead of gaining "./".
    const QString base = path.contains(u'/') ? folder : QString();
    for (int n = 1;; ++n) {
        const QString suffix =
            n == 1 ? QStringLiteral(" - Copy") : QStringLiteral(" - Copy (%1)").arg(n);
        const QString candidate = Join(base, stem + suffix + ext);
        if (!Exists(candidate)) return candidate;
    }
}

bool TShellFileOp::finish(bool ok) {
    sources_.clear();
    aborted_ = !ok;
    return ok;
}

// A named source that does not exist makes the result false, but the other sources are still
// expanded. A wildcard with no matches is no error. Any wildcard sets multiple, even when it
// matches only one entry.
bool TShellFileOp::ExpandSources(QStringList& items, bool& multiple) const {
    bool ok = true;
    multiple = false;
    for (const QString& source : sources_) {
        const QString path = ScriptPath(source);
        if (path.isEmpty()) continue;
        const PatternParts parts = SplitPattern(path);
        if (!HasWildcards(parts.mask)) {
            if (Exists(StripTrailingSlashes(path))) {
                items << StripTrailingSlashes(path);
            } else {
                ok = false;
            }
            continue;
        }
        multiple = true;
        // FilesOnly excludes folders, and links to folders, from wildcard matches.
        const EntryKind kind = FilesOnly ? EntryKind::Files : EntryKind::Any;
        for (const QString& name : MatchingEntries(parts.folder, parts.mask, kind))
            items << Join(parts.folder, name);
    }
    if (items.size() > 1) multiple = true;
    return ok;
}

bool TShellFileOp::Transfer(Kind kind, const QString& targetIn) {
    QStringList items;
    bool multiple = false;
    bool ok = ExpandSources(items, multiple);
    const QString target = StripTrailingSlashes(ScriptPath(targetIn));
    if (target.isEmpty()) return finish(false);
    // Several sources, or a target that is a folder, put the items into that folder.
    const bool intoFolder = multiple || IsDir(target) || ScriptPath(targetIn).endsWith(u'/');
    // The target folder is created only when there is something to put into it.
    if (intoFolder && !items.isEmpty() && !IsDir(target) && !QDir().mkpath(target))
        return finish(false);
    for (const QString& item : items) {
        QString dest = intoFolder ? Join(target, NameOf(item)) : target;
        if (!intoFolder && !QDir().mkpath(ParentOf(dest))) {
            ok = false;
            continue;
        }
        // Only a copy is refused here. A move of a folder into itself is left to rename to reject.
        if (IsDir(item) && IsInside(dest, item) && kind == Kind::Copy) {
            ok = false;  // a folder cannot hold a copy of itself
            continue;
        }
        struct stat a {
        }, b{};
        if (Lstat(dest, b)) {
            const bool same = Lstat(item, a) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
            // Moving onto itself, or overwriting a file with itself, changes nothing.
            if (same && (kind == Kind::Move || !RenameOnCollision)) continue;
            // Reaching this point with same true requires a copy with RenameOnCollision set, so
            // copying a file onto itself produces "name - Copy".
            if (same || RenameOnCollision) dest = FreeName(dest);
        }
        const bool replace = !RenameOnCollision;
        // Both operations run before "&& ok", so every item is tried.
        ok = (kind == Kind::Copy ? CopyEntry(item, dest, replace, true)
                                 : MoveEntry(item, dest, replace)) &&
             ok;
    }
    return finish(ok);
}

bool TShellFileOp::Copy(const QString& target) {
    return Transfer(Kind::Copy, target);
}

bool TShellFileOp::Move(const QString& target) {
    return Transfer(Kind::Move, target);
}

bool TShellFileOp::Rename(const QString& targetIn) {
    QStringList items;
    bool multiple = false;
    const bool found = ExpandSources(items, multiple);
    // Renaming requires every source to exist and the queue to expand to exactly one item.
    if (!found || items.size() != 1) return finish(false);
    const QString source = items.first();
    QString target = StripTrailingSlashes(ScriptPath(targetIn));
    if (target.isEmpty()) return finish(false);
    // A bare new name stays in the source's folder.
    if (!target.contains(u'/') && source.contains(u'/')) target = Join(ParentOf(source), target);
    struct stat a {
    }, b{};
    if (Lstat(target, b)) {
        // The same inode, for example a name that differs only in case on a case-insensitive file
        // system, skips the collision handling.
        if (Lstat(source, a) && a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
            // The same entry: only the spelling changes.
            return finish(::rename(Native(source).constData(), Native(target).constData()) == 0);
        }
        // Without RenameOnCollision the existing target is replaced by MoveEntry.
        if (RenameOnCollision) target = FreeName(target);
    }
    return finish(MoveEntry(source, target, !RenameOnCollision));
}

bool TShellFileOp::Delete() {
    QStringList items;
    bool multiple = false;
    bool ok = ExpandSources(items, multiple);
    for (const QString& item : items) {
        // The check uses the canonical path, so links and ".." that lead to the root are caught as
        // well.
        if (QFileInfo(item).canonicalFilePath() == QLatin1String("/")) {
            ok = false;  // never the whole file system
            continue;
        }
        std::error_code ec;
        // A path that no longer exists removes nothing and is no error here. Links are removed,
        // not followed.
        std::filesystem::remove_all(Native(item).toStdString(), ec);
        if (ec) ok = false;
    }
    return finish(ok);
}
