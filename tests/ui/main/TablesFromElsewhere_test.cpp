// Fablaries whose tables were made by another program: the main window's
// actions must act on the row the user chose, or on none.
#include "data/Schema.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "ui/editors/winLinkManager.h"
#include "ui/editors/winLocationEditor.h"
#include "ui/editors/winPlotPointEditor.h"

using namespace zf;
using namespace zf::test;

namespace {

class TablesFromElsewhereTest : public MainWindowTest {
protected:
    // Opens a fablary whose tables of the fixture SQL were there before the
    // schema was applied, so they keep their own layout.
    void OpenMade(const char* tables)
    {
        const QString path = PathFor("elsewhere.Fablary");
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

} // namespace
