/*
 * Turns macro records into the main window's list rows, sorts and searches them, and derives the
 * group tree's display order and which commands a selection enables. MakeMainListRow is the shared
 * step: BuildMainList feeds it the shown group's record indexes, and SearchMainList feeds it every
 * record whose script or name matches. Each row's script path comes from MainListContext, which
 * caches the folder of each group id in a mutable hash, so one context should serve a whole build
 * or search. SortMainList then reorders the rows in place by one column.
 */
#include "manager/mainlist.h"

#include <algorithm>
#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <vector>

#include "manager/groups.h"
#include "manager/hotkeys.h"
#include "platform/textcodec.h"

namespace {

// True only for a non-empty field that equals none of the blank texts, e.g. nextHour "00" is unset
// but "07" is set.
bool IsSet(const QString& field, std::initializer_list<const char*> blanks) {
    if (field.isEmpty()) return false;
    for (const char* blank : blanks)
        if (field == QLatin1String(blank)) return false;
    return true;
}

// The digits of a column text read as one number; 0 when there are none.
qint64 Digits(const QString& text) {
    QString digits;
    for (QChar ch : text)
        if (ch.isDigit()) digits += ch;
    // Eighteen digits always fit in a qint64, so longer texts cannot overflow; "09:30" reads as
    // 930.
    return digits.left(18).toLongLong();
}

// A fixed-width year-to-minute text orders chronologically as a plain string; a missing file's "0"
// sorts ahead of dated keys.
QString ModifiedKey(const MainListRow& row) {
    return row.modified.isValid() ? row.modified.toString(QStringLiteral("yyyyMMddHHmm"))
                                  : QStringLiteral("0");
}

}  // namespace

// The first row of a group asks GroupFolder for its folder; later rows of that group reuse the
// cached value.
QString MainListContext::scriptPath(const TSchedFields& fields) const {
    auto it = folders_.constFind(fields.groupId);
    if (it == folders_.cend())
        it = folders_.insert(fields.groupId, GroupFolder(iniPath, fields.groupId, dataFolder));
    return it.value() + u'/' + fields.name + QStringLiteral(".scp");
}

QHash<QString, QString> GroupPaths(const GroupTree& tree, const QString& iniPath) {
    QHash<QString, QString> paths;
    for (const GroupListEntry& entry : tree.groupList(iniPath))
        paths.insert(entry.id, entry.path);
    return paths;
}

// Later checks override earlier ones, so the password image wins over recorded, recorded over
// disabled, and disabled over scheduled; disabled needs only scheduleEnabled "0", even with no
// schedule set.
int MacroImageOf(const TSchedFields& f) {
    int image = imgPlain;
    if (IsSet(f.days, {"0"}) || IsSet(f.nextHour, {"0", "00"}) ||
        IsSet(f.nextMinute, {"0", "00"}) || IsSet(f.dayOfMonth, {"0", "00"}) ||
        IsSet(f.repeat, {"0", "00"}))
        image = imgScheduled;
    if (f.scheduleEnabled == QLatin1String("0")) image = imgDisabled;
    if (f.days == QLatin1String("REC")) image = imgRecorded;
    // An empty mode is the default, no password.
    if (IsSet(f.passwordMode, {"0"})) image = imgPassword;
    return image;
}

QString DaysText(const QString& days) {
    static const char* const kLetters[] = {"Su", "M", "T", "W", "Th", "F", "S"};
    QStringList letters;
    for (QChar ch : days)
        if (ch >= u'1' && ch <= u'7') letters << QLatin1String(kLetters[ch.unicode() - u'1']);
    return letters.join(u',');
}

MainListRow MakeMainListRow(int macroIndex, const TSchedFields& f, const MainListContext& c) {
    MainListRow row;
    row.macroIndex = macroIndex;
    row.image = MacroImageOf(f);
    // Only scheduled and disabled rows show the time and days columns; every other row leaves them
    // empty.
    const bool timed = row.image == imgScheduled || row.image == imgDisabled;
    const QFileInfo script(c.scriptPath(f));
    if (script.exists()) row.modified = script.lastModified();
    const QString modified = row.modified.isValid()
                                 ? c.locale.toString(row.modified.date(), QLocale::ShortFormat) +
                                       u' ' +
                                       c.locale.toString(row.modified.time(), QLocale::ShortFormat)
                                 : QString();
    row.columns = {f.name,
                   timed ? f.nextHour + u':' + f.nextMinute : QString(),
                   timed ? DaysText(f.days) : QString(),
                   f.repeat == QLatin1String("0") ? QString() : f.repeat,
                   HotKeyText(f.hotKey),
                   c.groupPaths.value(f.groupId),
                   modified,
                   f.logFile};
    return row;
}

