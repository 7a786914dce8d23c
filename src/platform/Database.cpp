#include "platform/Database.h"

#include <QFileInfo>

#include <cmath>

#include <sqlite3.h>

namespace zf {

// Owns the sqlite3 handle; row sets keep it alive while they are open.
class Connection {
public:
    explicit Connection(sqlite3* db)
        : mDB(db)
    {
    }
    ~Connection() { sqlite3_close_v2(mDB); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    sqlite3* Get() const { return mDB; }

private:
    sqlite3* mDB;
};

namespace {

QString LastMessage(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

[[noreturn]] void RaiseFrom(sqlite3* db)
{
    throw DatabaseException(LastMessage(db), sqlite3_extended_errcode(db));
}

void Bind(sqlite3* db, sqlite3_stmt* stmt, const SqlParams& params)
{
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != int(params.size()))
        throw DatabaseException(
            QStringLiteral("Statement expects %1 parameters, %2 given").arg(expected).arg(params.size()),
            SQLITE_RANGE);
    for (int i = 0; i < expected; ++i) {
        const SqlValue& v = params[size_t(i)];
        int rc;
        if (v.IsNull()) {
            rc = sqlite3_bind_null(stmt, i + 1);
        } else if (v.IsInteger()) {
            rc = sqlite3_bind_int64(stmt, i + 1, v.Integer());
        } else {
            // An empty text is bound as '' (a non-null pointer), never as NULL.
            const QByteArray utf8 = v.Text().toUtf8();
            rc = sqlite3_bind_text64(stmt, i + 1, utf8.isEmpty() ? "" : utf8.constData(),
                sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        if (rc != SQLITE_OK)
            RaiseFrom(db);
    }
}

// A fablary may come from anyone, so the connection trusts nothing the file
// brings along. Defensive mode refuses edits of the schema itself; an
// untrusted schema may call no function that could act beyond the row at
// hand; and triggers never run: this program makes none, and one in a
// received file could change or delete other records whenever a record is
// saved, or never end. Foreign-key actions are no triggers and still run.
// A connection without these settings is not used at all.
void Configure(sqlite3* db)
{
    const struct {
        int option;
        int value;
    } settings[] = {
        { SQLITE_DBCONFIG_DEFENSIVE, 1 },
        { SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0 },
        { SQLITE_DBCONFIG_ENABLE_TRIGGER, 0 },
    };
    for (const auto& setting : settings) {
        int inForce = -1;
        int rc = sqlite3_db_config(db, setting.option, setting.value, &inForce);
        if (rc == SQLITE_OK && inForce != setting.value)
            rc = SQLITE_ERROR;
        if (rc != SQLITE_OK)
            throw DatabaseException(QStringLiteral("Unable to configure the database connection: %1")
                                        .arg(QString::fromUtf8(sqlite3_errstr(rc))),
                rc);
    }
}

} // namespace

// ---- DatabaseColumn ----

QString DatabaseColumn::StringValue() const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(mStmt, mIndex));
    if (!text)
        return QString();
    return QString::fromUtf8(text, sqlite3_column_bytes(mStmt, mIndex));
}

qint64 DatabaseColumn::IntegerValue() const
{
    return sqlite3_column_int64(mStmt, mIndex);
}

bool DatabaseColumn::IsNull() const
{
    return sqlite3_column_type(mStmt, mIndex) == SQLITE_NULL;
}

bool DatabaseColumn::IsInteger() const
{
    return sqlite3_column_type(mStmt, mIndex) == SQLITE_INTEGER;
}

std::optional<qint64> DatabaseColumn::WholeNumber() const
{
    if (IsInteger())
        return IntegerValue();
    if (sqlite3_column_type(mStmt, mIndex) != SQLITE_FLOAT)
        return std::nullopt;
    // 2^63 is the first real beyond the integers; below -2^63 likewise.
    const double value = sqlite3_column_double(mStmt, mIndex);
    if (!(value >= -0x1p63 && value < 0x1p63) || value != std::trunc(value))
        return std::nullopt;
    return qint64(value);
}

// ---- RowSet ----

RowSet::RowSet(std::shared_ptr<Connection> connection, sqlite3_stmt* stmt)
    : mConnection(std::move(connection))
    , mStmt(stmt)
{
    const int n = sqlite3_column_count(mStmt);
    for (int i = 0; i < n; ++i) {
        mNames << QString::fromUtf8(sqlite3_column_name(mStmt, i));
        const char* table = sqlite3_column_table_name(mStmt, i);
        mTables << (table ? QString::fromUtf8(table) : QString());
    }
    mAfterLast = false;
    Step();
}

RowSet::~RowSet()
{
    Close();
}

void RowSet::Step()
{
    const int rc = sqlite3_step(mStmt);
    if (rc == SQLITE_ROW)
        return;
    mAfterLast = true;
    if (rc != SQLITE_DONE) {
        sqlite3* db = mConnection->Get();
        DatabaseException error(LastMessage(db), sqlite3_extended_errcode(db));
        Close();
        throw error;
    }
}

void RowSet::MoveToNextRow()
{
    if (!mStmt || mAfterLast)
        return;
    Step();
}

int RowSet::ColumnCount() const
{
    return int(mNames.size());
}

int RowSet::ColumnIndex(const QString& name) const
{
    for (int i = 0; i < mNames.size(); ++i)
        if (mNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    const int dot = name.lastIndexOf(u'.');
    if (dot > 0) {
        const QString table = name.left(dot);
        const QString column = name.mid(dot + 1);
        for (int i = 0; i < mNames.size(); ++i)
            if (mNames[i].compare(column, Qt::CaseInsensitive) == 0
                && mTables[i].compare(table, Qt::CaseInsensitive) == 0)
                return i;
    }
    return -1;
}

DatabaseColumn RowSet::Column(const QString& name) const
{
    const int index = ColumnIndex(name);
    if (index < 0)
        throw DatabaseException(QStringLiteral("No such column in the result: %1").arg(name), SQLITE_ERROR);
    return ColumnAt(index);
}

DatabaseColumn RowSet::ColumnAt(int index) const
{
    if (!mStmt || mAfterLast)
        throw DatabaseException(QStringLiteral("The row set has no current row"), SQLITE_MISUSE);
    return DatabaseColumn(mStmt, index);
}

void RowSet::Close()
{
    if (mStmt) {
        sqlite3_finalize(mStmt);
        mStmt = nullptr;
    }
    mAfterLast = true;
}

// ---- SQLiteDatabase ----

void SQLiteDatabase::Open(int flags)
{
    mConnection.reset();
    mOpenedFile.reset();
    sqlite3* db = nullptr;
    const QByteArray path = mDatabaseFile.toUtf8();
    const int rc = sqlite3_open_v2(path.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? LastMessage(db) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        if ((rc & 0xff) == SQLITE_CANTOPEN)
            throw IOException(message);
        throw DatabaseException(message, rc);
    }
    auto connection = std::make_shared<Connection>(db);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 2000);
    Configure(db);

    // Opening reads nothing; read the schema now so that a file that is not a
    // database is refused here, before anything is written to it.
    sqlite3_stmt* probe = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema", -1, &probe, nullptr) != SQLITE_OK)
        RaiseFrom(db);
    const int step = sqlite3_step(probe);
    sqlite3_finalize(probe);
    if (step != SQLITE_ROW)
        RaiseFrom(db);
    // SQLite has the file open from here on; its name is the one SQLite
    // resolved, through any links.
    const char* opened = sqlite3_db_filename(db, "main");
    if (opened && *opened)
        mOpenedFile = FileItem(QString::fromUtf8(opened)).Identity();
    mConnection = std::move(connection);
}

const QStringList& SQLiteDatabase::CompanionSuffixes()
{
    static const QStringList suffixes { QStringLiteral("-journal"), QStringLiteral("-wal"),
        QStringLiteral("-shm") };
    return suffixes;
}

void SQLiteDatabase::CreateDatabaseFile()
{
    if (mDatabaseFile.isEmpty())
        throw IOException(QStringLiteral("No database file was given."));
    Open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

bool SQLiteDatabase::Connect()
{
    const QFileInfo info(mDatabaseFile);
    if (mDatabaseFile.isEmpty() || !info.exists() || info.isDir())
        return false;
    Open(SQLITE_OPEN_READWRITE);
    return true;
}

void SQLiteDatabase::UseRollbackJournal()
{
    const QString refused = QStringLiteral("Unable to switch the database to the rollback journal: ");
    QString mode;
    try {
        auto rs = SelectSQL(QStringLiteral("PRAGMA journal_mode = DELETE"));
        mode = rs->AfterLastRow() ? QString() : rs->ColumnAt(0).StringValue();
    } catch (const DatabaseException& e) {
        throw DatabaseException(refused + e.Message(), e.Code());
    }
    // SQLite answers with the mode in force afterwards, which is not always
    // the one asked for.
    if (mode.compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
        throw DatabaseException(refused
                + QStringLiteral("it stays in %1 mode.").arg(mode.isEmpty() ? QStringLiteral("its") : mode),
            SQLITE_ERROR);
}

sqlite3* SQLiteDatabase::Handle() const
{
    return mConnection ? mConnection->Get() : nullptr;
}

sqlite3_stmt* SQLiteDatabase::Prepare(const QString& sql, const SqlParams& params)
{
    if (!mConnection)
        throw DatabaseException(QStringLiteral("The database is not connected."), SQLITE_MISUSE);
    sqlite3* db = mConnection->Get();
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, &tail) != SQLITE_OK)
        RaiseFrom(db);
    if (!stmt)
        throw DatabaseException(QStringLiteral("The statement is empty."), SQLITE_MISUSE);

    // One call runs one statement: text after it is refused rather than
    // silently dropped or run.
    sqlite3_stmt* extra = nullptr;
    if (tail && *tail) {
        const int rc = sqlite3_prepare_v2(db, tail, -1, &extra, nullptr);
        sqlite3_finalize(extra);
        if (rc != SQLITE_OK || extra) {
            sqlite3_finalize(stmt);
            throw DatabaseException(
                QStringLiteral("Only one statement may be run at a time."), SQLITE_MISUSE);
        }
    }
    try {
        Bind(db, stmt, params);
    } catch (...) {
        sqlite3_finalize(stmt);
        throw;
    }
    return stmt;
}

void SQLiteDatabase::ExecuteSQL(const QString& sql, const SqlParams& params)
{
    sqlite3_stmt* stmt = Prepare(sql, params);
    int rc;
    do {
        rc = sqlite3_step(stmt);
    } while (rc == SQLITE_ROW);
    if (rc != SQLITE_DONE) {
        DatabaseException error(LastMessage(Handle()), sqlite3_extended_errcode(Handle()));
        sqlite3_finalize(stmt);
        throw error;
    }
    sqlite3_finalize(stmt);
}

std::unique_ptr<RowSet> SQLiteDatabase::SelectSQL(const QString& sql, const SqlParams& params)
{
    sqlite3_stmt* stmt = Prepare(sql, params);
    return std::make_unique<RowSet>(mConnection, stmt);
}

void SQLiteDatabase::CommitTransaction()
{
    ExecuteSQL(QStringLiteral("COMMIT"));
}

void SQLiteDatabase::RollbackTransaction()
{
    ExecuteSQL(QStringLiteral("ROLLBACK"));
}

bool SQLiteDatabase::InTransaction() const
{
    return mConnection && !sqlite3_get_autocommit(mConnection->Get());
}

qint64 SQLiteDatabase::LastRowID() const
{
    return mConnection ? sqlite3_last_insert_rowid(mConnection->Get()) : 0;
}

qint64 SQLiteDatabase::ChangedRows() const
{
    return mConnection ? sqlite3_changes64(mConnection->Get()) : 0;
}

std::optional<QString> SQLiteDatabase::ColumnCollation(const QString& table, const QString& column) const
{
    if (!mConnection)
        return std::nullopt;
    const char* collation = nullptr;
    // No schema name: the table is found as a statement naming it finds it.
    if (sqlite3_table_column_metadata(mConnection->Get(), nullptr, table.toUtf8().constData(),
            column.toUtf8().constData(), nullptr, &collation, nullptr, nullptr, nullptr)
            != SQLITE_OK
        || !collation)
        return std::nullopt;
    return QString::fromUtf8(collation);
}

Transaction::Transaction(SQLiteDatabase& db)
    : mDB(db)
{
    mDB.ExecuteSQL(QStringLiteral("BEGIN TRANSACTION"));
    mOpen = true;
}

Transaction::~Transaction()
{
    if (!mOpen)
        return;
    try {
        Rollback();
    } catch (const DatabaseException&) {
        // The error that ended the scope is the one to report.
    }
}

void Transaction::Commit()
{
    mDB.CommitTransaction();
    mOpen = false;
}

void Transaction::Rollback()
{
    mOpen = false;
    // SQLite ends a transaction by itself after some errors; then there is
    // nothing left to undo, and a ROLLBACK would fail with "no transaction
    // is active".
    if (!mDB.InTransaction())
        return;
    mDB.RollbackTransaction();
}

ReadTransaction::ReadTransaction(SQLiteDatabase& db)
    : mTransaction(db)
{
    // BEGIN alone takes no lock; the first read does. When it fails, the
    // transaction member rolls back on the way out.
    db.SelectSQL(QStringLiteral("SELECT count(*) FROM sqlite_schema"))->Close();
}

void ReadTransaction::End()
{
    // Nothing was written, so ending it by a rollback loses nothing.
    mTransaction.Rollback();
}

} // namespace zf
