/*
 * Exercises the main window's sixteen sections against real fablaries: moving between them,
 * filling their lists, deleting records and opening listed files. Each fixture writes its rows to
 * a new file before the window loads it, so the lists under test come from the window's own
 * loaders. One number serves as sidebar row, tab index and section index, and also as the section
 * half of a stored link. Dialog answers are queued before the action that asks for them, and the
 * tests then compare lists, buttons, messages and database contents.
 */
#include "data/Schema.h"
#include "platform/Controls.h"
#include "support/MainWindowFixture.h"

#include <QFile>

using namespace zf;
using namespace zf::test;

namespace {

// Prepares a loaded fablary for each test. A derived class supplies only its rows, by overriding
// fixture.
class SectionsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        path = PathFor("s.Fablary");
        auto db = NewDatabase(path);
        InitializeDatabaseSchema(db);
        fixture(db);
        // The test's handle is given up before the window loads the file, so later checks go
        // through the window's own connection.
        db.reset();
        Dialogs().openPaths.push_back(path);
        window->LoadDataFile();
        ASSERT_NE(window->Database(), nullptr) << Dialogs().messages.join("|").toStdString();
    }
    // Called from SetUp, not from a constructor, so the derived override runs and its members are
    // already initialised. What it inserts is in place for the window's first load.
    virtual void fixture(const StoryDatabase&) { }

    // Writes each row as its record ID, a colon and the cells joined by bars. World 2 with name
    // Alpha, system Sol and no summary becomes "2:Alpha|Sol|"; the closing bar stands for the
    // empty last cell.
    QStringList Rows(ListBox* list)
    {
        QStringList rows;
        for (int r = 0; r < list->RowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < list->ColumnCount(); ++c)
                cells << list->CellTextAt(r, c);
            rows << QString::number(list->RowTagAt(r)) + ":" + cells.join("|");
        }
        return rows;
    }
    QStringList Headings(ListBox* list)
    {
        QStringList out;
        for (int c = 0; c < list->ColumnCount(); ++c)
            out << list->HeaderAt(c);
        return out;
    }

    // Set in SetUp before fixture is called; the status line is later expected to name this same
    // path.
    QString path;
};

class NavigationTest : public SectionsTest {
    void fixture(const StoryDatabase& db) override
    {
        ExecRaw(db,
            "INSERT INTO Worlds (Name) VALUES ('W1'), ('W2');"
            "INSERT INTO Other_Files (File_Name, File_Path) VALUES ('F', '/nowhere');");
    }
};

TEST_F(NavigationTest, SidebarMovesTheTabsAtOnce)
{
    // Row 15 is Other Files, the last section. This direction needs no timer: tab, current section
    // and current list have all changed by the next line.
    window->lstSidebar()->SetSelectedRowIndex(15);
    EXPECT_EQ(window->tabSections()->currentIndex(), 15);
    EXPECT_EQ(window->CurrentSection(), 15);
    EXPECT_EQ(window->CurrentDataList(), window->lstOtherFiles());

    window->lstSidebar()->SetSelectedRowIndex(-1); // losing the selection changes nothing
    EXPECT_EQ(window->tabSections()->currentIndex(), 15);
}

TEST_F(NavigationTest, TabsMoveTheSidebarAtTheNextTick)
{
    window->tabSections()->setCurrentIndex(3);
    // The sidebar lags behind the tabs until the monitor runs. Calling the monitor by hand makes
    // the first half of the test independent of timing.
    EXPECT_EQ(window->lstSidebar()->SelectedRowIndex(), 0); // not before the monitor runs
    window->MonitorTabChanges(window->TabMonitor());
    EXPECT_EQ(window->lstSidebar()->SelectedRowIndex(), 3);

    window->tabSections()->setCurrentIndex(7);
    // Here nothing calls the monitor directly, so the wait must be longer than the timer's
    // interval and must keep the event loop running, as qWait does.
    QTest::qWait(400); // the real timer
    EXPECT_EQ(window->lstSidebar()->SelectedRowIndex(), 7);
}

