// The files the library operations rename, move, delete and copy beside a macro's script.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "manager/companionfiles.h"
#include "manager/groups.h"
#include "platform/inifile.h"
#include "tests/support/qtprint.h"

namespace {

// Points HOME and XDG_DATA_HOME into a temporary folder, so the trash is a private one on the
// same file system as the test files.
class ScopedTrashHome {
public:
    // Each variable's old value and whether it was set at all are saved, so the destructor can
    // restore it or unset it exactly.
    ScopedTrashHome() {
        for (const char* name : {"HOME", "XDG_DATA_HOME"})
            saved_.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv("HOME", QFile::encodeName(dir.path()));
        // With XDG_DATA_HOME inside the temporary folder, the trash lands under data/Trash, which
        // trashFiles names.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
    }
    ~ScopedTrashHome() {
        for (const Saved& s : saved_) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }
    QString trashFiles() const { return dir.filePath("data/Trash/files"); }

    QTemporaryDir dir;

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    QList<Saved> saved_;
};

// Fails the moves, trashes and removals of files whose name ends with a given text.
class FailingFs : public CompanionFileSystem {
public:
    // An empty text never fails. Otherwise a call whose path ends with the text returns false
    // before touching the file, and every other path goes to the real file system.
    QString failMove, failTrash, failRemove;
    bool move(const QString& from, const QString& to) override {
        if (!failMove.isEmpty() && from.endsWith(failMove)) return false;
        return CompanionFileSystem::move(from, to);
    }
    bool trash(const QString& path) override {
        if (!failTrash.isEmpty() && path.endsWith(failTrash)) return false;
        return CompanionFileSystem::trash(path);
    }
    bool remove(const QString& path) override {
        if (!failRemove.isEmpty() && path.endsWith(failRemove)) return false;
        return CompanionFileSystem::remove(path);
    }
};

// Every companion suffix a macro can have; PutMacro makes one file for each.
const QStringList kAllSuffixes = {".scp", ".mac", ".mac.win", ".pwd", ".bkm", ".fol", ".pdc"};

class CompanionFiles : public ::testing::Test {
protected:
    // a and b serve as two group folders, and data holds the trash; each test starts with all
    // three present.
    void SetUp() override {
        ASSERT_TRUE(QDir(home.dir.path()).mkpath("a"));
        ASSERT_TRUE(QDir(home.dir.path()).mkpath("b"));
        ASSERT_TRUE(QDir(home.dir.path()).mkpath("data"));
        a = home.dir.filePath("a");
        b = home.dir.filePath("b");
    }

