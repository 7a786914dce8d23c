// Fablaries whose tables were made by another program: the main window's
// actions must act on the row the user chose, or on none.
#include "data/Schema.h"
#include "support/DocxReader.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "ui/editors/winCharacterEditor.h"
#include "ui/editors/winLinkManager.h"
#include "ui/editors/winLocationEditor.h"
#include "ui/editors/winPlotPointEditor.h"
#include "ui/editors/winTimelineEditor.h"
#include "ui/editors/winWorldEditor.h"

using namespace zf;
using namespace zf::test;

namespace {

class TablesFromElsewhereTest : public MainWindowTest {
protected:
    // Opens a fablary whose tables of the fixture SQL were there before the
    // schema was applied, so they keep their own layout. Each call makes a
    // file of its own.
    void OpenMade(const char* tables)
    {
        const QString path = PathFor(QString("elsewhere%1.Fablary").arg(++made));
        {
            StoryDatabase db = NewDatabase(path);
            ExecRaw(db, tables);
            InitializeDatabaseSchema(db);
        }
        Dialogs().openPaths.push_back(path);
        window->LoadDataFile();
        ASSERT_NE(window->Database(), nullptr) << Dialogs().messages.join(" | ").toStdString();
    }
    // Shows a section and selects the row whose first column reads text.
    void SelectNamed(int section, const QString& text)
    {
        window->tabSections()->setCurrentIndex(section);
        ListBox* list = window->SectionList(section);
        list->SetSelectedRowIndex(-1);
        for (int row = 0; row < list->RowCount(); ++row)
            if (list->CellTextAt(row, 0) == text)
                list->SetSelectedRowIndex(row);
        ASSERT_GE(list->SelectedRowIndex(), 0) << text.toStdString();
    }
    QString Dump(const char* sql) { return Scalar(window->Database(), sql); }
    // Adds a record to the section, or edits the one named, through its
    // editor: fill types into it and Save is pressed. The save either closes
    // the editor with nothing said, or, with a message expected, says it and
    // leaves the editor open (refused is run on it before Cancel).
    template <typename Editor>
    void SaveInEditor(int section, const char* named, const std::function<void(Editor&)>& fill,
        const char* message, const std::function<void(Editor&)>& refused = {})
    {
        window->LoadAllSections();
        Dialogs().messages.clear();
        if (named)
            SelectNamed(section, named);
        else
            window->tabSections()->setCurrentIndex(section);
        RunModal(
            [&](QWidget* w) {
                auto* editor = qobject_cast<Editor*>(w);
                ASSERT_NE(editor, nullptr);
                fill(*editor);
                editor->btnSave()->click();
                if (!message) {
                    EXPECT_TRUE(Dialogs().messages.isEmpty());
                    EXPECT_FALSE(w->isVisible());
                    return;
                }
                EXPECT_EQ(Dialogs().messages, QStringList { message });
                EXPECT_TRUE(w->isVisible());
                if (refused)
                    refused(*editor);
                editor->btnCancel()->click();
            },
            [&] {
                if (named)
                    window->btnEdit_Pressed();
                else
                    window->btnAdd_Pressed();
            });
    }
    int made = 0;
    // Every row of the tables a save of a world, location or character may
    // reach, with each value quoted as stored.
    QString AllRows()
    {
        QStringList rows;
        for (const char* table : { "Worlds", "Locations", "Characters", "Entry_Links" }) {
            auto rs = window->Database()->SelectSQL(QString("SELECT * FROM %1 ORDER BY rowid").arg(table));
            while (rs && !rs->AfterLastRow()) {
                QStringList values;
                for (int i = 0; i < rs->ColumnCount(); ++i)
                    values << (rs->ColumnAt(i).IsNull() ? "NULL" : "'" + rs->ColumnAt(i).StringValue() + "'");
                rows << QString(table) + ": " + values.join(", ");
                rs->MoveToNextRow();
            }
        }
        return rows.join("\n");
    }
};

class NonIntegerIdTest : public TablesFromElsewhereTest {
protected:
    void SetUp() override
    {
        TablesFromElsewhereTest::SetUp();
        // Two rows share 7; 2 and 2.0 are one ID too, as "WHERE ID = 2" finds
        // both. The text '1' is no integer, so 1 names its row alone.
        OpenMade("CREATE TABLE Plot_Points (ID, Title TEXT NOT NULL, Act TEXT, POV TEXT, Summary TEXT);"
                 "INSERT INTO Plot_Points (ID, Title, Summary) VALUES (1, 'One', 'first'), "
                 "(1.5, 'Real', 'r'), ('abc', 'Text', 't'), (NULL, 'Null', 'n'), ('1', 'Text one', 'u'), "
                 "(7, 'Seven', 's'), (7, 'Seven again', 's'), (2, 'Two', 'w'), (2.0, 'Two real', 'w'), "
                 "(NULL, 'Null again', 'n');");
    }
    QString Rows() { return Dump("SELECT group_concat(quote(ID) || ':' || Title, ' ') FROM Plot_Points"); }
    QString Links() { return Dump("SELECT count(*) FROM Entry_Links"); }

