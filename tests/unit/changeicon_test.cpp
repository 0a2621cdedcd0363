// ChangeIcon: image files directly, programs through their desktop entries, nothing otherwise.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "tests/support/testengine.h"

namespace {

// Points the XDG data folders at a test's own folder while it lives.
struct DataDirs {
    // Theme icons and desktop entries are then looked up only under root/share as the system data
    // folder and root/home as the user's, both inside the test folder.
    explicit DataDirs(const QString& root)
        : oldDirs(qgetenv("XDG_DATA_DIRS")), oldHome(qgetenv("XDG_DATA_HOME")) {
        qputenv("XDG_DATA_DIRS", QFile::encodeName(root + QStringLiteral("/share")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/home")));
    }
    ~DataDirs() {
        qputenv("XDG_DATA_DIRS", oldDirs);
        qputenv("XDG_DATA_HOME", oldHome);
    }
    QByteArray oldDirs, oldHome;
};

// A 16x16 red PNG, with its parent folders created first, serves as an image file.
QString WriteImage(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    image.save(path, "PNG");
    return path;
}

// An executable script that does nothing: a program whose icon can only come from a desktop entry.
QString WriteExecutable(TestEngine& t, const QString& name) {
    const QString path = t.write(name, QStringLiteral("#!/bin/sh\n"));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

TEST(ChangeIcon, ImagesProgramsAndFilesWithoutIcons) {
    TestEngine t;
    const DataDirs dirs(t.dir.path());
    const QString root = t.dir.path();
    const QString png = WriteImage(root + QStringLiteral("/pics/app.png"));
    const QString themed =
        WriteImage(root + QStringLiteral("/share/icons/hicolor/48x48/apps/tool.png"));
    const QString tool = WriteExecutable(t, QStringLiteral("tool"));
    const QString bare = WriteExecutable(t, QStringLiteral("bare"));
    QDir().mkpath(root + QStringLiteral("/share/applications/sub"));
    QFile entry(root + QStringLiteral("/share/applications/sub/tool.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // The entry sits in a subfolder of applications, quotes the program path in Exec and adds a
    // field code after it. Its second Icon line belongs to an action section; the expected themed
    // icon shows that only the main entry's Icon is used.
    entry.write(QStringLiteral("[Desktop Entry]\nName=Tool\nExec=\"%1\" %U\nIcon=tool\n"
                               "[Desktop Action x]\nIcon=other\n")
                    .arg(tool)
                    .toUtf8());
    entry.close();
    const QString text = t.write(QStringLiteral("notes.txt"), QStringLiteral("no icon here"));

    // Each case gives the file, the icon index and the path the host must receive. An image stands
    // for itself, and backslashes become slashes; an empty index acts as 0. A program resolves
    // through its entry to the hicolor image. A program without an entry, a text file or a missing
    // file gives nothing.
    const struct {
        QString file;
        const char* index;
        QString icon;
    } cases[] = {
        {png, "0", png},
        {QString(png).replace(u'/', u'\\'), "", png},
        {tool, "0", themed},
        {bare, "0", QString()},
        {text, "0", QString()},
        {root + QStringLiteral("/missing.png"), "0", QString()},
        // A file holds one icon: there is none at any other index.
        {png, "1", QString()},
        {tool, "-1", QString()},
    };
    for (const auto& c : cases) {
        // Cleared before each run, so a case that sets no icon cannot pass on the previous case's
        // value.
        t.host.applicationIcon.clear();
        t.run(QStringLiteral("Let>f=%1\nICO>f,%2").arg(c.file, QLatin1String(c.index)));
        EXPECT_EQ(t.host.applicationIcon, c.icon) << c.file.toStdString();
        EXPECT_TRUE(t.host.boxes.isEmpty());
    }
}

}  // namespace
