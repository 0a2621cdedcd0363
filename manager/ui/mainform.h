// The main window: the group tree, the macro list of the selected group, the menus, tool bar,
// search bar and status bar. What it shows comes from manager/mainlist.h; the slots stay short.
#pragma once

#include <QHash>
#include <QMainWindow>
#include <functional>

#include "manager/mainlist.h"

class GroupTree;
class MacroList;
class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// The library the window shows; owned by the caller.
struct MainFormLibrary {
    MacroList* macros = nullptr;
    GroupTree* tree = nullptr;
    QString dataFolder;
    QString iniPath() const;
};

class TTaskloomMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TTaskloomMainForm(const MainFormLibrary& library, QWidget* parent = nullptr);

    // Rebuilds the tree from the library and selects the group with that tree index (the
    // root when out of range).
    void loadGroups(int selectIndex = 0);
    // The list of the current group (or the search result) again, keeping the selection.
    void refreshList();
    // Sorts by the column; the same column again reverses. Saved as SortCol and SortAscend.
    void sortByColumn(int column);
    // Runs a search, or ends the shown result ("X").
    void searchOrClear();
    // The running-macros text in status panel 2 (or the group path when none runs).
    void updateRunningText();
    // Window position, splitter and columns to and from the settings.
    void loadLayout();
    void saveLayout() const;

    const QString& currentGroup() const { return currentGroup_; }
    bool searchShown() const { return searchShown_; }
    QAction* action(const QString& objectName) const;
    // Called after the window changed records (the library must be written).
    void setLibraryChanged(std::function<void()> changed) { libraryChanged_ = std::move(changed); }
    // Asked when the window is to close; false keeps it open (macros still run).
    void setCloseGuard(std::function<bool()> guard) { closeGuard_ = std::move(guard); }

    // The MacroList indexes of the selected rows, first selected first.
    QList<int> selectedMacroIndexes() const;
    // The rows of the list as shown, in order.
    const QList<MainListRow>& rows() const { return rows_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createToolBars();
    void createCentre();
    void createStatusBar();
    QAction* addAction(const char* objectName, const QString& text, const char* icon,
                       const QKeySequence& shortcut = {});
    void fillList(QList<MainListRow> rows);
    void selectGroupItem(QTreeWidgetItem* item);
    void updateSelectionActions();
    void updateSortChecks();
    QString currentGroupPath() const;
    MainListContext context() const;
    QIcon listIcon(int image) const;

    MainFormLibrary lib_;
    QString currentGroup_;
    bool searchShown_ = false;
    std::function<bool()> closeGuard_;
    std::function<void()> libraryChanged_;
    int sortColumn_ = 0;
    bool sortAscending_ = true;
    QList<MainListRow> rows_;
    QHash<QString, QAction*> actions_;
    QActionGroup* sortGroup_ = nullptr;
    QTreeWidget* tvGroups_ = nullptr;
    QTreeWidget* lvMacros_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QToolBar* tbButtons_ = nullptr;
    QToolBar* tbSearch_ = nullptr;
    QLineEdit* edtSearch_ = nullptr;
    QToolButton* btnGo_ = nullptr;
    QLabel* panels_[3] = {};
};