QList<MainListRow> BuildMainList(MacroList& macros, const MainListContext& c,
                                 const QString& shownGroup) {
    QList<MainListRow> rows;
    for (int index : ShowGroupRecords(macros, c.iniPath, shownGroup, c.dataFolder))
        rows << MakeMainListRow(index, macros.ReadSchedFields(index), c);
    return rows;
}

int CompareRows(const MainListRow& a, const MainListRow& b, int column) {
    switch (column) {
        case colTime:
        case colRepeat: {
            // Time and repeat compare numerically through their digits, so "09:30" (930) sorts
            // before "10:05" (1005).
            const qint64 x = Digits(a.columns.value(column)), y = Digits(b.columns.value(column));
            return x < y ? -1 : x > y ? 1 : 0;
        }
        case colModified:
            return QString::compare(ModifiedKey(a), ModifiedKey(b));
        default:
            return QString::compare(a.columns.value(column).toUpper(),
                                    b.columns.value(column).toUpper());
    }
}

void SortMainList(QList<MainListRow>& rows, int column, bool ascending) {
    // Text columns compare upper-cased: each row's key is made once, not at every comparison.
    const bool textColumn = column != colTime && column != colRepeat && column != colModified;
    if (!textColumn) {
        // Descending inverts the comparison, yet stable_sort still keeps rows with equal keys in
        // their previous order.
        std::stable_sort(rows.begin(), rows.end(), [&](const MainListRow& a, const MainListRow& b) {
            const int order = CompareRows(a, b, column);
            return ascending ? order < 0 : order > 0;
        });
        return;
    }
    // The pairs hold each upper-cased key with the row's old position, so rows are moved only
    // once, after sorting.
    std::vector<std::pair<QString, qsizetype>> keys;
    keys.reserve(size_t(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i)
        keys.emplace_back(rows.at(i).columns.value(column).toUpper(), i);
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        const int order = QString::compare(a.first, b.first);
        return ascending ? order < 0 : order > 0;
    });
    QList<MainListRow> sorted;
    sorted.reserve(rows.size());
    for (const auto& key : keys)
        sorted.append(std::move(rows[key.second]));
    rows = std::move(sorted);
}

bool MacroMatchesSearch(const QString& scriptPath, const QString& name, const QString& text) {
    QFile file(scriptPath);
    // A script that cannot be opened, or that lacks the text, falls back to matching the name.
    if (file.open(QIODevice::ReadOnly) &&
        DecodeText(file.readAll()).contains(text, Qt::CaseInsensitive))
        return true;
    return name.contains(text, Qt::CaseInsensitive);
}

QList<MainListRow> SearchMainList(const MacroList& macros, const MainListContext& c,
                                  const QString& text) {
    QList<MainListRow> rows;
    // Searches every record in the library, not only the shown group.
    for (int i = 0; i < macros.count(); ++i) {
        const TSchedFields f = macros.ReadSchedFields(i);
        if (MacroMatchesSearch(c.scriptPath(f), f.name, text)) rows << MakeMainListRow(i, f, c);
    }
    return rows;
}

QString RunningMacroNames(const MacroList& macros) {
    QStringList names;
    for (const QString& line : macros.lines()) {
        // Views avoid copying every record; MarkRunning's "R" or "M" counts as running.
        const auto f = ParseSchedFieldViews(line);
        if (!f.runState.isEmpty() && f.runState != u"I" && f.runState != u"F")
            names << f.name.toString();
    }
    return names.join(QStringLiteral(", "));
}

QList<GroupNodeRow> GroupNodeRows(const GroupTree& tree, const QString& iniPath) {
    QList<GroupNodeRow> rows;
    // Depth first, each node's children sorted by their texts (case-insensitive, then exact).
    std::function<void(int)> add = [&](int parent) {
        QList<GroupNodeRow> children;
        for (int child : tree.children(parent))
            children << GroupNodeRow{child, parent, tree.nodeName(child, iniPath)};
        // Texts equal without case are then ordered exactly, so "ABC" comes before "abc".
        std::stable_sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
            const int order = a.text.compare(b.text, Qt::CaseInsensitive);
            return order != 0 ? order < 0 : a.text < b.text;
        });
        for (const GroupNodeRow& row : children) {
            rows << row;
            add(row.index);
        }
    };
    // Starting from -1 adds the top nodes, each followed by its whole subtree before its next
    // sibling.
    add(-1);
    return rows;
}

MainActionStates SelectionActionStates(const MainSelection& s) {
    MainActionStates a;
    // An empty selection enables nothing.
    if (s.count <= 0) return a;
    a.deleteMacros = !s.firstLinked;
    a.scheduleEnabled = true;
    // Several selected macros enable only delete (unless the first one's group is linked) and
    // schedule enabling; rename follows delete, and run-now needs no macro running.
    if (s.count == 1) {
        a.editMacro = a.remove = a.createExe = a.desktopShortcut = true;
        a.rename = a.deleteMacros;
        a.runNow = !s.running;
        a.viewLog = s.firstHasLog;
    }
    return a;
}