    const QString kRows = "1:One 1.5:Real 'abc':Text NULL:Null '1':Text one 7:Seven 7:Seven again 2:Two "
                          "2.0:Two real NULL:Null again";
};

TEST_F(NonIntegerIdTest, RowsWithoutAnIntegerIdOfTheirOwnAreListedButNotActedOn)
{
    EXPECT_EQ(window->lstPlotPoints()->RowCount(), 10);
    const char* const titles[]
        = { "Real", "Text", "Null", "Text one", "Seven", "Seven again", "Two", "Two real" };
    const struct {
        const char* action;
        void (winMain::*press)();
    } actions[] = {
        { "Edit", &winMain::btnEdit_Pressed },
        { "Delete", &winMain::btnDelete_Pressed },
        { "Links", &winMain::btnLinks_Pressed },
    };
    for (const char* title : titles)
        for (const auto& a : actions) {
            SCOPED_TRACE(std::string(title) + " / " + a.action);
            SelectNamed(4, title);
            Dialogs().messages.clear();
            Dialogs().confirmAnswers = { true };
            // The window and the handler are captured as values: g++ 12's
            // undefined-behaviour check misreads a member-function pointer
            // called through a captured this.
            ExpectNoModal([w = window, press = a.press] { (w->*press)(); });
            EXPECT_EQ(Dialogs().messages,
                QStringList { "This entry has no valid ID and can not be edited, deleted or linked." });
            EXPECT_TRUE(Dialogs().confirmations.empty());
            EXPECT_EQ(Rows(), kRows);
            EXPECT_EQ(Links(), "0");
            EXPECT_EQ(window->lstPlotPoints()->RowCount(), 10);
        }
}

TEST_F(NonIntegerIdTest, TheRowWithAnIntegerIdStillWorks)
{
    SelectNamed(4, "One");
    RunModal(
        [](QWidget* w) {
            auto* editor = qobject_cast<winPlotPointEditor*>(w);
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->txtTitle()->Text(), "One");
            EXPECT_EQ(editor->txtSummary()->Text(), "first");
            w->findChild<QPushButton*>("btnCancel")->click();
        },
        [&] { window->btnEdit_Pressed(); });

    RunModal(
        [](QWidget* w) {
            auto* manager = qobject_cast<winLinkManager*>(w);
            ASSERT_NE(manager, nullptr);
            EXPECT_EQ(manager->lblSourceValue()->text(), "Plot Points: One");
            manager->btnClose()->click();
        },
        [&] { window->btnLinks_Pressed(); });

    Dialogs().confirmAnswers.push_back(true);
    window->btnDelete_Pressed();
    EXPECT_EQ(Rows(), kRows.mid(QString("1:One ").size()));
    EXPECT_EQ(window->lstPlotPoints()->RowCount(), 9);
    EXPECT_TRUE(Dialogs().messages.isEmpty());
}

