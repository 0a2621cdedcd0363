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
    int mark = 0;
    const TextEncoding announced = DetectEncoding(bytes, &mark);
    if (announced == TextEncoding::Utf16LE || announced == TextEncoding::Utf16BE)
        return DecodeAs(announced, bytes.constData() + mark, bytes.size() - mark);
    if (!bytes.contains('\0')) return DecodeText(bytes);
    return DecodeAs(TextEncoding::Utf16LE, bytes.constData(), bytes.size());
}

// The INI file, or nothing when it exists but cannot be read (a missing one reads empty).
std::optional<tl::IniDocument> LoadIni(const QString& path) {
    tl::IniDocument ini;
    const auto result = ini.load(path);
    if (result == tl::IniDocument::LoadResult::Ok || result == tl::IniDocument::LoadResult::Missing)
        return ini;
    return std::nullopt;
}

QString NameIn(const std::optional<tl::IniDocument>& ini, const QString& id) {
    if (id == QLatin1String(kRootGroupId)) return QString::fromLatin1(kAllMacrosGroup);
    if (ini) {
        if (auto name = ini->value(id, QStringLiteral("Name"))) return *name;
    }
    return QString::fromLatin1(kMissingGroupName);
}

}  // namespace

QString NewGroupId() {
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

bool IsGroupId(const QString& text) {
    if (text.size() != 38 || text.front() != u'{' || text.back() != u'}') return false;
    const QUuid uuid(text);
    return !uuid.isNull() && uuid.toString(QUuid::WithBraces).toUpper() == text;
}

QString GroupTree::id(int index) const {
    const Node& n = node(index);
    return n.data ? n.data->id() : QString();
}

int GroupTree::addChild(int parent, const QString& id) {
    // The new node goes after the parent's last descendant, keeping depth-first order.
    size_t at = nodes_.size();
    int level = 0;
    if (parent >= 0) {
        level = nodes_.at(size_t(parent)).level + 1;
        at = size_t(parent) + 1;
        while (at < nodes_.size() && nodes_[at].level >= level)
            ++at;
    }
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

std::optional<QString> GroupTree::fromBytes(const QByteArray& bytes) {
    clear();
    // Byte-order mark characters belong to no line: kept, a first id starting with one would
    // read as a mark once the unmarked file is written again.
    QString text = DecodeTreeText(bytes);
    text.remove(QChar(0xFEFF));
    text.remove(QChar(0xFFFE));
    int previous = -1;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        qsizetype depth = 0;
        while (depth < line.size() && line[depth] == u'\t')
            ++depth;
        if (line.trimmed().isEmpty()) continue;  // blank line
        const QString id = line.mid(depth).toString();
        const QString nodeId = id.isEmpty() ? QString::fromLatin1(kRootGroupId) : id;
        if (previous < 0) {
            previous = addChild(-1, nodeId);
            continue;
        }
        const int previousLevel = nodes_[size_t(previous)].level;
        int parent;
        if (depth == previousLevel) {
            parent = nodes_[size_t(previous)].parent;
        } else if (depth == previousLevel + 1) {
            parent = previous;
        } else if (depth < previousLevel) {
            int a = nodes_[size_t(previous)].parent;
            while (a >= 0 && nodes_[size_t(a)].level > depth)
                a = nodes_[size_t(a)].parent;
            parent = a >= 0 ? nodes_[size_t(a)].parent : -1;
        } else {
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
        return QStringLiteral("Cannot read the group tree: %1").arg(file.errorString());
    }
    return fromBytes(file.readAll());
}

bool GroupTree::save(const QString& path) const {
    if (nodes_.empty()) return true;
    return tl::ReplaceKeepingBackup(path, toBytes(), QLatin1String(kGroupsBackupSuffix));
}

QString GroupTree::nodeName(int index, const QString& iniPath) const {
    return NameIn(LoadIni(iniPath), id(index));
}

QList<GroupListEntry> GroupTree::groupList(const QString& iniPath) const {
    const auto ini = LoadIni(iniPath);
    // Paths are built top-down: a node's parent always comes before it.
    std::vector<QString> paths(nodes_.size());
    QList<GroupListEntry> list;
    for (int i = 0; i < count(); ++i) {
        const Node& n = nodes_[size_t(i)];
        if (n.parent < 0 && id(i) == QLatin1String(kRootGroupId)) continue;  // the root
        const QString name = NameIn(ini, id(i));
        const QString& above = n.parent >= 0 ? paths[size_t(n.parent)] : QString();
        paths[size_t(i)] = above.isEmpty() ? name : above + u'\\' + name;
        list.append({paths[size_t(i)], id(i)});
    }
    return list;
}

QString GroupFolder(const QString& iniPath, const QString& id, const QString& dataFolder) {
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
    ini->setValue(settings, QStringLiteral("VER"), QString::fromLatin1(kLibraryVersion));
    ini->setValue(id, QStringLiteral("Name"), QString::fromLatin1(kFirstGroupName));
    ini->setValue(id, QStringLiteral("Path"), dataFolder);
    ini->setValue(settings, QStringLiteral("CurGroup"), QStringLiteral("1"));
    if (!ini->save(iniPath)) return std::nullopt;

    tree.clear();
    const int root = tree.addChild(-1, QString::fromLatin1(kRootGroupId));
    tree.addChild(root, id);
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
    if (QFileInfo::exists(dir.filePath(QLatin1String(kGroupsIniName))) ||
        !QFileInfo::exists(oldIniPath) ||
        !QFileInfo::exists(dir.filePath(QLatin1String(kOldGroupsTreeName))) ||
        !QFileInfo::exists(dir.filePath(QLatin1String(kOldMacroFileName))))
        return false;
    tl::IniDocument oldIni;
    if (oldIni.load(oldIniPath) != tl::IniDocument::LoadResult::Ok) return false;
    const QString settings = QString::fromLatin1(kGroupSettingsSection);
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
    for (const QString& name : oldIni.sections()) {
        if (name.compare(settings, Qt::CaseInsensitive) == 0) continue;
        const QString id = NewGroupId();
        idOfName.insert(name.toUpper(), id);
        ini.setValue(id, QStringLiteral("Name"), name);
        const QString path = oldIni.value(name, QStringLiteral("Path")).value_or(QString());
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
        name = name.toUpper();
        newTree +=
            line.left(depth).toString() + idOfName.value(name, name) + QStringLiteral("\r\n");
    }

    ini.setValue(settings, QStringLiteral("VER"), QString::fromLatin1(kLibraryVersion));
    ini.setValue(settings, QStringLiteral("CurGroup"),
                 oldIni.value(settings, QStringLiteral("CurGroup"))
                     .value_or(QString::fromLatin1(kRootGroupId)));
    if (!macros.save(dir.filePath(QLatin1String(kMacroFileName)))) return false;
    const QByteArray treeBytes =
        QByteArray("\xFF\xFE", 2) + EncodeAs(TextEncoding::Utf16LE, newTree);
    if (!tl::ReplaceKeepingBackup(dir.filePath(QLatin1String(kGroupsTreeName)), treeBytes,
                                  QLatin1String(kGroupsBackupSuffix)))
        return false;
    return ini.save(dir.filePath(QLatin1String(kGroupsIniName)));
}

bool IsLinkedGroup(const QString& iniPath, const QString& id) {
    if (id.isEmpty()) return false;
    const auto ini = LoadIni(iniPath);
    if (!ini) return false;
    const auto linked = ini->value(id, QStringLiteral("Linked"));
    bool ok = false;
    return linked && linked->toInt(&ok) == 1 && ok;
}

bool IsMacroFileName(const QString& baseName) {
    if (baseName.isEmpty()) return false;
    for (const QChar c : baseName) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
        if (QStringView(u"\\/:*?\"<>|").contains(c)) return false;
    }
    return true;
}

QList<int> ShowGroupRecords(MacroList& macros, const QString& iniPath, const QString& groupId,
                            const QString& dataFolder) {
    QList<int> shown;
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
    return ini->save(iniPath);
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
    return index && *index >= 0 ? *index : -1;
}

bool WriteAutoLogonMacro(const QString& iniPath, int index) {
    return WriteSetting(iniPath, QString::fromLatin1(kAutoLogonSection), QStringLiteral("MACRO"),
                        QString::number(index < 0 ? -1 : index));
}
