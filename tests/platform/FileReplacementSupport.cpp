#include "platform/FileReplacementSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/kcmp.h>
#include <sched.h>
#include <sys/acl.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace zf::test;

// This test program's own fsync, syncfs, pwrite, unlinkat, fchmod, fchown,
// acl_set_fd, fallocate, rename, renameat2 and linkat stand in front of the
// libraries': while a log is kept, each notes the file it acts on (by
// inode), and does the real work. The tests see what the system was asked
// to do, and in which order. Its open lets a test act just before a file is
// opened, or just after; its pwrite, just after a write.
namespace zf::test {

std::vector<std::string>* gSystemCalls = nullptr;
bool gWritesAndRemovalsLogged = false;
// Compared byte for byte with the path openat works out, so for a file reached through a folder's
// descriptor it must be the full path as /proc shows it, with links in the folder already
// resolved.
QByteArray gOpenWatched;
std::function<void()> gBeforeOpen;
std::function<void()> gAfterOpen;
std::function<void()> gBeforeRename;
std::function<void(int fd)> gAfterWrite;
int gExchangeRefused = 0;
int gNoReplaceRefused = 0;
int gLinkRefused = 0;

} // namespace zf::test

namespace zf::test {

// The log's inode text for a descriptor, which still works once the file has lost or changed its
// name.
std::string InodeOf(int fd)
{
    struct stat st { };
    return ::fstat(fd, &st) == 0 ? std::to_string(st.st_ino) : std::string("?");
}

} // namespace zf::test

namespace {

template <typename Function> Function Real(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// The watch of reads through a writer: a copy of each descriptor written
// through, and how many reads went through one of them.
bool gWatchingReads = false;
// These duplicates belong to the watch, and its destructor closes them. A duplicate keeps the open
// file alive, so a later read can still be compared with it after the writer closed its own
// descriptor and the number went to another file.
std::vector<int> gWriters;
int gReadsThroughAWriter = 0;

// The watch of removals of files still open, and how many it saw.
bool gWatchingRemovals = false;
int gRemovalsOfOpenFiles = 0;

// True where a descriptor of this process that opened the file (not one
// made with O_PATH) is the file named in the folder.
bool StillOpen(int folder, const char* name)
{
    // The link itself is looked at, not what it leads to, because unlinkat removes the link.
    struct stat named { };
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    for (int fd = 0; fd < 1024; ++fd) {
        // F_GETFL gives -1 for a number that is not open, which skips it. Device and inode must
        // both match, as an inode number is unique only within one file system.
        const int flags = ::fcntl(fd, F_GETFL);
        struct stat open { };
        if (flags != -1 && (flags & O_PATH) == 0 && ::fstat(fd, &open) == 0 && open.st_dev == named.st_dev
            && open.st_ino == named.st_ino)
            return true;
    }
    return false;
}

// kcmp gives 0 only where both descriptors share one open file. A descriptor and its dup are the
// same; two separate opens of one path are not, though their inode is. An error gives -1 and so
// counts as different.
bool SameOpenFile(int a, int b)
{
    const pid_t self = ::getpid();
    return ::syscall(SYS_kcmp, self, self, KCMP_FILE, a, b) == 0;
}

} // namespace

extern "C" ssize_t pread(int fd, void* data, size_t size, off_t offset)
{
    static const auto real = Real<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    if (gWatchingReads) {
        for (const int writer : gWriters) {
            if (SameOpenFile(fd, writer)) {
                ++gReadsThroughAWriter;
                // One read counts once, however many of the kept writers it might match.
                break;
            }
        }
    }
    return real(fd, data, size, offset);
}

extern "C" int fsync(int fd)
{
    static const auto real = Real<int (*)(int)>("fsync");
    // Noted before the real call, so a sync that fails is in the log too.
    if (gSystemCalls)
        gSystemCalls->push_back("sync " + InodeOf(fd));
    return real(fd);
}

extern "C" int syncfs(int fd) noexcept
{
    static const auto real = Real<int (*)(int)>("syncfs");
    if (gSystemCalls)
        gSystemCalls->push_back("syncfs " + InodeOf(fd));
    return real(fd);
}

// A write notes the file and how many bytes it took.
extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t offset)
{
    static const auto real = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    // The real write comes first, because the log and the hook need the number of bytes it took; a
    // failed or empty write is not noted.
    const ssize_t written = real(fd, data, size, offset);
    if (written > 0) {
        // The steps below may change errno, so the caller's value is kept and put back.
        const int error = errno;
        // Keeps one copy for each open file: a second write through the same descriptor, or
        // through a dup of it, finds the first copy and adds none.
        if (gWatchingReads
            && std::none_of(gWriters.begin(), gWriters.end(), [fd](int w) { return SameOpenFile(fd, w); }))
            gWriters.push_back(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
        if (gSystemCalls && gWritesAndRemovalsLogged)
            gSystemCalls->push_back("write " + InodeOf(fd) + " " + std::to_string(written));
        // Unlike the hooks of open and rename, this one is not used up: it runs after each
        // successful write until the test clears it.
        if (gAfterWrite)
            gAfterWrite(fd);
        errno = error;
    }
    return written;
}

extern "C" int unlinkat(int folder, const char* name, int flags) noexcept
{
    static const auto real = Real<int (*)(int, const char*, int)>("unlinkat");
    // This and the look at the inode below must come before the real call, after which the name no
    // longer leads to the file.
    if (gWatchingRemovals && StillOpen(folder, name))
        ++gRemovalsOfOpenFiles;
    if (gSystemCalls && gWritesAndRemovalsLogged) {
        struct stat st { };
        ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW);
        gSystemCalls->push_back("remove " + std::to_string(st.st_ino));
    }
    return real(folder, name, flags);
}