TEST_F(NavigationTest, ButtonsFollowEachListsOwnSelection)
{
    window->lstWorlds()->SetSelectedRowIndex(1);
    EXPECT_TRUE(window->btnEdit()->isEnabled());
    EXPECT_TRUE(window->btnDelete()->isEnabled());
    EXPECT_TRUE(window->btnLinks()->isEnabled());
    // Open applies to files only. For a world it is disabled but keeps its place in the window.
    EXPECT_FALSE(window->btnOpen()->isEnabled());
    EXPECT_FALSE(window->btnOpen()->isHidden());

    window->lstSidebar()->SetSelectedRowIndex(15);
    // The world is still selected in its own list, but the buttons look at the current section's
    // list, where nothing is selected yet.
    EXPECT_FALSE(window->btnEdit()->isEnabled());
    EXPECT_FALSE(window->btnOpen()->isEnabled());
    window->lstOtherFiles()->SetSelectedRowIndex(0);
    EXPECT_TRUE(window->btnOpen()->isEnabled());

    window->lstSidebar()->SetSelectedRowIndex(0);
    EXPECT_EQ(window->lstWorlds()->SelectedRowIndex(), 1); // kept while away
    EXPECT_TRUE(window->btnEdit()->isEnabled());
    EXPECT_FALSE(window->btnOpen()->isEnabled());
}

// The rows are chosen for their edges: NULL and empty text, a world ID without a world, an
// interaction without characters, and order numbers that are missing, negative or beyond 32 bits.
class LoaderTest : public SectionsTest {
    void fixture(const StoryDatabase& db) override
    {
        // SQLite keeps this setting per connection, so it ends with the handle that SetUp gives up
        // and does not carry over to the window.
        ExecRaw(db,
            "PRAGMA foreign_keys = OFF;" // a location names a world that is not there
            "INSERT INTO Worlds (ID, Name, System_Or_Galaxy, Lore_Summary) VALUES (1, 'beta', NULL, 'x'), "
            "(2, 'Alpha', 'Sol', NULL);"
            "INSERT INTO Locations (ID, World_ID, Name, Geography) VALUES (1, 2, 'Port', 'coast'), "
            "(2, NULL, 'Attic', NULL), (3, 99, 'Lost', '');"
            "INSERT INTO Characters (ID, Name, Role, Home_World_ID, Core_Wound) VALUES (4, 'Zed', 'Hero', 2, "
            "'w'), "
            "(5, 'Amy', NULL, NULL, NULL);"
            "INSERT INTO Timeline (ID, Event_Title, Event_Date, Order_Index) VALUES (1, 'Late', '2', 10), "
            "(2, 'Null order', 'x', NULL), (3, 'Negative', 'y', -3), (4, 'Huge', 'z', 5000000000);"
            "INSERT INTO Plot_Points (ID, Title, Act) VALUES (1, 'B', '2'), (2, 'A', '10');"
            "INSERT INTO World_Rules (ID, Category, Rule_Name, Effect) VALUES (1, 'Magic', 'Cost', 'Pain');"
            "INSERT INTO Interactions (ID, Char1_ID, Char2_ID, Relationship_Type, Status) VALUES "
            "(1, 4, 5, 'Rivals', 'Open'), (2, NULL, NULL, 'Nobody', NULL), (3, 5, 5, 'Self', '');"
            "INSERT INTO Inventory (ID, Item_Name, Owner, Location, Notes) VALUES (1, 'Sword', 'Zed', "
            "'Port', 'n');"
            "INSERT INTO Themes (ID, Title, Subcategory, Focus, Summary, Details) VALUES (1, 'loss', NULL, "
            "'F', 'S', 'D'),"
            "(2, 'Hope', 'Sub', NULL, NULL, NULL);"
            "INSERT INTO Other_Files (ID, File_Name, File_Path, Description) VALUES (1, 'Map', "
            "'/maps/a.png', 'the map');");
    }
};

