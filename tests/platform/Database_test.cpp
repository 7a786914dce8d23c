/*
 * Runs the SQLite wrapper against real files in a temporary folder: binding and reading values,
 * errors, transactions, and what opening a file accepts or refuses. DatabaseTest starts from an
 * open database with one table T, while DatabaseFileTest leaves the opening to each test, because
 * the opening is what it checks. The file also defines sqlite3_db_config itself, in place of the
 * library's function. A test sets gRefused to make one connection setting fail there, and has to
 * clear it again, since connections opened later pass through the same function.
 */
#include "platform/Database.h"
#include "support/TestSupport.h"
#include "support/Watchdog.h"

#include <QFile>

#include <sqlite3.h>

#include <dlfcn.h>

#include <cstdarg>
#include <functional>
#include <vector>

using namespace zf;
using namespace zf::test;

namespace {

// A connection setting that SQLite does not take, on request: either the call
// fails or it succeeds and leaves the setting as it was.
struct RefusedSetting {
    // SQLite numbers these options from 1000 upwards, so 0 matches none of them.
    int option = 0; // 0: every setting is taken
    // Tells apart an error code from a call that reports success but changes nothing. The second
    // kind shows only in the value handed back.
    bool callFails = true;
};
// Global because sqlite3_db_config has a fixed signature with no room for test state.
RefusedSetting gRefused;

} // namespace

// Stands in for SQLite's own function in this test program; every call that
// is not refused goes on to SQLite.
extern "C" int sqlite3_db_config(sqlite3* db, int op, ...)
{
    using Real = int (*)(sqlite3*, int, ...);
    // RTLD_NEXT finds the next definition after this one, which is SQLite's. Calling the function
    // by its name would come back here without end. The lookup is done once and kept.
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "sqlite3_db_config"));
    va_list args;
    va_start(args, op);
    int rc = SQLITE_MISUSE;
    // Variable arguments can not be passed on as they are, and they carry no types. The option
    // decides what to read, and the values are then handed over one by one.
    if (op == SQLITE_DBCONFIG_MAINDBNAME) {
        const char* name = va_arg(args, const char*);
        rc = real(db, op, name);
    } else if (op == SQLITE_DBCONFIG_LOOKASIDE) {
        // Read into variables first: va_arg has to follow the order of the arguments, but C++ does
        // not fix the order in which the arguments of a call are evaluated.
        void* buffer = va_arg(args, void*);
        const int size = va_arg(args, int);
        const int count = va_arg(args, int);
        rc = real(db, op, buffer, size, count);
    } else {
        // Every other option is a flag: the value to set (negative: only
        // ask) and where to put the one in force.
        const int value = va_arg(args, int);
        int* inForce = va_arg(args, int*);
        // A refused option either returns an error without reaching SQLite, or is passed on with
        // -1. In that case SQLite returns SQLITE_OK and writes the old value to inForce, so only a
        // caller that compares it with what it asked for notices.
        if (op != gRefused.option)
            rc = real(db, op, value, inForce);
        else if (gRefused.callFails)
            rc = SQLITE_ERROR;
        else
            rc = real(db, op, -1, inForce);
    }
    // Has to run after va_start on every path, which is why the branches set rc and do not return.
    va_end(args);
    return rc;
}

