#include "data/Schema.h"
#include "data/Sections.h"
#include "support/TestSupport.h"

#include <set>

using namespace zf;
using namespace zf::test;

namespace {

// The table is read by number everywhere: row i must be the section stored
// as i, and each section's facts must agree with one another.
TEST(SectionTable, EveryRowIsItsSectionAndComplete)
{
    ASSERT_EQ(AllSections().size(), size_t(kSectionCount));
    for (int index = 0; index < kSectionCount; ++index) {
        SCOPED_TRACE(index);
        const Section section = AllSections()[size_t(index)];
        EXPECT_EQ(SectionIndex(section), index);
        const SectionFacts& facts = Facts(section);
        EXPECT_EQ(facts.section, section);
        EXPECT_EQ(FactsForIndex(index), &facts);
        for (const char* text :
            { facts.table, facts.displayColumn, facts.plural, facts.singular, facts.messageNoun })
            EXPECT_TRUE(text && *text);
        // One width per column heading.
        ASSERT_TRUE(facts.listWidths);
        EXPECT_EQ(
            QString::fromLatin1(facts.listWidths).split(u',').size(), qsizetype(facts.listHeaders.size()));
        // The structured sections, and only they, have the texts of the
        // structured editor.
        EXPECT_EQ(IsStructured(section), facts.fieldThree != nullptr);
        EXPECT_EQ(IsStructured(section), facts.example != nullptr);
        for (Section named : facts.namesShownIn)
            EXPECT_NE(named, section);
    }
    for (int index : { -1, kSectionCount, 100 })
        EXPECT_EQ(FactsForIndex(index), nullptr) << index;
}

TEST(SectionTable, ExportOrderHoldsEverySectionOnce)
{
    const std::vector<Section>& order = ExportOrder();
    EXPECT_EQ(order.size(), size_t(kSectionCount));
    EXPECT_EQ(std::set<Section>(order.begin(), order.end()).size(), size_t(kSectionCount));
}

// Each section's list and export queries run on a fablary of this release,
// and a list row has a cell per column heading.
class SectionQueriesTest : public TempDirTest {
protected:
    void SetUp() override
    {
        db = NewDatabase(PathFor("q.Fablary"));
        InitializeDatabaseSchema(db);
        ExecRaw(db,
            "INSERT INTO Worlds (ID, Name) VALUES (1, 'w');"
            "INSERT INTO Locations (ID, Name, World_ID) VALUES (1, 'l', 1);"
            "INSERT INTO Characters (ID, Name, Home_World_ID) VALUES (1, 'c', 1);"
            "INSERT INTO Timeline (ID, Event_Title) VALUES (1, 't');"
            "INSERT INTO Plot_Points (ID, Title) VALUES (1, 'p');"
            "INSERT INTO World_Rules (ID, Rule_Name) VALUES (1, 'r');"
            "INSERT INTO Interactions (ID, Char1_ID, Char2_ID) VALUES (1, 1, 1);"
            "INSERT INTO Inventory (ID, Item_Name) VALUES (1, 'i');"
            "INSERT INTO Goals (ID, Title) VALUES (1, 'g');"
            "INSERT INTO Themes (ID, Title) VALUES (1, 'g');"
            "INSERT INTO Constants (ID, Title) VALUES (1, 'g');"
            "INSERT INTO Culture_Society (ID, Title) VALUES (1, 'g');"
            "INSERT INTO Lore_History (ID, Title) VALUES (1, 'g');"
            "INSERT INTO Magic_Science_Tech (ID, Title) VALUES (1, 'g');"
            "INSERT INTO Meta_Production (ID, Title) VALUES (1, 'g');"
            "INSERT INTO Other_Files (ID, File_Name, File_Path) VALUES (1, 'f', '/tmp/f');");
    }
    StoryDatabase db;
};

TEST_F(SectionQueriesTest, ListAndExportQueriesReadTheSectionsRecord)
{
    for (Section section : AllSections()) {
        SCOPED_TRACE(SectionIndex(section));
        const SectionListQuery list = ListQuery(section);
        EXPECT_FALSE(list.errorPrefix.isEmpty());
        try {
            auto rs = db->SelectSQL(list.sql);
            ASSERT_TRUE(rs && !rs->AfterLastRow());
            EXPECT_EQ(rs->Column(QStringLiteral("ID")).IntegerValue(), 1);
            EXPECT_EQ(list.cells(*rs).size(), qsizetype(Facts(section).listHeaders.size()));

            const SectionExportLayout layout = ExportLayout(SectionIndex(section));
            auto rows = db->SelectSQL(layout.query);
            ASSERT_TRUE(rows && !rows->AfterLastRow());
            rows->Column(layout.titleColumn);
            for (const ExportField& field : layout.fields)
                rows->Column(field.column);
        } catch (const DatabaseException& e) {
            ADD_FAILURE() << e.Message().toStdString();
        }
    }
}

} // namespace
