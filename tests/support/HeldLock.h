#pragma once

#include "platform/Database.h"

#include <QString>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace zf::test {

// Another program holding the fablary locked: a second connection in an
// exclusive transaction, so that every read and write of the test's own
// connection fails with "database is locked" until Release or the end of the
// scope. The test's connection is told not to wait for the lock, so that a
// failing read costs no time.
class HeldLock {
public:
    HeldLock(const StoryDatabase& db, const QString& path)
    {
        db->ExecuteSQL(QStringLiteral("PRAGMA busy_timeout = 0"));
        EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &mOther), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(mOther, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(mOther);
    }
    ~HeldLock() { Release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    void Release()
    {
        if (!mOther)
            return;
        sqlite3_exec(mOther, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(mOther);
        mOther = nullptr;
    }

private:
    sqlite3* mOther = nullptr;
};

} // namespace zf::test
