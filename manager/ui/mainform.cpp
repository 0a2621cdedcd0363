/*
 * Builds the main window: actions registered by object name, menus and tool bars assembled from
 * those names, a group tree beside a macro list in a splitter, and a three-panel status bar with a
 * clock. Macros and groups come through MainFormLibrary. BuildMainList or SearchMainList turns
 * them into rows, SortMainList orders them, and fillList shows them with each row's macro index
 * stored in its item. Actions start disabled; the view toggles, sorting, Exit and Select All are
 * enabled here, and updateSelectionActions sets the selection-dependent ones. View choices are
 * saved through the settings functions as they change, and loadLayout and saveLayout read and
 * write geometry, splitter and columns.
 */
#include "manager/ui/mainform.h"

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "manager/groups.h"
#include "manager/macrolist.h"
#include "manager/settings.h"

namespace {

constexpr int kIndexRole = Qt::UserRole;        // list: MacroList index; tree: GroupTree index
constexpr int kGroupIdRole = Qt::UserRole + 1;  // tree: the node's group id

// Prefers the desktop theme's icon and falls back to the current style's standard pixmap when the
// theme has none.
QIcon ThemeIcon(const char* name, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(QString::fromLatin1(name), qApp->style()->standardIcon(fallback));
}

// Goes through SettingOrDefault, so an empty value first takes the table default and fallback
// applies only when that text is not a number. An empty Col2 gives 73 from the table, not the
// caller's fallback.
int IntSetting(const QString& name, int fallback) {
    bool ok = false;
    const int value = SettingOrDefault(name).toInt(&ok);
    return ok ? value : fallback;
}

}  // namespace

// The groups INI file is kGroupsIniName inside dataFolder, joined with a forward slash.
QString MainFormLibrary::iniPath() const {
    return dataFolder + u'/' + QLatin1String(kGroupsIniName);
}

// The create steps run in this order because later steps look actions up by name and read the
// checked states createActions sets. Sort state is read after createCentre because
// updateSortChecks uses the list header. A stored SortCol outside the columns is clamped to the
// nearest valid one.
TTaskloomMainForm::TTaskloomMainForm(const MainFormLibrary& library, QWidget* parent)
    : QMainWindow(parent), lib_(library), currentGroup_(QString::fromLatin1(kAllMacrosGroup)) {
    setObjectName(QStringLiteral("TTaskloomMainForm"));
    setWindowTitle(tr("Taskloom 12"));
    createActions();
    createMenus();
    createToolBars();
    createCentre();
    createStatusBar();
    sortColumn_ = qBound(0, IntSetting(QStringLiteral("SortCol"), 0), kMainListColumns - 1);
    sortAscending_ = SettingFlag(QStringLiteral("SortAscend"));
    updateSortChecks();
    updateSelectionActions();
}

// Each action is stored in actions_ under its object name and starts disabled. A null icon name
// leaves the icon empty, which createActions may later fill from the style.
QAction* TTaskloomMainForm::addAction(const char* objectName, const QString& text, const char* icon,
                                      const QKeySequence& shortcut) {
    auto* act = new QAction(text, this);
    act->setObjectName(QString::fromLatin1(objectName));
    if (icon) act->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
    act->setShortcut(shortcut);
    act->setEnabled(false);  // until a command is wired to it
    actions_.insert(act->objectName(), act);
    return act;
}

