/*
 * Keeps the macro library's group hierarchy. GroupTree stores its nodes in one vector in
 * depth-first order, each with a level and a parent index. The tree file holds one id per line,
 * indented by tabs. Names, folders and the Linked flag live in an INI file keyed by group id, so
 * every edit changes the tree and then saves the tree file and the INI, each replaced with a
 * ".bak" backup. The edit functions check their input first and report through GroupEdit. The file
 * also migrates an old name-keyed library and reads and writes the CurGroup and auto-logon
 * settings.
 */
#include "manager/groups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUuid>

#include "manager/macrolist.h"
#include "platform/atomicfile.h"
#include "platform/inifile.h"
#include "platform/textcodec.h"

namespace {

// The tree file is UTF-16; a file without any zero byte cannot be (every line holds ASCII
// characters), so it was saved by hand as 8-bit text and is read as such.
QString DecodeTreeText(const QByteArray& bytes) {
    // mark receives the length of any byte-order mark, which is skipped when decoding.
    int mark = 0;
    const TextEncoding announced = DetectEncoding(bytes, &mark);
    if (announced == TextEncoding::Utf16LE || announced == TextEncoding::Utf16BE)
        return DecodeAs(announced, bytes.constData() + mark, bytes.size() - mark);
    if (!bytes.contains('\0')) return DecodeText(bytes);
    // Zero bytes without a mark are taken as UTF-16 little-endian.
    return DecodeAs(TextEncoding::Utf16LE, bytes.constData(), bytes.size());
}

// The INI file, or nothing when it exists but cannot be read (a missing one reads empty).
// The group settings file is replaced whole, keeping the previous one as ".bak".
bool SaveGroupsIni(const tl::IniDocument& ini, const QString& path) {
    return tl::ReplaceKeepingBackup(path, ini.toBytes(), QLatin1String(kGroupsBackupSuffix));
}

// Any load result other than Ok or Missing gives nullopt, which callers take as "do not write".
std::optional<tl::IniDocument> LoadIni(const QString& path) {
    tl::IniDocument ini;
    const auto result = ini.load(path);
    if (result == tl::IniDocument::LoadResult::Ok || result == tl::IniDocument::LoadResult::Missing)
        return ini;
    return std::nullopt;
}

QString NameIn(const std::optional<tl::IniDocument>& ini, const QString& id) {
    // The root always shows the all-macros label; a group without a Name gets kMissingGroupName.
    if (id == QLatin1String(kRootGroupId)) return QString::fromLatin1(kAllMacrosGroup);
    if (ini) {
        if (auto name = ini->value(id, QStringLiteral("Name"))) return *name;
    }
    return QString::fromLatin1(kMissingGroupName);
}

}  // namespace