    // Without content given, a file holds its own name, so a moved or copied file can be traced by
    // reading it.
    static void Put(const QString& folder, const QString& file, const QByteArray& content = {}) {
        QFile f(QDir(folder).filePath(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content.isEmpty() ? file.toUtf8() : content);
    }
    static void PutMacro(const QString& folder, const QString& name) {
        for (const QString& suffix : kAllSuffixes)
            Put(folder, name + suffix);
    }
    static QStringList List(const QString& folder) {
        // Hidden files are listed too, sorted by name to match Sorted and Names.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    static QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    ScopedTrashHome home;
    QString a, b;
};

QStringList Sorted(QStringList list) {
    list.sort();
    return list;
}

// The name with each suffix added, sorted the way a listing comes back.
QStringList Names(const QString& name, const QStringList& suffixes) {
    QStringList out;
    for (const QString& s : suffixes)
        out << name + s;
    out.sort();
    return out;
}

TEST_F(CompanionFiles, EachOperationActsOnItsOwnFileSet) {
    // Each row runs one operation on macro M in folder a and lists what must stay in a, appear in
    // b and reach the trash. Rename takes .scp, .pwd, .bkm and .fol, and a move to another group
    // takes .scp, .mac, .pwd, .bkm and .fol. A folder change takes .scp, .mac and .pwd, and delete
    // trashes those same three. The properties change deletes .scp, .mac, .pwd and .bkm outright,
    // and an import copies .scp, .fol, .bkm and .pwd.
    const struct {
        const char* what;
        std::function<bool(const QString& a, const QString& b)> run;
        QStringList inA, inB, trashed;
    } cases[] = {
        {"rename",
         [](const QString& a, const QString&) { return bool(RenameMacroFiles(a, "M", "N")); },
         Sorted(Names("M", {".mac", ".mac.win", ".pdc"}) +
                Names("N", {".scp", ".pwd", ".bkm", ".fol"})),
         {},
         {}},
        {"move to another group",
         [](const QString& a, const QString& b) { return bool(MoveMacroFiles({"M"}, a, b)); },
         Names("M", {".mac.win", ".pdc"}),
         Names("M", {".scp", ".mac", ".pwd", ".bkm", ".fol"}),
         {}},
        {"change of a group's folder",
         [](const QString& a, const QString& b) { return bool(MoveGroupFolderFiles({"M"}, a, b)); },
         Names("M", {".mac.win", ".bkm", ".fol", ".pdc"}),
         Names("M", {".scp", ".mac", ".pwd"}),
         {}},
        {"change of group in the properties",
         [](const QString& a, const QString& b) {
             return bool(DeletePreviousGroupFiles("M", a, b));
         },
         Names("M", {".mac.win", ".fol", ".pdc"}),
         {},
         {}},
        {"delete",
         [](const QString& a, const QString&) { return bool(TrashMacroFiles(a, "M")); },
         Names("M", {".mac.win", ".bkm", ".fol", ".pdc"}),
         {},
         Names("M", {".scp", ".mac", ".pwd"})},
        {"import copy",
         [](const QString& a, const QString& b) {
             // Only the Copied status counts as success here; the other statuses are checked in
             // ImportCopy.
             return CopyImportFiles(a + "/M.scp", b, "M", false).status == ImportCopyResult::Copied;
         },
         Names("M", kAllSuffixes),
         Names("M", {".scp", ".fol", ".bkm", ".pwd"}),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The folders are emptied and remade for each row, so one operation's results cannot leak
        // into the next.
        for (const QString& folder : {a, b, home.trashFiles()})
            QDir(folder).removeRecursively();
        QDir().mkpath(a);
        QDir().mkpath(b);
        PutMacro(a, "M");
        PutMacro(a, "Mx");  // a longer name sharing the start is never touched
        EXPECT_TRUE(c.run(a, b));
        EXPECT_EQ(List(a), Sorted(c.inA + Names("Mx", kAllSuffixes)))
            << List(a).join(' ').toStdString();
        EXPECT_EQ(List(b), c.inB);
        EXPECT_EQ(List(home.trashFiles()), c.trashed);
    }
}

TEST_F(CompanionFiles, MoveWithACollisionMovesNothing) {
    PutMacro(a, "M");
    PutMacro(a, "K");
    // K.bkm already exists in b, so the clash is found before anything moves. M's files stay in a
    // as well, the message names the clashing file, and b's copy keeps its contents.
    Put(b, "K.bkm", "theirs");
    const FileOpResult r = MoveMacroFiles({"M", "K"}, a, b);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains("K.bkm")) << r.message.toStdString();
    EXPECT_EQ(List(a), Sorted(Names("M", kAllSuffixes) + Names("K", kAllSuffixes)));
    EXPECT_EQ(List(b), QStringList{"K.bkm"});
    EXPECT_EQ(Read(b + "/K.bkm"), "theirs");
}

// failed lists only the file whose move failed, while the earlier moves are undone, so both
// folders look as they did before.
TEST_F(CompanionFiles, AFailingMoveSendsTheMovedFilesBack) {
    PutMacro(a, "M");
    PutMacro(a, "K");
    FailingFs fs;
    fs.failMove = "K.pwd";  // after M's files and K.scp, K.mac were moved
    const FileOpResult r = MoveMacroFiles({"M", "K"}, a, b, fs);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failed, QStringList{a + "/K.pwd"});
    EXPECT_EQ(List(a), Sorted(Names("M", kAllSuffixes) + Names("K", kAllSuffixes)));
    EXPECT_TRUE(List(b).isEmpty());
    EXPECT_EQ(Read(a + "/M.scp"), "M.scp");
}

TEST_F(CompanionFiles, AGroupFolderChangeMovesEachMacroOnItsOwn) {
    PutMacro(a, "M");
    PutMacro(a, "K");
    Put(b, "K.mac", "theirs");
    const FileOpResult r = MoveGroupFolderFiles({"M", "K", "Absent"}, a, b);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failed, QStringList{"K"});
    EXPECT_EQ(List(b), Sorted(Names("M", {".scp", ".mac", ".pwd"}) + QStringList{"K.mac"}));
    EXPECT_EQ(Read(b + "/K.mac"), "theirs");
    EXPECT_TRUE(List(a).contains("K.scp"));
}

// Destinations written with ./, a trailing slash or ../a still name a itself, so each call
// succeeds without moving anything.
TEST_F(CompanionFiles, MovesBetweenTheSameFolderDoNothing) {
    PutMacro(a, "M");
    EXPECT_TRUE(MoveMacroFiles({"M"}, a, a + "/."));
    EXPECT_TRUE(MoveGroupFolderFiles({"M"}, a, a + "/"));
    EXPECT_TRUE(DeletePreviousGroupFiles("M", a, a + "/../a"));
    EXPECT_EQ(List(a), Names("M", kAllSuffixes));
}

TEST_F(CompanionFiles, MovesAcrossFileSystems) {
    // /dev/shm serves as a second file system. The test is skipped when the folder cannot be made
    // or shares the device of the test folder, since only a different device makes a plain rename
    // fail.
    QTemporaryDir other("/dev/shm/tl-companion-XXXXXX");
    struct stat here {
    }, there{};
    if (!other.isValid() || ::stat(QFile::encodeName(a).constData(), &here) != 0 ||
        ::stat(QFile::encodeName(other.path()).constData(), &there) != 0 ||
        here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system";
    PutMacro(a, "M");
    Put(other.path(), "K.pwd", "theirs");
    PutMacro(a, "K");
    // Mode 0600 on M.scp lets the end of the test check that a move across devices keeps it.
    ASSERT_TRUE(QFile::setPermissions(a + "/M.scp", QFile::ReadOwner | QFile::WriteOwner));
    // The K.pwd already there blocks the whole move, so nothing reaches the other side, not even
    // M's files.
    EXPECT_FALSE(MoveMacroFiles({"M", "K"}, a, other.path()));
    EXPECT_EQ(List(other.path()), QStringList{"K.pwd"});

    FailingFs fs;
    // A failing M.fol partway through must leave every file in a, with the copies already made on
    // the other side removed.
    fs.failMove = "M.fol";
    EXPECT_FALSE(MoveMacroFiles({"M"}, a, other.path(), fs));
    EXPECT_EQ(List(a), Sorted(Names("M", kAllSuffixes) + Names("K", kAllSuffixes)));
    EXPECT_EQ(List(other.path()), QStringList{"K.pwd"});

    // With no clash and no failure, M's five movable files arrive with their contents and their
    // mode.
    ASSERT_TRUE(MoveMacroFiles({"M"}, a, other.path()));
    EXPECT_EQ(List(a), Sorted(Names("M", {".mac.win", ".pdc"}) + Names("K", kAllSuffixes)));
    EXPECT_EQ(Read(other.path() + "/M.scp"), "M.scp");
    struct stat moved {};
    ASSERT_EQ(::stat(QFile::encodeName(other.path() + "/M.scp").constData(), &moved), 0);
    EXPECT_EQ(moved.st_mode & 0777, 0600u);
}

// A destination folder that does not exist makes the move fail, and a keeps all of M's files.
TEST_F(CompanionFiles, MoveIntoAMissingFolderFails) {
    PutMacro(a, "M");
    EXPECT_FALSE(MoveMacroFiles({"M"}, a, home.dir.filePath("gone")));
    EXPECT_EQ(List(a), Names("M", kAllSuffixes));
}

TEST_F(CompanionFiles, RenameRefusesATakenScriptNameAndChangesNothing) {
    PutMacro(a, "M");
    Put(a, "N.scp", "other");
    const FileOpResult r = RenameMacroFiles(a, "M", "N");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Error Renaming Script File - Specified File May Already Exist.");
    EXPECT_EQ(List(a), Sorted(Names("M", kAllSuffixes) + QStringList{"N.scp"}));
    EXPECT_EQ(Read(a + "/N.scp"), "other");
}

// A companion in the way is not a clash: it goes to the trash with its contents, and M.bkm takes
// its name.
TEST_F(CompanionFiles, RenameSendsALeftoverCompanionToTheTrash) {
    PutMacro(a, "M");
    Put(a, "N.bkm", "stale");  // left by a deleted macro N
    ASSERT_TRUE(RenameMacroFiles(a, "M", "N"));
    EXPECT_EQ(Read(a + "/N.bkm"), "M.bkm");
    EXPECT_EQ(List(home.trashFiles()), QStringList{"N.bkm"});
    EXPECT_EQ(Read(home.trashFiles() + "/N.bkm"), "stale");
}

TEST_F(CompanionFiles, RenameGoesBackWhenACompanionFails) {
    PutMacro(a, "M");
    // Whichever companion fails, every file must end up under the old name M.
    for (const char* failing : {".fol", ".bkm"}) {
        SCOPED_TRACE(failing);
        FailingFs fs;
        fs.failMove = QString("M") + failing;
        const FileOpResult r = RenameMacroFiles(a, "M", "N", fs);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(List(a), Names("M", kAllSuffixes));
    }
    // A leftover the trash refuses is kept, and the rename is undone.
    Put(a, "N.pwd", "stale");
    FailingFs fs;
    fs.failTrash = "N.pwd";
    EXPECT_FALSE(RenameMacroFiles(a, "M", "N", fs));
    EXPECT_EQ(List(a), Sorted(Names("M", kAllSuffixes) + QStringList{"N.pwd"}));
    EXPECT_EQ(Read(a + "/N.pwd"), "stale");
}

// Renaming to the same name succeeds and changes nothing. A change of case alone is a real rename,
// moving the same files as a rename to any other name.
TEST_F(CompanionFiles, RenameToTheSameNameOrOtherCase) {
    PutMacro(a, "M");
    EXPECT_TRUE(RenameMacroFiles(a, "M", "M"));
    EXPECT_EQ(List(a), Names("M", kAllSuffixes));
    ASSERT_TRUE(RenameMacroFiles(a, "M", "m"));
    EXPECT_EQ(List(a), Sorted(Names("M", {".mac", ".mac.win", ".pdc"}) +
                              Names("m", {".scp", ".pwd", ".bkm", ".fol"})));
}

// Each bad name is empty or holds a slash, backslash, colon, wildcard or tab. Every listed
// operation must refuse it as old or new name, and no file in a or b may change.
TEST_F(CompanionFiles, NamesThatCannotBeMacroNamesAreRefused) {
    PutMacro(a, "M");
    for (const QString& bad : {QString(""), QString("x/y"), QString("x:y"), QString("x*"),
                               QString("..\\M"), QString("a\tb")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(RenameMacroFiles(a, "M", bad));
        EXPECT_FALSE(RenameMacroFiles(a, bad, "M"));
        EXPECT_FALSE(MoveMacroFiles({bad}, a, b));
        EXPECT_FALSE(TrashMacroFiles(a, bad));
        EXPECT_FALSE(DeletePreviousGroupFiles(bad, a, b));
        EXPECT_FALSE(CopyImportFiles(a + "/M.scp", b, bad, true).proceed());
    }
    EXPECT_EQ(List(a), Names("M", kAllSuffixes));
    EXPECT_TRUE(List(b).isEmpty());
}

TEST_F(CompanionFiles, DeleteFallsBackToADirectDeleteWhenTheTrashFails) {
    PutMacro(a, "M");
    // A file where the trash folder must be: the trash cannot be made.
    ASSERT_TRUE(QDir().mkpath(home.dir.filePath("data")));
    Put(home.dir.filePath("data"), "Trash");
    const QString saved = QDir::currentPath();
    // The working folder is switched to the empty folder b for the call only, then restored before
    // any check, so a failed check cannot leave later tests running in b.
    ASSERT_TRUE(QDir::setCurrent(b));
    const bool trashed = bool(TrashMacroFiles(a, "M"));
    QDir::setCurrent(saved);
    EXPECT_TRUE(trashed);
    EXPECT_EQ(List(a), Names("M", {".mac.win", ".bkm", ".fol", ".pdc"}));
    // Nothing was parked in the working folder as a stand-in trash.
    EXPECT_EQ(QDir(b).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
}

// Both the trash and the direct delete fail for names ending in .mac, which matches M.mac but not
// M.mac.win. The delete reports that one path and still removes M.scp and M.pwd.
TEST_F(CompanionFiles, DeleteReportsAFileThatStays) {
    PutMacro(a, "M");
    FailingFs fs;
    fs.failTrash = ".mac";
    fs.failRemove = ".mac";
    const FileOpResult r = TrashMacroFiles(a, "M", fs);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failed, QStringList{a + "/M.mac"});
    EXPECT_EQ(List(a), Names("M", {".mac", ".mac.win", ".bkm", ".fol", ".pdc"}));
}

TEST_F(CompanionFiles, ImportCopy) {
    Put(a, "r.b.scp", "new");
    Put(a, "r.b.fol", "new fol");
    Put(a, "r.b.pwd", "new pwd");
    Put(b, "r.scp", "old");
    Put(b, "r.fol", "old fol");

    // r.b.scp is imported as macro r, so the target is named after the macro, not the source file.
    // With r.scp present and no overwrite, the result is Collision and names that target.
    ImportCopyResult r = CopyImportFiles(a + "/r.b.scp", b, "r", false);
    EXPECT_EQ(r.status, ImportCopyResult::Collision);
    EXPECT_EQ(r.target, b + "/r.scp");
    EXPECT_EQ(List(b), (QStringList{"r.fol", "r.scp"}));  // no companion without the script
    EXPECT_EQ(Read(b + "/r.scp"), "old");

    // With overwrite, the script and both companions replace the old files.
    r = CopyImportFiles(a + "/r.b.scp", b, "r", true);
    EXPECT_EQ(r.status, ImportCopyResult::Copied);
    EXPECT_EQ(Read(b + "/r.scp"), "new");
    EXPECT_EQ(Read(b + "/r.fol"), "new fol");
    EXPECT_EQ(Read(b + "/r.pwd"), "new pwd");

    // Without overwrite an existing companion is kept and the script still counts as copied.
    Put(b, "r.pwd", "kept");
    EXPECT_EQ(CopyImportFiles(a + "/r.b.scp", b, "r1", false).status, ImportCopyResult::Copied);
    Put(b, "r1.pwd", "kept");
    EXPECT_EQ(CopyImportFiles(a + "/r.b.scp", b, "r2", false).status, ImportCopyResult::Copied);
    EXPECT_EQ(Read(b + "/r2.pwd"), "new pwd");
    EXPECT_EQ(Read(b + "/r1.pwd"), "kept");

    // A source that is already the target gives SameFile and is left as it is. A missing source
    // gives SourceMissing and creates no target, even with overwrite allowed.
    EXPECT_EQ(CopyImportFiles(b + "/r.scp", b, "r", false).status, ImportCopyResult::SameFile);
    EXPECT_EQ(Read(b + "/r.scp"), "new");
    EXPECT_EQ(CopyImportFiles(a + "/gone.scp", b, "gone", true).status,
              ImportCopyResult::SourceMissing);
    EXPECT_FALSE(QFile::exists(b + "/gone.scp"));
}

TEST_F(CompanionFiles, LinkedGroupsRefuseRenameDeleteMoveAndFolderChange) {
    // The groups file in the data folder marks the group at a as linked and the one at b as
    // ordinary. Every change to the linked group's macros must fail without touching a or b.
    const QString data = home.dir.filePath("data-folder");
    ASSERT_TRUE(QDir().mkpath(data));
    const QString linked = "{11111111-1111-1111-1111-111111111111}";
    const QString plain = "{22222222-2222-2222-2222-222222222222}";
    tl::IniDocument ini;
    ini.setValue(linked, "Path", a);
    ini.setValue(linked, "Linked", "1");
    ini.setValue(plain, "Path", b);
    ASSERT_TRUE(ini.save(data + "/" + kGroupsIniName));
    PutMacro(a, "M");

    EXPECT_FALSE(RenameMacroInGroup(data, linked, "M", "N"));
    EXPECT_FALSE(DeleteMacroInGroup(data, linked, "M"));
    const FileOpResult moved = MoveMacrosToGroup(data, linked, plain, {"M"});
    EXPECT_FALSE(moved.ok);
    EXPECT_EQ(moved.message, "Cannot move linked macros");
    EXPECT_FALSE(ChangeGroupFolderFiles(data, linked, b, {"M"}));
    EXPECT_EQ(List(a), Names("M", kAllSuffixes));
    EXPECT_TRUE(List(b).isEmpty());

    // An ordinary group's macros go through its own folder.
    PutMacro(b, "K");
    EXPECT_TRUE(RenameMacroInGroup(data, plain, "K", "L"));
    EXPECT_TRUE(QFile::exists(b + "/L.scp"));
    // An empty group id stands for the data folder itself, as the moved and then deleted L shows.
    EXPECT_TRUE(MoveMacrosToGroup(data, plain, QString(), {"L"}));
    EXPECT_TRUE(QFile::exists(data + "/L.scp"));
    EXPECT_TRUE(DeleteMacroInGroup(data, QString(), "L"));
    EXPECT_FALSE(QFile::exists(data + "/L.scp"));
}

}  // namespace
