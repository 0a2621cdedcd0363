// What the main window shows, as plain data: the rows of the macro list with their column texts
// and images, the column sort, the search over scripts and names, the group tree's node texts,
// the names of running macros and which commands a list selection enables.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include "manager/macrolist.h"

class GroupTree;

// The list's columns, by tag.
enum MainListColumn {
    colMacro,
    colTime,
    colDays,
    colRepeat,
    colHotKey,
    colGroup,
    colModified,
    colLogFile,
    kMainListColumns
};
inline constexpr int kDefaultColumnWidths[kMainListColumns] = {160, 47, 73, 58, 97, 97, 97, 97};

// The list's images: scheduled, recorded, not scheduled, schedule disabled, -, password.
enum MacroImage {
    imgScheduled = 0,
    imgRecorded = 1,
    imgPlain = 2,
    imgDisabled = 3,
    imgPassword = 5
};

struct MainListRow {
    int macroIndex = -1;  // in MacroList
    int image = imgPlain;
    QStringList columns;  // kMainListColumns texts
    QDateTime modified;   // the script file's time; invalid when the file is missing
};

// What a row needs beyond its record: where group folders are and their paths of names.
struct MainListContext {
    QString iniPath;
    QString dataFolder;
    QHash<QString, QString> groupPaths;  // group id -> path of names
    QLocale locale = QLocale::system();
    QString scriptPath(const TSchedFields& fields) const;  // folder of its group + name.scp

private:
    // Group folders read once per context: a list of thousands of rows reads the group
    // settings file once, not once a row.
    mutable QHash<QString, QString> folders_;
};
// The group paths of every node of the tree, by id.
QHash<QString, QString> GroupPaths(const GroupTree& tree, const QString& iniPath);

int MacroImageOf(const TSchedFields& fields);
// The days field as letters: "2"-"7" are M..S, "1" Su, in field order, joined by commas.
QString DaysText(const QString& days);
MainListRow MakeMainListRow(int macroIndex, const TSchedFields& fields, const MainListContext& c);
// The rows of the shown group (kAllMacrosGroup: all), as ShowGroupRecords selects them.
QList<MainListRow> BuildMainList(MacroList& macros, const MainListContext& c,
                                 const QString& shownGroup);

// Compares two rows by a column as the list sorts them (<0, 0, >0).
int CompareRows(const MainListRow& a, const MainListRow& b, int column);
void SortMainList(QList<MainListRow>& rows, int column, bool ascending);

// Whether the script's text (read as every script is read) or else the name contains the text,
// without regard to case.
bool MacroMatchesSearch(const QString& scriptPath, const QString& name, const QString& text);
// The rows of every record that matches.
QList<MainListRow> SearchMainList(const MacroList& macros, const MainListContext& c,
                                  const QString& text);

// The names of the records whose run state is neither "I", "F" nor empty, joined by ", ".
QString RunningMacroNames(const MacroList& macros);

// The group tree as shown: one entry per node in display order (siblings sorted by text).
struct GroupNodeRow {
    int index = -1;   // in GroupTree
    int parent = -1;  // tree index of the parent, -1 for a top node
    QString text;
};
QList<GroupNodeRow> GroupNodeRows(const GroupTree& tree, const QString& iniPath);

// The list's selection and what the enabled commands depend on.
struct MainSelection {
    int count = 0;
    bool firstLinked = false;  // the first selected macro's group is linked
    bool firstHasLog = false;  // the first selected macro has a log file
    bool running = false;      // macros are running
};
struct MainActionStates {
    bool editMacro = false, rename = false, remove = false, runNow = false, createExe = false;
    bool desktopShortcut = false, viewLog = false, deleteMacros = false, scheduleEnabled = false;
    bool operator==(const MainActionStates&) const = default;
};
MainActionStates SelectionActionStates(const MainSelection& s);
