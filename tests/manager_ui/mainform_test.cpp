// The main window on the offscreen platform: tree and list as text, sorting, search, the
// commands a selection enables, the running text and the saved layout.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "manager/groups.h"
#include "manager/macrolist.h"
#include "manager/settings.h"
#include "manager/ui/mainform.h"
#include "platform/inifile.h"
#include "tests/support/qtprint.h"
#include "tests/support/tempconfig.h"

namespace {

// The same ids are keys in the ini file and nodes in the GroupTree, which ties each tree node to a
// name and a folder.
const QString kWork = "{11111111-1111-1111-1111-111111111111}";
const QString kLinked = "{22222222-2222-2222-2222-222222222222}";

// Each node as a line: one "*" per level, then its text.
QStringList TreeText(QTreeWidget* tree) {
    QStringList lines;
    // A std::function lets the lambda call itself. Children follow their parent depth first: root,
    // then Linked and Work give "All Macros", "*Linked", "*Work".
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int level) {
        lines << QString(level, u'*') + item->text(0);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), level + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return lines;
}

// Each row as its visible columns joined by "|".
QStringList ListText(QTreeWidget* list, int columns = 4) {
    QStringList lines;
    // Empty cells keep their place, so notes with no time or hot key reads "notes|||".
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << list->topLevelItem(i)->text(c);
        lines << cells.join(u'|');
    }
    return lines;
}