// A set closeGuard_ that returns false cancels the close; without a guard the window closes
// normally.
void TTaskloomMainForm::closeEvent(QCloseEvent* event) {
    if (closeGuard_ && !closeGuard_()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// Indexes are read from kIndexRole in the order selectedItems reports, which need not be list
// order.
QList<int> TTaskloomMainForm::selectedMacroIndexes() const {
    QList<int> indexes;
    for (const QTreeWidgetItem* item : lvMacros_->selectedItems())
        indexes << item->data(0, kIndexRole).toInt();
    return indexes;
}

// Returns nullptr for an unknown name; the callers here use the result directly, so every name
// they pass must be registered in createActions.
QAction* TTaskloomMainForm::action(const QString& objectName) const {
    return actions_.value(objectName);
}

void TTaskloomMainForm::createActions() {
    addAction("actNewMacro", tr("&New Macro"), "document-new", QKeySequence(tr("Ctrl+N")));
    addAction("actNewFromTemplate", tr("New Macro from &Template"), nullptr);
    addAction("actEditMacro", tr("Edit &Macro"), "document-properties", QKeySequence(tr("Ctrl+M")));
    addAction("actImport", tr("&Import Macros ..."), "document-import");
    addAction("actHide", tr("&Hide"), nullptr, QKeySequence(tr("Ctrl+F4")));
    addAction("actExit", tr("E&xit"), "application-exit");
    addAction("actDelete", tr("&Delete"), "edit-delete", QKeySequence(tr("Ctrl+X")));
    addAction("actRemove", tr("Re&move from Group"), nullptr);
    addAction("actRename", tr("&Rename"), nullptr, QKeySequence(Qt::Key_F2));
    addAction("actSelectAll", tr("Select &All"), "edit-select-all", QKeySequence(tr("Ctrl+A")));
    addAction("actNewGroup", tr("&New Group"), "folder-new", QKeySequence(tr("Ctrl+Alt+G")));
    addAction("actDeleteGroup", tr("&Delete Group"), "edit-delete");
    addAction("actGroupProps", tr("Group &Properties"), "document-properties",
              QKeySequence(tr("Ctrl+G")));
    // Texts are in column order, so action i of the sort group stands for column i.
    const QString sortTexts[kMainListColumns] = {
        tr("By &Name"),   tr("By &Time"),  tr("By &Days"),     tr("By &Repeat"),
        tr("By &Hotkey"), tr("By &Group"), tr("By &Modified"), tr("By &Log File")};
    sortGroup_ = new QActionGroup(this);
    for (int i = 0; i < kMainListColumns; ++i) {
        QAction* act = addAction(QStringLiteral("actSort%1").arg(i).toLatin1().constData(),
                                 sortTexts[i], nullptr);
        act->setCheckable(true);
        act->setEnabled(true);
        sortGroup_->addAction(act);
        // Choosing the already checked sort does nothing, so the menu never flips direction; a
        // header click goes through sortByColumn and does flip it.
        connect(act, &QAction::triggered, this, [this, i] {
            if (i != sortColumn_) sortByColumn(i);
        });
    }
    addAction("actFont", tr("&Font"), "preferences-desktop-font");
    addAction("actGridLines", tr("&Grid Lines"), nullptr);
    addAction("actListStyle", tr("&List"), "view-list-icons");
    addAction("actDetails", tr("&Details"), "view-list-details");
    addAction("actLargeButtons", tr("Large &Buttons"), nullptr);
    addAction("actToolbar", tr("&Toolbar"), nullptr);
    addAction("actSearchBar", tr("S&earch Bar"), nullptr);
    addAction("actCreateExe", tr("Create &Exe"), "package-x-generic");
    addAction("actViewLog", tr("&View Log File"), "text-x-generic");
    addAction("actShortcut", tr("Des&ktop Shortcut"), "user-desktop");
    addAction("actSystemWindows", tr("View System &Windows"), "preferences-system-windows");
    addAction("actOptions", tr("&Options"), "preferences-system");
    addAction("actRunNow", tr("R&un Now"), "media-playback-start", QKeySequence(tr("Ctrl+R")));
    addAction("actRecord", tr("R&ecord"), "media-record");
    addAction("actStop", tr("&Stop"), "media-playback-stop", QKeySequence(tr("Ctrl+B")));
    addAction("actHelpContents", tr("&Contents"), "help-contents");
    addAction("actBeginnersGuide", tr("&Beginner's Guide to Scripting"), nullptr);
    addAction("actCheckUpdate", tr("Check for &Update..."), nullptr);
    addAction("actForums", tr("Support &Forums..."), nullptr);
    addAction("actNewsFeed", tr("News F&eed..."), nullptr);
    addAction("actAbout", tr("&About"), "help-about");
    addAction("actDuplicate", tr("Duplicate to New Macro"), "edit-copy");
    addAction("actScheduleEnabled", tr("Schedule &Enabled"), nullptr)->setCheckable(true);

    // The fall-backs where a desktop has no icon theme.
    const std::pair<const char*, QStyle::StandardPixmap> fallbacks[] = {
        {"actNewMacro", QStyle::SP_FileIcon},
        {"actEditMacro", QStyle::SP_FileDialogDetailedView},
        {"actDelete", QStyle::SP_TrashIcon},
        {"actNewGroup", QStyle::SP_FileDialogNewFolder},
        {"actDeleteGroup", QStyle::SP_DialogDiscardButton},
        {"actGroupProps", QStyle::SP_FileDialogInfoView},
        {"actViewLog", QStyle::SP_FileDialogContentsView},
        {"actShortcut", QStyle::SP_DesktopIcon},
        {"actCreateExe", QStyle::SP_DriveHDIcon},
        {"actHelpContents", QStyle::SP_DialogHelpButton},
        {"actRunNow", QStyle::SP_MediaPlay},
        {"actStop", QStyle::SP_MediaStop},
        {"actRecord", QStyle::SP_DialogYesButton},
    };
    // Runs after every action exists, since an unknown name would give nullptr here.
    for (const auto& [name, pixmap] : fallbacks) {
        QAction* act = action(QString::fromLatin1(name));
        if (act->icon().isNull()) act->setIcon(style()->standardIcon(pixmap));
    }

    // The commands the window carries out itself.
    action("actExit")->setEnabled(true);
    connect(action("actExit"), &QAction::triggered, this, &QWidget::close);
    action("actSelectAll")->setEnabled(true);
    // With focus in the search box, Select All selects its text instead of the macros.
    connect(action("actSelectAll"), &QAction::triggered, this, [this] {
        if (edtSearch_->hasFocus())
            edtSearch_->selectAll();
        else
            lvMacros_->selectAll();
    });
    // These take their check from flags: GridLines is true only for "1", and LargeButtons and
    // Toolbar1 unless "0". Their toggled handlers are connected later, so setting the check now
    // writes nothing back.
    const std::pair<const char*, const char*> toggles[] = {
        {"actGridLines", "GridLines"},
        {"actLargeButtons", "LargeButtons"},
        {"actToolbar", "Toolbar1"},
    };
    for (const auto& [name, setting] : toggles) {
        QAction* act = action(QString::fromLatin1(name));
        act->setCheckable(true);
        act->setEnabled(true);
        act->setChecked(SettingFlag(QString::fromLatin1(setting)));
    }
    auto* styles = new QActionGroup(this);
    for (const char* name : {"actListStyle", "actDetails"}) {
        QAction* act = action(QString::fromLatin1(name));
        act->setCheckable(true);
        act->setEnabled(true);
        styles->addAction(act);
    }
    // ViewStyle "2" checks List; anything else, including the default "1", checks Details, and the
    // exclusive group keeps only one checked.
    const bool listStyle = SettingOrDefault(QStringLiteral("ViewStyle")) == QLatin1String("2");
    action(listStyle ? "actListStyle" : "actDetails")->setChecked(true);
    action("actSearchBar")->setCheckable(true);
    action("actSearchBar")->setEnabled(true);
    // SearchBar has an empty default, so a missing value differs from "0" and shows the bar.
    action("actSearchBar")
        ->setChecked(SettingOrDefault(QStringLiteral("SearchBar")) != QLatin1String("0"));
}

void TTaskloomMainForm::createMenus() {
    // A null name in the list becomes a separator.
    auto menu = [this](const QString& title, std::initializer_list<const char*> names) {
        QMenu* m = menuBar()->addMenu(title);
        for (const char* name : names) {
            if (!name)
                m->addSeparator();
            else
                m->addAction(action(QString::fromLatin1(name)));
        }
        return m;
    };
    menu(tr("&File"), {"actNewMacro", "actNewFromTemplate", "actEditMacro", nullptr, "actImport",
                       nullptr, "actHide", "actExit"});
    menu(tr("&Edit"), {"actDelete", "actRemove", "actRename", nullptr, "actSelectAll"});
    menu(tr("&Groups"), {"actNewGroup", "actDeleteGroup", "actGroupProps"});
    // View is filled by hand so the Sort submenu, holding the sort actions in column order, comes
    // first.
    QMenu* view = menu(tr("&View"), {});
    QMenu* sort = view->addMenu(tr("&Sort"));
    sort->addActions(sortGroup_->actions());
    for (const char* name : std::initializer_list<const char*>{
             "actFont", "actGridLines", nullptr, "actListStyle", "actDetails", nullptr,
             "actLargeButtons", "actToolbar", "actSearchBar"}) {
        if (name)
            view->addAction(action(QString::fromLatin1(name)));
        else
            view->addSeparator();
    }
    menu(tr("&Tools"),
         {"actCreateExe", "actViewLog", "actShortcut", "actSystemWindows", nullptr, "actOptions"});
    menu(tr("&Run"), {"actRunNow", "actRecord", "actStop"});
    menu(tr("&Help"), {"actHelpContents", "actBeginnersGuide", nullptr, "actCheckUpdate",
                       "actForums", "actNewsFeed", nullptr, "actAbout"});
    // Run Now, Stop and Record as buttons on the menu bar.
    auto* runButtons = new QToolBar(this);
    // The corner buttons share the Run menu's actions, so enabling or disabling one changes both.
    runButtons->setObjectName(QStringLiteral("tbRun"));
    runButtons->setIconSize(QSize(16, 16));
    runButtons->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (const char* name : {"actRunNow", "actStop", "actRecord"})
        runButtons->addAction(action(QString::fromLatin1(name)));
    menuBar()->setCornerWidget(runButtons, Qt::TopRightCorner);
}

void TTaskloomMainForm::createToolBars() {
    tbButtons_ = addToolBar(tr("Toolbar"));
    tbButtons_->setObjectName(QStringLiteral("tbButtons"));
    const std::pair<const char*, QString> buttons[] = {
        {"actNewMacro", tr("New")},          {"actEditMacro", tr("Edit")},
        {"actDelete", tr("Delete")},         {"actNewGroup", tr("New Group")},
        {"actDeleteGroup", tr("Del Group")}, {"actGroupProps", tr("Group Props")},
        {"actViewLog", tr("Log File")},      {"actShortcut", tr("Shortcut")},
        {"actCreateExe", tr("Compile")},     {"actHelpContents", tr("Help")},
    };
    // The tool bar's short captions; a button takes its action's icon text.
    for (const auto& [name, caption] : buttons) {
        QAction* act = action(QString::fromLatin1(name));
        act->setIconText(caption);
        tbButtons_->addAction(act);
        // Each button made for an action is held to at least 40 pixels wide.
        if (QWidget* button = tbButtons_->widgetForAction(act)) button->setMinimumWidth(40);
    }
    // Reads both toggles' checked states, so the first call applies the states set in
    // createActions and each later call applies the new state.
    auto applyButtons = [this] {
        tbButtons_->setToolButtonStyle(action("actLargeButtons")->isChecked()
                                           ? Qt::ToolButtonTextUnderIcon
                                           : Qt::ToolButtonIconOnly);
        tbButtons_->setVisible(action("actToolbar")->isChecked());
    };
    applyButtons();
    // Each toggle stores "1" or "0" before reapplying.
    connect(action("actLargeButtons"), &QAction::toggled, this, [applyButtons](bool on) {
        WriteSetting(QStringLiteral("LargeButtons"),
                     on ? QStringLiteral("1") : QStringLiteral("0"));
        applyButtons();
    });
    connect(action("actToolbar"), &QAction::toggled, this, [applyButtons](bool on) {
        WriteSetting(QStringLiteral("Toolbar1"), on ? QStringLiteral("1") : QStringLiteral("0"));
        applyButtons();
    });
}

void TTaskloomMainForm::createCentre() {
    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);

    tbSearch_ = new QToolBar(tr("Find"), left);
    tbSearch_->setObjectName(QStringLiteral("tbSearch"));
    edtSearch_ = new QLineEdit(tbSearch_);
    edtSearch_->setObjectName(QStringLiteral("edtSearch"));
    edtSearch_->setPlaceholderText(tr("Find"));
    btnGo_ = new QToolButton(tbSearch_);
    btnGo_->setObjectName(QStringLiteral("btnGo"));
    btnGo_->setText(tr("Go"));
    tbSearch_->addWidget(edtSearch_);
    tbSearch_->addWidget(btnGo_);
    leftLayout->addWidget(tbSearch_);
    // Go and Return both call searchOrClear, which shows results when none are shown and clears
    // them otherwise.
    connect(btnGo_, &QToolButton::clicked, this, &TTaskloomMainForm::searchOrClear);
    connect(edtSearch_, &QLineEdit::returnPressed, this, &TTaskloomMainForm::searchOrClear);
    // While results are shown, the first edit clears them, because searchOrClear takes its reset
    // branch when searchShown_ is set; typing while not searching waits for Go.
    connect(edtSearch_, &QLineEdit::textEdited, this, [this] {
        if (searchShown_) searchOrClear();
    });
    tbSearch_->setVisible(action("actSearchBar")->isChecked());
    connect(action("actSearchBar"), &QAction::toggled, this, [this](bool on) {
        tbSearch_->setVisible(on);
        // The shown state is stored as "-1"; hiding the bar also drops any shown results.
        WriteSetting(QStringLiteral("SearchBar"), on ? QStringLiteral("-1") : QStringLiteral("0"));
        if (!on && searchShown_) searchOrClear();
    });

    tvGroups_ = new QTreeWidget(left);
    tvGroups_->setObjectName(QStringLiteral("tvGroups"));
    tvGroups_->setHeaderHidden(true);
    tvGroups_->setIndentation(19);
    tvGroups_->setMouseTracking(true);
    tvGroups_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    leftLayout->addWidget(tvGroups_);
    // The previous item gets its closed folder icon back; selectGroupItem gives the new item the
    // open icon and loads its macros.
    connect(tvGroups_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item, QTreeWidgetItem* previous) {
                if (previous) previous->setIcon(0, ThemeIcon("folder", QStyle::SP_DirIcon));
                if (item) selectGroupItem(item);
            });

    lvMacros_ = new QTreeWidget(this);
    lvMacros_->setObjectName(QStringLiteral("lvMacros"));
    lvMacros_->setRootIsDecorated(false);
    lvMacros_->setUniformRowHeights(true);
    lvMacros_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvMacros_->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvMacros_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvMacros_->setHeaderLabels({tr("Macro"), tr("Time"), tr("Days"), tr("Repeat"), tr("HotKey"),
                                tr("Group"), tr("Last Modified"), tr("Log File")});
    QHeaderView* header = lvMacros_->header();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setStretchLastSection(false);
    for (int i = 0; i < kMainListColumns; ++i)
        header->resizeSection(i, kDefaultColumnWidths[i]);
    connect(header, &QHeaderView::sectionClicked, this, &TTaskloomMainForm::sortByColumn);
    // Moving a column rebuilds the list from the current rows.
    connect(header, &QHeaderView::sectionMoved, this, [this] { refreshList(); });
    connect(lvMacros_, &QTreeWidget::itemSelectionChanged, this,
            &TTaskloomMainForm::updateSelectionActions);
    // Activation runs Edit Macro only while it is enabled, so it is ignored when the selection
    // does not allow editing.
    connect(lvMacros_, &QTreeWidget::itemActivated, this, [this] {
        if (action("actEditMacro")->isEnabled()) action("actEditMacro")->trigger();
    });
    // A widget shortcut fires only while the list has focus, and goes through actDelete's enabled
    // state like the menu does.
    auto* deleteKey =
        new QShortcut(QKeySequence::Delete, lvMacros_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, [this] {
        if (action("actDelete")->isEnabled()) action("actDelete")->trigger();
    });
    // Grid lines come from a style sheet drawing right and bottom item borders; an empty sheet
    // removes them.
    auto applyGrid = [this] {
        lvMacros_->setStyleSheet(action("actGridLines")->isChecked()
                                     ? QStringLiteral("QTreeView::item { border-right: 1px solid "
                                                      "palette(midlight); border-bottom: 1px "
                                                      "solid palette(midlight); }")
                                     : QString());
    };
    applyGrid();
    connect(action("actGridLines"), &QAction::toggled, this, [applyGrid](bool on) {
        WriteSetting(QStringLiteral("GridLines"), on ? QStringLiteral("1") : QStringLiteral("0"));
        applyGrid();
    });
    // The list style shows the names alone.
    auto applyStyle = [this] {
        // The list style hides the header and every column but the first; Details shows them
        // again.
        const bool list = action("actListStyle")->isChecked();
        lvMacros_->setHeaderHidden(list);
        for (int i = 1; i < kMainListColumns; ++i)
            lvMacros_->setColumnHidden(i, list);
    };
    applyStyle();
    connect(action("actListStyle"), &QAction::toggled, this, [applyStyle](bool on) {
        WriteSetting(QStringLiteral("ViewStyle"), on ? QStringLiteral("2") : QStringLiteral("1"));
        applyStyle();
    });

    lvMacros_->setContextMenuPolicy(Qt::CustomContextMenu);
    // No menu opens when nothing is selected.
    connect(lvMacros_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (lvMacros_->selectedItems().isEmpty()) return;
        QMenu popup(this);
        for (const char* name : {"actRunNow", "actEditMacro", "actDuplicate", "actDelete",
                                 "actRename", "actShortcut", "actScheduleEnabled"})
            popup.addAction(action(QString::fromLatin1(name)));
        popup.exec(lvMacros_->viewport()->mapToGlobal(at));
    });
    tvGroups_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tvGroups_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu popup(this);
        for (const char* name : {"actNewGroup", "actDeleteGroup", "actGroupProps", "actImport"})
            popup.addAction(action(QString::fromLatin1(name)));
        popup.exec(tvGroups_->viewport()->mapToGlobal(at));
    });
    // Uses triggered, which setChecked does not emit, so only the user's choice reaches here. Each
    // macro is addressed by the name ReadSchedFields gives for its index.
    connect(action("actScheduleEnabled"), &QAction::triggered, this, [this](bool checked) {
        // The menu toggled the check: set every selected macro to the new state.
        for (QTreeWidgetItem* item : lvMacros_->selectedItems()) {
            const int index = item->data(0, kIndexRole).toInt();
            lib_.macros->SetScheduleEnabled(lib_.macros->ReadSchedFields(index).name, checked);
        }
        // libraryChanged_ is optional and is called only when set.
        if (libraryChanged_) libraryChanged_();
        refreshList();
    });

    splitter_ = new QSplitter(this);
    splitter_->setObjectName(QStringLiteral("splitter"));
    splitter_->addWidget(left);
    splitter_->addWidget(lvMacros_);
    // Only the list has a stretch factor, so it takes extra width when the window grows while the
    // tree keeps its size.
    splitter_->setStretchFactor(1, 1);
    splitter_->setChildrenCollapsible(false);
    setCentralWidget(splitter_);
}

