#pragma once

#include "platform/Errors.h"
#include "platform/FileItem.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <initializer_list>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace zf {

// A value bound to a "?" placeholder. An empty text stays an empty text;
// only SqlNull binds NULL.
struct SqlNullType { };
inline constexpr SqlNullType SqlNull {};

class SqlValue {
public:
    SqlValue(SqlNullType)
        : mValue(std::monostate {})
    {
    }
    SqlValue(qint64 v)
        : mValue(v)
    {
    }
    SqlValue(int v)
        : mValue(qint64(v))
    {
    }
    SqlValue(const QString& v)
        : mValue(v)
    {
    }
    SqlValue(const char* v)
        : mValue(QString::fromUtf8(v))
    {
    }

    bool IsNull() const { return std::holds_alternative<std::monostate>(mValue); }
    bool IsInteger() const { return std::holds_alternative<qint64>(mValue); }
    qint64 Integer() const { return std::get<qint64>(mValue); }
    const QString& Text() const { return std::get<QString>(mValue); }

private:
    std::variant<std::monostate, qint64, QString> mValue;
};

using SqlParams = std::vector<SqlValue>;

class Connection;

// One column of the current row of a RowSet.
class DatabaseColumn {
public:
    DatabaseColumn(sqlite3_stmt* stmt, int index)
        : mStmt(stmt)
        , mIndex(index)
    {
    }
    QString StringValue() const; // NULL reads as empty text
    qint64 IntegerValue() const; // NULL reads as 0
    bool IsNull() const;
    // Stored as an integer: a text '7' or a real 7.5 is not one.
    bool IsInteger() const;
    // The whole number stored: an integer, or a real without a fraction (a
    // REAL column keeps 7 as 7.0); none for a text, a fraction or NULL.
    std::optional<qint64> WholeNumber() const;

private:
    sqlite3_stmt* mStmt;
    int mIndex;
};

// Rows of a SELECT, read forward. The statement is finalised by Close() or
// when the row set is released.
class RowSet {
public:
    RowSet(std::shared_ptr<Connection> connection, sqlite3_stmt* stmt);
    ~RowSet();
    RowSet(const RowSet&) = delete;
    RowSet& operator=(const RowSet&) = delete;

    bool AfterLastRow() const { return mAfterLast; }
    void MoveToNextRow();
    int ColumnCount() const;

    // A column by its result name (case-insensitive). "Table.Column" also
    // finds a result column named Column that comes from Table.
    DatabaseColumn Column(const QString& name) const;
    DatabaseColumn ColumnAt(int index) const;
    int ColumnIndex(const QString& name) const; // -1 when none

    void Close();

private:
    void Step();

    std::shared_ptr<Connection> mConnection;
    sqlite3_stmt* mStmt;
    bool mAfterLast = true;
    QStringList mNames;
    QStringList mTables;
};

// The story database: one SQLite connection to a fablary file. Shared by
// reference; the connection ends when the last reference is dropped. The
// connection runs none of the file's triggers and trusts none of its schema
// (see Configure in the source); opening fails with DatabaseException when
// SQLite does not take one of these settings.
class SQLiteDatabase {
public:
    SQLiteDatabase() = default;
    explicit SQLiteDatabase(const QString& file)
        : mDatabaseFile(file)
    {
    }

    const QString& DatabaseFile() const { return mDatabaseFile; }

    // The file the connection opened, as it stood right after opening; none
    // before a connection, and for a database in memory.
    const std::optional<FileIdentity>& OpenedFile() const { return mOpenedFile; }

    // The files SQLite may make beside a database, by what it adds to the
    // database file's name (the one at the end of any link).
    static const QStringList& CompanionSuffixes();

    // Creates the file when it does not exist and connects to it; an existing
    // file is connected and keeps its content. Raises IOException or
    // DatabaseException.
    void CreateDatabaseFile();

    // Connects to an existing file, read-write. Returns false when there is no
    // such file; raises DatabaseException when the file is not a usable database.
    bool Connect();

    bool IsConnected() const { return mConnection != nullptr; }

    // Puts the file in the rollback-journal mode (journal_mode=DELETE); a file
    // in WAL mode is checkpointed and switched. Raises DatabaseException when
    // the switch is refused, most often because another connection has the
    // file open; the file then stays as it was.
    void UseRollbackJournal();

    void ExecuteSQL(const QString& sql, const SqlParams& params = {});
    std::unique_ptr<RowSet> SelectSQL(const QString& sql, const SqlParams& params = {});

    void CommitTransaction();
    void RollbackTransaction();
    // False once SQLite has ended a transaction by itself, as it does after
    // some errors (a full disk, an I/O error, a ROLLBACK conflict clause).
    bool InTransaction() const;
    qint64 LastRowID() const;
    // Rows that the last INSERT, UPDATE or DELETE changed, not counting
    // what triggers or foreign-key actions changed.
    qint64 ChangedRows() const;

    // The collation the table's column compares its values by, as declared
    // ("BINARY" where the declaration names none); none when the schema
    // holds no such column or can not be read, or before a connection.
    std::optional<QString> ColumnCollation(const QString& table, const QString& column) const;

    sqlite3* Handle() const;

private:
    void Open(int flags);
    sqlite3_stmt* Prepare(const QString& sql, const SqlParams& params);

    QString mDatabaseFile;
    std::shared_ptr<Connection> mConnection;
    std::optional<FileIdentity> mOpenedFile;
};

using StoryDatabase = std::shared_ptr<SQLiteDatabase>;

// A transaction bound to a scope: it begins here, and it is rolled back
// when the scope ends without Commit(), by an exception or an early return.
// The rollback never replaces the error that ended the scope: when SQLite
// has already rolled back by itself there is nothing left to undo, and a
// rollback that fails is ignored.
class Transaction {
public:
    explicit Transaction(SQLiteDatabase& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Raises DatabaseException when SQLite refuses; the transaction then
    // stays open and is rolled back with the scope.
    void Commit();

    // Rolls back now; the scope then has nothing left to undo. Raises
    // DatabaseException when SQLite refuses.
    void Rollback();

private:
    SQLiteDatabase& mDB;
    bool mOpen = false;
};

// Holds the fablary still while an export reads it: every part is read from
// one state of the file, and another program's write waits until the export
// is done. Ends with the object when End() was not called.
class ReadTransaction {
public:
    // Begins the transaction and reads from the file at once, so that the
    // shared lock is held from here on. When another connection holds the
    // file locked, this raises DatabaseException with SQLite's message
    // ("database is locked") and leaves no transaction open.
    explicit ReadTransaction(SQLiteDatabase& db);

    // Ends the transaction; raises DatabaseException when SQLite refuses.
    void End();

private:
    Transaction mTransaction;
};

} // namespace zf
