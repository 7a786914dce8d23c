/*
 * Drives New and View/Edit of the main window from the button to the database and back to the
 * lists. A test opens a fablary, shows a section, then calls the button's handler inside RunModal,
 * whose first lambda fills in and closes the editor that comes up. A save must write to that
 * section's table, reload its list and clear the selection; a cancel must leave all three as they
 * were. Rows written straight to the database serve as probes, since a list shows them only after
 * a reload.
 */
#include "data/FablarySupport.h"
#include "data/Schema.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "ui/editors/winCharacterEditor.h"
#include "ui/editors/winInteractionEditor.h"
#include "ui/editors/winLocationEditor.h"
#include "ui/editors/winStructuredEntryEditor.h"
#include "ui/editors/winTimelineEditor.h"
#include "ui/editors/winWorldEditor.h"

#include <QUrl>

using namespace zf;
using namespace zf::test;

namespace {

// The section number is used both as the tab index and as the key to the section's list, so the
// two helpers take the same argument.
class AddEditTest : public MainWindowTest {
protected:
    void ShowSection(int section) { window->tabSections()->setCurrentIndex(section); }
    // Counts the rows the list shows, which can differ from the rows in the table until the list
    // is reloaded.
    int Rows(int section) { return window->SectionList(section)->RowCount(); }
};

TEST_F(AddEditTest, WithoutAFablaryNewAsksForOneAndViewEditIsSilent)
{
    ShowSection(2);
    ExpectNoModal([&] { window->btnAdd_Pressed(); });
    EXPECT_EQ(Dialogs().messages, QStringList { "Create or load a fablary first." });
    // No fablary is open, so there is no row to edit either. The log still holds just the message
    // from New, which proves that View/Edit added none.
    ExpectNoModal([&] { window->btnEdit_Pressed(); });
    EXPECT_EQ(Dialogs().messages.size(), 1);
}

TEST_F(AddEditTest, ViewEditWithoutASelectedRowAsksForOne)
{
    OpenFablary("INSERT INTO Characters (Name) VALUES ('Ilse');");
    ShowSection(2);
    ASSERT_EQ(Rows(2), 1);
    window->btnDelete()->setEnabled(true); // a state the action must leave alone
    // Calls the handler directly, as a button that is disabled without a selection could not be
    // clicked.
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
    // The fablary is opened while its tables are empty, so the lists start with no rows and the
    // inserts that follow are not in them yet.
    OpenFablary();
    // Rows written behind the main window's back show only when their list reloads.
    for (const auto& c : cases)
        window->Database()->ExecuteSQL(
            QString("INSERT INTO %1 (%2) VALUES ('Behind')").arg(c.table, c.nameColumn));
    // The expected length of each list. A list stays at 0, although its table holds "Behind",
    // until its own section has had a save.
    int shown[FablarySupport::kSectionCount] = {};
    for (const auto& c : cases) {
        ShowSection(c.section);
        window->SectionList(c.section)->SetSelectedRowIndex(0); // plays no part in New
        RunModal(
            [&](QWidget* w) {
                EXPECT_EQ(w->windowTitle(), c.title);
                // The cases open editors of several classes, so the controls are looked up by
                // object name instead of through a typed pointer.
                auto* name = w->findChild<TextField*>(c.nameControl);
                ASSERT_NE(name, nullptr) << c.title;
                name->SetText("Added");
                w->findChild<QPushButton*>("btnSave")->click();
            },
            [&] { window->btnAdd_Pressed(); });
        shown[c.section] = 2; // "Behind" and "Added"
        // Looks at the lists of all sections, not just the current one. After the third case lists
        // 0, 1 and 2 have two rows and the rest none; a reload of everything would bring up the
        // other "Behind" rows too soon.
        for (int section = 0; section < FablarySupport::kSectionCount; ++section)
            EXPECT_EQ(Rows(section), shown[section]) << c.title << ", list " << section;
        ListBox* list = window->SectionList(c.section);
        QStringList names;
        for (int row = 0; row < list->RowCount(); ++row)
            names << list->CellTextAt(row, 0);
        names.sort(); // each list has its own order
        EXPECT_EQ(names, (QStringList { "Added", "Behind" })) << c.title;
        // The reload drops the selection, and View/Edit is disabled along with it.
        EXPECT_EQ(list->SelectedRowIndex(), -1);
        EXPECT_FALSE(window->btnEdit()->isEnabled());
    }
    EXPECT_TRUE(Dialogs().messages.isEmpty());
}

// The structured editor is told the section of the request.
TEST_F(AddEditTest, ViewEditInAStructuredSectionOpensThatSectionsEntry)
{
    // Both tables have a row with ID 7, so an editor given the right ID but the wrong section
    // would open "Guilds" instead of failing.
    OpenFablary("INSERT INTO Lore_History (ID, Title, Focus) VALUES (7, 'Old Title', 'The first age');"
                "INSERT INTO Culture_Society (ID, Title) VALUES (7, 'Guilds');");
    ShowSection(12);
    window->lstLoreHistory()->SetSelectedRowIndex(0);
    RunModal(
        [&](QWidget* w) {
            // The cast gives null for another class, so it also checks which editor was opened.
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
    // The row with the same ID in the other table must not have been written to.
    EXPECT_EQ(Scalar(window->Database(), "SELECT Title FROM Culture_Society WHERE ID = 7"), "Guilds");
}

// The timeline lists its events by their order, so a saved order moves the event.
TEST_F(AddEditTest, TheTimelineListFollowsTheSavedOrder)
{
    // "Late" is inserted first, so the expected order can only come from Order_Index and not from
    // the IDs.
    OpenFablary("INSERT INTO Timeline (Event_Title, Order_Index) VALUES ('Late', 5), ('Early', 1);");
    ShowSection(3);
    // Reads the list anew at each call, so it can be compared before and after each save.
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
            // The blanks are trimmed and the number 3 falls between 1 and 5, so the new event must
            // appear in the middle and not at the end.
            editor->txtOrder()->SetText(" 3 ");
            editor->btnSave()->click();
        },
        [&] { window->btnAdd_Pressed(); });
    EXPECT_EQ(titles(), (QStringList { "Early", "Middle", "Late" }));

    // After the reload "Late" is the third row, at index 2.
    window->lstTimeline()->SetSelectedRowIndex(2);
    RunModal(
        [&](QWidget* w) {
            auto* editor = qobject_cast<winTimelineEditor*>(w);
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->txtTitle()->Text(), "Late");
            EXPECT_EQ(editor->txtOrder()->Text(), "5");
            // -1 is less than 1, so the event moves from last to first. Compared as a number, a
            // negative order is nothing special.
            editor->txtOrder()->SetText("-1");
            editor->btnSave()->click();
        },
        [&] { window->btnEdit_Pressed(); });
    EXPECT_EQ(titles(), (QStringList { "Late", "Early", "Middle" }));
    // Column 2 of the timeline list shows the order.
    EXPECT_EQ(window->lstTimeline()->CellTextAt(0, 2), "-1");
}

