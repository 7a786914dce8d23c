#include "app/FablarySupport.h"
#include "data/Schema.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "ui/editors/winCharacterEditor.h"
#include "ui/editors/winLocationEditor.h"
#include "ui/editors/winStructuredEntryEditor.h"
#include "ui/editors/winTimelineEditor.h"
#include "ui/editors/winWorldEditor.h"

using namespace zf;
using namespace zf::test;

namespace {

class AddEditTest : public MainWindowTest {
protected:
    // Opens a fablary that already holds what the fixture SQL puts in it.
    void OpenFablary(const char* fixture = "")
    {
        const QString path = PathFor("story.Fablary");
        {
            StoryDatabase db = NewDatabase(path);
            InitializeDatabaseSchema(db);
            ExecRaw(db, fixture);
        }
        Dialogs().savePaths.push_back(path);
        window->NewDataFile();
        ASSERT_NE(window->Database(), nullptr);
    }
    void ShowSection(int section) { window->tabSections()->setCurrentIndex(section); }
    int Rows(int section) { return window->SectionList(section)->RowCount(); }
};

TEST_F(AddEditTest, WithoutAFablaryNewAsksForOneAndViewEditIsSilent)
{
    ShowSection(2);
    ExpectNoModal([&] { window->btnAdd_Pressed(); });
    EXPECT_EQ(Dialogs().messages, QStringList { "Create or load a fablary first." });
    ExpectNoModal([&] { window->btnEdit_Pressed(); });
    EXPECT_EQ(Dialogs().messages.size(), 1);
}

TEST_F(AddEditTest, ViewEditWithoutASelectedRowAsksForOne)
{
    OpenFablary("INSERT INTO Characters (Name) VALUES ('Ilse');");
    ShowSection(2);
    ASSERT_EQ(Rows(2), 1);
    window->btnDelete()->setEnabled(true); // a state the action must leave alone
    ExpectNoModal([&] { window->btnEdit_Pressed(); });
    EXPECT_EQ(Dialogs().messages, QStringList { "Select a record to edit." });
    EXPECT_TRUE(window->btnDelete()->isEnabled());
}

TEST_F(AddEditTest, NewOpensTheSectionsEditorAndReloadsThatListAlone)
{
    const struct {
        int section;
        const char* table;
        const char* nameColumn;
        const char* title;
        const char* nameControl;
    } cases[] = {
        { 0, "Worlds", "Name", "New World", "txtName" },
        { 1, "Locations", "Name", "New Location", "txtLocationName" },
        { 2, "Characters", "Name", "New Character", "txtCharacterName" },
        { 3, "Timeline", "Event_Title", "New Timeline Event", "txtTitle" },
        { 4, "Plot_Points", "Title", "New Plot Point", "txtTitle" },
        { 8, "Goals", "Title", "New Goal Entry", "txtTitle" },
        { 9, "Themes", "Title", "New Theme Entry", "txtTitle" },
        { 10, "Constants", "Title", "New Constant Entry", "txtTitle" },
        { 11, "Culture_Society", "Title", "New Culture & Society Entry", "txtTitle" },
        { 12, "Lore_History", "Title", "New Lore & History Entry", "txtTitle" },
        { 13, "Magic_Science_Tech", "Title", "New Magic, Science & Tech Entry", "txtTitle" },
        { 14, "Meta_Production", "Title", "New Meta & Production Entry", "txtTitle" },
    };
    OpenFablary();
    // Rows written behind the main window's back show only when their list reloads.
    for (const auto& c : cases)
        window->Database()->ExecuteSQL(
            QString("INSERT INTO %1 (%2) VALUES ('Behind')").arg(c.table, c.nameColumn));
    int shown[FablarySupport::kSectionCount] = {};
    for (const auto& c : cases) {
        ShowSection(c.section);
        window->SectionList(c.section)->SetSelectedRowIndex(0); // plays no part in New
        RunModal(
            [&](QWidget* w) {
                EXPECT_EQ(w->windowTitle(), c.title);
                auto* name = w->findChild<TextField*>(c.nameControl);
                ASSERT_NE(name, nullptr) << c.title;
                name->SetText("Added");
                w->findChild<QPushButton*>("btnSave")->click();
            },
            [&] { window->btnAdd_Pressed(); });
        shown[c.section] = 2; // "Behind" and "Added"
        for (int section = 0; section < FablarySupport::kSectionCount; ++section)
            EXPECT_EQ(Rows(section), shown[section]) << c.title << ", list " << section;
        ListBox* list = window->SectionList(c.section);
        QStringList names;
        for (int row = 0; row < list->RowCount(); ++row)
            names << list->CellTextAt(row, 0);
        names.sort(); // each list has its own order
        EXPECT_EQ(names, (QStringList { "Added", "Behind" })) << c.title;
        EXPECT_EQ(list->SelectedRowIndex(), -1);
        EXPECT_FALSE(window->btnEdit()->isEnabled());
    }
    EXPECT_TRUE(Dialogs().messages.isEmpty());
}

// The structured editor is told the section of the request.
TEST_F(AddEditTest, ViewEditInAStructuredSectionOpensThatSectionsEntry)
{
    OpenFablary("INSERT INTO Lore_History (ID, Title, Focus) VALUES (7, 'Old Title', 'The first age');"
                "INSERT INTO Culture_Society (ID, Title) VALUES (7, 'Guilds');");
    ShowSection(12);
    window->lstLoreHistory()->SetSelectedRowIndex(0);
    RunModal(
        [&](QWidget* w) {
            auto* editor = qobject_cast<winStructuredEntryEditor*>(w);
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->windowTitle(), "Edit Lore & History Entry");
            EXPECT_EQ(editor->lblFocus()->text(), "Era / Source");
            EXPECT_EQ(editor->txtFocus()->Text(), "The first age");
            editor->txtTitle()->SetText("New Title");
            editor->btnSave()->click();
        },
        [&] { window->btnEdit_Pressed(); });
    EXPECT_EQ(window->lstLoreHistory()->CellTextAt(0, 0), "New Title");
    EXPECT_EQ(Scalar(window->Database(), "SELECT Title FROM Culture_Society WHERE ID = 7"), "Guilds");
}

