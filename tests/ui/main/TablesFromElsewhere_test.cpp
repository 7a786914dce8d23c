// Fablaries whose tables were made by another program: the main window's
// actions must act on the row the user chose, or on none.
#include "data/Schema.h"
#include "support/MainWindowFixture.h"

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

} // namespace