// A library: Work (folder "work") with Backup, notes and Zip; Linked (folder "linked", linked)
// with the script "shared.scp" only.
class MainForm : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(data_.isValid());
        QDir(data_.path()).mkpath("work");
        QDir(data_.path()).mkpath("linked");
        tl::IniDocument ini;
        ini.setValue(kWork, "Name", "Work");
        ini.setValue(kWork, "Path", data_.filePath("work"));
        ini.setValue(kLinked, "Name", "Linked");
        ini.setValue(kLinked, "Path", data_.filePath("linked"));
        ini.setValue(kLinked, "Linked", "1");
        // Saved in data_.path(), which is the folder handed to the form below.
        ASSERT_TRUE(ini.save(data_.filePath("groups12.ini")));
        // A parent of -1 makes the root. The two groups hang under the index it returns.
        const int root = tree_.addChild(-1, kRootGroupId);
        tree_.addChild(root, kWork);
        tree_.addChild(root, kLinked);
        record("Backup", "09", "30", "1Q");
        record("notes", "00", "00", "");
        record("Zip", "18", "05", "F5");
        // Only notes.scp holds the word the search test looks for, and it is upper case there.
        write("work/notes.scp", "Message>Remember the MILK\r\n");
        write("linked/shared.scp", "Let>x=1\r\n");
        // The form keeps pointers to macros_ and tree_. form_ is declared after them, so it is
        // destroyed first.
        form_ =
            std::make_unique<TTaskloomMainForm>(MainFormLibrary{&macros_, &tree_, data_.path()});
        form_->loadGroups(0);
        form_->show();
        // Header clicks and key presses need a window that is really shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        tv_ = form_->findChild<QTreeWidget*>("tvGroups");
        lv_ = form_->findChild<QTreeWidget*>("lvMacros");
        ASSERT_TRUE(tv_ && lv_);
    }
    void record(const QString& name, const QString& hour, const QString& minute,
                const QString& hotKey) {
        // Starts from the default line in Work and changes only the time and the hot key, so all
        // three macros belong to Work.
        TSchedFields f = ParseSchedFields(DefaultMacroLine(name, kWork));
        f.nextHour = hour;
        f.nextMinute = minute;
        f.hotKey = hotKey;
        macros_.lines() << FormatSchedFields(f);
    }
    void write(const QString& file, const QByteArray& bytes) {
        QFile f(data_.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void selectGroup(const QString& text) {
        // MatchRecursive also searches below the root. Requiring exactly one match keeps
        // selectGroup from choosing the wrong node.
        const auto found = tv_->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        tv_->setCurrentItem(found.first());
    }
    QString panel2() const { return form_->findChild<QLabel*>("panel2")->text(); }
    bool enabled(const char* name) const { return form_->action(name)->isEnabled(); }

    ScopedConfigHome config_;
    QTemporaryDir data_;
    MacroList macros_;
    GroupTree tree_;
    std::unique_ptr<TTaskloomMainForm> form_;
    QTreeWidget* tv_ = nullptr;
    QTreeWidget* lv_ = nullptr;
};

TEST_F(MainForm, ShowsTreeAndGroupLists) {
    EXPECT_EQ(form_->windowTitle(), "Taskloom 12");
    EXPECT_EQ(TreeText(tv_), QStringList({"All Macros", "*Linked", "*Work"}));
    EXPECT_EQ(lv_->headerItem()->text(6), "Last Modified");
    // No SortAscend yet: the name column, descending.
    EXPECT_EQ(ListText(lv_), QStringList({"Zip|18:05||", "notes|||", "Backup|09:30||"}));
    EXPECT_EQ(panel2(), "All Macros");
    selectGroup("Linked");
    EXPECT_EQ(form_->currentGroup(), kLinked);
    // Only the first column is compared: the script name without ".scp".
    EXPECT_EQ(ListText(lv_, 1), QStringList({"shared"}));
    EXPECT_EQ(panel2(), "Linked");
    EXPECT_TRUE(enabled("actDeleteGroup"));
    selectGroup("All Macros");
    EXPECT_EQ(form_->currentGroup(), "All Macros");
    EXPECT_FALSE(enabled("actDeleteGroup"));
    EXPECT_FALSE(enabled("actGroupProps"));
}

TEST_F(MainForm, HeaderClicksSortAndReverse) {
    QHeaderView* header = lv_->header();
    auto click = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, 5));
    };
    // The first click on the time column sorts descending (18:05, 09:30, then the empty time) and
    // stores column 1 as SortCol.
    click(colTime);
    EXPECT_EQ(ListText(lv_, 2), QStringList({"Zip|18:05", "Backup|09:30", "notes|"}));
    EXPECT_EQ(ReadSetting("SortCol"), "1");
    // A second click on the same column reverses the order and stores SortAscend.
    click(colTime);
    EXPECT_EQ(ListText(lv_, 2), QStringList({"notes|", "Backup|09:30", "Zip|18:05"}));
    EXPECT_EQ(ReadSetting("SortAscend"), "1");
    EXPECT_TRUE(form_->action("actSort1")->isChecked());
    form_->action("actSort0")->trigger();
    // SortAscend stays 1 from the clicks, so sorting by name now gives ascending order.
    EXPECT_EQ(ListText(lv_, 1), QStringList({"Backup", "notes", "Zip"}));
}

TEST_F(MainForm, SelectionEnablesCommands) {
    EXPECT_FALSE(enabled("actEditMacro"));
    EXPECT_FALSE(enabled("actDelete"));
    // With names descending, row 0 is Zip. A single selected row enables editing.
    lv_->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(enabled("actEditMacro"));
    EXPECT_TRUE(enabled("actRunNow"));
    EXPECT_TRUE(enabled("actScheduleEnabled"));
    EXPECT_TRUE(form_->action("actScheduleEnabled")->isChecked());
    // Selecting a second row turns off editing but leaves deleting on.
    lv_->topLevelItem(1)->setSelected(true);
    EXPECT_FALSE(enabled("actEditMacro"));
    EXPECT_TRUE(enabled("actDelete"));
    // A linked group's macros cannot be deleted or renamed.
    selectGroup("Linked");
    lv_->topLevelItem(0)->setSelected(true);
    EXPECT_FALSE(enabled("actDelete"));
    EXPECT_FALSE(enabled("actRename"));
    EXPECT_TRUE(enabled("actRemove"));
}

