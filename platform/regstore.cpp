/*
 * Keeps one in-memory tree per registry root that mirrors one text file per root. The tree is
 * reparsed only when the file's stat stamp differs from the one recorded at the last load or
 * write. Reads call refresh and then search the cached tree. Changes go through update: it takes a
 * per-root lock file, rereads, runs the change on the tree, rewrites the file with WriteRegText
 * and records the new stamp, so the next read does not reparse its own output. Lines the parser
 * could not use pass from refresh into RootState::kept and back out on every rewrite.
 */
#include "platform/regstore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>

#include "platform/atomicfile.h"
#include "platform/filelock.h"

namespace tl::reg {

namespace {

// How long a change waits for another process's write to finish. Writers hold the lock for
// milliseconds; a peer stuck longer than this must not freeze the scripts of this one.
constexpr int kLockWaitMs = 10000;

// Permissions are set only on a folder this call creates; a folder that already exists keeps
// whatever mode it has.
bool EnsureFolder(const QString& folder) {
    if (QFileInfo(folder).isDir()) return true;
    if (!QDir().mkpath(folder)) return false;
    // Settings may hold private data: the folder is the user's alone.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

bool ValidPath(const QString& keyPath) {
    // The whole path is checked at once, so a line break in any part of it refuses the path before
    // it is split.
    return IsStorableName(keyPath);
}

}  // namespace

RegStore::RegStore(QString folder) : folder_(std::move(folder)) {}

QString RegStore::DefaultFolder() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is ignored: XDG_CONFIG_HOME=cfg gives $HOME/.config/taskloom.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.config";
    return base + QStringLiteral("/taskloom");
}

RegStore& RegStore::Default() {
    // Keyed by folder, so a changed XDG_CONFIG_HOME yields a new store while references to earlier
    // stores stay valid; entries are never erased.
    static std::map<QString, std::unique_ptr<RegStore>> stores;
    const QString folder = DefaultFolder();
    std::unique_ptr<RegStore>& store = stores[folder];
    if (!store) store = std::make_unique<RegStore>(folder);
    return *store;
}

QString RegStore::fileOf(Root root) const {
    return folder_ + u'/' + RootName(root) + QStringLiteral(".reg");
}

QString RegStore::writePathOf(Root root) const {
    // A store file kept as a link elsewhere is replaced where it really lives.
    const QFileInfo info(fileOf(root));
    // Renaming the new file onto the link itself would replace the link with a regular file.
    return info.isSymLink() ? info.symLinkTarget() : info.filePath();
}

// missing is true only for ENOENT and ENOTDIR. Any other stat failure, or a path that is not a
// regular file, gives no stamp with missing false, which refresh reports as unreadable. Times are
// in nanoseconds so that two writes within one second still differ, and device, inode and ctime
// catch a replace-by-rename that keeps size and mtime.
std::optional<RegStore::Stamp> RegStore::stampOf(const QString& path, bool& missing) const {
    struct stat st {};
    missing = false;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        missing = errno == ENOENT || errno == ENOTDIR;
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    return Stamp{true,
                 quint64(st.st_dev),
                 quint64(st.st_ino),
                 quint64(st.st_size),
                 qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                 qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

bool RegStore::refresh(Root root) {
    RootState& s = roots_[size_t(root)];
    const QString path = fileOf(root);
    bool missing = false;
    const std::optional<Stamp> stamp = stampOf(path, missing);
    if (missing) {
        // The tree is reset only if it was never loaded or came from a file that existed, so a
        // change kept in memory after a failed write survives while the file stays absent.
        if (!s.loaded || s.stamp.exists) {
            s.tree = RegKey{RootName(root), {}, {}};
            s.kept.clear();
            s.version5 = false;
        }
        s.loaded = true;
        s.stamp = Stamp{};
        return true;
    }
    if (!stamp) return false;
    // An unchanged file keeps the cached tree, including changes that only live in memory.
    if (s.loaded && *stamp == s.stamp) return true;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return false;
    const RegParse parsed = ParseRegText(bytes, root);
    // A changed file is rebuilt from scratch, so changes held only in memory are dropped here.
    s.tree = RegKey{RootName(root), {}, {}};
    ApplyOps(s.tree, root, parsed.ops);
    s.kept = parsed.kept;
    s.version5 = parsed.version5;
    for (const QString& problem : parsed.problems) {
        // Each distinct problem text is printed once per root for the life of the store, so
        // rereading the same damaged file stays quiet.
        if (s.reported.contains(problem)) continue;
        s.reported.insert(problem);
        std::fprintf(stderr, "taskloom: registry file %s, %s (kept, not loaded)\n",
                     qPrintable(path), qPrintable(problem));
    }
    s.loaded = true;
    s.stamp = *stamp;
    return true;
}

std::optional<RegValue> RegStore::readValue(Root root, const QString& keyPath,
                                            const QString& name) {
    // A failed refresh is ignored here and the cached tree answers.
    refresh(root);
    const RegKey* key = roots_[size_t(root)].tree.find(SplitKeyPath(keyPath));
    const RegValue* value = key ? key->value(name) : nullptr;
    if (!value) return std::nullopt;
    return *value;
}

bool RegStore::keyExists(Root root, const QString& keyPath) {
    refresh(root);
    return roots_[size_t(root)].tree.find(SplitKeyPath(keyPath)) != nullptr;
}

QStringList RegStore::valueNames(Root root, const QString& keyPath) {
    refresh(root);
    QStringList names;
    if (const RegKey* key = roots_[size_t(root)].tree.find(SplitKeyPath(keyPath)))
        for (const auto& v : key->values)
            names << v.first;
    return names;
}

QStringList RegStore::subkeyNames(Root root, const QString& keyPath) {
    refresh(root);
    QStringList names;
    if (const RegKey* key = roots_[size_t(root)].tree.find(SplitKeyPath(keyPath)))
        for (const RegKey& sub : key->subkeys)
            names << sub.name;
    return names;
}

bool RegStore::update(Root root, const std::function<bool(RegKey& tree)>& change) {
    RootState& s = roots_[size_t(root)];
    // Without a folder, the change is still applied to the refreshed tree so later reads see it,
    // and false reports that nothing was saved.
    if (!EnsureFolder(folder_)) {
        refresh(root);
        change(s.tree);
        return false;
    }
    // The data file is replaced by rename, so a separate lock file carries the lock.
    tl::FileLock lock(folder_ + u'/' + RootName(root) + QStringLiteral(".lock"), kLockWaitMs);
    if (!lock.locked() || !refresh(root)) {
        // Without the lock a write could undo another process's; with an unreadable file it
        // would replace it with what little we know. The change stays in memory only.
        change(s.tree);
        return false;
    }
    // A change that reports no alteration skips the write and counts as success.
    if (!change(s.tree)) return true;
    if (!writeFileAtomically(writePathOf(root), WriteRegText(root, s.tree, s.kept, s.version5)))
        return false;
    bool missing = false;
    // Stat follows the link, so this records the stamp of the file just written. If stat fails,
    // the old stamp stays and the next read simply reparses.
    if (const std::optional<Stamp> stamp = stampOf(fileOf(root), missing)) s.stamp = *stamp;
    return true;
}

bool RegStore::createKey(Root root, const QString& keyPath) {
    if (!ValidPath(keyPath)) return false;
    const QStringList path = SplitKeyPath(keyPath);
    return update(root, [&](RegKey& tree) {
        // An existing key makes update return true without writing.
        if (tree.find(path)) return false;
        tree.ensure(path);
        return true;
    });
}

bool RegStore::writeValue(Root root, const QString& keyPath, const QString& name,
                          const RegValue& value) {
    if (!ValidPath(keyPath) || !IsStorableName(name)) return false;
    const QStringList path = SplitKeyPath(keyPath);
    // Lone surrogates are replaced before the comparison below, so a value equal to the stored one
    // after cleaning causes no rewrite.
    const QString valueName = ValidText(name);
    RegValue stored = value;
    stored.text = ValidText(stored.text);
    return update(root, [&](RegKey& tree) {
        RegKey& key = tree.ensure(path);
        const RegValue* old = key.value(valueName);
        if (old && *old == stored) return false;
        key.setValue(valueName, stored);
        return true;
    });
}

bool RegStore::deleteValue(Root root, const QString& keyPath, const QString& name) {
    const QStringList path = SplitKeyPath(keyPath);
    return update(root, [&](RegKey& tree) {
        RegKey* key = tree.find(path);
        // A missing key or value leaves the tree unaltered, so update still returns true when the
        // lock and reread succeed.
        return key && key->removeValue(name);
    });
}

bool RegStore::deleteKey(Root root, const QString& keyPath) {
    const QStringList path = SplitKeyPath(keyPath);
    // An empty path would name the root itself.
    if (path.isEmpty()) return false;
    return update(root, [&](RegKey& tree) { return tree.remove(path); });
}

bool RegStore::exportKey(Root root, const QString& keyPath, const QString& file) {
    refresh(root);
    const QStringList path = SplitKeyPath(keyPath);
    const RegKey* key = roots_[size_t(root)].tree.find(path);
    return key && writeFileAtomically(file, ExportRegText(root, path, *key));
}

bool RegStore::importFile(const QString& file, QStringList* problems) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) return false;
    // No root filter here, so the file may change any root; ApplyOps picks out the operations of
    // the root it is given.
    const RegParse parsed = ParseRegText(bytes);
    if (problems) *problems = parsed.problems;
    bool ok = true;
    for (int r = 0; r < kRootCount; ++r) {
        const Root root = Root(r);
        const bool touched = std::any_of(parsed.ops.begin(), parsed.ops.end(),
                                         [&](const RegOp& op) { return op.root == root; });
        if (!touched) continue;
        // update is evaluated before "&& ok", so a failure in one root still lets every later root
        // be written.
        ok = update(root,
                    [&](RegKey& tree) {
                        // The copy is compared afterwards so that an import that changes nothing
                        // does not rewrite the file.
                        const RegKey before = tree;
                        ApplyOps(tree, root, parsed.ops);
                        return !(tree == before);
                    }) &&
             ok;
    }
    return ok;
}

bool RegStore::writeFileAtomically(const QString& path, const QByteArray& data) {
    // The file is written with mode 0600, like the folder, because settings may hold private data.
    return WriteFileAtomically(path, data, 0600);
}

}  // namespace tl::reg
