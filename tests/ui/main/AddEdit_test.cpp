#include "data/Schema.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "ui/editors/winCharacterEditor.h"
#include "ui/editors/winLocationEditor.h"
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
    OpenFablary();
    // Rows written behind the main window's back show only when their list reloads.
    ExecRaw(window->Database(),
        "INSERT INTO Worlds (Name) VALUES ('Behind');"
        "INSERT INTO Locations (Name) VALUES ('Behind');"
        "INSERT INTO Characters (Name) VALUES ('Behind');");
    const struct {
        int section;
        const char* title;
        const char* nameControl;
    } cases[] = {
        { 0, "New World", "txtName" },
        { 1, "New Location", "txtLocationName" },
        { 2, "New Character", "txtCharacterName" },
    };
    int shown[3] = { 0, 0, 0 };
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
        for (int section = 0; section < 3; ++section)
            EXPECT_EQ(Rows(section), shown[section]) << c.title << ", list " << section;
        EXPECT_EQ(window->SectionList(c.section)->SelectedRowIndex(), -1);
        EXPECT_FALSE(window->btnEdit()->isEnabled());
    }
    EXPECT_TRUE(Dialogs().messages.isEmpty());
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
    ShowSection(3);
    window->btnDelete()->setEnabled(true);
    ExpectNoModal([&] { window->btnAdd_Pressed(); });
    EXPECT_TRUE(Dialogs().messages.isEmpty());
    EXPECT_FALSE(window->btnDelete()->isEnabled()); // the buttons were brought up to date
}

} // namespace