TEST_F(MainForm, ScheduleEnabledSetsEverySelectedMacro) {
    form_->action("actSort0")->trigger();  // Backup, notes, Zip
    lv_->topLevelItem(0)->setSelected(true);
    lv_->topLevelItem(2)->setSelected(true);
    // Both selected macros were enabled, so one trigger turns both off and leaves notes as it was.
    form_->action("actScheduleEnabled")->trigger();
    EXPECT_EQ(macros_.ReadSchedFields(0).scheduleEnabled, "0");
    EXPECT_EQ(macros_.ReadSchedFields(1).scheduleEnabled, "1");
    EXPECT_EQ(macros_.ReadSchedFields(2).scheduleEnabled, "0");
    EXPECT_EQ(lv_->selectedItems().size(), 1)
        << "the list was rebuilt, its first selected row kept";
}

TEST_F(MainForm, SearchShowsMatchesUntilEnded) {
    auto* edit = form_->findChild<QLineEdit*>("edtSearch");
    auto* go = form_->findChild<QToolButton*>("btnGo");
    selectGroup("Linked");
    // The search starts in Linked, yet it finds notes from Work, and lower-case "milk" matches
    // "MILK".
    QTest::keyClicks(edit, "milk");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(ListText(lv_, 1), QStringList({"notes"}));
    EXPECT_EQ(go->text(), "X");
    EXPECT_EQ(panel2(), "Found: 1");
    QTest::mouseClick(go, Qt::LeftButton);
    EXPECT_EQ(go->text(), "Go");
    EXPECT_EQ(ListText(lv_, 1), QStringList({"shared"}));
    EXPECT_EQ(panel2(), "Linked");
    // A changed search text ends the result too.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(form_->searchShown());
    QTest::keyClicks(edit, "x");
    EXPECT_FALSE(form_->searchShown());
}

TEST_F(MainForm, RunningText) {
    // Both marked macros show in the running text, listed by name.
    ASSERT_TRUE(macros_.MarkRunning("Zip", true, QString("1/1/2026")));
    ASSERT_TRUE(macros_.MarkRunning("Backup", false, QString("1/1/2026")));
    form_->updateRunningText();
    EXPECT_EQ(panel2(), "Running: Backup, Zip");
    lv_->topLevelItem(0)->setSelected(true);
    // Row 0 is Zip, a running macro, so Run now is disabled.
    EXPECT_FALSE(enabled("actRunNow"));
}

TEST_F(MainForm, LayoutRoundTrip) {
    // Column0 "2" moves column 0 to visual position 2. Col0 is not given, so its width below is
    // 160.
    WriteSettings({{"Col2", "120"},
                   {"Column0", "2"},
                   {"Split", "0"},
                   {"Top", "40"},
                   {"Left", "30"},
                   {"Width", "700"},
                   {"Height", "500"}});
    form_->loadLayout();
    QHeaderView* header = lv_->header();
    EXPECT_EQ(header->sectionSize(2), 120);
    EXPECT_EQ(header->sectionSize(0), 160);
    EXPECT_EQ(header->visualIndex(0), 2);
    EXPECT_EQ(form_->geometry(), QRect(30, 40, 700, 500));
    // Even with Split set to "0", the first pane keeps a non-zero width.
    EXPECT_EQ(form_->findChild<QSplitter*>("splitter")->sizes().value(0) > 0, true);
    header->resizeSection(7, 33);
    form_->saveLayout();
    EXPECT_EQ(ReadSetting("Col7"), "33");
    EXPECT_EQ(ReadSetting("Column0"), "2");
    EXPECT_EQ(ReadSetting("Width"), "700");
    // The window is shown at a fixed size, not maximized, so MainMax is saved as "0".
    EXPECT_EQ(ReadSetting("MainMax"), "0");
}

}  // namespace
