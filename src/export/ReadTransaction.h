#pragma once

#include "platform/Database.h"

namespace zf {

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
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

    // Ends the transaction; raises DatabaseException when SQLite refuses.
    void End();

private:
    SQLiteDatabase& mDB;
    bool mOpen = false;
};

} // namespace zf
