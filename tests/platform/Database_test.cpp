#include "platform/Database.h"
#include "support/TestSupport.h"

#include <QFile>

#include <functional>
#include <vector>

using namespace zf;
using namespace zf::test;

namespace {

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
        const qint64 id = db->LastRowID();
        auto rs = db->SelectSQL("SELECT A FROM T WHERE ID = ?", { id });
        ASSERT_FALSE(rs->AfterLastRow());
        EXPECT_EQ(rs->Column("A").StringValue(), text);
    }
    EXPECT_EQ(Scalar(db, "SELECT count(*) FROM T"), "5");
}

TEST_F(DatabaseTest, RowSetReadsForwardAndByName)
{
    ExecRaw(db, "INSERT INTO T (ID, A, B) VALUES (5000000000, 'big', 7), (2, NULL, NULL)");
    auto rs = db->SelectSQL("SELECT ID, A, B FROM T ORDER BY ID");
    ASSERT_FALSE(rs->AfterLastRow());
    EXPECT_EQ(rs->Column("id").IntegerValue(), 2);
    EXPECT_TRUE(rs->Column("A").IsNull());
    EXPECT_EQ(rs->Column("A").StringValue(), QString());
    EXPECT_EQ(rs->Column("B").IntegerValue(), 0);
    rs->MoveToNextRow();
    ASSERT_FALSE(rs->AfterLastRow());
    EXPECT_EQ(rs->Column("ID").IntegerValue(), 5000000000LL);
    EXPECT_EQ(rs->Column("A").StringValue(), "big");
    rs->MoveToNextRow();
    EXPECT_TRUE(rs->AfterLastRow());
    EXPECT_THROW(rs->Column("A"), DatabaseException);
}

TEST_F(DatabaseTest, TableQualifiedNameFindsItsColumn)
{
    ExecRaw(db,
        "CREATE TABLE U (ID INTEGER PRIMARY KEY, Name TEXT);"
        "INSERT INTO T (ID, A) VALUES (1, 'from T'); INSERT INTO U (ID, Name) VALUES (9, 'from U');");
    auto rs = db->SelectSQL("SELECT U.ID, T.ID, T.A, U.Name FROM T, U");
    ASSERT_FALSE(rs->AfterLastRow());
    EXPECT_EQ(rs->Column("T.ID").IntegerValue(), 1);
    EXPECT_EQ(rs->Column("U.ID").IntegerValue(), 9);
    EXPECT_EQ(rs->Column("Name").StringValue(), "from U");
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
    EXPECT_THROW(db->SelectSQL("SELECT * FROM T WHERE ID = ?", {}), DatabaseException);
    EXPECT_THROW(db->ExecuteSQL("SELECT 1; DELETE FROM T"), DatabaseException);
}

TEST_F(DatabaseTest, ChangedRowsCountsTheStatementsOwnRows)
{
    ExecRaw(db,
        "CREATE TABLE Log (Note TEXT);"
        "CREATE TRIGGER LogT AFTER UPDATE ON T BEGIN INSERT INTO Log VALUES ('a'), ('b'), ('c'); END;");
    db->ExecuteSQL("INSERT INTO T (A, B) VALUES ('x', 1), ('y', 1)");
    EXPECT_EQ(db->ChangedRows(), 2);
    db->ExecuteSQL("UPDATE T SET A = 'z' WHERE ID = ?", { 999 });
    EXPECT_EQ(db->ChangedRows(), 0);
    db->ExecuteSQL("UPDATE T SET A = A WHERE ID = ?", { 1 }); // an unchanged value still counts
    EXPECT_EQ(db->ChangedRows(), 1);
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM Log"), "3");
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
    EXPECT_EQ(db->LastRowID(), 1); // the rolled-back insert left no trace
}

// Each case runs its body inside one Transaction scope over a table that
// holds one row ('before'); the scope's outcome is the rows left and the
// error that came out of it.
TEST_F(DatabaseTest, TransactionCommitsOrRollsBackKeepingTheFirstError)
{
    struct Case {
        const char* name;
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
                d.ExecuteSQL("INSERT INTO Nowhere (A) VALUES (1)");
                t.Commit();
            },
            "no such table: Nowhere", "before" },
        // A ROLLBACK conflict clause makes SQLite end the transaction itself;
        // a second rollback would fail with "no transaction is active".
        { "SQLite rolled back by itself",
            [](SQLiteDatabase& d, Transaction& t) {
                d.ExecuteSQL("INSERT INTO T (A) VALUES ('gone')");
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
                d.ExecuteSQL("INSERT INTO Child (P) VALUES (99)");
                t.Commit();
            },
            "FOREIGN KEY constraint failed", "before" },
    };
    ExecRaw(db, "PRAGMA foreign_keys = ON");
    ExecRaw(db, "CREATE TABLE Child (P INTEGER REFERENCES T (ID) DEFERRABLE INITIALLY DEFERRED)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExecRaw(db, "DELETE FROM T");
        ExecRaw(db, "INSERT INTO T (ID, A) VALUES (1, 'before')");
        QString error;
        try {
            Transaction transaction(*db);
            c.body(*db, transaction);
        } catch (const DatabaseException& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(db->InTransaction());
        EXPECT_EQ(Scalar(db, "SELECT group_concat(A) FROM (SELECT A FROM T ORDER BY ID)"), c.rows);
    }
}

TEST_F(DatabaseTest, RowSetKeepsConnectionAlive)
{
    ExecRaw(db, "INSERT INTO T (A) VALUES ('one'), ('two')");
    auto rs = db->SelectSQL("SELECT A FROM T ORDER BY ID");
    db.reset();
    EXPECT_EQ(rs->Column("A").StringValue(), "one");
    rs->MoveToNextRow();
    EXPECT_EQ(rs->Column("A").StringValue(), "two");
}

class DatabaseFileTest : public TempDirTest { };

TEST_F(DatabaseFileTest, CreateKeepsAnExistingDatabase)
{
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
    SQLiteDatabase db(PathFor("missing.Fablary"));
    EXPECT_FALSE(db.Connect());
    EXPECT_FALSE(QFile::exists(PathFor("missing.Fablary")));
    SQLiteDatabase folder(mDir.path());
    EXPECT_FALSE(folder.Connect());
}

TEST_F(DatabaseFileTest, NonDatabaseFileIsRefusedAndLeftAlone)
{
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
    EXPECT_EQ(ReadFile(path), content);
}

TEST_F(DatabaseFileTest, CreateInAMissingFolderIsAFileError)
{
    SQLiteDatabase db(PathFor("no/such/folder/x.Fablary"));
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

} // namespace