// The timeline lists its events by their order, so a saved order moves the event.
TEST_F(AddEditTest, TheTimelineListFollowsTheSavedOrder)
{
    OpenFablary("INSERT INTO Timeline (Event_Title, Order_Index) VALUES ('Late', 5), ('Early', 1);");
    ShowSection(3);
    const auto titles = [&] {
        QStringList names;
        for (int row = 0; row < Rows(3); ++row)
            names << window->lstTimeline()->CellTextAt(row, 0);
        return names;
    };
    ASSERT_EQ(titles(), (QStringList { "Early", "Late" }));

    RunModal(
        [&](QWidget* w) {
            auto* editor = qobject_cast<winTimelineEditor*>(w);
            ASSERT_NE(editor, nullptr);
            editor->txtTitle()->SetText("Middle");
            editor->txtOrder()->SetText(" 3 ");
            editor->btnSave()->click();
        },
        [&] { window->btnAdd_Pressed(); });
    EXPECT_EQ(titles(), (QStringList { "Early", "Middle", "Late" }));

    window->lstTimeline()->SetSelectedRowIndex(2);
    RunModal(
        [&](QWidget* w) {
            auto* editor = qobject_cast<winTimelineEditor*>(w);
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->txtTitle()->Text(), "Late");
            EXPECT_EQ(editor->txtOrder()->Text(), "5");
            editor->txtOrder()->SetText("-1");
            editor->btnSave()->click();
        },
        [&] { window->btnEdit_Pressed(); });
    EXPECT_EQ(titles(), (QStringList { "Late", "Early", "Middle" }));
    EXPECT_EQ(window->lstTimeline()->CellTextAt(0, 2), "-1");
}

TEST_F(AddEditTest, ViewEditOpensTheSelectedRecordAndReloadsAfterASave)
{
    OpenFablary("INSERT INTO Worlds (ID, Name) VALUES (9, 'Ember');"
                "INSERT INTO Characters (ID, Name, Home_World_ID) VALUES (5000000000, 'Old Name', 9);");
    ShowSection(2);
    ASSERT_EQ(Rows(2), 1);
    window->lstCharacters()->SetSelectedRowIndex(0);
    ASSERT_TRUE(window->btnEdit()->isEnabled());

    RunModal(
        [&](QWidget* w) {
            auto* editor = qobject_cast<winCharacterEditor*>(w);
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->windowTitle(), "Edit Character");
            EXPECT_EQ(editor->txtCharacterName()->Text(), "Old Name");
            EXPECT_EQ(editor->popupHomeWorld()->RowTagAt(editor->popupHomeWorld()->SelectedRowIndex()), 9);
            editor->txtCharacterName()->SetText("New Name");
            editor->btnSave()->click();
        },
        [&] { window->btnEdit_Pressed(); });
    ASSERT_EQ(Rows(2), 1);
    EXPECT_EQ(window->lstCharacters()->CellTextAt(0, 0), "New Name");
    EXPECT_EQ(window->lstCharacters()->RowTagAt(0), 5000000000LL);
    EXPECT_EQ(window->lstCharacters()->SelectedRowIndex(), -1);
    EXPECT_FALSE(window->btnEdit()->isEnabled());
    EXPECT_EQ(Scalar(window->Database(), "SELECT Name FROM Characters WHERE ID = 5000000000"), "New Name");
}

TEST_F(AddEditTest, CancelReloadsNothingAndKeepsTheSelection)
{
    OpenFablary("INSERT INTO Locations (Name) VALUES ('Quay');");
    ShowSection(1);
    window->lstLocations()->SetSelectedRowIndex(0);
    ExecRaw(window->Database(), "INSERT INTO Locations (Name) VALUES ('Behind');");
    RunModal(
        [&](QWidget* w) {
            EXPECT_EQ(w->windowTitle(), "Edit Location");
            w->findChild<TextField*>("txtLocationName")->SetText("Changed");
            QTest::keyClick(w->findChild<TextField*>("txtLocationName"), Qt::Key_Escape);
        },
        [&] { window->btnEdit_Pressed(); });
    EXPECT_EQ(Rows(1), 1);
    EXPECT_EQ(window->lstLocations()->SelectedRowIndex(), 0);
    EXPECT_TRUE(window->btnEdit()->isEnabled());
    EXPECT_EQ(Scalar(window->Database(), "SELECT Name FROM Locations WHERE ID = 1"), "Quay");
}

TEST_F(AddEditTest, ASectionWithoutAnEditorOpensNothing)
{
    OpenFablary();
    ShowSection(5);
    window->btnDelete()->setEnabled(true);
    ExpectNoModal([&] { window->btnAdd_Pressed(); });
    EXPECT_TRUE(Dialogs().messages.isEmpty());
    EXPECT_FALSE(window->btnDelete()->isEnabled()); // the buttons were brought up to date
}

} // namespace