QString NewGroupId() {
    // Braced and upper-case: 38 characters, which is the form IsGroupId accepts.
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

bool IsGroupId(const QString& text) {
    // 38 characters are the braces plus 36 UUID characters; the round trip then rejects lower-case
    // and other spellings.
    if (text.size() != 38 || text.front() != u'{' || text.back() != u'}') return false;
    const QUuid uuid(text);
    return !uuid.isNull() && uuid.toString(QUuid::WithBraces).toUpper() == text;
}

QString GroupTree::id(int index) const {
    const Node& n = node(index);
    // A node without data reads as an empty id.
    return n.data ? n.data->id() : QString();
}

int GroupTree::addChild(int parent, const QString& id) {
    // The new node goes after the parent's last descendant, keeping depth-first order.
    size_t at = nodes_.size();
    int level = 0;
    if (parent >= 0) {
        level = nodes_.at(size_t(parent)).level + 1;
        at = size_t(parent) + 1;
        // Nodes at the new level or deeper belong to the parent's subtree. Example: A(0), B(1),
        // C(2), D(0) with addChild(0) skips B and C and inserts at 3.
        while (at < nodes_.size() && nodes_[at].level >= level)
            ++at;
    }
    // Parent indices at or after the insert point move up by one; top-level parents (-1) are
    // unaffected.
    for (Node& n : nodes_)
        if (n.parent >= int(at)) ++n.parent;
    Node n;
    n.data = std::make_unique<TNewGroupId>(id);
    n.level = level;
    n.parent = parent;
    nodes_.insert(nodes_.begin() + qsizetype(at), std::move(n));
    return int(at);
}

int GroupTree::find(const QString& id) const {
    for (int i = 0; i < count(); ++i)
        if (this->id(i) == id) return i;
    return -1;
}

int GroupTree::subtreeEnd(int index) const {
    const int level = node(index).level;
    // end is exclusive: the first node not deeper than index.
    int end = index + 1;
    while (end < count() && nodes_[size_t(end)].level > level)
        ++end;
    return end;
}

bool GroupTree::inSubtree(int index, int ancestor) const {
    // A node counts as inside its own subtree.
    return ancestor >= 0 && index >= ancestor && index < subtreeEnd(ancestor);
}

QList<int> GroupTree::children(int parent) const {
    QList<int> list;
    for (int i = 0; i < count(); ++i)
        if (nodes_[size_t(i)].parent == parent) list << i;
    return list;
}

int GroupTree::moveSubtree(int index, int newParent) {
    // newParent -1 puts the subtree at top level; moving into itself or a descendant is refused.
    if (index < 0 || index >= count() || newParent < -1 || newParent >= count() ||
        inSubtree(newParent, index))
        return -1;
    const int end = subtreeEnd(index);
    const int size = end - index;
    std::vector<Node> moved(std::make_move_iterator(nodes_.begin() + index),
                            std::make_move_iterator(nodes_.begin() + end));
    nodes_.erase(nodes_.begin() + index, nodes_.begin() + end);
    // Parents past the removed range move down; parents inside the moved nodes are rebased later.
    for (Node& n : nodes_)
        if (n.parent >= end) n.parent -= size;
    // newParent is re-indexed to match the shortened vector.
    if (newParent >= end) newParent -= size;

    // The subtree goes after the new parent's last descendant, keeping depth-first order.
    const int at = newParent >= 0 ? subtreeEnd(newParent) : count();
    for (Node& n : nodes_)
        if (n.parent >= at) n.parent += size;
    // Example: a subtree at level 2 moved under a level-0 parent gets shift 1-2 = -1 on every
    // node.
    const int shift = (newParent >= 0 ? nodes_[size_t(newParent)].level + 1 : 0) - moved[0].level;
    for (size_t j = 0; j < moved.size(); ++j) {
        moved[j].level += shift;
        // Inner parents move with the block, e.g. from index 4 to at 1, an old parent 4 becomes 1.
        moved[j].parent = j == 0 ? newParent : moved[j].parent - index + at;
    }
    nodes_.insert(nodes_.begin() + at, std::make_move_iterator(moved.begin()),
                  std::make_move_iterator(moved.end()));
    return at;
}

QStringList GroupTree::removeSubtree(int index) {
    QStringList ids;
    if (index < 0 || index >= count()) return ids;
    const int end = subtreeEnd(index);
    for (int i = index; i < end; ++i)
        ids << id(i);
    nodes_.erase(nodes_.begin() + index, nodes_.begin() + end);
    for (Node& n : nodes_)
        if (n.parent >= end) n.parent -= end - index;
    return ids;
}

std::optional<QString> GroupTree::fromBytes(const QByteArray& bytes) {
    clear();
    // Byte-order mark characters belong to no line: kept, a first id starting with one would
    // read as a mark once the unmarked file is written again.
    QString text = DecodeTreeText(bytes);
    // Marks are removed anywhere in the text, not only at the start.
    text.remove(QChar(0xFEFF));
    text.remove(QChar(0xFFFE));
    int previous = -1;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        qsizetype depth = 0;
        while (depth < line.size() && line[depth] == u'\t')
            ++depth;
        // Tabs are counted first, then lines with only whitespace are skipped.
        if (line.trimmed().isEmpty()) continue;  // blank line
        const QString id = line.mid(depth).toString();
        // A line with tabs but no id stands for the root id.
        const QString nodeId = id.isEmpty() ? QString::fromLatin1(kRootGroupId) : id;
        if (previous < 0) {
            previous = addChild(-1, nodeId);
            continue;
        }
        const int previousLevel = nodes_[size_t(previous)].level;
        int parent;
        // Same depth gives a sibling, one deeper gives a child of the previous node, shallower
        // walks up.
        if (depth == previousLevel) {
            parent = nodes_[size_t(previous)].parent;
        } else if (depth == previousLevel + 1) {
            parent = previous;
        } else if (depth < previousLevel) {
            int a = nodes_[size_t(previous)].parent;
            while (a >= 0 && nodes_[size_t(a)].level > depth)
                a = nodes_[size_t(a)].parent;
            // Example: previous node at level 3, line depth 1: the walk stops at the level-1
            // ancestor, and the new node becomes that ancestor's sibling.
            parent = a >= 0 ? nodes_[size_t(a)].parent : -1;
        } else {
            // A line more than one level deeper than the one before it has no parent.
            return QStringLiteral("Invalid level (%1) for item \"%2\"").arg(depth).arg(id);
        }
        // Loading only ever appends: the parent is an ancestor of the last node.
        Node n;
        n.data = std::make_unique<TNewGroupId>(nodeId);
        n.level = parent >= 0 ? nodes_[size_t(parent)].level + 1 : 0;
        n.parent = parent;
        nodes_.push_back(std::move(n));
        previous = count() - 1;
    }
    return std::nullopt;
}