// Rows are compared in display order, so the table checks sorting as well as content. In the
// timeline the NULL order is shown as 0 yet comes before -3, because NULL sorts first; 5000000000
// must arrive without being cut to 32 bits. Location 3 names the absent world 99 and still gets a
// row, with an empty world cell. Sections 8 and 13 have no records here, so only their headings
// are tested.
TEST_F(LoaderTest, EachListShowsItsColumnsInOrder)
{
    const struct {
        int section;
        QStringList headings;
        QStringList rows;
    } cases[] = {
        { 0, { "Name", "System / Galaxy", "Lore Summary" }, { "2:Alpha|Sol|", "1:beta||x" } },
        { 1, { "Name", "World", "Geography", "Climate", "Culture Notes" },
            { "2:Attic||||", "3:Lost||||", "1:Port|Alpha|coast||" } },
        { 2, { "Name", "Role", "Home World", "Physical Description", "Profile" },
            { "5:Amy||||", "4:Zed|Hero|Alpha||w" } },
        { 3, { "Event", "Date", "Order", "Description" },
            { "2:Null order|x|0|", "3:Negative|y|-3|", "1:Late|2|10|", "4:Huge|z|5000000000|" } },
        { 4, { "Title", "Act", "POV", "Summary" }, { "2:A|10||", "1:B|2||" } },
        { 5, { "Category", "Rule", "Effect", "Limitations" }, { "1:Magic|Cost|Pain|" } },
        { 6, { "Character 1", "Character 2", "Relationship", "Status" },
            { "2:||Nobody|", "3:Amy|Amy|Self|", "1:Zed|Amy|Rivals|Open" } },
        { 7, { "Item", "Owner", "Location", "Notes" }, { "1:Sword|Zed|Port|n" } },
        { 8, { "Title", "Subcategory", "Owner / Scope", "Summary" }, {} },
        { 9, { "Title", "Subcategory", "Question / Lens", "Summary" }, { "2:Hope|Sub||", "1:loss||F|S" } },
        { 13, { "Title", "Subcategory", "Mechanic / Scope", "Summary" }, {} },
        { 15, { "File Name", "Description", "Location" }, { "1:Map|the map|/maps/a.png" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        ListBox* list = window->SectionList(c.section);
        EXPECT_EQ(Headings(list), c.headings);
        EXPECT_EQ(Rows(list), c.rows);
        // Loading selects nothing, which is why the buttons that need a record start out disabled.
        EXPECT_EQ(list->SelectedRowIndex(), -1);
    }
    EXPECT_EQ(window->lblStatus()->text(), "Loaded fablary: " + path);
}

TEST_F(LoaderTest, RefreshSectionIgnoresIndicesOutOfRange)
{
    // Inserted behind the window's back, so the list stays at two rows until something really
    // reloads it. That makes an ignored refresh visible.
    ExecRaw(window->Database(), "INSERT INTO Worlds (Name) VALUES ('Later')");
    // Valid sections run from 0 to 15, so these two calls sit just outside either end.
    window->RefreshSection(16);
    window->RefreshSection(-1);
    EXPECT_EQ(window->lstWorlds()->RowCount(), 2);
    window->RefreshSection(0);
    EXPECT_EQ(window->lstWorlds()->RowCount(), 3);
}

TEST_F(LoaderTest, ALoadErrorIsReportedAndTheOtherListsStillLoad)
{
    const StoryDatabase db = window->Database();
    // Two loaders are broken in different ways: Characters loses its Name column and Lore_History
    // its whole table.
    ExecRaw(db,
        "ALTER TABLE Characters RENAME TO Characters_Old; CREATE TABLE Characters (ID INTEGER PRIMARY KEY);"
        "DROP TABLE Lore_History;");
    window->LoadAllSections();
    // The status line has room for one message, and after the full load it is this one. The
    // characters error is checked below by loading that list alone.
    EXPECT_EQ(window->lblStatus()->text(), "Unable to load Lore & History: no such table: Lore_History");
    // A list whose load fails ends up empty instead of keeping the rows it had before.
    EXPECT_EQ(window->lstCharacters()->RowCount(), 0);
    EXPECT_EQ(window->lstWorlds()->RowCount(), 2);
    // Other Files is the last section, so its row shows that loading went on past the failures.
    EXPECT_EQ(window->lstOtherFiles()->RowCount(), 1);

    window->LoadCharacters();
    EXPECT_EQ(window->lblStatus()->text(), "Unable to load characters: no such column: Characters.Name");
}

// World 5 is the source of one link and the target of two. The link from character 5 shares only
// the number, which catches a delete that matches IDs without their section.
class DeleteTest : public SectionsTest {
    void fixture(const StoryDatabase& db) override
    {
        ExecRaw(db,
            "INSERT INTO Worlds (ID, Name) VALUES (5, 'Doomed'), (6, 'Safe');"
            "INSERT INTO Characters (ID, Name) VALUES (4, 'Ann'), (9, 'Bob');"
            "INSERT INTO World_Rules (ID, Category, Rule_Name) VALUES (1, 'Magic', 'Cost');"
            "INSERT INTO Interactions (ID, Char1_ID, Char2_ID, Relationship_Type) VALUES (1, 9, 4, 'Rivals');"
            "INSERT INTO Culture_Society (ID, Title) VALUES (1, 'Guild');"
            "INSERT INTO Entry_Links (Source_Section, Source_Record_ID, Target_Section, Target_Record_ID) "
            "VALUES "
            "(0, 5, 2, 9), (3, 1, 0, 5), (2, 5, 3, 1), (0, 6, 0, 5);");
    }

protected:
    // The section comes first because Delete acts on the current section's list.
    void Select(int section, int row)
    {
        window->lstSidebar()->SetSelectedRowIndex(section);
        window->SectionList(section)->SetSelectedRowIndex(row);
    }
};

TEST_F(DeleteTest, ConfirmationTextsPerSection)
{
    const struct {
        int section;
        const char* message;
        const char* quoted;
    } cases[] = {
        { 0, "Delete World?", "Doomed" },
        { 5, "Delete World Rule?", "Magic" }, // a rule is named by its category here
        { 6, "Delete Interaction?", "Bob" }, // an interaction by its first character
        { 11, "Delete Culture & Society Entry?", "Guild" },
    };
    for (const auto& c : cases) {
        Select(c.section, 0);
        // Each request is declined, so all the cases run on unchanged data. The answer must be
        // queued before the click, which does not return until the dialog has been answered.
        Dialogs().confirmAnswers.push_back(false);
        window->btnDelete()->click();
        ASSERT_FALSE(Dialogs().confirmations.empty());
        const ConfirmationRequest& r = Dialogs().confirmations.back();
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.explanation,
            QString("Are you sure you want to delete \"%1\"? This action cannot be undone.").arg(c.quoted));
        EXPECT_EQ(r.actionCaption, "Delete");
        EXPECT_EQ(r.cancelCaption, "Cancel");
    }
    // No refusal removed anything: both worlds are still stored.
    EXPECT_EQ(Scalar(window->Database(), "SELECT count(*) FROM Worlds"), "2");
    EXPECT_EQ(window->lstWorlds()->SelectedRowIndex(), 0); // cancel keeps the selection
}

TEST_F(DeleteTest, DeleteRemovesTheRecordAndEveryLinkOfIt)
{
    Select(0, 0); // "Doomed", ID 5
    Dialogs().confirmAnswers.push_back(true);
    window->btnDelete()->click();
    EXPECT_EQ(Scalar(window->Database(), "SELECT group_concat(Name) FROM Worlds"), "Safe");
    // Of the four links, the three that have world 5 at either end are gone. Links are written as
    // section,ID>section,ID.
    EXPECT_EQ(StoredLinks(window->Database()), "2,5>3,1"); // same ID in another section is untouched
    EXPECT_EQ(window->lstWorlds()->RowCount(), 1);
    EXPECT_EQ(window->lstWorlds()->SelectedRowIndex(), -1);
    EXPECT_FALSE(window->btnDelete()->isEnabled());
}

TEST_F(DeleteTest, AFailingStatementLeavesRecordAndLinksInPlace)
{
    // Another table's foreign key pins one of the world's links, so the world
    // goes but its links can not.
    ExecRaw(window->Database(),
        "CREATE TABLE Pins (Pinned INTEGER REFERENCES Entry_Links (ID));"
        "INSERT INTO Pins SELECT ID FROM Entry_Links WHERE Source_Section = 0 AND Source_Record_ID = 5;");
    Select(0, 0);
    Dialogs().confirmAnswers.push_back(true);
    window->btnDelete()->click();
    EXPECT_EQ(Dialogs().messages, QStringList { "Unable to delete record: FOREIGN KEY constraint failed" });
    EXPECT_EQ(Scalar(window->Database(), "SELECT count(*) FROM Worlds"), "2");
    // All four links are back, including those that nothing pinned: record and links are removed
    // in one transaction, which is undone as a whole.
    EXPECT_EQ(StoredLinks(window->Database()), "0,5>2,9 3,1>0,5 2,5>3,1 0,6>0,5");
    // The row is still selected after the failure, so the user can try again.
    EXPECT_TRUE(window->btnDelete()->isEnabled());
}

// A list cell shows the start of a huge value; what names a row and what is
// opened are read whole, lists still sort by whole values, and the stored
// values stay as they are.
class HugeValueTest : public SectionsTest {
protected:
    // Values are bound as parameters, which keeps text of this size out of the SQL itself.
    void fixture(const StoryDatabase& db) override
    {
        db->ExecuteSQL("INSERT INTO Worlds (ID, Name, Lore_Summary) VALUES (1, 'Vast', ?), (2, ?, 'short')",
            { summary, name });
        db->ExecuteSQL("INSERT INTO Plot_Points (ID, Title, Act) VALUES (1, 'later', ?), (2, 'earlier', ?)",
            { common + "b", common + "a" });
        db->ExecuteSQL(
            "INSERT INTO Other_Files (ID, File_Name, File_Path) VALUES (1, 'Deep', ?)", { filePath });
    }
    // Eleven characters repeated 200000 times make 2.2 million, far more than a cell could
    // usefully show.
    const QString summary = QStringLiteral("ember tide ").repeated(200000);
    const QString name = QString(kShownTextLength + 1000, u'N');
    // Exactly as long as the part that is shown. The endings "a" and "b" added in fixture
    // therefore fall just beyond it, and the two cells look the same.
    const QString common = QString(kShownTextLength, u'c');
    const QString filePath = "/" + QString(kShownTextLength + 10, u'p') + "/map.png";
};

TEST_F(HugeValueTest, ACellShowsTheStartOfAHugeValue)
{
    ListBox* worlds = window->lstWorlds();
    ASSERT_EQ(worlds->RowCount(), 2);
    // With two rows, the row of world 1 is 0 or 1, and 1 - vast is always the other one.
    const int vast = worlds->RowTagAt(0) == 1 ? 0 : 1;
    // The display role is what gets painted, so this reads the shortened text that a user sees.
    const QString shown = worlds->model()->index(vast, 2).data(Qt::DisplayRole).toString();
    EXPECT_EQ(shown, summary.left(kShownTextLength));
    EXPECT_EQ(worlds->CellTextAt(1 - vast, 0), name); // the row's name, whole
    // The comparison runs inside the database against the full text, so it would fail if the
    // stored value had been shortened.
    EXPECT_EQ(
        Scalar(window->Database(), "SELECT Lore_Summary = ? FROM Worlds WHERE ID = 1", { summary }), "1");

    // Both acts are shown as the same text, yet plot point 2, whose act ends in "a", stands before
    // the one ending in "b".
    EXPECT_EQ(Rows(window->lstPlotPoints()),
        QStringList({ "2:earlier|" + common + "||", "1:later|" + common + "||" }));
    // The path is longer than the shown length and must still come back whole, because opening the
    // file depends on it.
    EXPECT_EQ(window->lstOtherFiles()->CellTextAt(0, 2), filePath);

    window->lstSidebar()->SetSelectedRowIndex(0);
    worlds->SetSelectedRowIndex(vast);
    worlds->grab(); // painted with the huge value in view
    EXPECT_TRUE(Dialogs().messages.isEmpty());
}

// A name pasted from a long text is quoted in part, cut between whole
// characters; the record itself goes in full.
TEST_F(DeleteTest, ConfirmationQuotesALongNameInPart)
{
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    const QString ellipsis = QString(QChar(0x2026));
    // The limit is 200 characters, not UTF-16 units. 199 letters and two pairs are 201 characters
    // in 203 units: the first pair is kept whole, the second gives way to the ellipsis. A cut at
    // 200 units would split the first pair. With one pair there are exactly 200 characters, so
    // nothing is cut and no ellipsis is added.
    const struct {
        QString name;
        QString quoted;
    } cases[] = {
        { "Short", "Short" }, { QString(200, 'a'), QString(200, 'a') },
        { QString(100, 'p') + QString(100, 'q'), QString(100, 'p') + QString(100, 'q') },
        { QString(201, 'b'), QString(200, 'b') + ellipsis },
        { QString(20000, 'c'), QString(200, 'c') + ellipsis },
        { QString(199, 'd') + pair + pair, QString(199, 'd') + pair + ellipsis },
        { QString(199, 'e') + pair, QString(199, 'e') + pair }, // 200 characters, 201 units
    };
    // Raised before each insert, so the first record gets 101, well clear of the fixture's worlds
    // 5 and 6.
    qint64 id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.left(20).toStdString());
        window->Database()->ExecuteSQL("INSERT INTO Worlds (ID, Name) VALUES (?, ?)", { ++id, c.name });
        // The insert bypassed the window, so the list must be reloaded before the new row can be
        // found and selected.
        window->LoadWorlds();
        window->lstSidebar()->SetSelectedRowIndex(0);
        ListBox* list = window->lstWorlds();
        for (int row = 0; row < list->RowCount(); ++row)
            if (list->RowTagAt(row) == id)
                list->SetSelectedRowIndex(row);
        Dialogs().confirmAnswers.push_back(true);
        window->btnDelete()->click();
        ASSERT_FALSE(Dialogs().confirmations.empty());
        EXPECT_EQ(Dialogs().confirmations.back().explanation,
            "Are you sure you want to delete \"" + c.quoted + "\"? This action cannot be undone.");
        EXPECT_EQ(Scalar(window->Database(), "SELECT count(*) FROM Worlds WHERE ID = ?", { id }), "0");
    }
    EXPECT_TRUE(Dialogs().messages.isEmpty());
}