// Notes the permissions before and after, so a test can see whether a file was ever opened wider
// than it should be. A change from 0600 to 0644 on inode 12 is logged as "chmod 12 600 > 644".
extern "C" int fchmod(int fd, mode_t mode) noexcept
{
    static const auto real = Real<int (*)(int, mode_t)>("fchmod");
    if (gSystemCalls) {
        struct stat st { };
        ::fstat(fd, &st);
        char modes[32];
        std::snprintf(modes, sizeof modes, " %o > %o", unsigned(st.st_mode & 0777), unsigned(mode));
        gSystemCalls->push_back("chmod " + InodeOf(fd) + modes);
    }
    return real(fd, mode);
}

extern "C" int fchown(int fd, uid_t owner, gid_t group) noexcept
{
    static const auto real = Real<int (*)(int, uid_t, gid_t)>("fchown");
    if (gSystemCalls)
        gSystemCalls->push_back("chown " + InodeOf(fd));
    return real(fd, owner, group);
}

// Notes the permission bits the file has just before the list is set, such as "access list 12
// 600", which shows how the call is ordered against fchmod.
extern "C" int acl_set_fd(int fd, acl_t list)
{
    static const auto real = Real<int (*)(int, acl_t)>("acl_set_fd");
    if (gSystemCalls) {
        struct stat st { };
        ::fstat(fd, &st);
        char modes[16];
        std::snprintf(modes, sizeof modes, " %o", unsigned(st.st_mode & 0777));
        gSystemCalls->push_back("access list " + InodeOf(fd) + modes);
    }
    return real(fd, list);
}

// Only openat itself stands in front (the replacement opens every file
// relative to the folder it holds): a build that turned it into openat64
// would never reach the test's action, which the test tells. The path it
// reaches is its folder's, as the system shows it, and the name.
extern "C" int openat(int folder, const char* name, int flags, ...)
{
    static const auto real = Real<int (*)(int, const char*, int, ...)>("openat");
    mode_t mode = 0;
    // The caller passes a mode only with flags that can create a file, and reading an argument
    // that was not passed is undefined. Otherwise 0 is handed on, which the system ignores.
    if (__OPEN_NEEDS_MODE(flags)) {
        va_list args;
        va_start(args, flags);
        mode = mode_t(va_arg(args, int));
        va_end(args);
    }
    bool watched = false;
    // The path is worked out only while a hook waits and the open refuses links, so other opens of
    // the watched file do not use the hook up.
    if ((flags & O_NOFOLLOW) != 0 && !gOpenWatched.isEmpty() && (gBeforeOpen || gAfterOpen)) {
        char shown[4096];
        const std::string link = "/proc/self/fd/" + std::to_string(folder);
        // readlink writes no terminator, so the length n bounds the text. With a folder shown as
        // "/tmp/t" and the name "file.bin", the path reached is "/tmp/t/file.bin"; an absolute
        // name ignores the folder, and one relative to the working folder stays as it is.
        const ssize_t n = folder == AT_FDCWD ? -1 : ::readlink(link.c_str(), shown, sizeof shown - 1);
        const QByteArray reached = name[0] == '/' ? QByteArray(name)
            : n > 0                               ? QByteArray(shown, int(n)) + '/' + name
                                                  : QByteArray(name);
        watched = reached == gOpenWatched;
    }
    // The hook is emptied before it runs, so an open it makes itself can not start it again. The
    // match was settled above, so the hook may move or replace the file without changing it.
    if (gBeforeOpen && watched)
        std::exchange(gBeforeOpen, nullptr)();
    const int fd = real(folder, name, flags, mode);
    // Runs whether or not the open succeeded, and leaves the caller the open's own errno.
    if (gAfterOpen && watched) {
        const int error = errno;
        std::exchange(gAfterOpen, nullptr)();
        errno = error;
    }
    return fd;
}