void TTaskloomMainForm::createStatusBar() {
    // Panel 0 holds the help hint, panel 1 the clock, and panel 2, the stretching one, the running
    // names, group path or search count.
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setObjectName(QStringLiteral("panel%1").arg(i));
    }
    panels_[0]->setText(tr("Press F1 For Help"));
    panels_[0]->setFixedWidth(150);
    panels_[1]->setFixedWidth(75);
    panels_[1]->setAlignment(Qt::AlignCenter);
    statusBar()->addWidget(panels_[0]);
    statusBar()->addWidget(panels_[1]);
    statusBar()->addWidget(panels_[2], 1);
    // The timer fires every second, so the short-format time changes within a second of the minute
    // turning.
    auto tick = [this] {
        panels_[1]->setText(QLocale().toString(QTime::currentTime(), QLocale::ShortFormat));
    };
    tick();
    auto* clock = new QTimer(this);
    connect(clock, &QTimer::timeout, this, tick);
    clock->start(1000);
}

// Rebuilt on each refresh, so group paths follow the current tree and INI file.
MainListContext TTaskloomMainForm::context() const {
    MainListContext c;
    c.iniPath = lib_.iniPath();
    c.dataFolder = lib_.dataFolder;
    c.groupPaths = GroupPaths(*lib_.tree, c.iniPath);
    c.locale = QLocale();
    return c;
}

