// The keyboard reaches every control of the main window: Tab and Shift+Tab
// walk the buttons, the sidebar and the current section's list, and the
// lists keep the arrow keys for their rows.
#include "support/FocusWalk.h"
#include "support/MainWindowFixture.h"

#include <QSignalSpy>

#include <functional>

using namespace zf;
using namespace zf::test;

namespace {

class FocusChainTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    void ShowSection(int section, int selectedRow)
    {
        window->lstSidebar()->SetSelectedRowIndex(section);
        ASSERT_EQ(window->CurrentSection(), section);
        window->SectionList(section)->SetSelectedRowIndex(selectedRow);
    }
};

const char* const kFixture = "INSERT INTO Worlds (Name) VALUES ('Arda'), ('Ember');"
                             "INSERT INTO Goals (Title) VALUES ('Win');"
                             "INSERT INTO Other_Files (File_Name, File_Path) VALUES ('Map', '/tmp/map.png');";

TEST_F(FocusChainTest, TabAndShiftTabGoRoundTheEnabledVisibleControls)
{
    OpenFablary(kFixture);
    const struct {
        int section;
        int selectedRow;
        QStringList round; // from New, in Tab order, back to New
    } cases[] = {
        { 0, 0,
            { "btnEdit", "btnDelete", "lstSidebar", "lstWorlds", "btnLinks", "btnStoryProfile", "btnAdd" } },
        // No row: View/Edit, Delete and Links are disabled and skipped.
        { 0, -1, { "lstSidebar", "lstWorlds", "btnStoryProfile", "btnAdd" } },
        // Open, enabled only here, comes before the Other Files list.
        { 15, 0,
            { "btnEdit", "btnDelete", "lstSidebar", "btnOpen", "lstOtherFiles", "btnLinks", "btnStoryProfile",
                "btnAdd" } },
        // The Goal list comes after Genre/Tone.
        { 8, 0,
            { "btnEdit", "btnDelete", "lstSidebar", "btnLinks", "btnStoryProfile", "lstGoal", "btnAdd" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        QStringList back(c.round.rbegin() + 1, c.round.rend());
        back << "btnAdd";
        for (const auto& [key, expected] :
            { std::pair(Qt::Key_Tab, c.round), std::pair(Qt::Key_Backtab, back) }) {
            ShowSection(c.section, c.selectedRow);
            EXPECT_EQ(FocusWalk(window->btnAdd(), key, int(expected.size())), expected);
            // Passing through a list changes none of its selection.
            EXPECT_EQ(window->lstSidebar()->SelectedRowIndex(), c.section);
            EXPECT_EQ(window->SectionList(c.section)->SelectedRowIndex(), c.selectedRow);
        }
    }
}

TEST_F(FocusChainTest, WithoutAFablaryTabStaysOnTheSidebarAndLeavesItsRow)
{
    // Only the sidebar is enabled and visible; Tab must not walk its rows.
    for (const Qt::Key key : { Qt::Key_Tab, Qt::Key_Backtab }) {
        EXPECT_EQ(FocusWalk(window->lstSidebar(), key, 2), QStringList({ "lstSidebar", "lstSidebar" }));
        EXPECT_EQ(window->lstSidebar()->SelectedRowIndex(), 0);
        EXPECT_EQ(window->CurrentSection(), 0);
    }
}

TEST_F(FocusChainTest, ArrowKeysMoveTheSelectionInsideAList)
{
    OpenFablary(kFixture);
    ShowSection(0, 0);
    ListBox* list = window->lstWorlds();
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->SelectedRowIndex(), 1);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->SelectedRowIndex(), 0);

    // Reached by Tab with no row selected, Down selects the first row.
    ShowSection(0, -1);
    ASSERT_EQ(FocusWalk(window->lstSidebar(), Qt::Key_Tab, 1), QStringList({ "lstWorlds" }));
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->SelectedRowIndex(), 0);
    EXPECT_TRUE(window->btnEdit()->isEnabled());

    // In the sidebar the arrows choose the section.
    window->lstSidebar()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window->lstSidebar(), Qt::Key_Down);
    EXPECT_EQ(window->CurrentSection(), 1);
    EXPECT_EQ(QApplication::focusWidget(), window->lstSidebar());
}

// A list reached by Tab with no row selected outlines one; the first arrow
// selects that row, as the handlers hear, and the next moves on from it.
TEST_F(FocusChainTest, TheFirstArrowSelectsTheRowTheListOutlines)
{
    OpenFablary("INSERT INTO Worlds (Name) VALUES ('Arda'), ('Ember'), ('Fen'), ('Gale'), ('Holt');");
    ListBox* sidebar = window->lstSidebar();
    ListBox* worlds = window->lstWorlds();
    // Deselects a list's row as Ctrl+click does, leaving it outlined.
    const auto deselect = [](ListBox* list, int row) {
        const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
        ASSERT_EQ(list->SelectedRowIndex(), -1);
        ASSERT_EQ(list->currentIndex().row(), row);
    };
    const struct {
        const char* name;
        ListBox* list;
        std::function<void()> prepare;
        QWidget* from; // Tab from here reaches the list
        Qt::Key key;
        int selected;
    } cases[] = {
        { "a section list as loaded", worlds, [] {}, sidebar, Qt::Key_Down, 0 },
        { "a section list, Up", worlds, [&] { deselect(worlds, 2); }, sidebar, Qt::Key_Up, 2 },
        { "a section list, Down", worlds, [&] { deselect(worlds, 2); }, sidebar, Qt::Key_Down, 2 },
        { "the sidebar", sidebar,
            [&] {
                sidebar->SetSelectedRowIndex(2);
                deselect(sidebar, 2);
            },
            window->btnAdd(), Qt::Key_Down, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sidebar->SetSelectedRowIndex(0);
        c.prepare();
        ASSERT_EQ(c.list->SelectedRowIndex(), -1);
        ASSERT_EQ(FocusWalk(c.from, Qt::Key_Tab, 1), QStringList({ c.list->objectName() }));
        QSignalSpy changed(c.list, &ListBox::SelectionChanged);
        QTest::keyClick(c.list, c.key);
        EXPECT_EQ(c.list->SelectedRowIndex(), c.selected);
        EXPECT_EQ(changed.count(), 1);
        if (c.list == sidebar) {
            EXPECT_EQ(window->CurrentSection(), c.selected);
        } else {
            EXPECT_TRUE(window->btnEdit()->isEnabled());
        }
        QTest::keyClick(c.list, Qt::Key_Down);
        EXPECT_EQ(c.list->SelectedRowIndex(), c.selected + 1);
        if (c.list == sidebar) {
            EXPECT_EQ(window->CurrentSection(), c.selected + 1);
        }
    }
}

} // namespace
