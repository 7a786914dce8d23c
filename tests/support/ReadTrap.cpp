#include "support/ReadTrap.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace zf::test {

ReadTrap::ReadTrap(const QStringList& paths)
{
    // A lease is broken by a signal to its holder, which ends a process that
    // does not ignore it.
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGIO, &ignore, &mPreviousSigio);
    for (const QString& path : paths) {
        const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
            ADD_FAILURE() << "no write lease on " << path.toStdString() << ": " << std::strerror(errno);
            mArmed = false;
            if (fd >= 0)
                close(fd);
            continue;
        }
        mHeld.push_back({ path, fd });
    }
    mWatcher = std::thread([this] { Watch(); });
}

ReadTrap::~ReadTrap()
{
    {
        std::lock_guard lock(mMutex);
        mStop = true;
    }
    mWake.notify_all();
    mWatcher.join();
    for (const Held& held : mHeld)
        close(held.fd);
    sigaction(SIGIO, &mPreviousSigio, nullptr);
}

QStringList ReadTrap::Opened()
{
    std::lock_guard lock(mMutex);
    return mOpened;
}

void ReadTrap::Watch()
{
    std::unique_lock lock(mMutex);
    for (;;) {
        // An open waiting on a lease turns it from a write lease into one
        // being broken; letting it go lets the open through.
        for (const Held& held : mHeld) {
            if (mOpened.contains(held.path) || fcntl(held.fd, F_GETLEASE) == F_WRLCK)
                continue;
            fcntl(held.fd, F_SETLEASE, F_UNLCK);
            mOpened << held.path;
        }
        if (mStop)
            return;
        mWake.wait_for(lock, std::chrono::milliseconds(5));
    }
}

} // namespace zf::test
