#include "export/ReadTransaction.h"

namespace zf {

ReadTransaction::ReadTransaction(SQLiteDatabase& db)
    : mDB(db)
{
    // BEGIN alone takes no lock; the first read does.
    mDB.ExecuteSQL(QStringLiteral("BEGIN"));
    mOpen = true;
    try {
        mDB.SelectSQL(QStringLiteral("SELECT count(*) FROM sqlite_schema"))->Close();
    } catch (const DatabaseException&) {
        try {
            End();
        } catch (const DatabaseException&) {
            // The failed read is what the caller must hear of.
        }
        throw;
    }
}

ReadTransaction::~ReadTransaction()
{
    if (!mOpen)
        return;
    try {
        End();
    } catch (const DatabaseException&) {
        // Nothing was written in it; a read transaction that can not be
        // ended here ends with the connection.
    }
}

void ReadTransaction::End()
{
    mOpen = false;
    // SQLite ends a transaction by itself after some errors (an I/O error);
    // then there is nothing left to end.
    if (!mDB.InTransaction())
        return;
    // Nothing was written, so ending it by a rollback loses nothing.
    mDB.RollbackTransaction();
}

} // namespace zf
