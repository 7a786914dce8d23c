/*
 * Pins down the texts tied to a section number and the lookup of a record's display name. The
 * first test walks a table of expected words and asks the seven vocabulary functions for each
 * section, in range and out of it. The fixture then fills a new fablary with a few rows, and its
 * tests ask for names by section and ID. Whatever can not be found, from a missing row to a
 * missing table, must come back as empty text and not as an exception.
 */
#include "data/FablarySupport.h"
#include "data/Schema.h"
#include "support/TestSupport.h"

using namespace FablarySupport;
using namespace zf;
using namespace zf::test;

namespace {

// One row holds what the seven functions must return for one section number; an empty string means
// the function has no text to give for it.
struct VocabularyCase {
    int section;
    const char* table;
    const char* column;
    const char* plural;
    const char* singular;
    const char* subcategory;
    const char* fieldThree;
    const char* example;
};

// Sections 0 to 15 are the real ones. Those from 8 to 14 have "Subcategory" as their label, a
// third label and example text of their own, and a singular that is the plural text plus " Entry":
// "Goal" gives "Goal Entry". The last four rows try the bounds: 16 is the first number past the
// end, and -1 and INT_MIN lie below the start. They must give the general words and no table or
// column, so no query can be built from them.
const VocabularyCase kCases[] = {
    { 0, "Worlds", "Name", "Worlds", "World", "Category", "Focus", "" },
    { 1, "Locations", "Name", "Locations", "Location", "Category", "Focus", "" },
    { 2, "Characters", "Name", "Characters", "Character", "Category", "Focus", "" },
    { 3, "Timeline", "Event_Title", "Timeline", "Timeline Event", "Category", "Focus", "" },
    { 4, "Plot_Points", "Title", "Plot Points", "Plot Point", "Category", "Focus", "" },
    { 5, "World_Rules", "Rule_Name", "World Rules", "World Rule", "Category", "Focus", "" },
    { 6, "Interactions", "Relationship_Type", "Interactions", "Interaction", "Category", "Focus", "" },
    { 7, "Inventory", "Item_Name", "Inventory", "Inventory Item", "Category", "Focus", "" },
    { 8, "Goals", "Title", "Goal", "Goal Entry", "Subcategory", "Owner / Scope",
        "Examples: character goals, faction goals, story goals, scene goals" },
    { 9, "Themes", "Title", "Theme", "Theme Entry", "Subcategory", "Question / Lens",
        "Examples: moral questions, recurring ideas, symbolic arguments" },
    { 10, "Constants", "Title", "Constant", "Constant Entry", "Subcategory", "Anchor / Usage",
        "Examples: continuity anchors, recurring symbols, immutable facts" },
    { 11, "Culture_Society", "Title", "Culture & Society", "Culture & Society Entry", "Subcategory",
        "Power / Influence", "Examples: factions, organizations, religions, customs, folklore" },
    { 12, "Lore_History", "Title", "Lore & History", "Lore & History Entry", "Subcategory", "Era / Source",
        "Examples: historical lore, legends, glossary, naming conventions" },
    { 13, "Magic_Science_Tech", "Title", "Magic, Science & Tech", "Magic, Science & Tech Entry",
        "Subcategory", "Mechanic / Scope", "Examples: power systems, science rules, technology, bestiary" },
    { 14, "Meta_Production", "Title", "Meta & Production", "Meta & Production Entry", "Subcategory",
        "Story Role", "Examples: scenes, chapters, themes, motifs, draft notes, cut content" },
    { 15, "Other_Files", "File_Name", "Other Files", "Other File", "Category", "Focus", "" },
    { 16, "", "", "Entries", "Entry", "Category", "Focus", "" },
    { 100, "", "", "Entries", "Entry", "Category", "Focus", "" },
    { -1, "", "", "Entries", "Entry", "Category", "Focus", "" },
    { INT_MIN, "", "", "Entries", "Entry", "Category", "Focus", "" },
};

TEST(SectionVocabulary, EverySectionAndOutOfRangeIndices)
{
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.section);
        EXPECT_EQ(TableNameForSection(c.section), QString::fromUtf8(c.table));
        EXPECT_EQ(DisplayNameColumnForSection(c.section), QString::fromUtf8(c.column));
        EXPECT_EQ(SectionPluralName(c.section), QString::fromUtf8(c.plural));
        EXPECT_EQ(SectionSingularName(c.section), QString::fromUtf8(c.singular));
        EXPECT_EQ(StructuredSubcategoryLabel(c.section), QString::fromUtf8(c.subcategory));
        EXPECT_EQ(StructuredFieldThreeLabel(c.section), QString::fromUtf8(c.fieldThree));
        EXPECT_EQ(StructuredExampleText(c.section), QString::fromUtf8(c.example));
    }
}

