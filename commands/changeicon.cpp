// ChangeIcon: the application's icon from an icon or image file, or from the desktop entry of
// a program file. A file that gives no icon leaves the icon as it is.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>
#include <QTextStream>

#include "commands/commands.h"
#include "commands/params.h"
#include "engine/commandcontext.h"
#include "engine/numformat.h"

namespace {

struct DesktopEntry {
    QString exec;  // program of TryExec, else the first word of Exec
    QString icon;
};

// The keys of the [Desktop Entry] group that tell which program an entry starts and its icon.
DesktopEntry ReadDesktopEntry(const QString& path) {
    DesktopEntry entry;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return entry;
    QTextStream in(&file);
    bool inGroup = false;
    QString exec, tryExec;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inGroup || eq < 0) continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Exec")) exec = value;
        if (key == QLatin1String("TryExec")) tryExec = value;
        if (key == QLatin1String("Icon")) entry.icon = value;
    }
    if (!tryExec.isEmpty()) {
        entry.exec = tryExec;
    } else if (exec.startsWith(u'"')) {
        entry.exec = exec.mid(1, exec.indexOf(u'"', 1) - 1);
    } else {
        entry.exec = exec.section(u' ', 0, 0);
    }
    return entry;
}

// Whether an entry's program is the program file (compared as canonical paths).
bool SameProgram(const QString& command, const QString& canonicalProgram) {
    if (command.isEmpty()) return false;
    const QString found =
        command.startsWith(u'/') ? command : QStandardPaths::findExecutable(command);
    if (!found.isEmpty()) return QFileInfo(found).canonicalFilePath() == canonicalProgram;
    return QFileInfo(command).fileName() == QFileInfo(canonicalProgram).fileName();
}

// An icon name of a desktop entry as a file: an absolute path, else the largest bitmap of the
// hicolor theme, a scalable one, or a picture in pixmaps.
QString IconFile(const QString& icon, const QStringList& dataDirs) {
    if (icon.startsWith(u'/')) return QFileInfo(icon).isFile() ? icon : QString();
    static const char* const kSizes[] = {"256x256", "128x128", "96x96", "64x64", "48x48",
                                         "32x32",   "24x24",   "22x22", "16x16", "scalable"};
    static const char* const kExtensions[] = {".png", ".svg", ".xpm"};
    QStringList candidates;
    for (const QString& dir : dataDirs)
        for (const char* size : kSizes)
            for (const char* ext : kExtensions)
                candidates << dir + QStringLiteral("/icons/hicolor/") + QLatin1String(size) +
                                  QStringLiteral("/apps/") + icon + QLatin1String(ext);
    for (const QString& dir : dataDirs) {
        candidates << dir + QStringLiteral("/pixmaps/") + icon;
        for (const char* ext : kExtensions)
            candidates << dir + QStringLiteral("/pixmaps/") + icon + QLatin1String(ext);
    }
    for (const QString& candidate : candidates)
        if (QFileInfo(candidate).isFile()) return candidate;
    return {};
}

// The icon file of the first desktop entry (in data-folder order) that starts the program.
QString DesktopEntryIcon(const QString& program) {
    const QString canonical = QFileInfo(program).canonicalFilePath();
    const QStringList dataDirs =
        QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString& dir : dataDirs) {
        QDirIterator it(dir + QStringLiteral("/applications"), {QStringLiteral("*.desktop")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const DesktopEntry entry = ReadDesktopEntry(it.next());
            if (!entry.icon.isEmpty() && SameProgram(entry.exec, canonical))
                return IconFile(entry.icon, dataDirs);
        }
    }
    return {};
}

// ICO>file,index (ChangeIcon). The index counts the icons of the file from 0; an icon file,
// an image or a program's desktop entry holds one, so any other index finds no icon.
void msChangeIcon(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 2);
    const QString path = ScriptPath(e.ResolveParam(f[0], vars));
    const int index = MyStrToInt(e.ResolveParam(f[1], vars));
    const QFileInfo info(path);
    if (!info.isFile() || index != 0) return;
    QString icon;
    if (QImageReader(path).canRead())
        icon = path;
    else if (info.isExecutable())
        icon = DesktopEntryIcon(path);
    if (!icon.isEmpty()) e.ui().setApplicationIcon(icon);
}

constexpr HandlerEntry kChangeIconHandlers[] = {
    {"msChangeIcon", msChangeIcon},
};

void Register(FamilySetup& setup) {
    setup.handlers.add(kChangeIconHandlers);
}

}  // namespace

TASKLOOM_COMMAND_FAMILY(changeicon, Register);