// Interactions made without the cascade stay when their character goes, and
// so do their links.
TEST_F(TablesFromElsewhereTest, InteractionsThatStayKeepTheirLinks)
{
    OpenMade(
        "CREATE TABLE Interactions (ID INTEGER PRIMARY KEY, Char1_ID INTEGER, Char2_ID INTEGER, "
        "Relationship_Type TEXT, Status TEXT);"
        "INSERT INTO Interactions (ID, Char1_ID, Char2_ID, Relationship_Type) VALUES (1, 9, 9, 'Alone');");
    ExecRaw(window->Database(),
        "INSERT INTO Characters (ID, Name) VALUES (9, 'Bob');"
        "INSERT INTO Entry_Links (Source_Section, Source_Record_ID, Target_Section, Target_Record_ID) "
        "VALUES (6, 1, 0, 1), (2, 9, 0, 1);");
    window->LoadAllSections();
    SelectNamed(2, "Bob");
    Dialogs().confirmAnswers.push_back(true);
    window->btnDelete_Pressed();
    EXPECT_EQ(Dump("SELECT count(*) FROM Characters"), "0");
    EXPECT_EQ(Dump("SELECT count(*) FROM Interactions"), "1");
    EXPECT_EQ(Dump("SELECT group_concat(Source_Section || ',' || Source_Record_ID) FROM Entry_Links"), "6,1");
    EXPECT_TRUE(Dialogs().messages.isEmpty());
}

// A table the user added, cascading from Characters, leaves the file as
// usable as ever: a character is edited and deleted, and the user's rows of
// that character go with it, by SQLite's own doing on the user's table.
TEST_F(TablesFromElsewhereTest, AUsersTableCascadingFromCharactersLeavesEditAndDeleteAsEver)
{
    OpenMade("CREATE TABLE Character_Tags (ID INTEGER PRIMARY KEY, Char_ID INTEGER "
             "REFERENCES Characters(ID) ON DELETE CASCADE, Tag TEXT);");
    ExecRaw(window->Database(),
        "INSERT INTO Characters (ID, Name, Role) VALUES (1, 'Ann', 'Hero'), (2, 'Bob', 'Foe');"
        "INSERT INTO Character_Tags (Char_ID, Tag) VALUES (1, 'brave'), (2, 'sly');"
        "INSERT INTO Interactions (Char1_ID, Char2_ID, Relationship_Type) VALUES (1, 2, 'Rivals');"
        "INSERT INTO Entry_Links (Source_Section, Source_Record_ID, Target_Section, Target_Record_ID) "
        "VALUES (2, 1, 2, 2), (2, 2, 0, 1);");
    window->LoadAllSections();

    SelectNamed(2, "Ann");
    RunModal(
        [](QWidget* w) {
            auto* editor = qobject_cast<winCharacterEditor*>(w);
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->txtCharacterName()->Text(), "Ann");
            editor->txtCharacterName()->SetText("Anna");
            editor->txtRole()->SetText("Guide");
            w->findChild<QPushButton*>("btnSave")->click();
        },
        [&] { window->btnEdit_Pressed(); });
    EXPECT_EQ(Dump("SELECT Name || ',' || Role FROM Characters WHERE ID = 1"), "Anna,Guide");

    SelectNamed(2, "Anna"); // the list shows the saved name
    Dialogs().confirmAnswers.push_back(true);
    window->btnDelete_Pressed();
    EXPECT_TRUE(Dialogs().messages.isEmpty()) << Dialogs().messages.join(" | ").toStdString();
    EXPECT_EQ(Dump("SELECT group_concat(Name) FROM Characters"), "Bob");
    EXPECT_EQ(Dump("SELECT group_concat(Char_ID || ':' || Tag) FROM Character_Tags"), "2:sly");
    EXPECT_EQ(Dump("SELECT count(*) FROM Interactions"), "0");
    EXPECT_EQ(Dump("SELECT group_concat(Source_Section || ',' || Source_Record_ID) FROM Entry_Links"), "2,2");
    EXPECT_EQ(window->lstCharacters()->RowCount(), 1);
    EXPECT_EQ(window->lstInteractions()->RowCount(), 0);
}