class DisplayNameTest : public TempDirTest {
protected:
    void SetUp() override
    {
        db = NewDatabase(PathFor("d.Fablary"));
        InitializeDatabaseSchema(db);
        // No ID is used in two tables, so a lookup that went to the wrong table would find no row
        // instead of a plausible name. The characters go in before the interaction because its two
        // foreign keys point at them.
        ExecRaw(db,
            "INSERT INTO Characters (ID, Name) VALUES (1, 'Ann'), (2, 'Bob');"
            "INSERT INTO Interactions (ID, Char1_ID, Char2_ID, Relationship_Type) VALUES (3, 1, 2, 'Rivals');"
            "INSERT INTO World_Rules (ID, Category, Rule_Name) VALUES (4, 'Magic', 'Blood Price');"
            "INSERT INTO Timeline (ID, Event_Title) VALUES (7, 'The Fall');"
            "INSERT INTO Lore_History (ID, Title) VALUES (5, 'First Age');"
            "INSERT INTO Other_Files (ID, File_Name, File_Path) VALUES (6, 'Map', '/tmp/map.png');"
            "INSERT INTO Worlds (ID, Name) VALUES (8, ''), (9, 'x');"
            "INSERT INTO World_Rules (ID, Category, Rule_Name) VALUES (10, 'C', 'r');");
    }
    StoryDatabase db;
};

TEST_F(DisplayNameTest, NamesTheRecordBySectionColumn)
{
    // The section and ID go in as a caller would pass them; the empty results cover a stored empty
    // name, a missing row, IDs below 1 and sections out of range.
    struct Case {
        int section;
        qint64 id;
        const char* expected;
    } cases[] = {
        { 6, 3, "Rivals" }, // an interaction by its relationship, not a character
        { 5, 4, "Blood Price" }, // a world rule by its name, not its category
        { 3, 7, "The Fall" },
        { 12, 5, "First Age" },
        { 15, 6, "Map" },
        { 2, 2, "Bob" },
        { 0, 8, "" }, // stored empty
        { 2, 99, "" }, // no such row
        { 2, 0, "" }, // ID 0 is never a record
        { 2, -5, "" },
        { 16, 1, "" },
        { -1, 1, "" },
    };
    // QString compares a null and an empty string as equal, so either passes for an expected "".
    for (const auto& c : cases)
        EXPECT_EQ(DisplayNameForRecord(db, c.section, c.id), QString::fromUtf8(c.expected))
            << c.section << "/" << c.id;
    // Section 2 and ID 1 would name Ann, so the missing database alone must account for the empty
    // text.
    EXPECT_EQ(DisplayNameForRecord(nullptr, 2, 1), QString());
}

TEST_F(DisplayNameTest, MissingTableOrDeletedRowGivesEmptyText)
{
    // Bob was found by this section and ID in the test above; once his row is gone, the same
    // question must give nothing.
    db->ExecuteSQL("DELETE FROM Characters WHERE ID = 2");
    EXPECT_EQ(DisplayNameForRecord(db, 2, 2), QString());
    // Here the query itself can not be prepared, which is another path than a query without rows;
    // an exception let through would fail the test.
    db->ExecuteSQL("DROP TABLE Goals");
    EXPECT_EQ(DisplayNameForRecord(db, 8, 1), QString());
}

TEST_F(DisplayNameTest, NullValueGivesEmptyText)
{
    // A NULL display value can only come from a file made elsewhere.
    ExecRaw(db,
        "DROP TABLE Interactions;"
        "CREATE TABLE Interactions (ID INTEGER PRIMARY KEY, Relationship_Type TEXT);"
        "INSERT INTO Interactions VALUES (1, NULL);");
    // The row exists, so this is neither a missing row nor a stored empty text: the NULL has to be
    // turned into empty text on the way out.
    EXPECT_EQ(DisplayNameForRecord(db, 6, 1), QString());
}

} // namespace
