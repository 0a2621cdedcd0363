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
    // One past the node's last descendant.
    int subtreeEnd(int index) const;
    // Whether the node is the ancestor itself or lies below it.
    bool inSubtree(int index, int ancestor) const;
    // The node's direct children (-1: the top nodes), in order.
    QList<int> children(int parent) const;
    // Moves the node with its descendants to the end of the children of newParent (-1: the top
    // level). Returns the node's new index, or -1 when newParent is the node or lies below it
    // or an index is out of range.
    int moveSubtree(int index, int newParent);
    // Removes the node with its descendants; returns their ids in tree order.
    QStringList removeSubtree(int index);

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

// The child of parent (-1: a top node) whose display name is exactly name, except the node
// except; -1 if none.
int FindChildNamed(const GroupTree& tree, int parent, const QString& name, const QString& iniPath,
                   int except = -1);

// The outcome of a change of the group tree. A refused edit changes nothing. An edit made in
// memory stays made when a file cannot be written (saved is then false). The caller holds the
// library lock around the edit.
struct GroupEdit {
    bool ok = false;         // the edit was made
    QString message;         // why it was refused
    bool saved = false;      // groups12.dat and groups12.ini were written
    int index = -1;          // the edited node's index after the edit
    QString id;              // the edited group's id
    QStringList removedIds;  // a delete: the ids of the removed nodes, in tree order
};

// A new group under the parent node with a new GUID: refused with an empty name or when a child of
// the parent already has the name (exact comparison). The tree is saved, then Name and Path are
// written in the new section.
GroupEdit NewGroup(GroupTree& tree, int parent, const QString& name, const QString& path,
                   const QString& dataFolder);
// A new display name: refused for the root, an empty name or the name of a sibling (exact
// comparison; the group's own name in other case passes). The tree is saved, then Name written.
GroupEdit RenameGroup(GroupTree& tree, int index, const QString& name, const QString& dataFolder);
// The group with its sub-groups becomes the last child of newParent: refused for the root, for
// a target that is the group or lies below it, and when the target has a child of the same
// name. The tree is saved.
GroupEdit MoveGroup(GroupTree& tree, int index, int newParent, const QString& dataFolder);
// Removes the group with its sub-groups (never the root), erases their sections from
// groups12.ini and saves the tree; removedIds lets the caller deal with their macros. Whether
// a group with macros or sub-groups may go is the caller's decision.
GroupEdit DeleteGroup(GroupTree& tree, int index, const QString& dataFolder);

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
