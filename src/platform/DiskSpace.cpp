#include "platform/DiskSpace.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace zf::DiskSpace {

namespace {

// The stretches of [0, end) of the file that hold no data, as the system
// tells them; none where it can not.
std::vector<std::pair<off_t, off_t>> HolesOf(int fd, off_t end)
{
    std::vector<std::pair<off_t, off_t>> holes;
    for (off_t at = 0; at < end;) {
        const off_t hole = ::lseek(fd, at, SEEK_HOLE);
        if (hole < 0 || hole >= end)
            break;
        off_t data = ::lseek(fd, hole, SEEK_DATA);
        if (data < 0 || data > end)
            data = end;
        holes.emplace_back(hole, data);
        at = data;
    }
    return holes;
}

int Reserve(int fd, off_t length, int injectedFault)
{
    struct stat before { };
    if (::fstat(fd, &before) != 0)
        return errno;
    const auto holes = HolesOf(fd, std::min(before.st_size, length));
    int error = 0;
    while (error == 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) != 0)
        error = errno == EINTR ? 0 : errno;
    if (error == 0)
        error = injectedFault;
    if (error == 0 || error == EOPNOTSUPP || error == ENOSYS)
        return 0;
    struct stat after { };
    if (::fstat(fd, &after) == 0 && after.st_blocks > before.st_blocks) {
        // The holes it filled are punched again, and what it took past the
        // end is cut, which a hole punched there would not free. Neither
        // changes the content; the file's times are put back as they were
        // (only its owner may: another user's file may keep a new time).
        for (const auto& [from, to] : holes)
            (void)::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, from, to - from);
        (void)::ftruncate(fd, before.st_size);
        const struct timespec times[] = { before.st_atim, before.st_mtim };
        (void)::futimens(fd, times);
    }
    return error;
}

} // namespace

bool OverwritesInPlace(int fd)
{
    constexpr decltype(statfs::f_type) kInPlace[] = {
        EXT4_SUPER_MAGIC, // ext2, ext3 and ext4 share it
        XFS_SUPER_MAGIC,
        TMPFS_MAGIC,
        RAMFS_MAGIC,
        MSDOS_SUPER_MAGIC,
        EXFAT_SUPER_MAGIC,
        REISERFS_SUPER_MAGIC,
    };
    struct statfs fs { };
    return ::fstatfs(fd, &fs) == 0
        && std::find(std::begin(kInPlace), std::end(kInPlace), fs.f_type) != std::end(kInPlace);
}

int Ensure(int fd, off_t length, int injectedFault)
{
    if (length <= 0)
        return 0;
    if (OverwritesInPlace(fd))
        return Reserve(fd, length, injectedFault);
    if (injectedFault != 0)
        return injectedFault;
    struct statvfs disk { };
    if (::fstatvfs(fd, &disk) == 0
        && static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize
            < static_cast<unsigned long long>(length))
        return ENOSPC;
    return 0;
}

} // namespace zf::DiskSpace