// A reservation of space notes the file's length as the call leaves it.
extern "C" int fallocate(int fd, int mode, off_t offset, off_t length)
{
    static const auto real = Real<int (*)(int, int, off_t, off_t)>("fallocate");
    const int result = real(fd, mode, offset, length);
    // Punching a hole gives space back rather than reserving it, so it is left out. A reservation
    // that keeps the size, made on an empty file, is logged as "leaving 0 bytes".
    if (gSystemCalls && (mode & FALLOC_FL_PUNCH_HOLE) == 0) {
        const int error = errno;
        struct stat st { };
        ::fstat(fd, &st);
        gSystemCalls->push_back(
            "reserve " + InodeOf(fd) + " leaving " + std::to_string(st.st_size) + " bytes");
        errno = error;
    }
    return result;
}

// The inode is read from the old name before the move, since that name is gone after it.
extern "C" int rename(const char* from, const char* to) noexcept
{
    static const auto real = Real<int (*)(const char*, const char*)>("rename");
    if (gSystemCalls) {
        struct stat st { };
        ::lstat(from, &st);
        gSystemCalls->push_back("rename " + std::to_string(st.st_ino));
    }
    return real(from, to);
}

// The exchange, or the move where nothing stands, is the rename of the
// new file.
extern "C" int renameat2(
    int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) noexcept
{
    static const auto real = Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    // Logged before the hook and before any refusal, so a refused attempt also stands in the log,
    // with the inode that stood there before the hook acted.
    if (gSystemCalls) {
        struct stat st { };
        ::fstatat(fromFolder, from, &st, AT_SYMLINK_NOFOLLOW);
        gSystemCalls->push_back("rename " + std::to_string(st.st_ino));
    }
    if (gBeforeRename)
        std::exchange(gBeforeRename, nullptr)();
    // An exchange is tested first, then a move that may not replace. A rename with neither flag
    // gets 0 here and goes through.
    const int refused = (flags & RENAME_EXCHANGE) != 0 ? gExchangeRefused
        : (flags & RENAME_NOREPLACE) != 0              ? gNoReplaceRefused
                                                       : 0;
    if (refused != 0) {
        errno = refused;
        return -1;
    }
    return real(fromFolder, from, toFolder, to, flags);
}

// A link gives a file without a name its name.
extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) noexcept
{
    static const auto real = Real<int (*)(int, const char*, int, const char*, int)>("linkat");
    if (gSystemCalls) {
        // Looks through a link just where the real call would. A file without a name is linked
        // through its entry in /proc/self/fd, and the log must hold that file's inode, not the
        // entry's.
        struct stat st { };
        ::fstatat(fromFolder, from, &st, (flags & AT_SYMLINK_FOLLOW) != 0 ? 0 : AT_SYMLINK_NOFOLLOW);
        gSystemCalls->push_back("link " + std::to_string(st.st_ino));
    }
    if (gLinkRefused != 0) {
        errno = gLinkRefused;
        return -1;
    }
    return real(fromFolder, from, toFolder, to, flags);
}

