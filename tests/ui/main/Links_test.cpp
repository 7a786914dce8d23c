// The main window's Links action: its guard, what it hands the link manager,
// and what stays as it was once the link manager has closed.
#include "data/Schema.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "ui/editors/winLinkManager.h"

using namespace zf;
using namespace zf::test;

namespace {

class LinksActionTest : public MainWindowTest {
protected:
    void Select(int section, int row)
    {
        window->lstSidebar()->SetSelectedRowIndex(section);
        window->SectionList(section)->SetSelectedRowIndex(row);
    }
    // Presses Links and acts on the link manager it opens.
    void ManageLinks(const std::function<void(winLinkManager&)>& act)
    {
        RunModal(
            [&](QWidget* w) {
                auto* manager = qobject_cast<winLinkManager*>(w);
                ASSERT_NE(manager, nullptr);
                act(*manager);
                manager->btnClose()->click();
            },
            [&] { window->btnLinks_Pressed(); });
    }
};

TEST_F(LinksActionTest, WithoutAFablaryOrASelectedRowNoWindowOpens)
{
    ExpectNoModal([&] { window->btnLinks_Pressed(); });
    EXPECT_TRUE(Dialogs().messages.isEmpty());

    OpenFablary("INSERT INTO Worlds (Name) VALUES ('Orrin');");
    Select(0, -1);
    ExpectNoModal([&] { window->btnLinks_Pressed(); });
    EXPECT_EQ(Dialogs().messages, QStringList { "Select a record to manage links." });
}

TEST_F(LinksActionTest, TheSourceIsTheSelectedRowNamedByItsFirstColumn)
{
    OpenFablary(
        "INSERT INTO Worlds (ID, Name) VALUES (2, 'Orrin');"
        "INSERT INTO Characters (ID, Name) VALUES (4, 'Ann'), (9, 'Bob');"
        "INSERT INTO World_Rules (ID, Category, Rule_Name) VALUES (6, 'Magic', 'Cost'), (7, '', 'Bare');"
        "INSERT INTO Interactions (ID, Char1_ID, Char2_ID, Relationship_Type) VALUES (3, 9, 4, 'Rivals');");
    const struct {
        int section;
        int row;
        const char* label;
        const char* source;
    } cases[] = {
        { 5, 0, "World Rules: ", "5,7" }, // an empty first column, an empty title
        { 5, 1, "World Rules: Magic", "5,6" }, // a rule by its category
        { 6, 0, "Interactions: Bob", "6,3" }, // an interaction by its first character
    };
    QStringList stored;
    for (const auto& c : cases) {
        Select(c.section, c.row);
        const QString status = window->lblStatus()->text();
        ManageLinks([&](winLinkManager& m) {
            EXPECT_EQ(m.lblSourceValue()->text(), c.label);
            m.btnAddLink()->click(); // the first world
        });
        stored << QString("%1>0,2").arg(c.source);
        EXPECT_EQ(StoredLinks(window->Database()), stored.join(' '));
        // Nothing is reloaded or brought up to date afterwards.
        EXPECT_EQ(window->SectionList(c.section)->SelectedRowIndex(), c.row);
        EXPECT_EQ(window->lblStatus()->text(), status);
    }
    window->btnEdit()->setEnabled(false); // a state the action must leave alone
    ManageLinks([](winLinkManager&) {});
    EXPECT_FALSE(window->btnEdit()->isEnabled());
    EXPECT_TRUE(Dialogs().messages.isEmpty());
}

// The main window's delete takes the links of a record with it, and those of
// the interactions the database removes with a character; a fablary from an
// earlier release may still hold such a link, its target gone.
TEST_F(LinksActionTest, ALinkWhoseTargetWasDeleted)
{
    OpenFablary(
        "INSERT INTO Worlds (ID, Name) VALUES (5, 'Doomed');"
        "INSERT INTO Characters (ID, Name) VALUES (1, 'Cara'), (4, 'Ann'), (9, 'Bob');"
        "INSERT INTO Interactions (ID, Char1_ID, Char2_ID, Relationship_Type) VALUES (3, 9, 4, 'Rivals');"
        "INSERT INTO Entry_Links (Source_Section, Source_Record_ID, Target_Section, Target_Record_ID, "
        "Link_Label, Notes) VALUES (2, 1, 0, 5, 'born on', ''), (2, 1, 6, 3, 'witness', '');");
    Select(0, 0); // Doomed
    Dialogs().confirmAnswers.push_back(true);
    window->btnDelete()->click();
    ExecRaw(window->Database(), "DELETE FROM Characters WHERE ID = 9"); // Bob, as an earlier release did
    window->LoadCharacters();
    Select(2, 0); // ordered by name: Ann, Cara
    ASSERT_EQ(Scalar(window->Database(), "SELECT count(*) FROM Interactions"), "0");
    ASSERT_EQ(StoredLinks(window->Database()), "2,1>6,3");

    window->lstCharacters()->SetSelectedRowIndex(1); // Cara
    ManageLinks([&](winLinkManager& m) {
        EXPECT_EQ(m.lblSourceValue()->text(), "Characters: Cara");
        ASSERT_EQ(m.lstLinks()->RowCount(), 1);
        EXPECT_EQ(m.lstLinks()->CellTextAt(0, 0), "Interactions");
        EXPECT_EQ(m.lstLinks()->CellTextAt(0, 1), "");
        EXPECT_EQ(m.lstLinks()->CellTextAt(0, 2), "witness");
        // It can be removed like any other.
        m.lstLinks()->SetSelectedRowIndex(0);
        m.btnDeleteLink()->click();
        EXPECT_EQ(m.lstLinks()->RowCount(), 0);
    });
    EXPECT_EQ(StoredLinks(window->Database()), "");
    EXPECT_TRUE(Dialogs().messages.isEmpty());
}

} // namespace
