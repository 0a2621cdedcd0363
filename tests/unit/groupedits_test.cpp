// Changes of the group tree: new, renamed, moved and deleted groups, with the files saved.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "manager/groups.h"
#include "platform/inifile.h"
#include "tests/support/qtprint.h"

namespace {

// Passes the text's UTF-16 code units to fromBytes as raw bytes, two per character in the
// machine's byte order and with no mark; fromBytes returns an error message only on failure, so
// EXPECT_FALSE checks that the text parsed.
GroupTree Tree(const QString& text) {
    GroupTree tree;
    const QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    EXPECT_FALSE(tree.fromBytes(bytes));
    return tree;
}

// The tree as "id/level/parent" per node, in order.
QStringList Shape(const GroupTree& tree) {
    // Level is the node's depth and parent is an index into the same list, -1 for a top node, so
    // two equal lists describe the same tree.
    QStringList out;
    for (int i = 0; i < tree.count(); ++i)
        out << QString("%1/%2/%3").arg(tree.id(i)).arg(tree.node(i).level).arg(tree.node(i).parent);
    return out;
}

// 0 > A > B > C, 0 > D > E
const QString kTree = "0\n\tA\n\t\tB\n\t\t\tC\n\tD\n\t\tE\n";

// The result is the moved node's new index, or -1 when the move is refused; the subtree is placed
// right after the new parent's last descendant. Case one: A (with B, C) is cut out, leaving 0, D,
// E at indices 0 to 2; it then follows E, so A lands at index 3 with level 3 and parent 2. A new
// parent of -1 makes the node a top node at level 0.
TEST(GroupTreeEdit, MovesSubtrees) {
    const struct {
        const char* what;
        int index, newParent, result;
        QStringList shape;
    } cases[] = {
        {"a subtree below a later node",
         1,
         5,
         3,
         {"0/0/-1", "D/1/0", "E/2/1", "A/3/2", "B/4/3", "C/5/4"}},
        {"a later subtree below an earlier node",
         4,
         2,
         4,
         {
             "0/0/-1",
             "A/1/0",
             "B/2/1",
             "C/3/2",
             "D/3/2",
             "E/4/4",
         }},
        {"a deep node up to the root",
         3,
         0,
         5,
         {"0/0/-1", "A/1/0", "B/2/1", "D/1/0", "E/2/3", "C/1/0"}},
        {"a node to the top level",
         5,
         -1,
         5,
         {"0/0/-1", "A/1/0", "B/2/1", "C/3/2", "D/1/0", "E/0/-1"}},
        {"under itself", 1, 1, -1, {}},
        {"under its descendant", 1, 3, -1, {}},
        {"out of range", 1, 6, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tree per case keeps one case's move from affecting the next.
        GroupTree tree = Tree(kTree);
        const QStringList before = Shape(tree);
        EXPECT_EQ(tree.moveSubtree(c.index, c.newParent), c.result);
        // A refused move must leave the tree exactly as it was.
        EXPECT_EQ(Shape(tree), c.result < 0 ? before : c.shape);
        // The saved form reads back as the same tree.
        GroupTree again;
        // Levels are written as tabs, so reading the saved form back also checks that the shifted
        // depths of a moved subtree were kept.
        EXPECT_FALSE(again.fromBytes(tree.toBytes()));
        EXPECT_EQ(Shape(again), Shape(tree));
    }
}

TEST(GroupTreeEdit, RemovesSubtrees) {
    GroupTree tree = Tree(kTree);
    // The ids come back in tree order, subtree root first; later nodes shift down, so D becomes
    // index 1 and E index 2.
    EXPECT_EQ(tree.removeSubtree(1), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(Shape(tree), (QStringList{"0/0/-1", "D/1/0", "E/2/1"}));
    EXPECT_EQ(tree.removeSubtree(2), QStringList{"E"});
    // An index past the end removes nothing and leaves the tree as it was.
    EXPECT_EQ(tree.removeSubtree(7), QStringList{});
    EXPECT_EQ(Shape(tree), (QStringList{"0/0/-1", "D/1/0"}));
}

// Each test starts from a tree with the root "0" and the top groups Work and Home, both made by
// NewGroup, which writes the settings and tree files into a temporary folder.
class GroupEdits : public ::testing::Test {
protected:
    void SetUp() override {
        tree = Tree("0\n");
        work = NewGroup(tree, 0, "Work", "/w", data).id;
        home = NewGroup(tree, 0, "Home", "/h", data).id;
    }
    // Indices shift after edits while ids stay fixed, so tests look each group up by id before
    // every call.
    int At(const QString& id) const { return tree.find(id); }
    QString Name(const QString& id) const {
        return tl::ReadIniString(data + "/" + kGroupsIniName, id, "Name");
    }
    // The tree file as written, shaped.
    QStringList Saved() const {
        // Comparing this with Shape(tree) shows that the last edit also reached the file on disk.
        GroupTree saved;
        EXPECT_FALSE(saved.load(data + "/" + kGroupsTreeName));
        return Shape(saved);
    }

    QTemporaryDir dir;
    // Initialised from dir, so dir must stay declared above this member.
    QString data = dir.path();
    GroupTree tree;
    QString work, home;
};

TEST_F(GroupEdits, NewGroupsGetAnIdTheirKeysAndASavedTree) {
    EXPECT_TRUE(IsGroupId(work));
    const GroupEdit reports = NewGroup(tree, At(work), "Reports", "/w/r", data);
    ASSERT_TRUE(reports.ok);
    EXPECT_TRUE(reports.saved);
    // Reports goes directly after its parent Work (index 1), which pushes Home to index 3.
    EXPECT_EQ(reports.index, 2);
    EXPECT_EQ(Name(reports.id), "Reports");
    EXPECT_EQ(tl::ReadIniString(data + "/" + kGroupsIniName, reports.id, "Path"), "/w/r");
    EXPECT_EQ(Saved(), Shape(tree));
    // groupList leaves out the root and joins the names along the path with a backslash.
    EXPECT_EQ(tree.groupList(data + "/" + kGroupsIniName).at(1).path, "Work\\Reports");

    // Siblings may not share a name; other case or another parent may.
    EXPECT_EQ(NewGroup(tree, At(work), "Reports", "/x", data).message, "Reports already exists.");
    // Sibling names are compared with case, so "reports" is accepted beside "Reports".
    EXPECT_TRUE(NewGroup(tree, At(work), "reports", "/x", data).ok);
    EXPECT_TRUE(NewGroup(tree, At(home), "Reports", "/x", data).ok);
    EXPECT_FALSE(NewGroup(tree, At(home), "", "/x", data).ok);
    // A new group needs an existing parent; -1 cannot make a top node.
    EXPECT_FALSE(NewGroup(tree, -1, "Top", "/x", data).ok);
    // Root, Work, Home and the three accepted Reports groups; the three refused calls added
    // nothing.
    EXPECT_EQ(tree.count(), 6);
}

TEST_F(GroupEdits, Rename) {
    EXPECT_EQ(RenameGroup(tree, At(work), "Home", data).message,
              "New group name already exists - operation cancelled.");
    EXPECT_EQ(Name(work), "Work");
    // A case change of the group's own name does not count as a clash.
    EXPECT_TRUE(RenameGroup(tree, At(work), "WORK", data).ok);
    EXPECT_EQ(Name(work), "WORK");
    EXPECT_FALSE(RenameGroup(tree, 0, "Everything", data).ok);  // the root
}

TEST_F(GroupEdits, MoveRefusesCyclesAndNameClashes) {
    const QString reports = NewGroup(tree, At(work), "Reports", "/r", data).id;
    const QString old = NewGroup(tree, At(reports), "Old", "/o", data).id;

    // Work under its own grandchild Old would make a cycle, so the move is refused.
    EXPECT_FALSE(MoveGroup(tree, At(work), At(old), data).ok);
    EXPECT_FALSE(MoveGroup(tree, At(work), At(work), data).ok);
    EXPECT_FALSE(MoveGroup(tree, 0, At(home), data).ok);
    NewGroup(tree, At(home), "Reports", "/x", data);
    EXPECT_EQ(MoveGroup(tree, At(reports), At(home), data).message,
              "A group called Reports already exists here.");
    // After every refused move, the file on disk still matches the unchanged tree.
    const QStringList before = Shape(tree);
    EXPECT_EQ(Saved(), before);

    const GroupEdit moved = MoveGroup(tree, At(reports), 0, data);
    ASSERT_TRUE(moved.ok);
    EXPECT_TRUE(moved.saved);
    // The returned index is where Reports sits after the move; Old moved with it and still points
    // to it as its parent.
    EXPECT_EQ(moved.index, At(reports));
    EXPECT_EQ(tree.node(At(old)).parent, At(reports));
    EXPECT_EQ(tree.node(At(reports)).parent, 0);
    EXPECT_EQ(Saved(), Shape(tree));
}

TEST_F(GroupEdits, DeleteRemovesTheSubtreeAndItsSections) {
    const QString reports = NewGroup(tree, At(work), "Reports", "/r", data).id;
    const GroupEdit gone = DeleteGroup(tree, At(work), data);
    ASSERT_TRUE(gone.ok);
    EXPECT_TRUE(gone.saved);
    // The ids come in tree order, the deleted group first, then its descendants.
    EXPECT_EQ(gone.removedIds, (QStringList{work, reports}));
    EXPECT_EQ(Shape(tree), (QStringList{"0/0/-1", home + "/1/0"}));
    EXPECT_EQ(Saved(), Shape(tree));
    tl::IniDocument ini;
    ASSERT_EQ(ini.load(data + "/" + kGroupsIniName), tl::IniDocument::LoadResult::Ok);
    // Only Home's section is left: the sections of Work and Reports were removed along with the
    // nodes.
    EXPECT_EQ(ini.sections(), QStringList{home});
    EXPECT_FALSE(DeleteGroup(tree, 0, data).ok);
}

}  // namespace
