// The group tree of the macro library and the per-group settings file. The tree file holds one
// line per node in depth-first order: as many TABs as the node's depth, then its id. The INI
// file holds per group id its Name, Path and Linked flag, plus the library settings and the
// pending auto-logon macro.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QString>

class MacroList;

inline constexpr char kGroupsIniName[] = "groups12.ini";
inline constexpr char kGroupsTreeName[] = "groups12.dat";
inline constexpr char kGroupsBackupSuffix[] = ".bak";
inline constexpr char kGroupSettingsSection[] = "***SETTINGS***";
inline constexpr char kAutoLogonSection[] = "AUTOLOGON";
inline constexpr char kLibraryVersion[] = "12";
// The root's id in the tree file; in memory its name (kAllMacrosGroup) stands for it.
inline constexpr char kRootGroupId[] = "0";
inline constexpr char kMissingGroupName[] = "ERROR";
inline constexpr char kFirstGroupName[] = "General";

// A new group id: a GUID in braces with upper-case hexadecimal digits (38 characters).
QString NewGroupId();
bool IsGroupId(const QString& text);

// The id a tree node carries; owned by its node.
class TNewGroupId {
public:
    explicit TNewGroupId(QString id) : id_(std::move(id)) {}
    const QString& id() const { return id_; }
    void setId(const QString& id) { id_ = id; }

private:
    QString id_;
};

// One group as the dialogs list it: its path of names below the root, joined by "\".
struct GroupListEntry {
    QString path;
    QString id;
    bool operator==(const GroupListEntry&) const = default;
};

// The group tree. Nodes are kept in depth-first order, so a node's position is its absolute
// index (the one CurGroup stores).
class GroupTree {
public:
    struct Node {
        std::unique_ptr<TNewGroupId> data;
        int level = 0;
        int parent = -1;  // index, -1 for a top node
    };

    void clear() { nodes_.clear(); }
    int count() const { return int(nodes_.size()); }
    const Node& node(int index) const { return nodes_.at(size_t(index)); }
    QString id(int index) const;
    // Adds a node as the last child of parent (-1: last top node); returns its index.
    int addChild(int parent, const QString& id);
    // The index of the first node with that id, -1 if none.
    int find(const QString& id) const;

    // Rebuilds the tree from the tree file's bytes (UTF-16 little-endian with or without its
    // mark). A level that jumps more than one deeper stops the load with the message, the tree
    // being left as far as built. Nothing on success.
    std::optional<QString> fromBytes(const QByteArray& bytes);
    QByteArray toBytes() const;
    // A missing or unreadable file gives an empty tree and a message.
    std::optional<QString> load(const QString& path);
    // Writes the tree when it has a node (keeping the previous file as path + ".bak"); an empty
    // tree leaves the file alone. False when the write fails.
    bool save(const QString& path) const;

    // The node's display name: the root's name for id "0", else Name of its INI section, else
    // "ERROR".
    QString nodeName(int index, const QString& iniPath) const;
    // Every node but the root, with its path of names below the root.
    QList<GroupListEntry> groupList(const QString& iniPath) const;

private:
    std::vector<Node> nodes_;
};

// The group's folder: its Path in the INI file; the data folder when the id is empty, the
// section or Path is missing or empty, or the file cannot be read.
QString GroupFolder(const QString& iniPath, const QString& id, const QString& dataFolder);

// The first start of a library without a tree file: writes VER, creates the group "General"
// (the data folder as its Path) under the root, moves every record into it with run state "I",
// sets CurGroup to "1" and saves the tree. The records change in memory only. Returns the new
// group's id, or nothing when a file could not be written.
std::optional<QString> CreateFirstGroup(const QString& dataFolder, GroupTree& tree,
                                        MacroList& macros);

// The library of the previous major version: "groups.ini", "groups.dat" and "macros.dat".
inline constexpr char kOldGroupsIniName[] = "groups.ini";
inline constexpr char kOldGroupsTreeName[] = "groups.dat";
inline constexpr char kOldMacroFileName[] = "macros.dat";

// Converts the previous version's library when the data folder has no groups12.ini, has the
// three old files and the old settings carry no VER: every old group gets a GUID (Name and
// Path kept), the tree and the records name groups by those ids, every moved record gets run
// state "I". Writes macros12.dat and groups12.dat, then groups12.ini last, so a conversion
// cut short is done again at the next start. False when nothing was converted.
bool MigrateOldLibrary(const QString& dataFolder);

// Whether the group is linked to its folder (Linked = 1 in its section). The macros of a linked
// group cannot be deleted, renamed or moved to another group, nor its folder changed.
bool IsLinkedGroup(const QString& iniPath, const QString& id);

// Whether a script file's base name can be a macro name: not empty, no control character and
// none of \ / : * ? " < > |.
bool IsMacroFileName(const QString& baseName);

// The records shown for a group, as indexes into the list in file order: every record for the
// root (kAllMacrosGroup or kRootGroupId), else the group's records. For a linked group, first
// a default record is appended for each "*.scp" file of its folder whose base name is a macro
// name that no record of the library carries yet (names stay unique); then the group's records
// whose script file is gone are left out. The added records are kept in memory only.
QList<int> ShowGroupRecords(MacroList& macros, const QString& iniPath, const QString& groupId,
                            const QString& dataFolder);

// CurGroup of the settings section: the absolute tree index of the group selected at the last
// exit. Nothing when it is missing, not a decimal number or no node of the tree; the caller
// then keeps its default selection.
std::optional<int> ReadCurGroup(const QString& iniPath, const GroupTree& tree);
// False when the file cannot be read or written (an unreadable file is never replaced).
bool WriteCurGroup(const QString& iniPath, int index);

// MACRO of the auto-logon section: the index of the macro the next start must run; -1 when
// missing, not a number or negative.
int ReadAutoLogonMacro(const QString& iniPath);
bool WriteAutoLogonMacro(const QString& iniPath, int index);