// Signals are blocked while rebuilding so clearing and setting the current item do not fire
// currentItemChanged; selectGroupItem is called directly instead. A row whose parent is not yet in
// items becomes a top-level node, so rows must list parents first. The row matching selectIndex is
// selected, else the first row; with no rows the list is still refreshed.
void TTaskloomMainForm::loadGroups(int selectIndex) {
    const QSignalBlocker block(tvGroups_);
    tvGroups_->clear();
    QHash<int, QTreeWidgetItem*> items;
    QTreeWidgetItem* select = nullptr;
    for (const GroupNodeRow& row : GroupNodeRows(*lib_.tree, lib_.iniPath())) {
        QTreeWidgetItem* parent = items.value(row.parent);
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvGroups_);
        item->setText(0, row.text);
        item->setIcon(0, ThemeIcon("folder", QStyle::SP_DirIcon));
        item->setData(0, kIndexRole, row.index);
        item->setData(0, kGroupIdRole, lib_.tree->id(row.index));
        items.insert(row.index, item);
        if (row.index == selectIndex || !select) select = item;
    }
    tvGroups_->expandAll();
    if (select) {
        tvGroups_->setCurrentItem(select);
        selectGroupItem(select);
    } else {
        refreshList();
    }
}

// Leaves any search, maps the root node to kAllMacrosGroup and tells macros which group is shown
// before refilling. Delete Group and Group Properties are disabled for the root.
void TTaskloomMainForm::selectGroupItem(QTreeWidgetItem* item) {
    item->setIcon(0, ThemeIcon("folder-open", QStyle::SP_DirOpenIcon));
    searchShown_ = false;
    btnGo_->setText(tr("Go"));
    const QString id = item->data(0, kGroupIdRole).toString();
    const bool root = id == QLatin1String(kRootGroupId);
    currentGroup_ = root ? QString::fromLatin1(kAllMacrosGroup) : id;
    lib_.macros->setShownGroup(currentGroup_);
    action("actDeleteGroup")->setEnabled(!root);
    action("actGroupProps")->setEnabled(!root);
    refreshList();
    updateRunningText();
}

