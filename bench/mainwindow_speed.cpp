// The main window's speed with large libraries, on the platform Qt is given (offscreen by
// default): from nothing to the window shown with 1,000 macros in 20 groups, and showing a
// group of 10,000 macros. Prints the median of several rounds in milliseconds.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "manager/groups.h"
#include "manager/macrolist.h"
#include "manager/ui/mainform.h"

namespace {

// Builds a library in its own temporary folder. It holds a groups INI with one section per group,
// each pointing at a new subfolder, a group tree with every group under node 0, and an in-memory
// macro list spread round-robin over the groups.
struct Library {
    Library(int groups, int macros) {
        QString ini = QStringLiteral("[***SETTINGS***]\r\nVER=12\r\nCurGroup=1\r\n");
        // Node 0 is added first, with parent -1, so the later addChild(0, id) calls hang every
        // group under it.
        tree.addChild(-1, QStringLiteral("0"));
        for (int g = 0; g < groups; ++g) {
            const QString id = NewGroupId();
            const QString folder = dir.filePath(QStringLiteral("g%1").arg(g));
            QDir().mkpath(folder);
            ini += QStringLiteral("[%1]\r\nName=Group %2\r\nPath=%3\r\n").arg(id).arg(g).arg(folder);
            tree.addChild(0, id);
            ids << id;
        }
        QFile file(dir.filePath(QLatin1String(kGroupsIniName)));
        file.open(QIODevice::WriteOnly);
        file.write(ini.toUtf8());
        // Macro i goes to group i % groups. Names are zero-padded to five digits, for example
        // Macro 00042, so text order matches number order. Every seventh macro gets a hot key:
        // "5F" followed by i % 12 + 1, so i = 14 gives 5F3.
        for (int i = 0; i < macros; ++i) {
            TSchedFields f = ParseSchedFields(DefaultMacroLine(
                QStringLiteral("Macro %1").arg(i, 5, 10, QLatin1Char('0')), ids.at(i % groups)));
            f.days = QStringLiteral("23456");
            f.nextHour = QStringLiteral("%1").arg(i % 24, 2, 10, QLatin1Char('0'));
            f.nextMinute = QStringLiteral("%1").arg(i % 60, 2, 10, QLatin1Char('0'));
            f.hotKey = i % 7 == 0 ? QStringLiteral("5F%1").arg(i % 12 + 1) : QString();
            list.lines() << FormatSchedFields(f);
        }
    }
    // Declared first, so it is destroyed last, after the tree and list that refer to its paths.
    QTemporaryDir dir;
    GroupTree tree;
    MacroList list;
    QStringList ids;
};

// Sorts a copy and takes index size / 2. For 7 rounds that is index 3, the true median; for an
// even count it is the upper of the middle two. The vector must not be empty.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // Chooses offscreen only when the variable is unset or empty, and does so before QApplication
    // reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<double> start, group;
    for (int round = 0; round < 7; ++round) {
        // Each round builds fresh libraries in new folders, so no round reuses the files or caches
        // of the one before.
        Library small(20, 1000);
        QElapsedTimer timer;
        // The first timing covers constructing the form, loading group 1, showing it and one pass
        // of events; building the library is not timed.
        timer.start();
        TTaskloomMainForm form(MainFormLibrary{&small.list, &small.tree, small.dir.path()});
        form.loadGroups(1);
        form.show();
        QCoreApplication::processEvents();
        start.push_back(timer.nsecsElapsed() / 1e6);

        Library large(1, 10000);
        TTaskloomMainForm big(MainFormLibrary{&large.list, &large.tree, large.dir.path()});
        big.show();
        QCoreApplication::processEvents();
        // The large window is already shown before the timer restarts, so only loading its single
        // group, and the events that posts, are timed.
        timer.restart();
        big.loadGroups(1);
        QCoreApplication::processEvents();
        group.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("main window shown, 1,000 macros in 20 groups: %.1f ms (median of %zu)\n",
                Median(start), start.size());
    std::printf("a group of 10,000 macros shown: %.1f ms (median of %zu)\n", Median(group),
                group.size());
    return 0;
}
