#pragma once

#include <QStringList>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

namespace zf::test {

// Regular files whose open blocks, as reading /proc/kmsg does, and that tell
// whether anything opened them. Each is held under a write lease, so that any
// open of it waits for the holder. A watcher notes each file that someone
// waits on and lets its lease go at once, so that a test that meets a read
// fails instead of hanging.
class ReadTrap {
public:
    explicit ReadTrap(const QStringList& paths);
    ~ReadTrap();
    ReadTrap(const ReadTrap&) = delete;
    ReadTrap& operator=(const ReadTrap&) = delete;

    // Every file is held; a failure was added for each one that the system
    // would not lease.
    bool Armed() const { return mArmed; }
    // The files opened so far, in the order they were noticed.
    QStringList Opened();

private:
    struct Held {
        QString path;
        int fd;
    };
    void Watch();

    std::vector<Held> mHeld;
    bool mArmed = true;
    struct sigaction mPreviousSigio { };
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mStop = false;
    QStringList mOpened;
    std::thread mWatcher;
};

} // namespace zf::test