// An id missing from GroupPaths gives an empty path.
QString TTaskloomMainForm::currentGroupPath() const {
    if (currentGroup_ == QLatin1String(kAllMacrosGroup)) return tr("All Macros");
    return GroupPaths(*lib_.tree, lib_.iniPath()).value(currentGroup_);
}

// While searchShown_ is set, search results replace the group's rows.
void TTaskloomMainForm::refreshList() {
    if (searchShown_)
        fillList(SearchMainList(*lib_.macros, context(), edtSearch_->text()));
    else
        fillList(BuildMainList(*lib_.macros, context(), currentGroup_));
}

// Rows are sorted before rows_ is stored, so rows_ matches the list order. The name of the first
// item selectedItems reports is remembered, and the last rebuilt row with that name becomes
// current, so with duplicate names the later one wins. Signals stay blocked during the rebuild,
// and updateSelectionActions runs once at the end.
void TTaskloomMainForm::fillList(QList<MainListRow> rows) {
    SortMainList(rows, sortColumn_, sortAscending_);
    QString selected;
    const QList<QTreeWidgetItem*> before = lvMacros_->selectedItems();
    if (!before.isEmpty()) selected = before.first()->text(0);
    rows_ = rows;
    lvMacros_->setUpdatesEnabled(false);
    {
        const QSignalBlocker block(lvMacros_);
        lvMacros_->clear();
        QTreeWidgetItem* reselect = nullptr;
        for (const MainListRow& row : rows_) {
            auto* item = new QTreeWidgetItem(lvMacros_, row.columns);
            item->setIcon(0, listIcon(row.image));
            item->setData(0, kIndexRole, row.macroIndex);
            if (!selected.isEmpty() && row.columns.value(colMacro) == selected) reselect = item;
        }
        if (reselect) {
            lvMacros_->setCurrentItem(reselect);
            lvMacros_->scrollToItem(reselect);
        }
    }
    lvMacros_->setUpdatesEnabled(true);
    updateSelectionActions();
}

