#pragma once

#include <sqlite3.h>

#include <chrono>

namespace zf::test {

// Ends statements that would run for ever: once the limit has passed, every
// statement still running on the connection is interrupted, until Release or
// the end of the scope, so that a test that would hang fails instead.
// Fired() tells whether it had to.
class Watchdog {
public:
    Watchdog(sqlite3* db, std::chrono::milliseconds limit)
        : mDB(db)
        , mDeadline(std::chrono::steady_clock::now() + limit)
    {
        sqlite3_progress_handler(mDB, 1000, &Watchdog::Check, this);
    }
    ~Watchdog() { Release(); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void Release()
    {
        if (mDB)
            sqlite3_progress_handler(mDB, 0, nullptr, nullptr);
        mDB = nullptr;
    }
    bool Fired() const { return mFired; }

private:
    static int Check(void* self)
    {
        auto* me = static_cast<Watchdog*>(self);
        if (std::chrono::steady_clock::now() >= me->mDeadline)
            me->mFired = true;
        return me->mFired ? 1 : 0;
    }

    sqlite3* mDB;
    std::chrono::steady_clock::time_point mDeadline;
    bool mFired = false;
};

} // namespace zf::test
