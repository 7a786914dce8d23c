/*
 * Holds InitializeDatabaseSchema to one exact layout and IsFablary to its rule on foreign keys.
 * The expected tables are written out once, and small helpers read SQLite's own catalog into
 * string lists, so a difference shows as a readable line. The tests run the schema code on an
 * empty file, on a finished one, on old layouts and on files where a step must fail. The rule
 * behind them is that a run either completes or leaves the file as it was, and that it keeps what
 * the user had stored. The last test deletes rows to see the declared keys act.
 */
#include "data/Schema.h"
#include "support/TestSupport.h"

#include <QRegularExpression>
#include <QStringList>

using namespace zf;
using namespace zf::test;

namespace {

// "name type notnull pk" per column, as PRAGMA table_info reports it.
struct TableLayout {
    // The name is also put straight into SQL text by the row count below, so it has to be a plain
    // table name.
    const char* table;
    QStringList columns;
};

// Seven tables share this layout, so a change here changes what is expected of all of them. In
// "Title TEXT 1 0" the 1 means NOT NULL and the 0 means outside the primary key. "ID INTEGER 0 1"
// has a 0 for NOT NULL although it is the key, since SQLite reports only a NOT NULL that was
// declared.
QStringList Structured()
{
    return { "ID INTEGER 0 1", "Title TEXT 1 0", "Subcategory TEXT 0 0", "Focus TEXT 0 0", "Summary TEXT 0 0",
        "Details TEXT 0 0" };
}

// The order is part of the expectation: the tables stand in the order they are created, which the
// first test compares with the catalog. Worlds has to stay first, because the entry for
// sqlite_sequence is placed behind it, and Story_Metadata last, because the rollback test makes
// that one fail.
const std::vector<TableLayout>& ExpectedLayout()
{
    static const std::vector<TableLayout> layout = {
        { "Worlds",
            { "ID INTEGER 0 1", "Name TEXT 1 0", "System_Or_Galaxy TEXT 0 0", "Lore_Summary TEXT 0 0" } },
        { "Locations",
            { "ID INTEGER 0 1", "World_ID INTEGER 0 0", "Name TEXT 1 0", "Geography TEXT 0 0",
                "Climate TEXT 0 0", "Culture_Notes TEXT 0 0" } },
        { "Characters",
            { "ID INTEGER 0 1", "Name TEXT 1 0", "Role TEXT 0 0", "Faction TEXT 0 0",
                "Physical_Desc TEXT 0 0", "Core_Wound TEXT 0 0", "Home_World_ID INTEGER 0 0" } },
        { "Timeline",
            { "ID INTEGER 0 1", "Event_Title TEXT 1 0", "Event_Date TEXT 0 0", "Description TEXT 0 0",
                "Order_Index INTEGER 0 0" } },
        { "Plot_Points",
            { "ID INTEGER 0 1", "Title TEXT 1 0", "Act TEXT 0 0", "POV TEXT 0 0", "Summary TEXT 0 0" } },
        { "World_Rules",
            { "ID INTEGER 0 1", "Category TEXT 0 0", "Rule_Name TEXT 1 0", "Effect TEXT 0 0",
                "Limitations TEXT 0 0" } },
        { "Interactions",
            { "ID INTEGER 0 1", "Char1_ID INTEGER 0 0", "Char2_ID INTEGER 0 0", "Relationship_Type TEXT 0 0",
                "Status TEXT 0 0" } },
        { "Inventory",
            { "ID INTEGER 0 1", "Item_Name TEXT 1 0", "Owner TEXT 0 0", "Location TEXT 0 0",
                "Notes TEXT 0 0" } },
        { "Goals", Structured() },
        { "Themes", Structured() },
        { "Constants", Structured() },
        { "Other_Files",
            { "ID INTEGER 0 1", "File_Name TEXT 1 0", "File_Path TEXT 1 0", "Description TEXT 0 0" } },
        { "Culture_Society", Structured() },
        { "Lore_History", Structured() },
        { "Magic_Science_Tech", Structured() },
        { "Meta_Production", Structured() },
        { "Entry_Links",
            { "ID INTEGER 0 1", "Source_Section INTEGER 1 0", "Source_Record_ID INTEGER 1 0",
                "Target_Section INTEGER 1 0", "Target_Record_ID INTEGER 1 0", "Link_Label TEXT 0 0",
                "Notes TEXT 0 0" } },
        { "Story_Metadata", { "ID INTEGER 0 1", "Genre TEXT 0 0", "Tone_Voice TEXT 0 0" } },
    };
    return layout;
}

QStringList Columns(const StoryDatabase& db, const QString& table)
{
    QStringList out;
    // The quotes around notnull are needed: unquoted, SQLite reads NOTNULL as an operator.
    auto rs = db->SelectSQL(
        "SELECT name, type, \"notnull\", pk, dflt_value FROM pragma_table_info(?)", { table });
    for (; !rs->AfterLastRow(); rs->MoveToNextRow()) {
        QString line = rs->Column("name").StringValue() + " " + rs->Column("type").StringValue() + " "
            + rs->Column("notnull").StringValue() + " " + rs->Column("pk").StringValue();
        // No expected line ends in DEFAULT, so a column that gained a default value makes the
        // comparison fail.
        if (!rs->Column("dflt_value").IsNull())
            line += " DEFAULT";
        out << line;
    }
    return out;
}

// "table.from -> parent.to on-delete", over every table of the file.
QStringList ForeignKeys(const StoryDatabase& db)
{
    QStringList out;
    auto rs = db->SelectSQL(
        "SELECT m.name AS t, f.\"from\" AS f, f.\"table\" AS p, f.\"to\" AS c, f.on_delete AS d "
        "FROM sqlite_schema m, pragma_foreign_key_list(m.name) f WHERE m.type = 'table' ORDER BY m.name, "
        "f.id");
    for (; !rs->AfterLastRow(); rs->MoveToNextRow())
        out << rs->Column("t").StringValue() + "." + rs->Column("f").StringValue() + " -> "
                + rs->Column("p").StringValue() + "." + rs->Column("c").StringValue() + " "
                + rs->Column("d").StringValue();
    // Sorted by text, so that the expected list can be written alphabetically whatever numbers
    // SQLite gave the keys of a table: Char1_ID comes before Char2_ID.
    out.sort();
    return out;
}

// The catalog's rowid follows the order of creation, so the list checks order as well as presence.
// It takes in indexes, views and triggers too, and an object nobody expected shows up. It says
// nothing about columns; that is left to Columns.
QStringList SchemaObjects(const StoryDatabase& db)
{
    QStringList out;
    auto rs = db->SelectSQL("SELECT type || ' ' || name AS o FROM sqlite_schema ORDER BY rowid");
    for (; !rs->AfterLastRow(); rs->MoveToNextRow())
        out << rs->Column("o").StringValue();
    return out;
}

class SchemaTest : public TempDirTest {
protected:
    // Starts without any table, so a test can first lay down an old or awkward layout and then run
    // the schema code over it.
    StoryDatabase db = NewDatabase(PathFor("s.Fablary"));
};

TEST_F(SchemaTest, NewFablaryHasExactlyTheEighteenTables)
{
    InitializeDatabaseSchema(db);

    QStringList expectedObjects;
    for (const auto& t : ExpectedLayout()) {
        expectedObjects << QStringLiteral("table ") + t.table;
        // The size is 1 just once, after Worlds. SQLite creates sqlite_sequence along with the
        // first AUTOINCREMENT table, so it is second in the catalog and must be second here.
        if (expectedObjects.size() == 1)
            expectedObjects << "table sqlite_sequence"; // SQLite's bookkeeping for AUTOINCREMENT
        EXPECT_EQ(Columns(db, t.table), t.columns) << t.table;
        // Creating the schema stores no rows, not even one in Story_Metadata.
        EXPECT_EQ(Scalar(db, QStringLiteral("SELECT count(*) FROM ") + t.table), "0") << t.table;
        // AUTOINCREMENT keeps the ID of a deleted row from being given out again. It does not show
        // in the column lines, so the stored CREATE text is searched for it.
        const bool autoincrement = QString(t.table) != "Story_Metadata";
        EXPECT_EQ(
            Scalar(db, "SELECT sql LIKE '%AUTOINCREMENT%' FROM sqlite_schema WHERE name = ?", { t.table }),
            autoincrement ? "1" : "0")
            << t.table;
    }
    EXPECT_EQ(SchemaObjects(db), expectedObjects);
    EXPECT_EQ(ForeignKeys(db),
        (QStringList {
            "Characters.Home_World_ID -> Worlds.ID SET NULL",
            "Interactions.Char1_ID -> Characters.ID CASCADE",
            "Interactions.Char2_ID -> Characters.ID CASCADE",
            "Locations.World_ID -> Worlds.ID SET NULL",
        }));
    // This setting belongs to the connection and not to the file; with it off, the CASCADE and SET
    // NULL actions above would be declared but not carried out.
    EXPECT_EQ(Scalar(db, "PRAGMA foreign_keys"), "1");
}

TEST_F(SchemaTest, SecondRunChangesNothing)
{
    InitializeDatabaseSchema(db);
    ExecRaw(db,
        "INSERT INTO Worlds (Name) VALUES ('Arda'); INSERT INTO Story_Metadata (ID, Genre) VALUES (1, 'x')");
    // The catalog keeps the text of each CREATE statement, and adding a column rewrites it, so
    // comparing the joined texts finds a changed table as well as a new one.
    const QString before = Scalar(db, "SELECT group_concat(sql, ';') FROM sqlite_schema");
    InitializeDatabaseSchema(db);
    EXPECT_EQ(Scalar(db, "SELECT group_concat(sql, ';') FROM sqlite_schema"), before);
    EXPECT_EQ(Scalar(db, "SELECT Name FROM Worlds"), "Arda");
    EXPECT_EQ(Scalar(db, "SELECT Genre FROM Story_Metadata"), "x");
}

TEST_F(SchemaTest, OldLayoutGainsMissingTablesAndUpgradeColumns)
{
    // Three tables from an older layout, each with rows: Worlds has a column of the user's own,
    // Characters lacks four columns and World_Rules lacks Limitations.
    ExecRaw(db,
        "CREATE TABLE Worlds (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT NOT NULL, Extra TEXT);"
        "INSERT INTO Worlds (Name, Extra) VALUES ('Old World', 'mine');"
        "CREATE TABLE Characters (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT NOT NULL, Role TEXT);"
        "INSERT INTO Characters (Name, Role) VALUES ('Ann', 'Hero'), ('Bob', '');"
        "CREATE TABLE World_Rules (ID INTEGER PRIMARY KEY AUTOINCREMENT, Category TEXT, Rule_Name TEXT NOT "
        "NULL, "
        "Effect TEXT);"
        "INSERT INTO World_Rules (Category, Rule_Name, Effect) VALUES ('Magic', 'Cost', 'Pain');");

    InitializeDatabaseSchema(db);

    EXPECT_EQ(Columns(db, "Characters"),
        (QStringList { "ID INTEGER 0 1", "Name TEXT 1 0", "Role TEXT 0 0", "Faction TEXT 0 0",
            "Physical_Desc TEXT 0 0", "Core_Wound TEXT 0 0", "Home_World_ID INTEGER 0 0" }));
    // Worlds also lacks System_Or_Galaxy and Lore_Summary, yet it must stay as it is. A missing
    // column is not filled in for every table, so code that reads worlds can not count on these
    // two after an upgrade.
    EXPECT_EQ(Columns(db, "Worlds"), (QStringList { "ID INTEGER 0 1", "Name TEXT 1 0", "Extra TEXT 0 0" }));
    EXPECT_EQ(Columns(db, "World_Rules").last(), "Limitations TEXT 0 0");
    // typeof turns each NULL into the word "null"; joined directly, one NULL would make the whole
    // text NULL. Four new columns give "nullnullnullnull" behind each name and role, and Bob's
    // empty role stays empty: "Bob//".
    EXPECT_EQ(Scalar(db,
                  "SELECT group_concat(Name || '/' || Role || '/' || "
                  "typeof(Faction) || typeof(Physical_Desc) || typeof(Core_Wound) || typeof(Home_World_ID), "
                  "'|') FROM Characters ORDER BY ID"),
        "Ann/Hero/nullnullnullnull|Bob//nullnullnullnull");
    EXPECT_EQ(Scalar(db, "SELECT Name || Extra FROM Worlds"), "Old Worldmine");
    EXPECT_EQ(Scalar(db, "SELECT typeof(Limitations) FROM World_Rules"), "null");
    // The added Home_World_ID carries no foreign key; the created tables carry theirs.
    EXPECT_EQ(ForeignKeys(db).filter(QRegularExpression("^Characters\\.")), QStringList());
    // Locations was not in the old file, so it was created whole, with its key to Worlds and all
    // six columns.
    EXPECT_EQ(ForeignKeys(db).filter(QRegularExpression("^Locations\\.")).size(), 1);
    EXPECT_EQ(Columns(db, "Locations").size(), 6);
    // Three tables were there and fifteen are created.
    EXPECT_EQ(
        Scalar(db, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name <> 'sqlite_sequence'"),
        "18");

    // An upgraded file must pass a further run unchanged; a second attempt to add the same column
    // would be refused by SQLite as a duplicate.
    const QString before = Scalar(db, "SELECT group_concat(sql, ';') FROM sqlite_schema");
    InitializeDatabaseSchema(db);
    EXPECT_EQ(Scalar(db, "SELECT group_concat(sql, ';') FROM sqlite_schema"), before);
}

TEST_F(SchemaTest, FailureInsideTheTransactionUndoesTheRun)
{
    // An index named like the last table makes its CREATE fail after seventeen others succeeded.
    ExecRaw(db,
        "CREATE TABLE Worlds (ID INTEGER PRIMARY KEY, Name TEXT);"
        "CREATE TABLE Holder (A); CREATE INDEX Story_Metadata ON Holder (A);");
    try {
        InitializeDatabaseSchema(db);
        FAIL() << "no error raised";
    } catch (const DatabaseException& e) {
        // The message is the one SQLite gave for the failed CREATE. The rollback that follows the
        // failure must not replace it with an error of its own.
        EXPECT_EQ(e.Message(), "there is already an index named Story_Metadata");
    }
    // The planted Worlds has no AUTOINCREMENT, so sqlite_sequence first came in during the run,
    // and it has to vanish with the tables.
    EXPECT_EQ(SchemaObjects(db), (QStringList { "table Worlds", "table Holder", "index Story_Metadata" }));
    // Nothing left open: a new transaction can begin.
    EXPECT_NO_THROW(db->ExecuteSQL("BEGIN TRANSACTION"));
    // Ends the transaction that was begun only to show that none was open; SQLite refuses a BEGIN
    // inside another one.
    db->RollbackTransaction();
}

TEST_F(SchemaTest, AColumnThatCanNotBeAddedUndoesTheWholeStep)
{
    // World_Rules is a view: it lacks Limitations and can not be given it.
    ExecRaw(db,
        "CREATE TABLE Characters (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT NOT NULL, Role TEXT);"
        "CREATE TABLE Base (Category TEXT, Rule_Name TEXT);"
        "CREATE VIEW World_Rules AS SELECT 0 AS ID, Category, Rule_Name, '' AS Effect FROM Base;");
    // Taken after the setup, so it already holds sqlite_sequence, which came with the
    // AUTOINCREMENT of Characters.
    const QStringList before = SchemaObjects(db);
    try {
        InitializeDatabaseSchema(db);
        FAIL() << "no error raised";
    } catch (const DatabaseException& e) {
        EXPECT_EQ(e.Message(), "Cannot add a column to a view");
    }
    // Neither the tables created nor the columns added before it stay.
    EXPECT_EQ(SchemaObjects(db), before);
    // The object list above holds names alone and would not show an added column. Three means that
    // ID, Name and Role are all that is left, although Characters lacks four columns that a
    // successful run adds.
    EXPECT_EQ(Columns(db, "Characters").size(), 3);
    EXPECT_NO_THROW(db->ExecuteSQL("BEGIN TRANSACTION"));
    db->RollbackTransaction();
}

TEST_F(SchemaTest, OnlyMissingColumnsAreAdded)
{
    // A column that is there, in any letters, is not added again: SQLite
    // would refuse it as a duplicate, and the file with it.
    ExecRaw(db,
        "CREATE TABLE Characters (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT NOT NULL, Role TEXT, "
        "faction TEXT);");
    InitializeDatabaseSchema(db);
    // The existing faction keeps its spelling and its fourth place, and the three columns still
    // missing are appended behind it, since SQLite adds a column at the end.
    EXPECT_EQ(Columns(db, "Characters"),
        (QStringList { "ID INTEGER 0 1", "Name TEXT 1 0", "Role TEXT 0 0", "faction TEXT 0 0",
            "Physical_Desc TEXT 0 0", "Core_Wound TEXT 0 0", "Home_World_ID INTEGER 0 0" }));
}

// What counts is the table that carries the key. On a fablary's own tables, the only actions
// allowed are those it was created with: the same column, parent, parent column and action, with
// none on update. Otherwise deleting or changing one row could alter others in ways the program
// does not expect. A key on a table of the user's may act as it likes, even when it points at
// Characters or Worlds.
TEST_F(SchemaTest, FablaryKeysAreOnlyTheOwnActionsOnTheirOwnKeys)
{
    // A fablary whose table is replaced by the given one.
    const struct {
        // Also used as the file name, so it must be unique among the cases and hold no slash.
        const char* name;
        // Run on a finished fablary; an empty text leaves it as created.
        const char* sql;
        bool fablary;
    } cases[] = {
        { "as created", "", true },
        { "a full-text table of another name", "CREATE VIRTUAL TABLE Notes USING fts5(Body);", true },
        { "a home world cascading instead",
            "DROP TABLE Characters; CREATE TABLE Characters (ID INTEGER PRIMARY KEY, Name TEXT NOT NULL, "
            "Role TEXT, Home_World_ID INTEGER REFERENCES Worlds(ID) ON DELETE CASCADE);",
            false },
        { "interactions cascading from Worlds",
            "DROP TABLE Interactions; CREATE TABLE Interactions (ID INTEGER PRIMARY KEY, "
            "Char1_ID INTEGER REFERENCES Worlds(ID) ON DELETE CASCADE, Char2_ID INTEGER, "
            "Relationship_Type TEXT, Status TEXT);",
            false },
        { "a location's world set to NULL by a world's name",
            "DROP TABLE Locations; CREATE TABLE Locations (ID INTEGER PRIMARY KEY, World_ID TEXT "
            "REFERENCES Worlds(Name) ON DELETE SET NULL, Name TEXT NOT NULL, Geography TEXT, Climate TEXT);",
            false },
        { "another key set to NULL",
            "DROP TABLE Locations; CREATE TABLE Locations (ID INTEGER PRIMARY KEY, World_ID INTEGER, "
            "Name TEXT NOT NULL, Geography TEXT, Climate TEXT, Owner_ID INTEGER "
            "REFERENCES Characters(ID) ON DELETE SET NULL);",
            false },
        { "an own key set to NULL on update",
            "DROP TABLE Locations; CREATE TABLE Locations (ID INTEGER PRIMARY KEY, World_ID INTEGER "
            "REFERENCES Worlds(ID) ON DELETE SET NULL ON UPDATE SET NULL, Name TEXT NOT NULL, "
            "Geography TEXT, Climate TEXT);",
            false },
        { "Locations in other letters cascading from Worlds",
            "DROP TABLE Locations; CREATE TABLE LOCATIONS (ID INTEGER PRIMARY KEY, World_ID INTEGER "
            "REFERENCES Worlds(ID) ON DELETE CASCADE, Name TEXT NOT NULL, Geography TEXT, Climate TEXT);",
            false },
        { "Inventory set to NULL when a row of the user's table goes",
            "CREATE TABLE Owners (ID INTEGER PRIMARY KEY, Owner_Name TEXT); "
            "DROP TABLE Inventory; CREATE TABLE Inventory (ID INTEGER PRIMARY KEY, Item_Name TEXT NOT NULL, "
            "Owner TEXT, Location TEXT, Notes TEXT, Owner_ID INTEGER REFERENCES Owners(ID) "
            "ON DELETE SET NULL);",
            false },
        // The user's own tables: their actions change only their own rows.
        { "the user's tags cascading from Characters",
            "CREATE TABLE Character_Tags (ID INTEGER PRIMARY KEY, Char_ID INTEGER NOT NULL "
            "REFERENCES Characters(ID) ON DELETE CASCADE ON UPDATE CASCADE, Tag TEXT);",
            true },
        { "the user's regions set to NULL with their world",
            "CREATE TABLE Regions (ID INTEGER PRIMARY KEY, Name TEXT, World_ID INTEGER "
            "REFERENCES Worlds(ID) ON DELETE SET NULL);",
            true },
        { "two user tables cascading between them",
            "CREATE TABLE A (ID INTEGER PRIMARY KEY, Name TEXT); "
            "CREATE TABLE B (ID INTEGER PRIMARY KEY, A_ID INTEGER REFERENCES A(ID) ON DELETE CASCADE "
            "ON UPDATE SET NULL);",
            true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = NewDatabase(PathFor(QString("%1.Fablary").arg(c.name)));
        InitializeDatabaseSchema(file);
        // With enforcement on, DROP TABLE first deletes the table's rows, which sets off or trips
        // over the keys that point at it. Switched off, the swap changes the layout and nothing
        // else.
        ExecRaw(file, "PRAGMA foreign_keys = OFF;");
        ExecRaw(file, c.sql);
        EXPECT_EQ(IsFablary(file), c.fablary);
    }
    // Without a database the answer is a plain no, so a caller need not test the pointer first.
    EXPECT_FALSE(IsFablary(nullptr));
}

// Both functions must return quietly when given no database, so a caller without an open file
// needs no check of its own. The test has no use for a file and does without the fixture.
TEST(SchemaWithoutDatabase, DoesNothing)
{
    EXPECT_NO_THROW(InitializeDatabaseSchema(nullptr));
    EXPECT_NO_THROW(AddColumnIfMissing(nullptr, "Characters", "Faction", "TEXT"));
}

TEST_F(SchemaTest, ForeignKeysActAsDeclared)
{
    InitializeDatabaseSchema(db);
    ExecRaw(db,
        "INSERT INTO Worlds (ID, Name) VALUES (1, 'W');"
        "INSERT INTO Locations (World_ID, Name) VALUES (1, 'L');"
        "INSERT INTO Characters (ID, Name, Home_World_ID) VALUES (1, 'A', 1), (2, 'B', 1);"
        "INSERT INTO Interactions (Char1_ID, Char2_ID, Relationship_Type) VALUES (1, 2, 'r');"
        "INSERT INTO Entry_Links (Source_Section, Source_Record_ID, Target_Section, Target_Record_ID) "
        "VALUES (2, 1, 0, 1);");
    // World 1 is the home of both characters and of the location. SET NULL keeps those three rows
    // and only clears their reference, where a CASCADE would have deleted them.
    db->ExecuteSQL("DELETE FROM Worlds WHERE ID = 1");
    // Character 1 is one side of the only interaction, which goes with it although character 2
    // remains.
    db->ExecuteSQL("DELETE FROM Characters WHERE ID = 1");
    EXPECT_EQ(Scalar(db, "SELECT typeof(World_ID) FROM Locations"), "null");
    // Only B is left by now, so the single row read is B's.
    EXPECT_EQ(Scalar(db, "SELECT typeof(Home_World_ID) FROM Characters"), "null");
    EXPECT_EQ(Scalar(db, "SELECT count(*) FROM Interactions"), "0");
    // The link started from the deleted character and pointed at the deleted world, yet it stays:
    // Entry_Links names records by section and ID and has no foreign key. Code that deletes a
    // record has to remove its links itself, as DeleteRecordWithLinks does.
    EXPECT_EQ(Scalar(db, "SELECT count(*) FROM Entry_Links"), "1");
}

} // namespace