QByteArray GroupTree::toBytes() const {
    QString text;
    for (int i = 0; i < count(); ++i) {
        const QString nodeId = id(i);
        // One tab per level, the inverse of fromBytes.
        text += QString(nodes_[size_t(i)].level, u'\t');
        text += nodeId.isEmpty() ? QString::fromLatin1(kRootGroupId) : nodeId;
        text += QStringLiteral("\r\n");
    }
    return EncodeAs(TextEncoding::Utf16LE, text);
}

std::optional<QString> GroupTree::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        clear();
        // A failed read leaves an empty tree.
        return QStringLiteral("Cannot read the group tree: %1").arg(file.errorString());
    }
    return fromBytes(file.readAll());
}

bool GroupTree::save(const QString& path) const {
    // An empty tree is not written and counts as saved, so the file already there is kept.
    if (nodes_.empty()) return true;
    return tl::ReplaceKeepingBackup(path, toBytes(), QLatin1String(kGroupsBackupSuffix));
}

QString GroupTree::nodeName(int index, const QString& iniPath) const {
    // The INI is read again on every call.
    return NameIn(LoadIni(iniPath), id(index));
}

QList<GroupListEntry> GroupTree::groupList(const QString& iniPath) const {
    const auto ini = LoadIni(iniPath);
    // Paths are built top-down: a node's parent always comes before it.
    std::vector<QString> paths(nodes_.size());
    QList<GroupListEntry> list;
    for (int i = 0; i < count(); ++i) {
        const Node& n = nodes_[size_t(i)];
        // The root is left out; its children get no prefix because the root's path stays empty.
        // Example: root, Work, Reports gives Work\Reports.
        if (n.parent < 0 && id(i) == QLatin1String(kRootGroupId)) continue;  // the root
        const QString name = NameIn(ini, id(i));
        const QString& above = n.parent >= 0 ? paths[size_t(n.parent)] : QString();
        paths[size_t(i)] = above.isEmpty() ? name : above + u'\\' + name;
        list.append({paths[size_t(i)], id(i)});
    }
    return list;
}

QString GroupFolder(const QString& iniPath, const QString& id, const QString& dataFolder) {
    // An empty id, an unreadable INI, or a missing or empty Path all give the data folder.
    if (id.isEmpty()) return dataFolder;
    const auto ini = LoadIni(iniPath);
    if (!ini) return dataFolder;
    const auto path = ini->value(id, QStringLiteral("Path"));
    return path && !path->isEmpty() ? *path : dataFolder;
}