TEST_F(AddEditTest, ViewEditOpensTheSelectedRecordAndReloadsAfterASave)
{
    // The character's ID does not fit in 32 bits. Cut down on its way from the list to the editor
    // it would be 705032704, and no such record exists.
    OpenFablary("INSERT INTO Worlds (ID, Name) VALUES (9, 'Ember');"
                "INSERT INTO Characters (ID, Name, Home_World_ID) VALUES (5000000000, 'Old Name', 9);");
    ShowSection(2);
    ASSERT_EQ(Rows(2), 1);
    window->lstCharacters()->SetSelectedRowIndex(0);
    // Selecting a row is what enables View/Edit.
    ASSERT_TRUE(window->btnEdit()->isEnabled());

    RunModal(
        [&](QWidget* w) {
            auto* editor = qobject_cast<winCharacterEditor*>(w);
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->windowTitle(), "Edit Character");
            EXPECT_EQ(editor->txtCharacterName()->Text(), "Old Name");
            // The tag of a popup row is the ID of its record, so this checks that the character's
            // own world is preselected and not just some row.
            EXPECT_EQ(editor->popupHomeWorld()->RowTagAt(editor->popupHomeWorld()->SelectedRowIndex()), 9);
            editor->txtCharacterName()->SetText("New Name");
            editor->btnSave()->click();
        },
        [&] { window->btnEdit_Pressed(); });
    ASSERT_EQ(Rows(2), 1);
    EXPECT_EQ(window->lstCharacters()->CellTextAt(0, 0), "New Name");
    // The reloaded row must still carry the full 64-bit ID, or the next edit would look for
    // another record.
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
    // Put in after the list was loaded: if the cancelled edit reloaded the list, it would show two
    // rows.
    ExecRaw(window->Database(), "INSERT INTO Locations (Name) VALUES ('Behind');");
    RunModal(
        [&](QWidget* w) {
            EXPECT_EQ(w->windowTitle(), "Edit Location");
            w->findChild<TextField*>("txtLocationName")->SetText("Changed");
            // Escape in a text field counts as Cancel, and the changed name is dropped without a
            // question.
            QTest::keyClick(w->findChild<TextField*>("txtLocationName"), Qt::Key_Escape);
        },
        [&] { window->btnEdit_Pressed(); });
    EXPECT_EQ(Rows(1), 1);
    // The selection is kept along with the rows, so View/Edit stays enabled for another try.
    EXPECT_EQ(window->lstLocations()->SelectedRowIndex(), 0);
    EXPECT_TRUE(window->btnEdit()->isEnabled());
    EXPECT_EQ(Scalar(window->Database(), "SELECT Name FROM Locations WHERE ID = 1"), "Quay");
}