// After a delete, every list that shows the deleted record's name is reloaded;
// the interactions the database removes with a character take their links
// with them, in the same transaction as the character's own.
class DeleteReloadTest : public DeleteTest {
    // Replaces the rows of DeleteTest instead of adding to them. Bob, character 9, is on both
    // sides of the cases: first in interaction 1, second in interaction 3. Location 9 exists only
    // as an ID in a link.
    void fixture(const StoryDatabase& db) override
    {
        ExecRaw(db,
            "INSERT INTO Worlds (ID, Name) VALUES (5, 'Doomed'), (6, 'Safe');"
            "INSERT INTO Locations (ID, World_ID, Name) VALUES (1, 5, 'Port'), (2, 6, 'Dock');"
            "INSERT INTO Characters (ID, Name, Home_World_ID) VALUES (4, 'Ann', 5), (9, 'Bob', 6), "
            "(7, 'Cid', NULL);"
            "INSERT INTO Interactions (ID, Char1_ID, Char2_ID, Relationship_Type) VALUES (1, 9, 4, "
            "'Rivals'), "
            "(2, 7, 7, 'Self'), (3, 4, 9, 'Debt');"
            "INSERT INTO Entry_Links (Source_Section, Source_Record_ID, Target_Section, Target_Record_ID) "
            "VALUES (0, 5, 2, 4), (6, 1, 0, 6), (0, 6, 6, 3), (6, 2, 6, 1), (2, 7, 6, 2), (2, 9, 0, 6), "
            "(1, 9, 0, 6);");
    }

protected:
    // Finds the row by record ID, since the sort order decides its position. If no row has the
    // tag, the list's selection is left as it was.
    void SelectTag(int section, qint64 tag)
    {
        window->lstSidebar()->SetSelectedRowIndex(section);
        ListBox* list = window->SectionList(section);
        for (int row = 0; row < list->RowCount(); ++row)
            if (list->RowTagAt(row) == tag)
                list->SetSelectedRowIndex(row);
    }
};

