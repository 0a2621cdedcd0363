// Atomic replacement of files: the target is the old or the whole new file, permissions and
// links are kept, and temporary files of writers that died are removed by later writes while
// those of live writers stay.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/atomicfile.h"
#include "platform/regstore.h"
#include "tests/support/qtprint.h"

namespace {

using tl::AtomicFile;

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A process that has ended and been reaped: its id names no process.
pid_t DeadPid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// A process that sleeps until the object goes.
class LiveChild {
public:
    LiveChild() : pid_(::fork()) {
        if (pid_ == 0) {
            ::pause();
            ::_exit(0);
        }
    }
    ~LiveChild() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
};

QString TempName(const QString& target, pid_t pid, const char* suffix = "aB3xYz") {
    return u'.' + target + QStringLiteral(".tltmp-") + QString::number(pid) + u'-' +
           QLatin1String(suffix);
}

TEST(AtomicFile, ReplacesWholeAndKeepsModeAndLinks) {
    QTemporaryDir dir;
    const QString target = dir.filePath("data.txt");
    Put(target, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    ASSERT_TRUE(tl::WriteFileAtomically(target, "new"));
    EXPECT_EQ(ReadAll(target), "new");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A link is written through and stays a link.
    ASSERT_TRUE(QFile::link(target, dir.filePath("link.txt")));
    ASSERT_TRUE(tl::WriteFileAtomically(dir.filePath("link.txt"), "via link"));
    EXPECT_TRUE(QFileInfo(dir.filePath("link.txt")).isSymLink());
    EXPECT_EQ(ReadAll(target), "via link");

    // A new file gets the mode asked for (less the umask, which leaves 0600 alone).
    ASSERT_TRUE(tl::WriteFileAtomically(dir.filePath("private"), "x", 0600));
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("private")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(Entries(dir.path()), (QStringList{"data.txt", "link.txt", "private"}));
}

TEST(AtomicFile, FailuresLeaveTheTargetAndNoTemporaryFile) {
    QTemporaryDir dir;
    const QString target = dir.filePath("t");
    Put(target, "old");
    {
        AtomicFile file(target);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write("partial"));
        // Dropped without commit, as when an error cuts a write short.
    }
    {
        AtomicFile file(target);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write("new"));
        EXPECT_FALSE(file.commit(false)) << "the target exists";
    }
    EXPECT_FALSE(tl::WriteFileAtomically(dir.filePath("no/such/folder/t"), "x"));
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(Entries(dir.path()), QStringList{"t"});
}

TEST(AtomicFile, RegistryWriteRemovesTemporaryFilesOfDeadWritersOnly) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("taskloom");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString store = QStringLiteral("HKEY_CURRENT_USER.reg");
    const LiveChild live;
    const QString dead = TempName(store, DeadPid());
    const QString deadFolder = TempName(QStringLiteral("copied"), DeadPid());
    const QStringList kept = {
        TempName(store, live.pid()),
        TempName(store, ::getpid()),
        TempName(store, DeadPid(), "short"),  // not a name this helper makes
        QStringLiteral(".%1.tltmp-x1-aB3xYz").arg(store),
        store + QStringLiteral(".backup"),
    };
    Put(folder + u'/' + dead, QByteArray(1000, 'x'));
    ASSERT_TRUE(QDir(folder).mkpath(deadFolder + QStringLiteral("/inner")));
    for (const QString& name : kept)
        Put(folder + u'/' + name, "keep");

    tl::reg::RegStore registry(folder);
    ASSERT_TRUE(
        registry.writeValue(tl::reg::Root::CurrentUser, "K", "v", tl::reg::RegValue::String("1")));
    const QStringList left = Entries(folder);
    EXPECT_FALSE(left.contains(dead));
    EXPECT_FALSE(left.contains(deadFolder));
    for (const QString& name : kept)
        EXPECT_TRUE(left.contains(name)) << qPrintable(name);
    EXPECT_EQ(ReadAll(folder + u'/' + kept[0]), "keep");

    // A writer killed after that write leaves its file to the very next write, however soon.
    const QString later = TempName(store, DeadPid(), "later1");
    Put(folder + u'/' + later, "x");
    ASSERT_TRUE(
        registry.writeValue(tl::reg::Root::CurrentUser, "K", "v", tl::reg::RegValue::String("2")));
    EXPECT_FALSE(Entries(folder).contains(later));
}

}  // namespace
