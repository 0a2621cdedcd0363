// The file-operation component: copy, move, rename and delete with wildcards, folders,
// collisions, and no partial results when a part fails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "components/fileops/fileops.h"
#include "tests/support/qtprint.h"

namespace {

// Each test works in its own temporary folder. copy() runs one TShellFileOp with a single source
// and renames on collision unless overwrite is asked for.
class FileOps : public ::testing::Test {
protected:
    QString p(const QString& rel) const { return dir.filePath(rel); }
    void put(const QString& rel, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(p(rel)).path());
        QFile f(p(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString& rel) const {
        QFile f(p(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Every entry below a folder, relative and sorted, hidden ones included.
    QStringList tree(const QString& rel = QString()) const {
        // Each folder appears with a trailing "/" right before its own entries, so the list shows
        // the whole shape of the tree.
        QStringList out;
        const QDir base(p(rel));
        const QFileInfoList entries =
            base.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& info : entries) {
            const QString name = rel.isEmpty() ? info.fileName() : rel + "/" + info.fileName();
            out << (info.isDir() ? name + "/" : name);
            if (info.isDir()) out << tree(name);
        }
        return out;
    }
    bool copy(const QString& from, const QString& to, bool overwrite = false) {
        TShellFileOp op;
        op.RenameOnCollision = !overwrite;
        op.AddSource(p(from));
        return op.Copy(p(to));
    }

    QTemporaryDir dir;
};

TEST_F(FileOps, CopyCollisionsRenameOrOverwrite) {
    put("a.txt", "new");
    put("out/a.txt", "old");
    EXPECT_TRUE(copy("a.txt", "out"));
    // Copying onto an existing file name also renames. This copy gets " (2)" because " - Copy" is
    // already taken.
    EXPECT_TRUE(copy("a.txt", "out/a.txt"));
    EXPECT_EQ(read("out/a.txt"), "old");
    EXPECT_EQ(read("out/a - Copy.txt"), "new");
    EXPECT_EQ(read("out/a - Copy (2).txt"), "new");
    EXPECT_TRUE(copy("a.txt", "out", true));
    EXPECT_EQ(read("out/a.txt"), "new");
    // A file copied onto itself: overwriting changes nothing, renaming makes a copy.
    EXPECT_TRUE(copy("a.txt", "a.txt", true));
    EXPECT_EQ(read("a.txt"), "new");
    EXPECT_TRUE(copy("a.txt", "a.txt"));
    EXPECT_EQ(read("a - Copy.txt"), "new");
}

TEST_F(FileOps, CopyKeepsTimeAndPermissions) {
    put("a.sh", "x");
    QFile(p("a.sh")).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    {
        QFile f(p("a.sh"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(copy("a.sh", "b.sh"));
    // Times are compared in whole seconds, and the copy keeps the owner's execute bit.
    EXPECT_EQ(QFileInfo(p("b.sh")).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    EXPECT_TRUE(QFileInfo(p("b.sh")).isExecutable());
}

// The wildcard also matches the hidden .hidden.txt but not files in sub. Missing target folders
// are created, two levels deep here.
TEST_F(FileOps, WildcardsAndFoldersAsSources) {
    put("src/a.txt", "a");
    put("src/b.log", "b");
    put("src/.hidden.txt", "h");
    put("src/sub/c.txt", "c");
    EXPECT_TRUE(copy("src/*.txt", "new/folder"));  // several sources: the target is a folder
    EXPECT_EQ(tree("new"),
              QStringList({"new/folder/", "new/folder/.hidden.txt", "new/folder/a.txt"}));
    EXPECT_TRUE(copy("src", "whole"));
    EXPECT_EQ(tree("whole"), QStringList({"whole/.hidden.txt", "whole/a.txt", "whole/b.log",
                                          "whole/sub/", "whole/sub/c.txt"}));
    // A folder copied onto an existing folder goes inside it, as whole/src.
    EXPECT_TRUE(copy("src", "whole"));  // into the existing folder
    EXPECT_TRUE(QFileInfo::exists(p("whole/src/sub/c.txt")));
    // Copying a folder into its own subfolder fails and creates nothing.
    EXPECT_FALSE(copy("src", "src/sub"));  // never into itself
    EXPECT_FALSE(QFileInfo::exists(p("src/sub/src")));
    EXPECT_FALSE(copy("missing.txt", "x.txt"));
    // A wildcard with no matches succeeds and creates no target.
    EXPECT_TRUE(copy("src/*.none", "empty"));  // nothing matches: nothing happens
    EXPECT_FALSE(QFileInfo::exists(p("empty")));
}

TEST_F(FileOps, FailedFolderCopyLeavesNoTargetAndTheSourceIntact) {
    put("src/a.txt", "a");
    // A named pipe makes the folder copy fail partway through.
    ASSERT_EQ(mkfifo(QFile::encodeName(p("src/pipe")).constData(), 0600), 0);  // cannot be copied
    const QStringList before = tree();
    EXPECT_FALSE(copy("src", "dest"));
    // The tree is the same before and after, so no partial copy is left and the source stays
    // whole.
    EXPECT_EQ(tree(), before);
}

TEST_F(FileOps, MoveAndRename) {
    put("a.txt", "a");
    put("b.txt", "b");
    put("d/x.txt", "x");
    put("t/b.txt", "old");
    TShellFileOp op;
    op.AddSource(p("*.txt"));
    // RenameOnCollision starts out true here, so b.txt meeting t/b.txt becomes "b - Copy.txt".
    EXPECT_TRUE(op.Move(p("t")));
    // A successful operation empties the source list, so the next AddSource starts fresh.
    EXPECT_TRUE(op.sources().isEmpty());
    EXPECT_EQ(tree("t"), QStringList({"t/a.txt", "t/b - Copy.txt", "t/b.txt"}));
    EXPECT_FALSE(QFileInfo::exists(p("a.txt")));

    // With renaming off, the rename below replaces t/b.txt.
    op.RenameOnCollision = false;
    op.AddSource(p("t/b - Copy.txt"));
    EXPECT_TRUE(op.Rename("b.txt"));  // a bare name stays in the source's folder
    EXPECT_EQ(read("t/b.txt"), "b");
    op.AddSource(p("d"));
    // A folder moved to a path that doesn't exist takes that path as its new name.
    EXPECT_TRUE(op.Move(p("t/d2")));
    EXPECT_EQ(read("t/d2/x.txt"), "x");
    op.AddSource(p("t/*.txt"));
    EXPECT_FALSE(op.Rename(p("one.txt")));  // a rename takes one source
}

TEST_F(FileOps, DeleteRemovesMatchesAndFoldersWithContents) {
    put("a.txt", "a");
    put("b.txt", "b");
    put("keep.log", "k");
    put("d/e/f.txt", "f");
    TShellFileOp op;
    op.AddSource(p("*.txt"));
    op.AddSource(p("d"));
    // The repeated mask is kept only once.
    op.AddSource(p("*.txt"));  // duplicates are ignored
    EXPECT_EQ(op.sources().size(), 2);
    // The folder is deleted with everything below it; keep.log does not match.
    EXPECT_TRUE(op.Delete());
    EXPECT_EQ(tree(), QStringList({"keep.log"}));
    // Deleting with an empty source succeeds and removes nothing.
    op.AddSource(QString());  // an empty source never means the current folder
    EXPECT_TRUE(op.Delete());
    EXPECT_EQ(tree(), QStringList({"keep.log"}));
}

}  // namespace