TEST_F(DeleteReloadTest, ListsNamingTheRecordAreReloadedAndCascadedLinksGo)
{
    // In order, on the same fablary.
    const struct {
        // Deleting world 5 removes only the link 0,5>2,4; Port and Ann stay, with an empty world
        // cell. Deleting Bob then removes 2,9>0,6 as his own, and 6,1>0,6, 0,6>6,3 and 6,2>6,1
        // with interactions 1 and 3, which leaves two links.
        int section;
        qint64 id;
        QStringList locations, characters, interactions;
        const char* links;
    } cases[] = {
        { 0, 5, { "2:Dock|Safe|||", "1:Port||||" }, { "4:Ann||||", "9:Bob||Safe||", "7:Cid||||" },
            { "3:Ann|Bob|Debt|", "1:Bob|Ann|Rivals|", "2:Cid|Cid|Self|" },
            "6,1>0,6 0,6>6,3 6,2>6,1 2,7>6,2 2,9>0,6 1,9>0,6" },
        // Bob goes with interactions 1 and 3, and every link from or to them;
        // location 9 shares his ID only.
        { 2, 9, { "2:Dock|Safe|||", "1:Port||||" }, { "4:Ann||||", "7:Cid||||" }, { "2:Cid|Cid|Self|" },
            "2,7>6,2 1,9>0,6" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        SelectTag(c.section, c.id);
        Dialogs().confirmAnswers.push_back(true);
        window->btnDelete()->click();
        // These lists are read without any refresh by the test, so a name left over from the
        // deleted record would show up here.
        EXPECT_EQ(Rows(window->lstLocations()), c.locations);
        EXPECT_EQ(Rows(window->lstCharacters()), c.characters);
        EXPECT_EQ(Rows(window->lstInteractions()), c.interactions);
        EXPECT_EQ(StoredLinks(window->Database()), c.links);
    }
    EXPECT_TRUE(Dialogs().messages.isEmpty());
}

TEST_F(DeleteReloadTest, AFailureOnACascadedRowsLinksUndoesTheWholeDelete)
{
    // Another table's foreign key pins a link of interaction 1, which goes with Bob.
    ExecRaw(window->Database(),
        "CREATE TABLE Pins (Pinned INTEGER REFERENCES Entry_Links (ID));"
        "INSERT INTO Pins SELECT ID FROM Entry_Links WHERE Source_Section = 6 AND Source_Record_ID = 1;");
    SelectTag(2, 9); // Bob
    Dialogs().confirmAnswers.push_back(true);
    window->btnDelete()->click();
    EXPECT_EQ(Dialogs().messages, QStringList { "Unable to delete record: FOREIGN KEY constraint failed" });
    // Bob and both of his interactions are back, although the pinned link belongs to an
    // interaction and not to him.
    EXPECT_EQ(Scalar(window->Database(), "SELECT group_concat(ID) FROM Characters"), "4,7,9");
    EXPECT_EQ(Scalar(window->Database(), "SELECT group_concat(ID) FROM Interactions"), "1,2,3");
    EXPECT_EQ(StoredLinks(window->Database()), "0,5>2,4 6,1>0,6 0,6>6,3 6,2>6,1 2,7>6,2 2,9>0,6 1,9>0,6");
}

// The names start with digits so that the sorted rows 0 to 3 follow the order of insertion, and
// the tests can select them by number.
class OpenTest : public SectionsTest {
    void fixture(const StoryDatabase& db) override
    {
        existing = PathFor("a map.png");
        WriteFile(existing, "png");
        db->ExecuteSQL("INSERT INTO Other_Files (File_Name, File_Path) VALUES ('1 real', ?), ('2 gone', ?), "
                       "('3 empty', ''), ('4 blanks', '   ')",
            { existing, PathFor("gone.png") });
    }

protected:
    QString existing;
};

TEST_F(OpenTest, HandsAnExistingFileToTheDesktopOnce)
{
    window->lstSidebar()->SetSelectedRowIndex(15);
    window->lstOtherFiles()->SetSelectedRowIndex(0);
    window->btnOpen()->click();
    // Requests to open something are recorded here instead of reaching the desktop, so the count
    // also rules out a second request.
    ASSERT_EQ(seams.opened.size(), 1);
    EXPECT_EQ(seams.opened[0], QUrl::fromLocalFile(existing));
    EXPECT_TRUE(Dialogs().messages.isEmpty());
}

TEST_F(OpenTest, MessagesForMissingPathsAndFiles)
{
    window->lstSidebar()->SetSelectedRowIndex(15);
    // Called directly because the Open button is disabled while no row is selected, so a click
    // would never get this far.
    window->HandleOpenAction(); // no row selected
    const struct {
        int row;
        QString message;
    } cases[] = {
        { 1, "The file could not be found at: " + PathFor("gone.png") },
        { 2, "No file path specified for this entry." },
        { 3, "The file could not be found at:    " },
    };
    for (const auto& c : cases) {
        window->lstOtherFiles()->SetSelectedRowIndex(c.row);
        window->HandleOpenAction();
    }
    EXPECT_EQ(Dialogs().messages,
        (QStringList { "Select a file to open.", cases[0].message, cases[1].message, cases[2].message }));
    EXPECT_TRUE(seams.opened.isEmpty());

    window->lstSidebar()->SetSelectedRowIndex(0); // another section: nothing at all
    window->HandleOpenAction();
    // Still four messages: outside Other Files the action returns without saying anything.
    EXPECT_EQ(Dialogs().messages.size(), 4);
}

} // namespace
