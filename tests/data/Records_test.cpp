#include "data/EntryLinks.h"
#include "data/Records.h"
#include "data/Schema.h"
#include "support/TestSupport.h"

#include <sqlite3.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>

using namespace zf;
using namespace zf::test;

namespace {

// Two characters, the interactions that name them and links from and to
// each; "section,id>section,id" per link, in ID order. Each case of a test
// opens a fablary of its own.
class RecordsTest : public TempDirTest {
protected:
    void SetUp() override { Open(); }
    void Open()
    {
        db = NewDatabase(PathFor(QString("case%1.Fablary").arg(++opened)));
        InitializeDatabaseSchema(db);
        ExecRaw(db, R"sql(
            INSERT INTO Worlds (ID, Name) VALUES (1, 'Home');
            INSERT INTO Characters (ID, Name) VALUES (1, 'Ann'), (2, 'Bob');
            INSERT INTO Interactions (ID, Char1_ID, Char2_ID, Relationship_Type) VALUES
                (1, 1, 2, 'Rivals'), (2, 2, NULL, 'Alone');
            INSERT INTO Entry_Links (Source_Section, Source_Record_ID, Target_Section, Target_Record_ID) VALUES
                (2, 1, 0, 1), (0, 1, 2, 1), (6, 1, 0, 1), (0, 1, 6, 1), (6, 2, 0, 1), (2, 2, 0, 1);
        )sql");
    }

    QString Ids(const char* table) const
    {
        return Scalar(db, QString("SELECT group_concat(ID) FROM (SELECT ID FROM %1 ORDER BY ID)").arg(table));
    }

    StoryDatabase db;
    int opened = 0;
};

const char* const kAllLinks = "2,1>0,1 0,1>2,1 6,1>0,1 0,1>6,1 6,2>0,1 2,2>0,1";

TEST_F(RecordsTest, TheCharacterGoesWithTheLinksOfItsInteractionsWhereTheyGoToo)
{
    const struct {
        bool foreignKeys;
        const char* interactions;
        const char* links;
    } cases[] = {
        { true, "2", "6,2>0,1 2,2>0,1" },
        // A connection without the cascade keeps the interaction, so its links stay.
        { false, "1,2", "6,1>0,1 0,1>6,1 6,2>0,1 2,2>0,1" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.foreignKeys);
        Open();
        ExecRaw(db, "PRAGMA foreign_keys = OFF;");
        if (c.foreignKeys)
            EnableForeignKeys(db);
        DeleteRecordWithLinks(db, Section::Characters, 1);
        EXPECT_EQ(Ids("Characters"), "2");
        EXPECT_EQ(Ids("Interactions"), QString(c.interactions));
        EXPECT_EQ(StoredLinks(db), QString(c.links));
    }
}

// Fails the statement whose SQL holds `text`, from SQLite's side: it is
// interrupted, and SQLite then rolls back the whole transaction by itself,
// as it does after a full disk or an I/O error.
class InterruptedStatement {
public:
    InterruptedStatement(sqlite3* db, const char* text)
        : mDB(db)
        , mText(text)
    {
        sqlite3_trace_v2(mDB, SQLITE_TRACE_STMT, &InterruptedStatement::Started, this);
        sqlite3_progress_handler(mDB, 1, &InterruptedStatement::Progress, this);
    }
    ~InterruptedStatement()
    {
        sqlite3_trace_v2(mDB, 0, nullptr, nullptr);
        sqlite3_progress_handler(mDB, 0, nullptr, nullptr);
    }
    InterruptedStatement(const InterruptedStatement&) = delete;
    InterruptedStatement& operator=(const InterruptedStatement&) = delete;

private:
    static int Started(unsigned, void* self, void* stmt, void*)
    {
        auto* me = static_cast<InterruptedStatement*>(self);
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
        me->mInTarget = sql && std::strstr(sql, me->mText);
        return 0;
    }
    static int Progress(void* self) { return static_cast<InterruptedStatement*>(self)->mInTarget ? 1 : 0; }

