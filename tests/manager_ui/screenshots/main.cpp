// A picture of the main window over a small library, for people to look at:
// manager_ui_screenshots FILE.png. Settings and library live in a temporary folder.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include "manager/groups.h"
#include "manager/macrolist.h"
#include "manager/ui/mainform.h"
#include "platform/inifile.h"

namespace {

// Adds one schedule line and writes a matching NAME.scp into dir. If the file cannot be opened,
// the script is skipped and the picture is still made.
void AddMacro(MacroList& macros, const QString& dir, const QString& name, const QString& group,
              const QString& days, const QString& hour, const QString& minute,
              const QString& hotKey, const QString& enabled = QStringLiteral("1")) {
    TSchedFields f = ParseSchedFields(DefaultMacroLine(name, group));
    f.days = days;
    f.nextHour = hour;
    f.nextMinute = minute;
    f.hotKey = hotKey;
    f.scheduleEnabled = enabled;
    macros.lines() << FormatSchedFields(f);
    QFile script(dir + u'/' + name + QStringLiteral(".scp"));
    if (script.open(QIODevice::WriteOnly)) script.write("Message>Hello\r\n");
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir config;
    // Set before QApplication exists, so every setting the form reads or writes lands in a
    // temporary folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("mainform.png");

    QTemporaryDir data;
    const QString work = QStringLiteral("{11111111-1111-1111-1111-111111111111}");
    const QString reports = QStringLiteral("{22222222-2222-2222-2222-222222222222}");
    const QString daily = QStringLiteral("{33333333-3333-3333-3333-333333333333}");
    // mkpath creates all three nested folders at once.
    QDir(data.path()).mkpath(QStringLiteral("work/reports/daily"));
    tl::IniDocument ini;
    ini.setValue(work, QStringLiteral("Name"), QStringLiteral("Work"));
    ini.setValue(work, QStringLiteral("Path"), data.filePath(QStringLiteral("work")));
    ini.setValue(reports, QStringLiteral("Name"), QStringLiteral("Reports"));
    ini.setValue(reports, QStringLiteral("Path"), data.filePath(QStringLiteral("work/reports")));
    ini.setValue(daily, QStringLiteral("Name"), QStringLiteral("Daily"));
    ini.setValue(daily, QStringLiteral("Path"),
                 data.filePath(QStringLiteral("work/reports/daily")));
    // Each group id maps to a name and a folder in this ini file, saved inside the library folder.
    ini.save(data.filePath(QLatin1String(kGroupsIniName)));
    GroupTree tree;
    // The index each addChild returns becomes the next parent, which builds Work > Reports > Daily
    // under the root.
    const int root = tree.addChild(-1, QString::fromLatin1(kRootGroupId));
    const int w = tree.addChild(root, work);
    const int r = tree.addChild(w, reports);
    tree.addChild(r, daily);

    MacroList macros;
    const QString wd = data.filePath(QStringLiteral("work"));
    const QString rd = data.filePath(QStringLiteral("work/reports"));
    // The macros differ in days, time, hot key and enabled flag, so the list shows a variety of
    // cells.
    AddMacro(macros, wd, QStringLiteral("Backup Documents"), work, QStringLiteral("23456"),
             QStringLiteral("18"), QStringLiteral("30"), QStringLiteral("1B"));
    AddMacro(macros, wd, QStringLiteral("Fill Timesheet"), work, QString(), QStringLiteral("00"),
             QStringLiteral("00"), QStringLiteral("F9"));
    AddMacro(macros, wd, QStringLiteral("Recorded Login"), work, QStringLiteral("REC"),
             QStringLiteral("00"), QStringLiteral("00"), QString());
    // The only macro with its schedule turned off.
    AddMacro(macros, rd, QStringLiteral("Weekly Report"), reports, QStringLiteral("2"),
             QStringLiteral("08"), QStringLiteral("00"), QString(), QStringLiteral("0"));
    AddMacro(macros, rd, QStringLiteral("Sales Summary"), reports, QStringLiteral("71"),
             QStringLiteral("07"), QStringLiteral("15"), QStringLiteral("VK-Ctrl+Shift+S"));
    // Only Sales Summary is marked, so it alone appears in the running text.
    macros.MarkRunning(QStringLiteral("Sales Summary"), true, QStringLiteral("13/12/2026"));

    // The form holds pointers to macros and tree, which are declared earlier and so outlive it.
    TTaskloomMainForm form({&macros, &tree, data.path()});
    form.loadLayout();
    form.loadGroups(0);
    form.updateRunningText();
    // resize comes after loadLayout, so the picture always has this size, whatever layout is
    // stored.
    form.resize(900, 420);
    form.show();
    if (auto* list = form.findChild<QTreeWidget*>(QStringLiteral("lvMacros")))
        list->topLevelItem(0)->setSelected(true);
    // The 200 ms give the window time to paint before grab renders it to the file.
    QTimer::singleShot(200, &app, [&] {
        form.grab().save(out);
        app.quit();
    });
    return app.exec();
}