TEST_F(AddEditTest, EverySectionOpensItsOwnEditor)
{
    OpenFablary();
    // Goes over every tab, from 0 to 15. The window title is compared with the section's singular
    // name, which tells an editor opened for the wrong section.
    for (int section = 0; section < 16; ++section) {
        ShowSection(section);
        RunModal(
            [&](QWidget* w) {
                EXPECT_EQ(w->windowTitle(), "New " + FablarySupport::SectionSingularName(section));
                // Cancelled, so no editor needs its required fields filled in and nothing is
                // written.
                w->findChild<QPushButton*>("btnCancel")->click();
            },
            [&] { window->btnAdd_Pressed(); });
    }
    EXPECT_TRUE(Dialogs().messages.isEmpty());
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
                // Typed with blanks around it, and expected without them both in the list and in
                // the editor opened next. For an interaction this is the only field set, so it can
                // be saved without choosing characters.
                w->findChild<TextField*>(c.nameControl)->SetText(" Added ");
                // Without a location the other file would be refused and its editor would stay
                // open.
                if (c.pathControl)
                    w->findChild<TextField*>(c.pathControl)->SetText("/maps/old.png");
                w->findChild<QPushButton*>("btnSave")->click();
            },
            [&] { window->btnAdd_Pressed(); });
        // The same pointer is used after the second save as well: a reload refills the list box
        // and does not replace it.
        ListBox* list = window->SectionList(c.section);
        ASSERT_EQ(list->RowCount(), 1) << c.noun;
        EXPECT_EQ(list->CellTextAt(0, c.nameCell), "Added") << c.noun;
        EXPECT_EQ(list->SelectedRowIndex(), -1) << c.noun;
        EXPECT_FALSE(window->btnEdit()->isEnabled()) << c.noun;

        // The save of the new record cleared the selection, so the row has to be selected again
        // before View/Edit.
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
        // Still one row, so the second save updated the record instead of adding another.
        ASSERT_EQ(list->RowCount(), 1) << c.noun;
        EXPECT_EQ(list->CellTextAt(0, c.nameCell), "Edited") << c.noun;
    }
    EXPECT_TRUE(Dialogs().messages.isEmpty());
}

// A character deleted elsewhere (another copy of the program) takes its
// interactions with it; this window's interactions list still offers the
// removed row.
TEST_F(AddEditTest, AnInteractionRemovedWithItsCharacterCanNotBeSavedAgain)
{
    OpenFablary(
        "INSERT INTO Characters (ID, Name) VALUES (1, 'Ilse'), (2, 'Bram');"
        "INSERT INTO Interactions (Char1_ID, Char2_ID, Relationship_Type) VALUES (1, 2, 'Siblings');");
    // Runs behind the window, so its list keeps the row of an interaction that is already gone
    // from the table, as the next lines confirm.
    ExecRaw(window->Database(), "DELETE FROM Characters WHERE ID = 1");
    ASSERT_EQ(Scalar(window->Database(), "SELECT COUNT(*) FROM Interactions"), "0");

    ShowSection(6);
    // Showing the section does not reload its list, so the removed row can still be selected.
    ASSERT_EQ(Rows(6), 1);
    window->lstInteractions()->SetSelectedRowIndex(0);
    RunModal(
        [&](QWidget* w) {
            auto* editor = qobject_cast<winInteractionEditor*>(w);
            ASSERT_NE(editor, nullptr);
            // There is no record to load, so the editor opens with its fields empty and "Siblings"
            // has to be typed again to get as far as saving.
            EXPECT_EQ(editor->txtRelationship()->Text(), "");
            EXPECT_EQ(editor->popupCharacterA()->SelectedRowIndex(), 0);
            editor->txtRelationship()->SetText("Siblings");
            // The save is an update of an ID that is gone. It must be refused with a message and
            // must not turn into an insert; the count after the dialog checks that.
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
    // A real file whose name has the marks of a URL: a "file:" at its start and a '#', after which
    // a URL parser would see a fragment.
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
                // The path is padded so that the list must show, and Open must use, the trimmed
                // text.
                w->findChild<TextField*>("txtFilePath")->SetText(" " + c.path + " ");
                w->findChild<QPushButton*>("btnSave")->click();
            },
            [&] { window->btnAdd_Pressed(); });
        // Column 2 shows the location. Row 0 is the new entry because the case before it has
        // emptied the table.
        ASSERT_EQ(window->lstOtherFiles()->CellTextAt(0, 2), c.path);
        // Clears what the save may have left, so the checks below see only what Open does.
        Dialogs().messages.clear();
        seams.opened.clear();
        window->lstOtherFiles()->SetSelectedRowIndex(0);
        window->btnOpen_Pressed();
        if (c.exists) {
            // QUrl::fromLocalFile escapes the '#' as part of the path, so the URL handed over
            // still points to the whole file name.
            EXPECT_EQ(seams.opened, QList<QUrl> { QUrl::fromLocalFile(c.path) });
            EXPECT_TRUE(Dialogs().messages.isEmpty());
        } else {
            // A web address is looked up on the disk like the others. It is not found there, so
            // the message names it and nothing is opened.
            EXPECT_TRUE(seams.opened.isEmpty()) << c.path.toStdString();
            EXPECT_EQ(Dialogs().messages, QStringList { "The file could not be found at: " + c.path });
        }
        // The list keeps its row for now, but the reload after the next save leaves just the new
        // one, at index 0.
        ExecRaw(window->Database(), "DELETE FROM Other_Files;");
    }
}

} // namespace