    sqlite3* mDB;
    const char* mText;
    bool mInTarget = false;
};

TEST_F(RecordsTest, AFailureAtAnyStepLeavesEverythingInPlace)
{
    // Each case makes one step fail. A foreign key of another table that
    // pins the one row the step must delete fails the statement and leaves
    // the transaction for the code to roll back; an interruption ends it in
    // SQLite already, and the step's message must still be the one reported.
    using Arrange = std::function<std::unique_ptr<InterruptedStatement>(const StoryDatabase&)>;
    const auto pin = [](const char* table, const char* row) -> Arrange {
        return [=](const StoryDatabase& d) {
            ExecRaw(d,
                QString("CREATE TABLE Pins (Pinned INTEGER REFERENCES %1 (ID)); "
                        "INSERT INTO Pins SELECT ID FROM %1 WHERE %2;")
                    .arg(table, row)
                    .toUtf8()
                    .constData());
            return std::unique_ptr<InterruptedStatement>();
        };
    };
    const char* const pinned = "FOREIGN KEY constraint failed";
    const struct {
        const char* step;
        Arrange arrange;
        const char* message;
    } cases[] = {
        { "the character", pin("Characters", "ID = 1"), pinned },
        { "the character's links", pin("Entry_Links", "Source_Section = 2 AND Source_Record_ID = 1"),
            pinned },
        { "a removed interaction's links", pin("Entry_Links", "Source_Section = 6 AND Source_Record_ID = 1"),
            pinned },
        { "a removed interaction's links, SQLite rolling back",
            [](const StoryDatabase& d) {
                return std::make_unique<InterruptedStatement>(
                    d->Handle(), "NOT EXISTS (SELECT 1 FROM Interactions");
            },
            "interrupted" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        Open();
        EnableForeignKeys(db);
        std::unique_ptr<InterruptedStatement> interruption = c.arrange(db);
        try {
            DeleteRecordWithLinks(db, Section::Characters, 1);
            ADD_FAILURE() << "the delete went through";
        } catch (const DatabaseException& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        interruption.reset();
        EXPECT_FALSE(db->InTransaction());
        EXPECT_EQ(Ids("Characters"), "1,2");
        EXPECT_EQ(Ids("Interactions"), "1,2");
        EXPECT_EQ(StoredLinks(db), QString(kAllLinks));
    }
}

// What a reference menu and a number field are given for each kind of
// stored value: only a whole number names a record, a real such as 7.0 too,
// since a REAL column keeps 7 so and the lists' joins take it for 7.
TEST_F(RecordsTest, LoadRecordGivesEachValueAsStored)
{
    ExecRaw(db,
        "CREATE TABLE Received (ID INTEGER PRIMARY KEY, Name TEXT, Value);"
        "INSERT INTO Received VALUES (1, 'int', 7), (2, 'real', 7.5), (3, 'text', '7x'), (4, 'null', NULL),"
        " (5, 'whole real', 7.0), (6, 'negative whole real', -3.0), (7, 'number as text', '7'),"
        " (8, 'real past the integers', 9223372036854775808.0), (9, 'lowest integer as real', "
        "-9223372036854775808.0);");
    const struct {
        qint64 id;
        const char* text;
        bool isNull;
        std::optional<qint64> integer;
    } cases[] = {
        { 1, "7", false, 7 },
        { 2, "7.5", false, std::nullopt },
        { 3, "7x", false, std::nullopt },
        { 4, "", true, std::nullopt },
        { 5, "7.0", false, 7 },
        { 6, "-3.0", false, -3 },
        { 7, "7", false, std::nullopt },
        { 8, "9.22337203685478e+18", false, std::nullopt },
        { 9, "-9.22337203685478e+18", false, std::numeric_limits<qint64>::min() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto row = LoadRecord(db, "Received", { "Name", "Value" }, c.id);
        ASSERT_TRUE(row);
        ASSERT_EQ(row->size(), 2u);
        EXPECT_EQ((*row)[1].text, c.text);
        EXPECT_EQ((*row)[1].isNull, c.isNull);
        EXPECT_EQ((*row)[1].integer, c.integer);
    }
    EXPECT_FALSE(LoadRecord(db, "Received", { "Name" }, 99));
}

// A value is stored as it was given or not at all: a table made elsewhere
// may declare a column of ours with a type that keeps a text otherwise
// ("007" as 7, "1.50" as 1.5). Such a save, insert or update, changes
// nothing and names the column; the rest is stored as given, NULL as NULL.
// A NOCASE collation must not let a difference of letter case pass. A value
// bound as a number (an order, a chosen world, a link's IDs) is kept when it
// stays that number, a REAL column's 7.0 for 7 too, and refused as a text or
// as another number: 2^53 + 1 rounded to a real would name another record.
class WrittenValuesTest : public TempDirTest { };

TEST_F(WrittenValuesTest, AValueIsStoredAsGivenOrNotAtAll)
{
    const char* const declarations[]
        = { "TEXT", "INTEGER", "NUMERIC", "REAL", "REAL COLLATE NOCASE", "BLOB", "" };
    const struct {
        SqlValue value;
        const char* shown; // the value as the stored one reads, "NULL" for NULL
        const char* kept; // per declaration above: '+' stored as given, '-' refused
        const char* shownAsReal = nullptr; // as it reads from a REAL column, when otherwise
    } cases[] = {
        { "007", "007", "+----++" },
        { "1e3", "1e3", "+----++" },
        { "7", "7", "+++--++" },
        { "1.50", "1.50", "+----++" },
        { "1.5", "1.5", "+++++++" },
        { "1.0E+20", "1.0E+20", "+----++" }, // kept as 1.0e+20
        { "abc", "abc", "+++++++" },
        { "", "", "+++++++" },
        { SqlNull, "NULL", "+++++++" },
        // Numbers as the program binds them.
        { 7, "7", "-++++++", "7.0" },
        { 0, "0", "-++++++", "0.0" },
        { -3, "-3", "-++++++", "-3.0" },
        { qint64(1) << 53, "9007199254740992", "-++++++", "9.00719925474099e+15" },
        { (qint64(1) << 53) + 1, "9007199254740993", "-++--++" },
    };
    for (size_t d = 0; d < std::size(declarations); ++d) {
        StoryDatabase db = NewDatabase(PathFor(QString("typed%1.Fablary").arg(d)));
        ExecRaw(db,
            QString("CREATE TABLE Worlds (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT NOT NULL, "
                    "System_Or_Galaxy %1, Lore_Summary TEXT)")
                .arg(declarations[d])
                .toUtf8()
                .constData());
        InitializeDatabaseSchema(db);
        ExecRaw(db, "INSERT INTO Worlds (ID, Name, System_Or_Galaxy) VALUES (1, 'Home', 'old');");
        const QStringList columns { "Name", "System_Or_Galaxy" };
        const bool real = QByteArray(declarations[d]).startsWith("REAL");
        for (const auto& c : cases) {
            SCOPED_TRACE(
                std::string(declarations[d]) + (c.value.IsInteger() ? " / number " : " / ") + c.shown);
            const bool kept = c.kept[d] == '+';
            const QString rows
                = "SELECT group_concat(ID || ':' || Name || ':' || quote(System_Or_Galaxy), ' ') "
                  "FROM Worlds";
            const QString stored = "SELECT coalesce(CAST(System_Or_Galaxy AS TEXT), 'NULL') FROM Worlds "
                                   "WHERE ID = ?";
            const std::function<qint64()> writes[] = {
                [&] {
                    return InsertRecord(db, "Worlds", columns, { "New", c.value });
                },
                [&] {
                    EXPECT_TRUE(UpdateRecord(db, "Worlds", columns, { "Renamed", c.value }, 1));
                    return qint64(1);
                },
            };
            for (const auto& write : writes) {
                const QString before = Scalar(db, rows);
                try {
                    const qint64 id = write();
                    EXPECT_TRUE(kept) << "reported stored";
                    EXPECT_EQ(Scalar(db, stored, { id }), real && c.shownAsReal ? c.shownAsReal : c.shown);
                } catch (const ValueNotStoredException& e) {
                    EXPECT_FALSE(kept);
                    EXPECT_EQ(e.Column(), "System_Or_Galaxy");
                    EXPECT_EQ(
                        e.Message(), "The value of \"System_Or_Galaxy\" could not be stored as entered.");
                    EXPECT_EQ(Scalar(db, rows), before);
                }
                EXPECT_FALSE(db->InTransaction());
            }
        }
    }
}

class InsertTest : public TempDirTest { };

// A save into a table made elsewhere that takes no row of its own, by its
// conflict clauses or its layout, is a failure: never a record reported
// saved that is not there, nor one that took another's place.
TEST_F(InsertTest, AnInsertThatStoresNoRecordOfItsOwnFails)
{
    const auto world = [](const char* name) {
        return [name](const StoryDatabase& d) { InsertRecord(d, "Worlds", { "Name" }, { name }); };
    };
    const auto link = [](const StoryDatabase& d) {
        AddEntryLink(d, Section::Locations, 1, Section::Worlds, 1, "In", "");
    };
    const char* const worldRows = "SELECT group_concat(quote(ID) || ':' || Name, ' ') FROM Worlds";
    const char* const linkRows
        = "SELECT group_concat(quote(ID) || ':' || Source_Record_ID, ' ') FROM Entry_Links";
    const char* const worldColumns = "Name TEXT NOT NULL, System_Or_Galaxy TEXT, Lore_Summary TEXT";
    const char* const linkColumns
        = "Source_Section INTEGER NOT NULL, Source_Record_ID INTEGER NOT NULL, "
          "Target_Section INTEGER NOT NULL, Target_Record_ID INTEGER NOT NULL, Link_Label TEXT, Notes TEXT";
    const struct {
        const char* what;
        QString table; // made before the schema's tables
        const char* rows; // names them for the comparison before and after
        std::function<void(const StoryDatabase&)> insert;
        const char* message;
    } cases[] = {
        { "a clause that ignores the conflict",
            QString("CREATE TABLE Worlds (ID INTEGER PRIMARY KEY AUTOINCREMENT, %1, "
                    "UNIQUE(Name) ON CONFLICT IGNORE)")
                .arg(worldColumns),
            worldRows, world("Home"), "UNIQUE constraint failed: Worlds.Name" },
        { "a clause that replaces the other row",
            QString("CREATE TABLE Worlds (ID INTEGER PRIMARY KEY AUTOINCREMENT, %1, "
                    "UNIQUE(Name) ON CONFLICT REPLACE)")
                .arg(worldColumns),
            worldRows, world("Home"), "UNIQUE constraint failed: Worlds.Name" },
        // The row is stored with no ID.
        { "an ID that is not the rowid", QString("CREATE TABLE Worlds (ID, %1)").arg(worldColumns), worldRows,
            world("New"), "The record was not stored." },
        // Again no ID; the last rowid is the timeline event's, 1, which is
        // the other world's ID.
        { "a table without rowid",
            QString("CREATE TABLE Worlds (ID INTEGER, %1, PRIMARY KEY (Name)) WITHOUT ROWID")
                .arg(worldColumns),
            worldRows, world("New"), "The record was not stored." },
        { "a link that is there already",
            QString(
                "CREATE TABLE Entry_Links (ID INTEGER PRIMARY KEY AUTOINCREMENT, %1, UNIQUE(Source_Section, "
                "Source_Record_ID, Target_Section, Target_Record_ID) ON CONFLICT IGNORE)")
                .arg(linkColumns),
            linkRows, link,
            "UNIQUE constraint failed: Entry_Links.Source_Section, Entry_Links.Source_Record_ID, "
            "Entry_Links.Target_Section, Entry_Links.Target_Record_ID" },
        { "a link whose ID is not the rowid", QString("CREATE TABLE Entry_Links (ID, %1)").arg(linkColumns),
            linkRows, link, "The record was not stored." },
    };
    int opened = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StoryDatabase db = NewDatabase(PathFor(QString("insert%1.Fablary").arg(++opened)));
        ExecRaw(db, c.table.toUtf8().constData());
        InitializeDatabaseSchema(db);
        ExecRaw(db,
            "INSERT INTO Worlds (ID, Name) VALUES (1, 'Home');"
            "INSERT INTO Entry_Links (ID, Source_Section, Source_Record_ID, Target_Section, "
            "Target_Record_ID) "
            "VALUES (1, 1, 1, 0, 1);"
            "INSERT INTO Timeline (ID, Event_Title) VALUES (1, 'Dawn');");
        const QString before = Scalar(db, c.rows);
        try {
            c.insert(db);
            ADD_FAILURE() << "reported stored";
        } catch (const DatabaseException& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_FALSE(db->InTransaction());
        EXPECT_EQ(Scalar(db, c.rows), before);
    }
}

// The new row is found by its rowid whatever the table's columns are called:
// a column of its own hides a name of the rowid, in any case of letters.
TEST_F(InsertTest, TheNewRowIsFoundWhateverTheColumnsAreCalled)
{
    const char* const rest = "Name TEXT NOT NULL, System_Or_Galaxy TEXT, Lore_Summary TEXT";
    const struct {
        const char* what;
        const char* columns; // before the rest of the world's own
        bool stored;
    } cases[] = {
        { "a column named Rowid", "ID INTEGER PRIMARY KEY AUTOINCREMENT, Rowid TEXT", true },
        { "columns named rowid and _ROWID_", "ID INTEGER PRIMARY KEY, rowid INTEGER, _ROWID_", true },
        // With no name left the new row can not be told from another.
        { "columns of all three names", "ID INTEGER PRIMARY KEY, rowid, _rowid_, oid", false },
    };
    int opened = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StoryDatabase db = NewDatabase(PathFor(QString("names%1.Fablary").arg(++opened)));
        ExecRaw(db, QString("CREATE TABLE Worlds (%1, %2)").arg(c.columns, rest).toUtf8().constData());
        InitializeDatabaseSchema(db);
        ExecRaw(db, "INSERT INTO Worlds (ID, Name) VALUES (1, 'Home');");
        try {
            EXPECT_EQ(InsertRecord(db, "Worlds", { "Name" }, { "New" }), 2);
            EXPECT_TRUE(c.stored) << "reported stored";
        } catch (const DatabaseException& e) {
            EXPECT_FALSE(c.stored) << e.what();
            EXPECT_EQ(e.Message(), "The record was not stored.");
        }
        EXPECT_FALSE(db->InTransaction());
        EXPECT_EQ(Scalar(db, "SELECT group_concat(ID || ':' || Name, ' ') FROM Worlds"),
            c.stored ? "1:Home 2:New" : "1:Home");
    }
}

// A failure of the look for the new row is reported as itself, not as a
// row the table did not take; nothing is stored.
TEST_F(InsertTest, AFailureAfterTheRowWasStoredIsReportedAsItself)
{
    StoryDatabase db = NewDatabase(PathFor("failure.Fablary"));
    InitializeDatabaseSchema(db);
    ExecRaw(db, "INSERT INTO Worlds (ID, Name) VALUES (1, 'Home');");
    // The look for a name of the rowid, for the row by it, then the reading
    // back of the values.
    for (const char* step : { "pragma_table_xinfo", "SELECT count(*)", "AS BLOB" }) {
        SCOPED_TRACE(step);
        InterruptedStatement interruption(db->Handle(), step);
        try {
            InsertRecord(db, "Worlds", { "Name" }, { "New" });
            ADD_FAILURE() << "reported stored";
        } catch (const DatabaseException& e) {
            EXPECT_EQ(e.Message(), "interrupted");
        }
    }
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(Scalar(db, "SELECT group_concat(Name) FROM Worlds"), "Home");
}

} // namespace