std::optional<QString> CreateFirstGroup(const QString& dataFolder, GroupTree& tree,
                                        MacroList& macros) {
    const QString iniPath = dataFolder + u'/' + QLatin1String(kGroupsIniName);
    auto ini = LoadIni(iniPath);
    // An INI file that exists but cannot be read is not replaced: it may hold the groups.
    if (!ini) return std::nullopt;
    const QString id = NewGroupId();
    const QString settings = QString::fromLatin1(kGroupSettingsSection);
    // CurGroup 1 is the new group: on the cleared tree the root gets index 0 and its child index
    // 1.
    ini->setValue(settings, QStringLiteral("VER"), QString::fromLatin1(kLibraryVersion));
    ini->setValue(id, QStringLiteral("Name"), QString::fromLatin1(kFirstGroupName));
    ini->setValue(id, QStringLiteral("Path"), dataFolder);
    ini->setValue(settings, QStringLiteral("CurGroup"), QStringLiteral("1"));
    // The INI is saved first; if that fails, neither the tree nor the macros change.
    if (!SaveGroupsIni(*ini, iniPath)) return std::nullopt;

    tree.clear();
    const int root = tree.addChild(-1, QString::fromLatin1(kRootGroupId));
    tree.addChild(root, id);
    // Every record moves to the new group with run state I, in memory only.
    for (int i = 0; i < macros.count(); ++i) {
        TSchedFields f = macros.ReadSchedFields(i);
        f.groupId = id;
        f.runState = QStringLiteral("I");
        macros.WriteSchedFields(i, f);
    }
    if (!tree.save(dataFolder + u'/' + QLatin1String(kGroupsTreeName))) return std::nullopt;
    return id;
}

bool MigrateOldLibrary(const QString& dataFolder) {
    const QDir dir(dataFolder);
    const QString oldIniPath = dir.filePath(QLatin1String(kOldGroupsIniName));
    // Migration runs only while the new INI is absent and all three old files exist.
    if (QFileInfo::exists(dir.filePath(QLatin1String(kGroupsIniName))) ||
        !QFileInfo::exists(oldIniPath) ||
        !QFileInfo::exists(dir.filePath(QLatin1String(kOldGroupsTreeName))) ||
        !QFileInfo::exists(dir.filePath(QLatin1String(kOldMacroFileName))))
        return false;
    tl::IniDocument oldIni;
    if (oldIni.load(oldIniPath) != tl::IniDocument::LoadResult::Ok) return false;
    const QString settings = QString::fromLatin1(kGroupSettingsSection);
    // A VER key means the INI is already in the current form.
    if (oldIni.value(settings, QStringLiteral("VER"))) return false;

    QFile treeFile(dir.filePath(QLatin1String(kOldGroupsTreeName)));
    QFile macroFile(dir.filePath(QLatin1String(kOldMacroFileName)));
    if (!treeFile.open(QIODevice::ReadOnly) || !macroFile.open(QIODevice::ReadOnly)) return false;
    const QString treeText = DecodeTreeText(treeFile.readAll());
    const QString macroText = DecodeTreeText(macroFile.readAll());

    MacroList macros;
    for (QStringView line : QStringView(macroText).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        if (!line.isEmpty()) macros.lines().append(line.toString());
    }

    tl::IniDocument ini;
    QHash<QString, QString> idOfName;  // upper-cased old name -> new id
    // Each old section except the settings becomes a group with a fresh id; macro records match it
    // regardless of case.
    for (const QString& name : oldIni.sections()) {
        if (name.compare(settings, Qt::CaseInsensitive) == 0) continue;
        const QString id = NewGroupId();
        idOfName.insert(name.toUpper(), id);
        ini.setValue(id, QStringLiteral("Name"), name);
        const QString path = oldIni.value(name, QStringLiteral("Path")).value_or(QString());
        // An empty old Path falls back to the data folder.
        ini.setValue(id, QStringLiteral("Path"), path.isEmpty() ? dataFolder : path);
        for (int i = 0; i < macros.count(); ++i) {
            TSchedFields f = macros.ReadSchedFields(i);
            if (f.groupId.compare(name, Qt::CaseInsensitive) != 0) continue;
            f.groupId = id;
            f.runState = QStringLiteral("I");
            macros.WriteSchedFields(i, f);
        }
    }

    // Old tree lines name their group; a whole name is replaced, never a part of one (a group
    // called "A" must not change the ids or names that merely contain an "A").
    QString newTree;
    for (QStringView line : QStringView(treeText).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.trimmed().isEmpty()) continue;
        qsizetype depth = 0;
        while (depth < line.size() && line[depth] == u'\t')
            ++depth;
        QString name = line.mid(depth).toString();
        name.replace(QLatin1String(kAllMacrosGroup), QLatin1String(kRootGroupId));
        // Upper-cased to match the keys of idOfName; a line with no matching group keeps its
        // upper-cased text.
        name = name.toUpper();
        newTree +=
            line.left(depth).toString() + idOfName.value(name, name) + QStringLiteral("\r\n");
    }

    ini.setValue(settings, QStringLiteral("VER"), QString::fromLatin1(kLibraryVersion));
    // CurGroup is carried over, or set to the root id when the old INI has none.
    ini.setValue(settings, QStringLiteral("CurGroup"),
                 oldIni.value(settings, QStringLiteral("CurGroup"))
                     .value_or(QString::fromLatin1(kRootGroupId)));
    // The INI is written last: its existence stops a second migration, so a failure in an earlier
    // step leaves the migration open to a retry.
    if (!macros.save(dir.filePath(QLatin1String(kMacroFileName)))) return false;
    const QByteArray treeBytes =
        QByteArray("\xFF\xFE", 2) + EncodeAs(TextEncoding::Utf16LE, newTree);
    if (!tl::ReplaceKeepingBackup(dir.filePath(QLatin1String(kGroupsTreeName)), treeBytes,
                                  QLatin1String(kGroupsBackupSuffix)))
        return false;
    return SaveGroupsIni(ini, dir.filePath(QLatin1String(kGroupsIniName)));
}