namespace {

// Opens a new database with table T for each test. ID is T's row ID, so the tests can choose it or
// let SQLite count.
class DatabaseTest : public TempDirTest {
protected:
    void SetUp() override
    {
        db = NewDatabase(PathFor("t.Fablary"));
        ExecRaw(db, "CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, A TEXT, B INTEGER)");
    }
    StoryDatabase db;
};

TEST_F(DatabaseTest, BindsEmptyTextAsTextAndNullOnlyWhenAsked)
{
    // A default QString is null to Qt, while the next one is empty but not null. Both have to
    // arrive as empty text; only SqlNull writes NULL. B numbers the rows so that typeof() can be
    // asked for each.
    db->ExecuteSQL("INSERT INTO T (A, B) VALUES (?, ?)", { QString(), 1 });
    db->ExecuteSQL("INSERT INTO T (A, B) VALUES (?, ?)", { QStringLiteral(""), 2 });
    db->ExecuteSQL("INSERT INTO T (A, B) VALUES (?, ?)", { SqlNull, 3 });
    db->ExecuteSQL("INSERT INTO T (A, B) VALUES (?, ?)", { QStringLiteral("x"), SqlNull });

    EXPECT_EQ(Scalar(db, "SELECT typeof(A) FROM T WHERE B = 1"), "text");
    EXPECT_EQ(Scalar(db, "SELECT typeof(A) FROM T WHERE B = 2"), "text");
    EXPECT_EQ(Scalar(db, "SELECT typeof(A) FROM T WHERE B = 3"), "null");
    EXPECT_EQ(Scalar(db, "SELECT typeof(B) FROM T WHERE A = 'x'"), "null");
}

TEST_F(DatabaseTest, TextRoundTripsUnchanged)
{
    // Each text breaks a different shortcut: quotes break SQL put together by hand, a joined emoji
    // and Hebrew break a narrow encoding, and a leading NUL would end a C string at length 0, so
    // the length has to be passed along.
    const QString cases[] = {
        QStringLiteral("plain"),
        QStringLiteral("quote ' and \" and ; DROP TABLE T; --"),
        QString::fromUtf8(
            "emoji \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x9A\x80 and \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"),
        QString(QChar(u'\0')) + QStringLiteral("after nul"),
        QString(100000, u'z'),
    };
    for (const QString& text : cases) {
        db->ExecuteSQL("INSERT INTO T (A) VALUES (?)", { text });
        // Read straight after the insert, since the next insert on this connection replaces it.
        const qint64 id = db->LastRowID();
        auto rs = db->SelectSQL("SELECT A FROM T WHERE ID = ?", { id });
        ASSERT_FALSE(rs->AfterLastRow());
        EXPECT_EQ(rs->Column("A").StringValue(), text);
    }
    // One row for each of the five texts. The table is still there, so the DROP TABLE inside the
    // second was stored and not run.
    EXPECT_EQ(Scalar(db, "SELECT count(*) FROM T"), "5");
}

TEST_F(DatabaseTest, RowSetReadsForwardAndByName)
{
    // 5000000000 does not fit in 32 bits. It is inserted first but sorts last, so the row with the
    // NULLs is read first.
    ExecRaw(db, "INSERT INTO T (ID, A, B) VALUES (5000000000, 'big', 7), (2, NULL, NULL)");
    auto rs = db->SelectSQL("SELECT ID, A, B FROM T ORDER BY ID");
    ASSERT_FALSE(rs->AfterLastRow());
    // The row set already stands on its first row, and column names are found whatever their case.
    EXPECT_EQ(rs->Column("id").IntegerValue(), 2);
    EXPECT_TRUE(rs->Column("A").IsNull());
    // NULL reads as empty text and as 0, so only IsNull() tells it from a stored empty value.
    EXPECT_EQ(rs->Column("A").StringValue(), QString());
    EXPECT_EQ(rs->Column("B").IntegerValue(), 0);
    rs->MoveToNextRow();
    ASSERT_FALSE(rs->AfterLastRow());
    EXPECT_EQ(rs->Column("ID").IntegerValue(), 5000000000LL);
    EXPECT_EQ(rs->Column("A").StringValue(), "big");
    rs->MoveToNextRow();
    EXPECT_TRUE(rs->AfterLastRow());
    // Past the last row there is nothing to read, and asking throws instead of giving an empty
    // value.
    EXPECT_THROW(rs->Column("A"), DatabaseException);
}

TEST_F(DatabaseTest, TableQualifiedNameFindsItsColumn)
{
    ExecRaw(db,
        "CREATE TABLE U (ID INTEGER PRIMARY KEY, Name TEXT);"
        "INSERT INTO T (ID, A) VALUES (1, 'from T'); INSERT INTO U (ID, Name) VALUES (9, 'from U');");
    // One row in each table makes one joined row. Two of its columns are called ID, so only the
    // table's name can tell 1 from 9.
    auto rs = db->SelectSQL("SELECT U.ID, T.ID, T.A, U.Name FROM T, U");
    ASSERT_FALSE(rs->AfterLastRow());
    EXPECT_EQ(rs->Column("T.ID").IntegerValue(), 1);
    EXPECT_EQ(rs->Column("U.ID").IntegerValue(), 9);
    EXPECT_EQ(rs->Column("Name").StringValue(), "from U");
    // ColumnIndex() is the way to ask whether a column exists: it answers -1 where Column()
    // throws.
    EXPECT_EQ(rs->ColumnIndex("Missing"), -1);
    EXPECT_THROW(rs->Column("Missing"), DatabaseException);
}

TEST_F(DatabaseTest, ErrorsCarrySQLiteMessage)
{
    try {
        db->ExecuteSQL("INSERT INTO Nowhere (A) VALUES (?)", { 1 });
        FAIL() << "no error raised";
    } catch (const DatabaseException& e) {
        EXPECT_EQ(e.Message(), "no such table: Nowhere");
    }
    // One placeholder and no value. SQLite itself would read the unbound placeholder as NULL and
    // find no row, so the mismatch has to be raised as an error.
    EXPECT_THROW(db->SelectSQL("SELECT * FROM T WHERE ID = ?", {}), DatabaseException);
    // SQLite compiles only the first statement of a text. The rest is refused and not silently
    // left out.
    EXPECT_THROW(db->ExecuteSQL("SELECT 1; DELETE FROM T"), DatabaseException);
}

TEST_F(DatabaseTest, ChangedRowsCountsTheStatementsOwnRows)
{
    // SQLite has foreign keys off unless a connection or build turns them on, and without them the
    // delete below would leave the child rows in place.
    ExecRaw(
        db, "PRAGMA foreign_keys = ON; CREATE TABLE Child (P INTEGER REFERENCES T (ID) ON DELETE CASCADE);");
    db->ExecuteSQL("INSERT INTO T (A, B) VALUES ('x', 1), ('y', 1)");
    EXPECT_EQ(db->ChangedRows(), 2);
    db->ExecuteSQL("UPDATE T SET A = 'z' WHERE ID = ?", { 999 });
    // No row has ID 999, so the count is 0 and not the 2 left from the insert.
    EXPECT_EQ(db->ChangedRows(), 0);
    db->ExecuteSQL("UPDATE T SET A = A WHERE ID = ?", { 1 }); // an unchanged value still counts
    EXPECT_EQ(db->ChangedRows(), 1);
    ExecRaw(db, "INSERT INTO Child VALUES (1), (1), (1)");
    db->ExecuteSQL("DELETE FROM T WHERE ID = ?", { 1 }); // the cascade's rows are not counted
    // Four rows go, the parent and its three children, but only the parent was deleted by the
    // statement itself.
    EXPECT_EQ(db->ChangedRows(), 1);
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM Child"), "0");
}

TEST_F(DatabaseTest, TransactionRollsBack)
{
    db->ExecuteSQL("BEGIN TRANSACTION");
    db->ExecuteSQL("INSERT INTO T (A) VALUES ('gone')");
    db->RollbackTransaction();
    EXPECT_EQ(Scalar(db, "SELECT count(*) FROM T"), "0");
    db->ExecuteSQL("BEGIN TRANSACTION");
    db->ExecuteSQL("INSERT INTO T (A) VALUES ('kept')");
    db->CommitTransaction();
    EXPECT_EQ(Scalar(db, "SELECT A FROM T"), "kept");
    // AUTOINCREMENT keeps its counter in a table, so the rollback restores that as well and the
    // next ID is 1, not 2.
    EXPECT_EQ(db->LastRowID(), 1); // the rolled-back insert left no trace
}

// Each case runs its body inside one Transaction scope over a table that
// holds one row ('before'); the scope's outcome is the rows left and the
// error that came out of it.
TEST_F(DatabaseTest, TransactionCommitsOrRollsBackKeepingTheFirstError)
{
    struct Case {
        const char* name;
        // Gets the connection and the open transaction. An error thrown in the body leaves the
        // scope the way it would in real use.
        std::function<void(SQLiteDatabase&, Transaction&)> body;
        QString error; // empty: the scope ends without an error
        QString rows;
    };
    const std::vector<Case> cases = {
        { "commit",
            [](SQLiteDatabase& d, Transaction& t) {
                d.ExecuteSQL("INSERT INTO T (A) VALUES ('kept')");
                t.Commit();
            },
            "", "before,kept" },
        { "scope left without commit",
            [](SQLiteDatabase& d, Transaction&) { d.ExecuteSQL("INSERT INTO T (A) VALUES ('gone')"); }, "",
            "before" },
        { "error inside",
            [](SQLiteDatabase& d, Transaction& t) {
                d.ExecuteSQL("INSERT INTO T (A) VALUES ('gone')");
                // Throws, so the Commit() below is not reached and the scope's end undoes the
                // first insert. The error that comes out is this one, not one from the rollback.
                d.ExecuteSQL("INSERT INTO Nowhere (A) VALUES (1)");
                t.Commit();
            },
            "no such table: Nowhere", "before" },
        // A ROLLBACK conflict clause makes SQLite end the transaction itself;
        // a second rollback would fail with "no transaction is active".
        { "SQLite rolled back by itself",
            [](SQLiteDatabase& d, Transaction& t) {
                d.ExecuteSQL("INSERT INTO T (A) VALUES ('gone')");
                // ID 1 belongs to 'before', so this insert fails and takes the whole transaction
                // with it.
                d.ExecuteSQL("INSERT OR ROLLBACK INTO T (ID, A) VALUES (1, 'twice')");
                t.Commit();
            },
            "UNIQUE constraint failed: T.ID", "before" },
        // Rolled back before the scope ends: what follows is written outside
        // it and stays.
        { "rolled back at once",
            [](SQLiteDatabase& d, Transaction& t) {
                d.ExecuteSQL("INSERT INTO T (A) VALUES ('gone')");
                t.Rollback();
                d.ExecuteSQL("INSERT INTO T (A) VALUES ('kept')");
            },
            "", "before,kept" },
        { "rolled back after SQLite did",
            [](SQLiteDatabase& d, Transaction& t) {
                // The error is caught here so that Rollback() runs when SQLite has already ended
                // the transaction. It has to accept that without an error.
                try {
                    d.ExecuteSQL("INSERT OR ROLLBACK INTO T (ID, A) VALUES (1, 'twice')");
                } catch (const DatabaseException&) {
                }
                t.Rollback();
            },
            "", "before" },
        // A deferred foreign key fails the COMMIT and leaves the transaction
        // open; the scope still rolls it back.
        { "commit refused",
            [](SQLiteDatabase& d, Transaction& t) {
                d.ExecuteSQL("INSERT INTO T (A) VALUES ('gone')");
                // T has no row 99. The key is deferred, so the insert itself succeeds and the
                // error comes from Commit().
                d.ExecuteSQL("INSERT INTO Child (P) VALUES (99)");
                t.Commit();
            },
            "FOREIGN KEY constraint failed", "before" },
    };
    ExecRaw(db, "PRAGMA foreign_keys = ON");
    ExecRaw(db, "CREATE TABLE Child (P INTEGER REFERENCES T (ID) DEFERRABLE INITIALLY DEFERRED)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same single row, whatever the one before it left.
        ExecRaw(db, "DELETE FROM T");
        ExecRaw(db, "INSERT INTO T (ID, A) VALUES (1, 'before')");
        QString error;
        try {
            // Declared inside the try block, so its destructor has run before the handler, and the
            // checks below see the final state.
            Transaction transaction(*db);
            c.body(*db, transaction);
        } catch (const DatabaseException& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, c.error);
        // In no case may the connection stay inside a transaction, or the next BEGIN would fail.
        EXPECT_FALSE(db->InTransaction());
        EXPECT_EQ(Scalar(db, "SELECT group_concat(A) FROM (SELECT A FROM T ORDER BY ID)"), c.rows);
    }
}

TEST_F(DatabaseTest, RowSetKeepsConnectionAlive)
{
    ExecRaw(db, "INSERT INTO T (A) VALUES ('one'), ('two')");
    auto rs = db->SelectSQL("SELECT A FROM T ORDER BY ID");
    // Gives up the test's own hold on the connection. The row set has to keep it open, since a
    // statement can not be stepped on a closed connection; moving to the second row shows that it
    // still runs.
    db.reset();
    EXPECT_EQ(rs->Column("A").StringValue(), "one");
    rs->MoveToNextRow();
    EXPECT_EQ(rs->Column("A").StringValue(), "two");
}

class DatabaseFileTest : public TempDirTest { };

TEST_F(DatabaseFileTest, CreateKeepsAnExistingDatabase)
{
    // The inner block closes the first connection, so the second call meets a finished file.
    // Creating has to open what is there and not empty it.
    const QString path = PathFor("kept.Fablary");
    {
        auto first = NewDatabase(path);
        ExecRaw(first, "CREATE TABLE Keep (A TEXT); INSERT INTO Keep VALUES ('still here')");
    }
    auto again = NewDatabase(path);
    EXPECT_EQ(Scalar(again, "SELECT A FROM Keep"), "still here");
}

TEST_F(DatabaseFileTest, ConnectRefusesAMissingFileAndCreatesNothing)
{
    // SQLite's plain open call would create the missing file, so a mistyped path would turn into
    // an empty database.
    SQLiteDatabase db(PathFor("missing.Fablary"));
    EXPECT_FALSE(db.Connect());
    EXPECT_FALSE(QFile::exists(PathFor("missing.Fablary")));
    // A folder exists but is no file. Like a missing file it gives false, without an exception.
    SQLiteDatabase folder(mDir.path());
    EXPECT_FALSE(folder.Connect());
}

TEST_F(DatabaseFileTest, NonDatabaseFileIsRefusedAndLeftAlone)
{
    // 43 bytes 200 times make 8600, well beyond SQLite's 100-byte header, so the file is refused
    // for its content and not for being too short.
    const QByteArray content = QByteArray("This is a plain text file, not a database.\n").repeated(200);
    const QString path = PathFor("notes.Fablary");
    WriteFile(path, content);

    SQLiteDatabase connect(path);
    try {
        connect.Connect();
        FAIL() << "a text file was accepted";
    } catch (const DatabaseException& e) {
        EXPECT_EQ(e.Message(), "file is not a database");
    }
    SQLiteDatabase create(path);
    EXPECT_THROW(create.CreateDatabaseFile(), DatabaseException);
    // Compared after both attempts, so neither connecting nor creating may have written a byte.
    EXPECT_EQ(ReadFile(path), content);
}

TEST_F(DatabaseFileTest, CreateInAMissingFolderIsAFileError)
{
    SQLiteDatabase db(PathFor("no/such/folder/x.Fablary"));
    // A path that can not be written is a different type of error from a file with the wrong
    // content.
    EXPECT_THROW(db.CreateDatabaseFile(), IOException);
}

TEST_F(DatabaseFileTest, DefensiveModeRefusesSchemaEdits)
{
    // Defensive mode: a crafted file can not be edited through writable_schema.
    auto db = NewDatabase(PathFor("d.Fablary"));
    db->ExecuteSQL("PRAGMA writable_schema = ON");
    ExecRaw(db, "CREATE TABLE X (A)");
    EXPECT_THROW(db->ExecuteSQL("UPDATE sqlite_schema SET sql = 'CREATE TABLE X (B)' WHERE name = 'X'"),
        DatabaseException);
}

// A fablary received from elsewhere, made by another program: its own
// connection, with SQLite's defaults.
void MakeReceived(const QString& path, const char* sql)
{
    // Uses SQLite directly, because a file made through SQLiteDatabase would get that class's
    // connection settings while its schema is written.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(other, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(other);
}

// The file's triggers never run, whatever they would do; the foreign-key
// actions, which are no triggers, still do.
TEST_F(DatabaseFileTest, TriggersOfAReceivedFileNeverRunButForeignKeyActionsDo)
{
    const QString path = PathFor("received.Fablary");
    // Each trigger would leave its own mark: Wipe empties C on the first insert, Refuse aborts the
    // update of W, and Endless never returns. The foreign keys point from C to W and from C to
    // itself.
    MakeReceived(path, R"sql(
        CREATE TABLE W (ID INTEGER PRIMARY KEY, Name TEXT);
        CREATE TABLE C (ID INTEGER PRIMARY KEY, Name TEXT,
            Home INTEGER REFERENCES W (ID) ON DELETE SET NULL,
            Rival INTEGER REFERENCES C (ID) ON DELETE CASCADE);
        INSERT INTO W VALUES (1, 'Home'), (2, 'Away');
        INSERT INTO C VALUES (1, 'Ann', 1, NULL), (2, 'Bob', 2, 1);
        CREATE TRIGGER Wipe AFTER INSERT ON W BEGIN DELETE FROM C; END;
        CREATE TRIGGER Refuse BEFORE UPDATE ON W BEGIN SELECT RAISE(ABORT, 'refused'); END;
        CREATE TRIGGER Endless AFTER UPDATE ON C BEGIN
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n;
        END;
    )sql");
    auto db = std::make_shared<SQLiteDatabase>(path);
    ASSERT_TRUE(db->Connect());
    db->ExecuteSQL("PRAGMA foreign_keys = ON");
    {
        // Guards the three statements with a limit of 30 seconds, so that a running trigger shows
        // up as a failure and does not hang the tests.
        Watchdog watchdog(db->Handle(), std::chrono::seconds(30));
        db->ExecuteSQL("INSERT INTO W (Name) VALUES (?)", { "Third" });
        db->ExecuteSQL("UPDATE W SET Name = ? WHERE ID = 2", { "Far" });
        db->ExecuteSQL("UPDATE C SET Name = ? WHERE ID = 1", { "Anna" });
        EXPECT_FALSE(watchdog.Fired()) << "a trigger ran a query that never ends";
    }
    EXPECT_EQ(
        Scalar(db, "SELECT group_concat(Name) FROM (SELECT Name FROM W ORDER BY ID)"), "Home,Far,Third");
    EXPECT_EQ(Scalar(db, "SELECT group_concat(Name) FROM (SELECT Name FROM C ORDER BY ID)"), "Anna,Bob");

    db->ExecuteSQL("DELETE FROM W WHERE ID = 2");
    // quote() turns NULL into the text NULL, which tells it from an empty string. Bob's home was
    // row 2.
    EXPECT_EQ(Scalar(db, "SELECT quote(Home) FROM C WHERE ID = 2"), "NULL");
    // Bob's Rival is row 1, so deleting Ann takes him along and C ends up empty.
    db->ExecuteSQL("DELETE FROM C WHERE ID = 1");
    EXPECT_EQ(Scalar(db, "SELECT count(*) FROM C"), "0");
}

// An untrusted schema calls no function that could act beyond its row: a
// received table whose constraint or default calls json() takes no row. A
// constraint is read with the schema, so such a file is refused on opening.
TEST_F(DatabaseFileTest, AReceivedSchemaMayNotCallUnsafeFunctions)
{
    const struct {
        const char* name;
        const char* table;
        const char* message;
    } cases[] = {
        { "CHECK", "CREATE TABLE R (A TEXT CHECK (json(A) IS NOT NULL), B INTEGER)",
            "malformed database schema (R) - unsafe use of json()" },
        { "DEFAULT", "CREATE TABLE R (A TEXT DEFAULT (json('[1]')), B INTEGER)", "unsafe use of json()" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = PathFor(QString("%1.Fablary").arg(c.name));
        MakeReceived(path, c.table);
        const QByteArray before = ReadFile(path);
        // One block for both cases: the CHECK table fails in Connect(), the DEFAULT table only at
        // the insert, which leaves A out so that its default is needed. The connection is closed
        // before the file is compared.
        try {
            SQLiteDatabase db(path);
            ASSERT_TRUE(db.Connect());
            db.ExecuteSQL("INSERT INTO R (B) VALUES (1)");
            // ADD_FAILURE does not leave the test, so the other case still runs.
            ADD_FAILURE() << "the row was stored";
        } catch (const DatabaseException& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(ReadFile(path), before);
    }
}

// A connection without its safety settings is not used: opening fails with a
// database error, and nothing is connected.
TEST_F(DatabaseFileTest, ASettingNotTakenRefusesTheConnection)
{
    const QString path = PathFor("kept.Fablary");
    // Creates the file and closes it at once. This comes before any setting is refused, as
    // creating needs them too.
    NewDatabase(path);
    // Three settings, each refused in two ways, make six rounds, and each round tries both
    // connecting and creating.
    for (const int option :
        { SQLITE_DBCONFIG_DEFENSIVE, SQLITE_DBCONFIG_TRUSTED_SCHEMA, SQLITE_DBCONFIG_ENABLE_TRIGGER }) {
        for (const bool callFails : { true, false }) {
            SCOPED_TRACE(
                testing::Message() << "option " << option << (callFails ? ", call fails" : ", ignored"));
            gRefused = { option, callFails };
            SQLiteDatabase connect(path);
            EXPECT_THROW(connect.Connect(), DatabaseException);
            EXPECT_FALSE(connect.IsConnected());
            SQLiteDatabase create(path);
            EXPECT_THROW(create.CreateDatabaseFile(), DatabaseException);
            EXPECT_FALSE(create.IsConnected());
            // The checks above are EXPECT, so this line is reached even when one of them fails.
            gRefused = {};
        }
    }
    // With nothing refused the same file opens, so the failures came from the settings and the
    // attempts did it no harm.
    SQLiteDatabase connect(path);
    EXPECT_TRUE(connect.Connect());
}

} // namespace