// The same column flips the direction; a new column keeps it. Starting at column 0 ascending, two
// clicks on column 2 leave SortCol "2" and SortAscend "0", saved together.
void TTaskloomMainForm::sortByColumn(int column) {
    if (column == sortColumn_)
        sortAscending_ = !sortAscending_;
    else
        sortColumn_ = column;
    WriteSettings({{QStringLiteral("SortCol"), QString::number(sortColumn_)},
                   {QStringLiteral("SortAscend"),
                    sortAscending_ ? QStringLiteral("1") : QStringLiteral("0")}});
    updateSortChecks();
    refreshList();
}

void TTaskloomMainForm::updateSortChecks() {
    // at(sortColumn_) relies on the sort group's actions being in column order and sortColumn_
    // being in range.
    sortGroup_->actions().at(sortColumn_)->setChecked(true);
    lvMacros_->header()->setSortIndicatorShown(true);
    lvMacros_->header()->setSortIndicator(
        sortColumn_, sortAscending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TTaskloomMainForm::searchOrClear() {
    // With no results shown and non-empty text it shows results and turns Go into X. Any other
    // case, Go on empty text included, returns to the group and restores the running or group
    // text.
    if (!searchShown_ && !edtSearch_->text().isEmpty()) {
        searchShown_ = true;
        btnGo_->setText(tr("X"));
        refreshList();
        // The count is read after refreshList, so rows_ already holds the results.
        panels_[2]->setText(tr("Found") + QStringLiteral(": ") + QString::number(rows_.size()));
        return;
    }
    searchShown_ = false;
    btnGo_->setText(tr("Go"));
    refreshList();
    updateRunningText();
}

// Running macro names win; otherwise the group path is shown unless search results are, whose
// count then stays.
void TTaskloomMainForm::updateRunningText() {
    const QString names = RunningMacroNames(*lib_.macros);
    if (!names.isEmpty())
        panels_[2]->setText(tr("Running:") + u' ' + names);
    else if (!searchShown_)
        panels_[2]->setText(currentGroupPath());
}

void TTaskloomMainForm::updateSelectionActions() {
    const QList<QTreeWidgetItem*> selected = lvMacros_->selectedItems();
    MainSelection s;
    s.count = int(selected.size());
    bool scheduleOn = false;
    if (!selected.isEmpty()) {
        // The first selected in list order, as the list reports it.
        QTreeWidgetItem* first = selected.first();
        // The list holds only top-level rows, so the lowest top-level index marks the first row.
        for (QTreeWidgetItem* item : selected)
            if (lvMacros_->indexOfTopLevelItem(item) < lvMacros_->indexOfTopLevelItem(first))
                first = item;
        // Only this macro's fields decide the linked-group, log-file and schedule states; a
        // schedule counts as on unless its field is "0".
        const TSchedFields f = lib_.macros->ReadSchedFields(first->data(0, kIndexRole).toInt());
        s.firstLinked = IsLinkedGroup(lib_.iniPath(), f.groupId);
        s.firstHasLog = !f.logFile.isEmpty();
        scheduleOn = f.scheduleEnabled != QLatin1String("0");
    }
    s.running = RunningMacroNames(*lib_.macros).size() > 0;
    // Duplicate follows Edit Macro's state.
    const MainActionStates a = SelectionActionStates(s);
    const std::pair<const char*, bool> states[] = {
        {"actEditMacro", a.editMacro},
        {"actRename", a.rename},
        {"actRemove", a.remove},
        {"actRunNow", a.runNow},
        {"actCreateExe", a.createExe},
        {"actShortcut", a.desktopShortcut},
        {"actViewLog", a.viewLog},
        {"actDelete", a.deleteMacros},
        {"actScheduleEnabled", a.scheduleEnabled},
        {"actDuplicate", a.editMacro},
    };
    for (const auto& [name, on] : states)
        action(QString::fromLatin1(name))->setEnabled(on);
    // setChecked emits no triggered signal, so updating the check changes no schedules.
    action("actScheduleEnabled")->setChecked(scheduleOn);
}

// The colour index is clamped to 0..5, so a larger image takes the last colour, while the shape is
// a clock unless image equals imgPassword or imgRecorded.
QIcon TTaskloomMainForm::listIcon(int image) const {
    // Drawn marks, so the list reads the same on every desktop.
    static const QColor kColors[] = {QColor(0x2e, 0x8b, 0x57), QColor(0xc0, 0x39, 0x2b),
                                     QColor(0x9e, 0x9e, 0x9e), QColor(0xe6, 0x7e, 0x22),
                                     QColor(0x34, 0x65, 0xa4), QColor(0xd4, 0xa0, 0x17)};
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(kColors[qBound(0, image, 5)].darker(140));
    painter.setBrush(kColors[qBound(0, image, 5)]);
    if (image == imgPassword) {  // a padlock
        painter.drawRoundedRect(QRectF(3.5, 6.5, 9, 7), 1.5, 1.5);
        painter.setBrush(Qt::NoBrush);
        // Arc angles are in sixteenths of a degree; 0 to 180*16 draws the upper half as the
        // shackle.
        painter.drawArc(QRectF(5, 2, 6, 8), 0, 180 * 16);
    } else if (image == imgRecorded) {  // a record dot
        painter.drawEllipse(QRectF(3.5, 3.5, 9, 9));
    } else {  // a clock face
        painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        painter.setPen(QPen(Qt::white, 1.5));
        painter.drawLine(QPointF(8, 8), QPointF(8, 4));
        painter.drawLine(QPointF(8, 8), QPointF(11, 8));
    }
    return QIcon(pixmap);
}

void TTaskloomMainForm::loadLayout() {
    // Missing or non-positive sizes fall back to 960 by 600, capped by the primary screen's
    // available area: an 800 by 600 area gives 800 by 600.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Without a saved size the window fits the tree and every column at their default widths.
    // (The settings table's defaults for these are the old designed size, too small here.)
    const int savedWidth = ReadSetting(QStringLiteral("Width")).toInt();
    const int savedHeight = ReadSetting(QStringLiteral("Height")).toInt();
    const int width = savedWidth > 0 ? savedWidth : std::min(960, screen.width());
    const int height = savedHeight > 0 ? savedHeight : std::min(600, screen.height());
    const QString top = ReadSetting(QStringLiteral("Top"));
    const QString left = ReadSetting(QStringLiteral("Left"));
    // A missing Top or Left centres the window on the available area; otherwise the stored
    // position is used as it is.
    if (top.isEmpty() || left.isEmpty())
        setGeometry(
            QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(width, height), screen));
    else
        setGeometry(left.toInt(), top.toInt(), width, height);
    // Maximizing after setGeometry keeps the stored size as the window's normal geometry.
    if (SettingFlag(QStringLiteral("MainMax"))) setWindowState(Qt::WindowMaximized);
    // The tree pane gets Split (155 when empty, 1 when "0"), and the list is offered the window
    // width for the splitter to fit both.
    splitter_->setSizes({IntSetting(QStringLiteral("Split"), 155), width});
    QHeaderView* header = lvMacros_->header();
    for (int i = 0; i < kMainListColumns; ++i)
        header->resizeSection(i,
                              IntSetting(QStringLiteral("Col%1").arg(i), kDefaultColumnWidths[i]));
    // Header signals are blocked so these moves do not fire sectionMoved and its refresh. A
    // position that is not a number or outside the columns is skipped.
    const QSignalBlocker block(header);
    for (int tag = 0; tag < kMainListColumns; ++tag) {
        const QString position = ReadSetting(QStringLiteral("Column%1").arg(tag));
        bool ok = false;
        const int to = position.toInt(&ok);
        if (ok && to >= 0 && to < kMainListColumns)
            header->moveSection(header->visualIndex(tag), to);
    }
}

// Geometry is saved only when not maximized, so the stored normal size survives maximizing. A zero
// value is not written and the old one stays: a window at left 0 leaves Left unchanged.
void TTaskloomMainForm::saveLayout() const {
    QList<QPair<QString, QString>> settings;
    const bool maximized = isMaximized();
    if (!maximized) {
        const QRect g = geometry();
        const std::pair<const char*, int> place[] = {
            {"Top", g.top()}, {"Left", g.left()}, {"Height", g.height()}, {"Width", g.width()}};
        for (const auto& [name, value] : place)
            if (value != 0) settings.append({QString::fromLatin1(name), QString::number(value)});
    }
    settings.append(
        {QStringLiteral("MainMax"), maximized ? QStringLiteral("1") : QStringLiteral("0")});
    const QHeaderView* header = lvMacros_->header();
    // Widths are saved by logical column and Column<tag> as that column's visual position, the
    // form loadLayout reads back.
    for (int i = 0; i < kMainListColumns; ++i)
        settings.append({QStringLiteral("Col%1").arg(i), QString::number(header->sectionSize(i))});
    // value(0) gives 0 if the splitter has no widgets.
    settings.append({QStringLiteral("Split"), QString::number(splitter_->sizes().value(0))});
    for (int tag = 0; tag < kMainListColumns; ++tag)
        settings.append(
            {QStringLiteral("Column%1").arg(tag), QString::number(header->visualIndex(tag))});
    WriteSettings(settings);
}