bool IsLinkedGroup(const QString& iniPath, const QString& id) {
    if (id.isEmpty()) return false;
    const auto ini = LoadIni(iniPath);
    if (!ini) return false;
    const auto linked = ini->value(id, QStringLiteral("Linked"));
    bool ok = false;
    // Only a value that parses as the integer 1 marks the group as linked.
    return linked && linked->toInt(&ok) == 1 && ok;
}

bool IsMacroFileName(const QString& baseName) {
    if (baseName.isEmpty()) return false;
    for (const QChar c : baseName) {
        // Control characters and DEL are refused, as are the characters listed below.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
        if (QStringView(u"\\/:*?\"<>|").contains(c)) return false;
    }
    return true;
}

QList<int> ShowGroupRecords(MacroList& macros, const QString& iniPath, const QString& groupId,
                            const QString& dataFolder) {
    QList<int> shown;
    // The all-macros id and the root id both show every record, in list order.
    if (groupId == QLatin1String(kAllMacrosGroup) || groupId == QLatin1String(kRootGroupId)) {
        for (int i = 0; i < macros.count(); ++i)
            shown << i;
        return shown;
    }
    const bool linked = IsLinkedGroup(iniPath, groupId);
    const QDir folder(GroupFolder(iniPath, groupId, dataFolder));
    if (linked) {
        const QStringList files =
            folder.entryList({QStringLiteral("*.scp")}, QDir::Files | QDir::Hidden, QDir::Name);
        for (const QString& file : files) {
            // The name filter ignores case on some systems; only ".scp" itself names a script.
            if (!file.endsWith(QLatin1String(".scp"))) continue;
            const QString name = file.chopped(4);
            // A name with a ":" would split the record; other forbidden names cannot be macros.
            if (!IsMacroFileName(name) || macros.FindMacro(name) >= 0) continue;
            macros.lines() << DefaultMacroLine(name, groupId);
        }
    }
    for (int i = 0; i < macros.count(); ++i) {
        const TSchedFields f = macros.ReadSchedFields(i);
        if (f.groupId != groupId) continue;
        // In a linked group, records whose script file is gone are hidden.
        if (linked && !QFileInfo(folder.filePath(f.name + QLatin1String(".scp"))).isFile())
            continue;
        shown << i;
    }
    return shown;
}