namespace zf::test {

ReadsThroughAWriter::ReadsThroughAWriter()
{
    gReadsThroughAWriter = 0;
    gWatchingReads = true;
}

// Closes the copies pwrite made, so that the watch leaves no descriptor behind and the next one
// starts with no writers.
ReadsThroughAWriter::~ReadsThroughAWriter()
{
    gWatchingReads = false;
    for (const int writer : gWriters)
        ::close(writer);
    gWriters.clear();
}

RemovalsOfOpenFiles::RemovalsOfOpenFiles()
{
    gRemovalsOfOpenFiles = 0;
    gWatchingRemovals = true;
}

RemovalsOfOpenFiles::~RemovalsOfOpenFiles()
{
    gWatchingRemovals = false;
}

int RemovalsOfOpenFiles::Count() const
{
    return gRemovalsOfOpenFiles;
}

// Compares standard input with itself, which gives 0 where kcmp works. EBADF only says that
// standard input is closed, so the call itself is there; another error, such as ENOSYS, means that
// no comparison can be relied on.
bool ReadsThroughAWriter::Usable()
{
    return SameOpenFile(STDIN_FILENO, STDIN_FILENO) || errno == EBADF;
}

int ReadsThroughAWriter::Count() const
{
    return gReadsThroughAWriter;
}

// Follows a link, so for a link this is the inode of its target, while the log's entries for a
// rename hold the link's own.
std::string InodeOf(const QString& path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? std::to_string(st.st_ino) : "none";
}

// Keeps the set-user-ID, set-group-ID and sticky bits besides the nine permissions. The mask means
// no real mode can equal the -1 of a failed look.
mode_t ModeOf(const QString& path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return mode_t(-1);
    return st.st_mode & 07777;
}

void SetMode(const QString& path, mode_t mode)
{
    // A failed assertion leaves only this function; the calling test is marked as failed but goes
    // on.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

QString LinkText(const QString& link)
{
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), buffer, sizeof buffer);
    // readlink adds no terminator, so the text is cut to the n bytes it gave. A failure gives a
    // null string.
    return n < 0 ? QString() : QFile::decodeName(QByteArray(buffer, n));
}

