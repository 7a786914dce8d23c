#pragma once

#include "platform/Database.h"

#include <QString>

#include <memory>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace zf::test {

// Another program holding the fablary locked, through a second connection,
// until Release or the end of the scope.
class HeldLock {
public:
    // An exclusive transaction: every read and write of the test's own
    // connection fails with "database is locked". That connection is told not
    // to wait for the lock, so that a failing read costs no time.
    HeldLock(const StoryDatabase& db, const QString& path)
    {
        db->ExecuteSQL(QStringLiteral("PRAGMA busy_timeout = 0"));
        Begin(path, "BEGIN EXCLUSIVE");
    }

    // Another program in the middle of writing the file: it holds the write
    // lock, readers may still read.
    static std::unique_ptr<HeldLock> Writing(const QString& path)
    {
        std::unique_ptr<HeldLock> lock(new HeldLock);
        lock->Begin(path, "BEGIN IMMEDIATE");
        return lock;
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
    HeldLock() = default;

    void Begin(const QString& path, const char* begin)
    {
        EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &mOther), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(mOther, begin, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(mOther);
    }

    sqlite3* mOther = nullptr;
};

} // namespace zf::test