// A world whose ID is not an integer, or is shared, can not be chosen, and a
// stored reference that is not an integer selects no other world.
TEST_F(TablesFromElsewhereTest, ValuesThatAreNoIntegerIdAreNeverTakenForOne)
{
    OpenMade("CREATE TABLE Worlds (ID, Name TEXT NOT NULL, System_Or_Galaxy TEXT, Lore_Summary TEXT, "
             "Primary_Magic TEXT);"
             "INSERT INTO Worlds (ID, Name) VALUES (1, 'One'), (1.5, 'Real'), ('abc', 'Text'), "
             "(5, 'Twin'), (5, 'Twin too');"
             "CREATE TABLE Locations (ID INTEGER PRIMARY KEY, World_ID, Name TEXT NOT NULL, "
             "Geography TEXT, Climate TEXT, Culture_Notes TEXT);"
             "INSERT INTO Locations (ID, World_ID, Name) VALUES (1, 1.5, 'Far'), (2, 1, 'Near'), "
             "(3, 5, 'Between');");
    const struct {
        const char* location;
        const char* selected;
    } cases[] = { { "Far", "Unassigned" }, { "Near", "One" }, { "Between", "Unassigned" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        SelectNamed(1, c.location);
        RunModal(
            [&](QWidget* w) {
                auto* editor = qobject_cast<winLocationEditor*>(w);
                ASSERT_NE(editor, nullptr);
                QStringList rows;
                for (int row = 0; row < editor->popupWorld()->RowCount(); ++row)
                    rows << editor->popupWorld()->RowTextAt(row);
                EXPECT_EQ(rows, (QStringList { "Unassigned", "One" }));
                EXPECT_EQ(editor->popupWorld()->currentText(), c.selected);
                w->findChild<QPushButton*>("btnCancel")->click();
            },
            [&] { window->btnEdit_Pressed(); });
    }

    SelectNamed(1, "Near");
    RunModal(
        [](QWidget* w) {
            auto* manager = qobject_cast<winLinkManager*>(w);
            ASSERT_NE(manager, nullptr);
            manager->popupTargetSection()->SetSelectedRowIndex(0); // worlds
            QStringList targets;
            for (int row = 0; row < manager->popupTargetRecord()->RowCount(); ++row)
                targets << manager->popupTargetRecord()->RowTextAt(row);
            EXPECT_EQ(targets, QStringList { "One" });
            manager->btnClose()->click();
        },
        [&] { window->btnLinks_Pressed(); });
}

// A table's own conflict clause never decides what a save does: the save
// the clause would have turned into a dropped or replaced row is refused
// with the editor's message, the editor stays open and the file keeps its
// rows.
TEST_F(TablesFromElsewhereTest, ATablesConflictClausesNeverDecideASave)
{
    // The program's own tables with one clause added.
    const char* const worlds
        = "CREATE TABLE Worlds (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT NOT NULL, "
          "System_Or_Galaxy TEXT, Lore_Summary TEXT, UNIQUE(Name) ON CONFLICT %1)";
    const QString replaceWorlds = QString(worlds).arg("REPLACE");
    const QString ignoreWorlds = QString(worlds).arg("IGNORE");
    const QString locations = "CREATE TABLE Locations (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                              "World_ID INTEGER NOT NULL ON CONFLICT IGNORE, Name TEXT NOT NULL, "
                              "Geography TEXT, Climate TEXT, Culture_Notes TEXT, "
                              "FOREIGN KEY(World_ID) REFERENCES Worlds(ID) ON DELETE SET NULL)";
    const QString characters
        = "CREATE TABLE Characters (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
          "Name TEXT NOT NULL, Role TEXT, Faction TEXT, Physical_Desc TEXT, "
          "Core_Wound TEXT, Home_World_ID INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 2, "
          "FOREIGN KEY(Home_World_ID) REFERENCES Worlds(ID) ON DELETE SET NULL)";
    const struct {
        const char* what;
        QString table;
        int section;
        const char* edited; // the row edited; null for a new one
        const char* nameControl;
        const char* name;
        const char* message;
    } cases[] = {
        { "rename a world to another's name, REPLACE", replaceWorlds, 0, "Beta", "txtName", "Alpha",
            "Unable to save world: UNIQUE constraint failed: Worlds.Name" },
        { "rename a world to another's name, IGNORE", ignoreWorlds, 0, "Beta", "txtName", "Alpha",
            "Unable to save world: UNIQUE constraint failed: Worlds.Name" },
        { "add a world of another's name, IGNORE", ignoreWorlds, 0, nullptr, "txtName", "Alpha",
            "Unable to save world: UNIQUE constraint failed: Worlds.Name" },
        { "add a world of another's name, REPLACE", replaceWorlds, 0, nullptr, "txtName", "Alpha",
            "Unable to save world: UNIQUE constraint failed: Worlds.Name" },
        { "add a location with no world", locations, 1, nullptr, "txtLocationName", "Dock",
            "Unable to save location: NOT NULL constraint failed: Locations.World_ID" },
        { "add a character with no home world", characters, 2, nullptr, "txtCharacterName", "Cid",
            "Unable to save character: NOT NULL constraint failed: Characters.Home_World_ID" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenMade(c.table.toUtf8().constData());
        ExecRaw(window->Database(),
            "INSERT INTO Worlds (ID, Name) VALUES (1, 'Alpha'), (2, 'Beta');"
            "INSERT INTO Locations (ID, Name, World_ID) VALUES (1, 'Port', 1);"
            "INSERT INTO Characters (ID, Name, Home_World_ID) VALUES (1, 'Ann', 1);"
            "INSERT INTO Entry_Links (Source_Section, Source_Record_ID, Target_Section, Target_Record_ID) "
            "VALUES (1, 1, 0, 1);");
        window->LoadAllSections();
        const QString before = AllRows();
        Dialogs().messages.clear();
        if (c.edited)
            SelectNamed(c.section, c.edited);
        else
            window->tabSections()->setCurrentIndex(c.section);
        RunModal(
            [&](QWidget* w) {
                w->findChild<TextField*>(c.nameControl)->SetText(c.name);
                w->findChild<QPushButton*>("btnSave")->click();
                EXPECT_EQ(Dialogs().messages, QStringList { c.message });
                EXPECT_TRUE(w->isVisible());
                w->findChild<QPushButton*>("btnCancel")->click();
            },
            [&] {
                if (c.edited)
                    window->btnEdit_Pressed();
                else
                    window->btnAdd_Pressed();
            });
        EXPECT_EQ(AllRows(), before);
    }
}

// A world or character ID that two rows of a table made elsewhere share
// names neither: what refers to it is listed and exported once, without a
// name, as the editors' menus offer neither.
TEST_F(TablesFromElsewhereTest, AnIdTwoRowsShareNamesNoRowInListsAndExports)
{
    OpenMade("CREATE TABLE Worlds (ID, Name TEXT NOT NULL, System_Or_Galaxy TEXT, Lore_Summary TEXT);"
             "CREATE TABLE Characters (ID, Name TEXT NOT NULL, Role TEXT, Faction TEXT, Physical_Desc TEXT, "
             "Core_Wound TEXT, Home_World_ID INTEGER, "
             "FOREIGN KEY(Home_World_ID) REFERENCES Worlds(ID) ON DELETE SET NULL);"
             "CREATE TABLE Interactions (ID INTEGER PRIMARY KEY AUTOINCREMENT, Char1_ID INTEGER, "
             "Char2_ID INTEGER, Relationship_Type TEXT, Status TEXT, "
             "FOREIGN KEY(Char1_ID) REFERENCES Characters(ID) ON DELETE CASCADE, "
             "FOREIGN KEY(Char2_ID) REFERENCES Characters(ID) ON DELETE CASCADE);"
             "CREATE TABLE Locations (ID INTEGER PRIMARY KEY AUTOINCREMENT, World_ID INTEGER, "
             "Name TEXT NOT NULL, Geography TEXT, Climate TEXT, Culture_Notes TEXT, "
             "FOREIGN KEY(World_ID) REFERENCES Worlds(ID) ON DELETE SET NULL);"
             "INSERT INTO Worlds (ID, Name) VALUES (7, 'Twin'), (7, 'Twin too'), (1, 'One');"
             "INSERT INTO Locations (Name, World_ID) VALUES ('Port', 7), ('Near', 1);"
             "INSERT INTO Characters (ID, Name, Home_World_ID) VALUES (5, 'Ann', 7), (5, 'Ann too', 1), "
             "(9, 'Cid', 1);"
             "INSERT INTO Interactions (Char1_ID, Char2_ID, Relationship_Type) VALUES (5, 9, 'Rivals'), "
             "(9, 5, 'Allies');");

    // Each list's rows, sorted: the first column, then the column of the joined name.
    const auto rows = [&](ListBox* list, int nameColumn) {
        QStringList shown;
        for (int row = 0; row < list->RowCount(); ++row)
            shown << list->CellTextAt(row, 0) + "/" + list->CellTextAt(row, nameColumn);
        shown.sort();
        return shown;
    };
    EXPECT_EQ(rows(window->lstLocations(), 1), (QStringList { "Near/One", "Port/" }));
    EXPECT_EQ(rows(window->lstCharacters(), 2), (QStringList { "Ann too/One", "Ann/", "Cid/One" }));
    EXPECT_EQ(rows(window->lstInteractions(), 1), (QStringList { "/Cid", "Cid/" }));

    Dialogs().savePaths.push_back(PathFor("t.docx"));
    window->ExportToWord();
    QStringList paragraphs;
    for (const DocxParagraph& p : ReadDocx(PathFor("t.docx")).paragraphs)
        paragraphs << p.text;
    const struct {
        const char* text;
        int count;
    } held[] = {
        { "Port", 1 },
        { "Ann", 1 },
        { "Home World: One", 2 }, // Ann too and Cid
        { "World: One", 1 }, // Near
        { "World: Twin", 0 },
        { "Home World: Twin", 0 },
        { " & Cid", 1 },
        { "Cid & ", 1 },
        { "Relationship: Rivals", 1 },
        { "Relationship: Allies", 1 },
    };
    for (const auto& h : held)
        EXPECT_EQ(paragraphs.count(h.text), h.count) << h.text;
}

TEST_F(TablesFromElsewhereTest, TheTimelineListShowsTheOrderAsStored)
{
    OpenMade("CREATE TABLE Timeline (ID INTEGER PRIMARY KEY, Event_Title TEXT NOT NULL, Event_Date TEXT, "
             "Order_Index, Description TEXT);"
             "INSERT INTO Timeline (Event_Title, Order_Index) VALUES ('Int', 3), ('Big', 9999999999), "
             "('Real', 2.5), ('Text', 'Year 5'), ('None', NULL);");
    QStringList shown;
    for (int row = 0; row < window->lstTimeline()->RowCount(); ++row)
        shown << window->lstTimeline()->CellTextAt(row, 0) + "=" + window->lstTimeline()->CellTextAt(row, 2);
    shown.sort();
    EXPECT_EQ(shown, (QStringList { "Big=9999999999", "Int=3", "None=0", "Real=2.5", "Text=Year 5" }));
}

// A world's system typed into a table made elsewhere that declares it
// INTEGER: a text the table would keep otherwise ("007" as 7) is refused
// with the field's caption, the editor stays open and nothing of the save is
// stored; one it keeps as typed is saved. A value left as shown is not
// written, so it is never refused, whatever it is: here the bytes of "0007",
// which written back as text would be kept as 7.
TEST_F(TablesFromElsewhereTest, AValueTheTableWouldChangeIsNotSaved)
{
    const char* const notStored
        = "Unable to save world: The value of \"System / Galaxy\" could not be stored as entered.";
    const struct {
        const char* what;
        bool edit; // the world Home; else a new one
        const char* name;
        const char* system; // typed; null: left as shown
        const char* message; // null: saved, the editor closed
        const char* worlds; // afterwards
    } cases[] = {
        { "edit to 007", true, "Renamed", "007", notStored, "1:Home:X'30303037'" },
        { "add with 007", false, "New", "007", notStored, "1:Home:X'30303037'" },
        { "edit to 7", true, "Renamed", "7", nullptr, "1:Renamed:7" },
        { "add with 7", false, "New", "7", nullptr, "1:Home:X'30303037' 2:New:7" },
        { "edit the name alone", true, "Renamed", nullptr, nullptr, "1:Renamed:X'30303037'" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenMade("CREATE TABLE Worlds (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT NOT NULL, "
                 "System_Or_Galaxy INTEGER, Lore_Summary TEXT);"
                 "INSERT INTO Worlds (ID, Name, System_Or_Galaxy) VALUES (1, 'Home', X'30303037');");
        SaveInEditor<winWorldEditor>(
            0, c.edit ? "Home" : nullptr,
            [&](winWorldEditor& editor) {
                editor.txtName()->SetText(c.name);
                if (c.system)
                    editor.txtSystem()->SetText(c.system);
            },
            c.message, [&](winWorldEditor& editor) { EXPECT_EQ(editor.txtSystem()->Text(), c.system); });
        EXPECT_EQ(Dump("SELECT group_concat(ID || ':' || Name || ':' || quote(System_Or_Galaxy), ' ') "
                       "FROM Worlds"),
            c.worlds);
    }
}

// A timeline made elsewhere whose order is declared REAL keeps an order as
// a real of the same number (7 as 7.0), which reads back as that number: an
// event is saved with an empty order, a typed one and one changed on an
// edit, as in a fablary of our own.
TEST_F(TablesFromElsewhereTest, AnOrderKeptAsARealOfTheSameNumberIsSaved)
{
    const struct {
        const char* what;
        bool edit; // the event Old; else a new one
        const char* order;
        const char* timeline; // afterwards
    } cases[] = {
        { "add with no order", false, "", "1:Old:2.0 2:New:0.0" },
        { "add with 7", false, "7", "1:Old:2.0 2:New:7.0" },
        { "edit to -3", true, "-3", "1:New:-3.0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenMade("CREATE TABLE Timeline (ID INTEGER PRIMARY KEY, Event_Title TEXT NOT NULL, Event_Date TEXT, "
                 "Order_Index REAL, Description TEXT);"
                 "INSERT INTO Timeline (ID, Event_Title, Order_Index) VALUES (1, 'Old', 2);");
        SaveInEditor<winTimelineEditor>(
            int(Section::Timeline), c.edit ? "Old" : nullptr,
            [&](winTimelineEditor& editor) {
                editor.txtTitle()->SetText("New");
                editor.txtOrder()->SetText(c.order);
            },
            nullptr);
        EXPECT_EQ(Dump("SELECT group_concat(ID || ':' || Event_Title || ':' || quote(Order_Index), ' ') FROM "
                       "Timeline"),
            c.timeline);
    }
}

// A home world kept as a real (a REAL column keeps 7 as 7.0) is the world
// the list shows beside the character, and the editor opens with it chosen;
// a save that leaves the menu alone keeps it as it is.
TEST_F(TablesFromElsewhereTest, AWorldKeptAsARealIsTheOneChosen)
{
    OpenMade("CREATE TABLE Characters (ID INTEGER PRIMARY KEY, Name TEXT NOT NULL, Role TEXT, Faction TEXT, "
             "Physical_Desc TEXT, Core_Wound TEXT, Home_World_ID REAL);"
             "CREATE TABLE Worlds (ID INTEGER PRIMARY KEY, Name TEXT NOT NULL, System_Or_Galaxy TEXT, "
             "Lore_Summary TEXT);"
             "INSERT INTO Worlds (ID, Name) VALUES (7, 'Arda'), (8, 'Zenith');"
             "INSERT INTO Characters (ID, Name, Home_World_ID) VALUES (1, 'Frodo', 7);");
    SaveInEditor<winCharacterEditor>(
        int(Section::Characters), "Frodo",
        [&](winCharacterEditor& editor) {
            EXPECT_EQ(editor.popupHomeWorld()->currentText(), "Arda");
            editor.txtRole()->SetText("Bearer");
        },
        nullptr);
    EXPECT_EQ(Dump("SELECT Role || ':' || quote(Home_World_ID) FROM Characters"), "Bearer:7.0");
}

} // namespace