QString Reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString OwnersOf(const QString& path)
{
    struct stat st { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("none");
    return QStringLiteral("%1:%2").arg(st.st_uid).arg(st.st_gid);
}

// Gives 0 where nothing stands, which is no file type's value, so it never equals a kind such as
// S_IFIFO.
mode_t KindOf(const QString& path)
{
    struct stat st { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

ChildLimits AsAnOrdinaryUser()
{
    ChildLimits limits;
    limits.withoutPermissionOverride = true;
    limits.groups = { 100, 2000 };
    limits.timeLimitSeconds = 60;
    return limits;
}

// These are 36 bytes against the 9 of "new bytes": written in place without being cut, the file
// would keep 27 old bytes at its end.
const QByteArray kLongerOldBytes = "old bytes, more of them than the new";

QString FolderWithFile(
    const QString& folder, const QString& folderOwners, mode_t folderMode, const QString& owners, mode_t mode)
{
    // The owner is set before the mode because a change of owner can clear the set-user-ID and
    // set-group-ID bits. chmod also gives the exact mode, whatever the umask.
    const auto own = [](const QString& path, const QString& uidGid, mode_t permissions) {
        const QStringList ids = uidGid.split(u':');
        const QByteArray name = QFile::encodeName(path);
        return ::chown(name.constData(), ids[0].toUInt(), ids[1].toUInt()) == 0
            && ::chmod(name.constData(), permissions) == 0;
    };
    const QString file = folder + QStringLiteral("/file.bin");
    // The folder has its final owner and mode before the file is written, so a mode such as 0555
    // needs a caller with root's power over files. Failures throw, since gtest's ASSERT macros can
    // not be used in a function that returns a value.
    if (!QDir().mkpath(folder) || !own(folder, folderOwners, folderMode))
        throw std::runtime_error("can not make " + folder.toStdString());
    WriteFile(file, kLongerOldBytes);
    if (!own(file, owners, mode))
        throw std::runtime_error("can not set the owners of " + file.toStdString());
    return file;
}

// Each action fails where something already stands at the path, so true also shows that the old
// file had been moved away. The link's text is relative and so leads to "file.bin.old" in its own
// folder.
const PutInItsPlace kPutInItsPlace[3] = {
    { "another file",
        [](const QByteArray& path) {
            return QFile(QFile::decodeName(path)).open(QIODevice::WriteOnly | QIODevice::NewOnly);
        },
        S_IFREG },
    { "a pipe", [](const QByteArray& path) { return ::mkfifo(path.constData(), 0666) == 0; }, S_IFIFO },
    { "a link to the old file",
        [](const QByteArray& path) { return ::symlink("file.bin.old", path.constData()) == 0; }, S_IFLNK },
};

const ReplacementFault::Faults kOwnersRefused = { { Step::Chown, EPERM } };

// Hidden and System make the list show dot files, pipes and broken links too, so a leftover of
// those kinds is not missed. An empty argument means the fixture's own folder.
QStringList FileReplacementTest::Entries(const QString& folder) const
{
    return QDir(folder.isEmpty() ? mDir.path() : folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The inode must be taken before the replacement. The comparison works both ways: written in place
// it must be the same, renamed over it must differ.
void FileReplacementTest::ExpectReplaced(const QString& file, const QString& owners, const std::string& inode,
    bool inPlace, const QStringList& entries) const
{
    EXPECT_EQ(ReadFile(file), "new bytes");
    EXPECT_EQ(OwnersOf(file), owners);
    EXPECT_EQ(InodeOf(file) == inode, inPlace);
    EXPECT_EQ(Entries(QFileInfo(file).path()), entries);
}

// The replacement is tried even where a check refused the path, so each line shows whether the two
// agree, as in "passed the check|replaced". Where CheckReplaceable throws, CheckCreatable is not
// asked.
ChildRun FileReplacementTest::CheckAndReplaceInChild(const ChildLimits& limits, const QStringList& paths)
{
    return RunInChild(limits, [&paths](QString& report) {
        for (const QString& path : paths) {
            try {
                ReplacementFile::CheckReplaceable(path);
                ReplacementFile::CheckCreatable(path);
                report += QStringLiteral("passed the check|");
            } catch (const IOException& e) {
                report += e.Message() + u'|';
            }
            try {
                Replace(path, "new bytes");
                report += QStringLiteral("replaced\n");
            } catch (const IOException& e) {
                report += e.Message() + u'\n';
            }
        }
        return 0;
    });
}

void FileReplacementTest::Replace(const QString& path, const QByteArray& data, bool byName)
{
    ReplacementFile file(path);
    file.Open();
    if (byName) {
        // This QFile is closed at the end of the block, which writes out what it still buffers, so
        // all the bytes are in the file before Commit.
        QFile named(file.TemporaryPath());
        ASSERT_TRUE(named.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(named.write(data), data.size());
    } else {
        ASSERT_EQ(file.Device().write(data), data.size());
    }
    file.Commit();
}

// Only the child's report comes back, so its text has to tell success and failure apart.
QString FileReplacementTest::ReplaceAsAnOrdinaryUser(const QString& path, const QByteArray& content)
{
    return RunInChild(AsAnOrdinaryUser(), [&](QString& told) {
        try {
            // Through Write, which raises a failed write: Replace asserts
            // that the write took everything, which in this child would
            // fail nothing and leave "written" to be told.
            ReplacementFile file(path);
            file.Open();
            file.Write(content);
            file.Commit();
            told = QStringLiteral("written");
        } catch (const IOException& e) {
            told = e.Message();
        }
        return 0;
    }).report;
}

// Counts the numbers below 1,024 for which F_GETFD succeeds. Tests compare a count from before
// with one from after, as the process has some open anyway.
int OpenDescriptorCount()
{
    // Each of the first 1,024 is asked, which also works where /proc is
    // hidden.
    int open = 0;
    for (int fd = 0; fd < 1024; ++fd)
        open += ::fcntl(fd, F_GETFD) != -1;
    return open;
}

// Looks through each entry of /proc/self/fd to the open file behind it. Unlike StillOpen it also
// counts descriptors made with O_PATH, and it needs /proc. The descriptor that listed the folder
// may be closed by now; its look then fails and it is passed over.
bool HoldsOpen(const QString& path)
{
    struct stat file { };
    if (::stat(QFile::encodeName(path).constData(), &file) != 0)
        return false;
    const QString folder = QStringLiteral("/proc/self/fd/");
    for (const QString& fd : QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        struct stat held { };
        if (::stat(QFile::encodeName(folder + fd).constData(), &held) == 0 && held.st_dev == file.st_dev
            && held.st_ino == file.st_ino)
            return true;
    }
    return false;
}

} // namespace zf::test
