// The registry of this platform: keys and typed values under the six roots, one REGEDIT4 text
// file per root in $XDG_CONFIG_HOME/taskloom/ (fallback ~/.config/taskloom/).
//
// Reads take the file as it is on disk (reloaded when it changed). Every change locks the root's
// file, rereads it, applies itself to what is there and replaces the file atomically, so
// processes writing different values at the same time all keep theirs. A damaged file loads
// what can be read, names the rest on standard error and keeps those lines when rewritten.
// There is one view: the 32-bit and 64-bit views of the original platform are the same store.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

#include "platform/regfile.h"

namespace tl::reg {

class RegStore {
public:
    explicit RegStore(QString folder);
    virtual ~RegStore() = default;
    RegStore(const RegStore&) = delete;
    RegStore& operator=(const RegStore&) = delete;

    // $XDG_CONFIG_HOME/taskloom, or ~/.config/taskloom when it is unset or not absolute.
    static QString DefaultFolder();
    // The store of the default folder as the environment names it now.
    static RegStore& Default();

    QString folder() const { return folder_; }
    QString fileOf(Root root) const;

    std::optional<RegValue> readValue(Root root, const QString& keyPath, const QString& name);
    bool keyExists(Root root, const QString& keyPath);
    QStringList valueNames(Root root, const QString& keyPath);
    QStringList subkeyNames(Root root, const QString& keyPath);

    // Changes return true once the file holds them. On a failed write the change stays in
    // memory (later reads see it, a later write saves it) until the file changes on disk.
    bool createKey(Root root, const QString& keyPath);
    bool writeValue(Root root, const QString& keyPath, const QString& name, const RegValue& value);
    bool deleteValue(Root root, const QString& keyPath, const QString& name);
    // Deletes the key with its subkeys; a root itself cannot be deleted.
    bool deleteKey(Root root, const QString& keyPath);
    // Several changes under one lock and one write; the change tells whether it altered the tree.
    bool update(Root root, const std::function<bool(RegKey& tree)>& change);

    // Writes a key and its subkeys as a REGEDIT4 file; false when the key does not exist.
    bool exportKey(Root root, const QString& keyPath, const QString& file);
    // Applies a registry file (REGEDIT4 or version 5, any roots); problems receives what was
    // skipped. False when the file cannot be read or a root's file cannot be written.
    bool importFile(const QString& file, QStringList* problems = nullptr);

protected:
    // Replaces the file with the data: temporary file in the same folder, flush to disk,
    // rename. Tests override it to make writes fail.
    virtual bool writeFileAtomically(const QString& path, const QByteArray& data);

private:
    struct Stamp {
        bool exists = false;
        quint64 dev = 0, ino = 0, size = 0;
        qint64 mtimeNs = 0, ctimeNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct RootState {
        bool loaded = false;
        Stamp stamp;
        RegKey tree;
        std::vector<KeptBlock> kept;
        bool version5 = false;
        QSet<QString> reported;
    };

    // Brings a root up to date with its file; false when the file exists but cannot be read.
    bool refresh(Root root);
    std::optional<Stamp> stampOf(const QString& path, bool& missing) const;
    QString writePathOf(Root root) const;

    QString folder_;
    std::array<RootState, kRootCount> roots_;
};

}  // namespace tl::reg
