#include "data/Schema.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "ui/editors/winCharacterEditor.h"
#include "ui/editors/winInteractionEditor.h"
#include "ui/editors/winLocationEditor.h"
#include "ui/editors/winWorldEditor.h"

#include <QUrl>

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

TEST_F(AddEditTest, WorldRulesInteractionsInventoryAndOtherFilesAreAddedAndEdited)
{
    OpenFablary();
    const struct {
        int section;
        const char* noun;
        const char* nameControl;
        int nameCell; // the list column that shows the name
        const char* pathControl; // the other file's second required field
    } cases[] = {
        { 5, "World Rule", "txtRuleName", 1, nullptr },
        { 6, "Interaction", "txtRelationship", 2, nullptr },
        { 7, "Inventory Item", "txtItem", 0, nullptr },
        { 15, "Other File", "txtFileName", 0, "txtFilePath" },
    };
    for (const auto& c : cases) {
        ShowSection(c.section);
        RunModal(
            [&](QWidget* w) {
                EXPECT_EQ(w->windowTitle(), QString("New ") + c.noun);
                w->findChild<TextField*>(c.nameControl)->SetText(" Added ");
                if (c.pathControl)
                    w->findChild<TextField*>(c.pathControl)->SetText("/maps/old.png");
                w->findChild<QPushButton*>("btnSave")->click();
            },
            [&] { window->btnAdd_Pressed(); });
        ListBox* list = window->SectionList(c.section);
        ASSERT_EQ(list->RowCount(), 1) << c.noun;
        EXPECT_EQ(list->CellTextAt(0, c.nameCell), "Added") << c.noun;
        EXPECT_EQ(list->SelectedRowIndex(), -1) << c.noun;
        EXPECT_FALSE(window->btnEdit()->isEnabled()) << c.noun;

        list->SetSelectedRowIndex(0);
        RunModal(
            [&](QWidget* w) {
                EXPECT_EQ(w->windowTitle(), QString("Edit ") + c.noun);
                auto* name = w->findChild<TextField*>(c.nameControl);
                EXPECT_EQ(name->Text(), "Added") << c.noun;
                name->SetText("Edited");
                w->findChild<QPushButton*>("btnSave")->click();
            },
            [&] { window->btnEdit_Pressed(); });
        ASSERT_EQ(list->RowCount(), 1) << c.noun;
        EXPECT_EQ(list->CellTextAt(0, c.nameCell), "Edited") << c.noun;
    }
    EXPECT_TRUE(Dialogs().messages.isEmpty());
}

// Deleting a character removes its interactions, but only the characters
// list is reloaded: the interactions list still offers the removed row.
TEST_F(AddEditTest, AnInteractionRemovedWithItsCharacterCanNotBeSavedAgain)
{
    OpenFablary(
        "INSERT INTO Characters (ID, Name) VALUES (1, 'Ilse'), (2, 'Bram');"
        "INSERT INTO Interactions (Char1_ID, Char2_ID, Relationship_Type) VALUES (1, 2, 'Siblings');");
    ShowSection(2);
    window->lstCharacters()->SetSelectedRowIndex(1); // Ilse
    Dialogs().confirmAnswers.push_back(true);
    window->btnDelete_Pressed();
    ASSERT_EQ(Scalar(window->Database(), "SELECT COUNT(*) FROM Interactions"), "0");

    ShowSection(6);
    ASSERT_EQ(Rows(6), 1);
    window->lstInteractions()->SetSelectedRowIndex(0);
    RunModal(
        [&](QWidget* w) {
            auto* editor = qobject_cast<winInteractionEditor*>(w);
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->txtRelationship()->Text(), "");
            EXPECT_EQ(editor->popupCharacterA()->SelectedRowIndex(), 0);
            editor->txtRelationship()->SetText("Siblings");
            editor->btnSave()->click();
            EXPECT_EQ(Dialogs().messages,
                QStringList { "Unable to save interaction: The record no longer exists." });
            EXPECT_TRUE(editor->isVisible());
            editor->btnCancel()->click();
        },
        [&] { window->btnEdit_Pressed(); });
    EXPECT_EQ(Scalar(window->Database(), "SELECT COUNT(*) FROM Interactions"), "0");
    EXPECT_EQ(Rows(6), 1); // a cancelled request reloads nothing
}

// A location is stored as typed, whatever it looks like; Open takes it as a
// local path and nothing else.
TEST_F(AddEditTest, OtherFileLocationsAreOpenedAsLocalPathsOnly)
{
    OpenFablary();
    const QString odd = PathFor("file:notes#x.txt");
    WriteFile(odd, "x");
    const struct {
        QString path;
        bool exists;
    } cases[] = {
        { odd, true },
        { "https://example.com/notes.txt", false },
        { "file:notes#x", false },
        { "relative/notes.txt", false },
    };
    ShowSection(15);
    for (const auto& c : cases) {
        RunModal(
            [&](QWidget* w) {
                w->findChild<TextField*>("txtFileName")->SetText("Entry");
                w->findChild<TextField*>("txtFilePath")->SetText(" " + c.path + " ");
                w->findChild<QPushButton*>("btnSave")->click();
            },
            [&] { window->btnAdd_Pressed(); });
        ASSERT_EQ(window->lstOtherFiles()->CellTextAt(0, 2), c.path);
        Dialogs().messages.clear();
        seams.opened.clear();
        window->lstOtherFiles()->SetSelectedRowIndex(0);
        window->btnOpen_Pressed();
        if (c.exists) {
            EXPECT_EQ(seams.opened, QList<QUrl> { QUrl::fromLocalFile(c.path) });
            EXPECT_TRUE(Dialogs().messages.isEmpty());
        } else {
            EXPECT_TRUE(seams.opened.isEmpty()) << c.path.toStdString();
            EXPECT_EQ(Dialogs().messages, QStringList { "The file could not be found at: " + c.path });
        }
        ExecRaw(window->Database(), "DELETE FROM Other_Files;");
    }
}

} // namespace
