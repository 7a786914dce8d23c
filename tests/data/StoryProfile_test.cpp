/*
 * Checks how the story profile is kept in Story_Metadata: one row, written whole or not at all,
 * and read back either as a profile or column by column. Each test starts from a new database with
 * the schema applied. Two tests build a table of their own before InitializeDatabaseSchema runs,
 * so that the write meets constraints and column types it did not choose. Raw SQL then shows what
 * the table really holds.
 */
#include "data/Records.h"
#include "data/Schema.h"
#include "data/StoryProfile.h"
#include "support/TestSupport.h"

using namespace zf;
using namespace zf::test;

namespace {

class StoryProfileTest : public TempDirTest {
protected:
    void SetUp() override
    {
        db = NewDatabase(PathFor("profile.Fablary"));
        InitializeDatabaseSchema(db);
    }
    StoryDatabase db;
};

TEST_F(StoryProfileTest, WriteCreatesTheOneRowThenReplacesItsValues)
{
    // No row and a row with empty values are different answers: here the result is false, while
    // the later read gives a profile whose toneVoice is "".
    EXPECT_FALSE(ReadStoryProfile(db));
    WriteStoryProfile(db, "Fantasy", "Primary Tone: Dark");
    WriteStoryProfile(db, "Noir", "");
    const auto profile = ReadStoryProfile(db);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->genre, "Noir");
    EXPECT_EQ(profile->toneVoice, "");
    // group_concat joins the IDs of all rows, so a second row would show up here even if the
    // reader returned the right one.
    EXPECT_EQ(Scalar(db, "SELECT group_concat(ID) FROM Story_Metadata"), "1");
}

TEST_F(StoryProfileTest, MetadataValueIsEmptyWhereThereIsNothingToRead)
{
    EXPECT_EQ(StoryMetadataValue(db, "Genre"), ""); // no row yet
    WriteStoryProfile(db, "Fantasy", "Primary Tone: Dark");
    // Column names must match exactly. SQLite itself would accept "genre" for Genre, so the name
    // has to be checked before it becomes SQL. ID exists and holds 1, yet reads as empty.
    const struct {
        bool withDatabase;
        const char* column;
        const char* value;
    } cases[] = {
        { true, "Genre", "Fantasy" },
        { true, "Tone_Voice", "Primary Tone: Dark" },
        { true, "ID", "" },
        { true, "genre", "" },
        { true, "Genre FROM Story_Metadata; --", "" },
        { false, "Genre", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(StoryMetadataValue(c.withDatabase ? db : nullptr, c.column), c.value);
    }
    // Comes last because the table is gone afterwards.
    ExecRaw(db, "DROP TABLE Story_Metadata;");
    EXPECT_EQ(StoryMetadataValue(db, "Genre"), ""); // a database error reads as no value
}

// The table's own conflict clause neither drops the profile nor removes
// another row to make room for it.
TEST_F(StoryProfileTest, ATablesConflictClauseNeverDecidesTheWrite)
{
    // Left to itself, IGNORE would skip the new row silently and REPLACE would delete row 2. Both
    // must end in the same exception instead.
    for (const char* clause : { "IGNORE", "REPLACE" }) {
        SCOPED_TRACE(clause);
        StoryDatabase made = NewDatabase(PathFor(QString("made-%1.Fablary").arg(clause)));
        ExecRaw(made,
            QString("CREATE TABLE Story_Metadata (ID INTEGER PRIMARY KEY, Genre TEXT, Tone_Voice TEXT, "
                    "UNIQUE(Genre) ON CONFLICT %1);"
                    "INSERT INTO Story_Metadata VALUES (2, 'Noir', 'Dark');")
                .arg(clause)
                .toUtf8()
                .constData());
        InitializeDatabaseSchema(made);
        try {
            WriteStoryProfile(made, "Noir", "Light");
            ADD_FAILURE() << "reported written";
        } catch (const DatabaseException& e) {
            EXPECT_EQ(e.Message(), "UNIQUE constraint failed: Story_Metadata.Genre");
        }
        EXPECT_EQ(
            Scalar(made, "SELECT group_concat(ID || ':' || Genre || ':' || Tone_Voice) FROM Story_Metadata"),
            "2:Noir:Dark");
    }
}

// A genre the table keeps otherwise than typed ("007" in a column made as
// INTEGER) leaves the profile as it was, on the first write as on a later
// one: neither of its two values is written.
TEST_F(StoryProfileTest, AValueTheTableWouldChangeIsNotWritten)
{
    StoryDatabase made = NewDatabase(PathFor("typed.Fablary"));
    ExecRaw(made, "CREATE TABLE Story_Metadata (ID INTEGER PRIMARY KEY, Genre INTEGER, Tone_Voice TEXT);");
    InitializeDatabaseSchema(made);
    // The writes share one table, so each stored value depends on the cases before it. INTEGER
    // turns "007" into 7 and "1e3" into 1000, while "1984" reads back unchanged.
    const struct {
        const char* genre;
        const char* toneVoice;
        bool refused;
        const char* stored; // afterwards
    } writes[] = {
        { "007", "Dark", true, "<none>" },
        { "1984", "Dark", false, "1984:Dark" },
        { "1e3", "Light", true, "1984:Dark" },
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.genre);
        try {
            WriteStoryProfile(made, w.genre, w.toneVoice);
            EXPECT_FALSE(w.refused) << "reported written";
        } catch (const ValueNotStoredException& e) {
            EXPECT_TRUE(w.refused);
            EXPECT_EQ(e.Message(), "The value of \"Genre\" could not be stored as entered.");
        }
        // A refused write must close its transaction too, or the next case would start inside it.
        EXPECT_FALSE(made->InTransaction());
        EXPECT_EQ(Scalar(made, "SELECT Genre || ':' || Tone_Voice FROM Story_Metadata"), w.stored);
    }
}

} // namespace