namespace {

bool WriteSetting(const QString& iniPath, const QString& section, const QString& key,
                  const QString& value) {
    auto ini = LoadIni(iniPath);
    if (!ini) return false;
    ini->setValue(section, key, value);
    return SaveGroupsIni(*ini, iniPath);
}

std::optional<int> ReadNumber(const QString& iniPath, const QString& section, const QString& key) {
    const auto ini = LoadIni(iniPath);
    if (!ini) return std::nullopt;
    const auto text = ini->value(section, key);
    if (!text) return std::nullopt;
    bool ok = false;
    const int number = text->toInt(&ok, 10);
    return ok ? std::optional<int>(number) : std::nullopt;
}

}  // namespace

std::optional<int> ReadCurGroup(const QString& iniPath, const GroupTree& tree) {
    const auto index =
        ReadNumber(iniPath, QString::fromLatin1(kGroupSettingsSection), QStringLiteral("CurGroup"));
    // The stored index must lie within the tree as loaded.
    if (!index || *index < 0 || *index >= tree.count()) return std::nullopt;
    return index;
}

bool WriteCurGroup(const QString& iniPath, int index) {
    return WriteSetting(iniPath, QString::fromLatin1(kGroupSettingsSection),
                        QStringLiteral("CurGroup"), QString::number(index));
}

int ReadAutoLogonMacro(const QString& iniPath) {
    const auto index =
        ReadNumber(iniPath, QString::fromLatin1(kAutoLogonSection), QStringLiteral("MACRO"));
    // A missing, unreadable or negative value gives -1.
    return index && *index >= 0 ? *index : -1;
}

bool WriteAutoLogonMacro(const QString& iniPath, int index) {
    return WriteSetting(iniPath, QString::fromLatin1(kAutoLogonSection), QStringLiteral("MACRO"),
                        QString::number(index < 0 ? -1 : index));
}

namespace {

bool IsRoot(const GroupTree& tree, int index) {
    // The root is a top-level node with the root id.
    return tree.node(index).parent < 0 && tree.id(index) == QLatin1String(kRootGroupId);
}

QString TreePath(const QString& dataFolder) {
    return QDir(dataFolder).filePath(QLatin1String(kGroupsTreeName));
}

QString IniPathIn(const QString& dataFolder) {
    return QDir(dataFolder).filePath(QLatin1String(kGroupsIniName));
}

GroupEdit Refuse(const QString& message) {
    GroupEdit edit;
    edit.message = message;
    return edit;
}

GroupEdit Done(int index, const QString& id, bool saved) {
    GroupEdit edit;
    edit.ok = true;
    edit.saved = saved;
    edit.index = index;
    edit.id = id;
    return edit;
}

// Writes keys of one section; an INI file that cannot be read is never replaced.
bool WriteGroupKeys(const QString& iniPath, const QString& id,
                    const QList<std::pair<QString, QString>>& keys) {
    auto ini = LoadIni(iniPath);
    if (!ini) return false;
    for (const auto& [key, value] : keys)
        ini->setValue(id, key, value);
    return SaveGroupsIni(*ini, iniPath);
}

}  // namespace

int FindChildNamed(const GroupTree& tree, int parent, const QString& name, const QString& iniPath,
                   int except) {
    const auto ini = LoadIni(iniPath);
    // Names are compared exactly, case included; except lets a rename or move skip the group
    // itself.
    for (int child : tree.children(parent))
        if (child != except && NameIn(ini, tree.id(child)) == name) return child;
    return -1;
}

GroupEdit NewGroup(GroupTree& tree, int parent, const QString& name, const QString& path,
                   const QString& dataFolder) {
    if (parent < 0 || parent >= tree.count()) return Refuse(QStringLiteral("No such group."));
    if (name.isEmpty()) return Refuse(QStringLiteral("Please enter a name for this group."));
    const QString iniPath = IniPathIn(dataFolder);
    if (FindChildNamed(tree, parent, name, iniPath) >= 0)
        return Refuse(name + QStringLiteral(" already exists."));
    const QString id = NewGroupId();
    // The tree changes in memory even if saving fails; saved reports whether both files were
    // written.
    const int index = tree.addChild(parent, id);
    // Both saves are tried, even when the first fails.
    const bool treeSaved = tree.save(TreePath(dataFolder));
    const bool iniSaved = WriteGroupKeys(
        iniPath, id, {{QStringLiteral("Name"), name}, {QStringLiteral("Path"), path}});
    return Done(index, id, treeSaved && iniSaved);
}

GroupEdit RenameGroup(GroupTree& tree, int index, const QString& name, const QString& dataFolder) {
    if (index < 0 || index >= tree.count() || IsRoot(tree, index))
        return Refuse(QStringLiteral("This group cannot be renamed."));
    if (name.isEmpty()) return Refuse(QStringLiteral("Please enter a name for this group."));
    const QString iniPath = IniPathIn(dataFolder);
    if (FindChildNamed(tree, tree.node(index).parent, name, iniPath, index) >= 0)
        return Refuse(QStringLiteral("New group name already exists - operation cancelled."));
    // A rename leaves the tree unchanged, but the tree is saved again anyway.
    const bool treeSaved = tree.save(TreePath(dataFolder));
    const bool iniSaved = WriteGroupKeys(iniPath, tree.id(index), {{QStringLiteral("Name"), name}});
    return Done(index, tree.id(index), treeSaved && iniSaved);
}

GroupEdit MoveGroup(GroupTree& tree, int index, int newParent, const QString& dataFolder) {
    if (index < 0 || index >= tree.count() || IsRoot(tree, index))
        return Refuse(QStringLiteral("This group cannot be moved."));
    if (newParent < 0 || newParent >= tree.count()) return Refuse(QStringLiteral("No such group."));
    if (tree.inSubtree(newParent, index))
        return Refuse(QStringLiteral("A group cannot be moved into itself or its sub-groups."));
    const QString iniPath = IniPathIn(dataFolder);
    // The name is read before the move; the id, not the index, keeps identifying the group.
    const QString name = tree.nodeName(index, iniPath);
    if (FindChildNamed(tree, newParent, name, iniPath, index) >= 0)
        return Refuse(QStringLiteral("A group called ") + name +
                      QStringLiteral(" already exists here."));
    const QString id = tree.id(index);
    const int moved = tree.moveSubtree(index, newParent);
    return Done(moved, id, tree.save(TreePath(dataFolder)));
}

GroupEdit DeleteGroup(GroupTree& tree, int index, const QString& dataFolder) {
    if (index < 0 || index >= tree.count() || IsRoot(tree, index))
        return Refuse(QStringLiteral("This group cannot be deleted."));
    const QString iniPath = IniPathIn(dataFolder);
    const QString id = tree.id(index);
    const QStringList removed = tree.removeSubtree(index);
    bool iniSaved = false;
    // The sections of every removed group are deleted; an unreadable INI is left alone and saved
    // stays false.
    if (auto ini = LoadIni(iniPath)) {
        for (const QString& gone : removed)
            ini->removeSection(gone);
        iniSaved = SaveGroupsIni(*ini, iniPath);
    }
    // An empty tree is not written; the root stays, so this only happens for a tree without one.
    const bool treeSaved = tree.save(TreePath(dataFolder));
    // Index -1 because the group no longer exists in the tree.
    GroupEdit edit = Done(-1, id, treeSaved && iniSaved && tree.count() > 0);
    edit.removedIds = removed;
    return edit;
}
