#include "platform/FileReplacement.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/acl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace zf;
using namespace zf::test;

// This test program's own fsync, fchmod, fchown, acl_set_fd and rename stand
// in front of the libraries': while a log is kept, each notes the file it
// acts on (by inode), then does the real work. The tests see what the system
// was asked to do, and in which order. Its open lets a test act just before
// a file is opened.
namespace {

std::vector<std::string>* gSystemCalls = nullptr;

std::string InodeOf(int fd)
{
    struct stat st { };
    return ::fstat(fd, &st) == 0 ? std::to_string(st.st_ino) : std::string("?");
}

template <typename Function> Function Real(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fsync(int fd)
{
    static const auto real = Real<int (*)(int)>("fsync");
    if (gSystemCalls)
        gSystemCalls->push_back("sync " + InodeOf(fd));
    return real(fd);
}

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

// Runs before the open of `gOpenWatched` that refuses to follow a link (the
// open of a file to be written in place), as another program acting
// between the last look at the file and its open.
QByteArray gOpenWatched;
std::function<void()> gBeforeOpen;

// Only open itself stands in front: a build that turned it into open64
// would never reach the test's action, which the test tells.
extern "C" int open(const char* path, int flags, ...)
{
    static const auto real = Real<int (*)(const char*, int, ...)>("open");
    mode_t mode = 0;
    if (__OPEN_NEEDS_MODE(flags)) {
        va_list args;
        va_start(args, flags);
        mode = mode_t(va_arg(args, int));
        va_end(args);
    }
    if (gBeforeOpen && (flags & O_NOFOLLOW) != 0 && path == gOpenWatched)
        std::exchange(gBeforeOpen, nullptr)();
    return real(path, flags, mode);
}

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

namespace {

using Step = ReplacementFile::Step;

// Keeps the log of the system calls above while it lives.
class SystemCallLog {
public:
    SystemCallLog() { gSystemCalls = &mCalls; }
    ~SystemCallLog() { gSystemCalls = nullptr; }
    SystemCallLog(const SystemCallLog&) = delete;
    SystemCallLog& operator=(const SystemCallLog&) = delete;
    const std::vector<std::string>& Calls() const { return mCalls; }

private:
    std::vector<std::string> mCalls;
};

std::string InodeOf(const QString& path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? std::to_string(st.st_ino) : "none";
}

// Sets the process's umask while it lives.
class Umask {
public:
    explicit Umask(mode_t mask)
        : mPrevious(::umask(mask))
    {
    }
    ~Umask() { ::umask(mPrevious); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t mPrevious;
};

mode_t ModeOf(const QString& path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return mode_t(-1);
    return st.st_mode & 07777;
}

void SetMode(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// What a link says, as it was written.
QString LinkText(const QString& link)
{
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), buffer, sizeof buffer);
    return n < 0 ? QString() : QFile::decodeName(QByteArray(buffer, n));
}

QString Reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A file's owner and group, as "uid:gid".
QString OwnersOf(const QString& path)
{
    struct stat st { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("none");
    return QStringLiteral("%1:%2").arg(st.st_uid).arg(st.st_gid);
}

// What kind of thing stands at a path, not looking through a link.
mode_t KindOf(const QString& path)
{
    struct stat st { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// A user of group 100 who belongs to group 2000 besides, with no power
// over files beyond what their permissions and owners give. Ended after
// a while, should anything wait on a pipe.
ChildLimits AsAnOrdinaryUser()
{
    ChildLimits limits;
    limits.withoutPermissionOverride = true;
    limits.groups = { 100, 2000 };
    limits.timeLimitSeconds = 60;
    return limits;
}

// What the old file holds where it may be written in place: longer than
// the new content, which must not keep its end.
const QByteArray kLongerOldBytes = "old bytes, more of them than the new";

// A folder of its own, with that owner, group and mode, holding "file.bin"
// (kLongerOldBytes) with its owner, group and mode. Gives the file's path.
QString FolderWithFile(
    const QString& folder, const QString& folderOwners, mode_t folderMode, const QString& owners, mode_t mode)
{
    const auto own = [](const QString& path, const QString& uidGid, mode_t permissions) {
        const QStringList ids = uidGid.split(u':');
        const QByteArray name = QFile::encodeName(path);
        return ::chown(name.constData(), ids[0].toUInt(), ids[1].toUInt()) == 0
            && ::chmod(name.constData(), permissions) == 0;
    };
    const QString file = folder + QStringLiteral("/file.bin");
    if (!QDir().mkpath(folder) || !own(folder, folderOwners, folderMode))
        throw std::runtime_error("can not make " + folder.toStdString());
    WriteFile(file, kLongerOldBytes);
    if (!own(file, owners, mode))
        throw std::runtime_error("can not set the owners of " + file.toStdString());
    return file;
}

// What another program may put at a file's path once the file was moved
// away (to "file.bin.old"), and the kind of thing that then stands there.
struct PutInItsPlace {
    const char* what;
    std::function<bool(const QByteArray& path)> put;
    mode_t kind;
};
const PutInItsPlace kPutInItsPlace[] = {
    { "another file",
        [](const QByteArray& path) {
            return QFile(QFile::decodeName(path)).open(QIODevice::WriteOnly | QIODevice::NewOnly);
        },
        S_IFREG },
    { "a pipe", [](const QByteArray& path) { return ::mkfifo(path.constData(), 0666) == 0; }, S_IFIFO },
    { "a link to the old file",
        [](const QByteArray& path) { return ::symlink("file.bin.old", path.constData()) == 0; }, S_IFLNK },
};

// Points the system's temporary folder (TMPDIR) at a folder of its own
// while it lives, where a test sees what waits there.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const QString& path)
        : mHad(qEnvironmentVariableIsSet("TMPDIR"))
        , mPrevious(qgetenv("TMPDIR"))
    {
        QDir().mkpath(path);
        qputenv("TMPDIR", QFile::encodeName(path));
    }
    ~TemporaryFolder()
    {
        if (mHad)
            qputenv("TMPDIR", mPrevious);
        else
            qunsetenv("TMPDIR");
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

private:
    bool mHad;
    QByteArray mPrevious;
};

// As root, who may give any file its owners, a file of user 1001 is
// written in place where the call that gives the owners fails.
const ReplacementFault::Faults kOwnersRefused = { { Step::Chown, EPERM } };

class FileReplacementTest : public TempDirTest {
protected:
    QStringList Entries(const QString& folder = QString()) const
    {
        return QDir(folder.isEmpty() ? mDir.path() : folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // The file holds the new bytes and is otherwise as it was: the same
    // owners, the same inode where it was written in place (a new one where
    // another was renamed over it), and its folder holds `entries` alone.
    void ExpectReplaced(const QString& file, const QString& owners, const std::string& inode, bool inPlace,
        const QStringList& entries = { "file.bin" }) const
    {
        EXPECT_EQ(ReadFile(file), "new bytes");
        EXPECT_EQ(OwnersOf(file), owners);
        EXPECT_EQ(InodeOf(file) == inode, inPlace);
        EXPECT_EQ(Entries(QFileInfo(file).path()), entries);
    }

    // In a child under the limits, for each path: what the checks made
    // before an export's work say of it, then what replacing it does; each
    // as "passed the check" or "replaced", else the error's message, the
    // two joined by '|', a line each.
    static ChildRun CheckAndReplaceInChild(const ChildLimits& limits, const QStringList& paths)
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

    // Replaces the file at path with data, written through the device or,
    // as a library that writes by name does, through the new file's path.
    static void Replace(const QString& path, const QByteArray& data, bool byName = false)
    {
        ReplacementFile file(path);
        file.Open();
        if (byName) {
            QFile named(file.TemporaryPath());
            ASSERT_TRUE(named.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(named.write(data), data.size());
        } else {
            ASSERT_EQ(file.Device().write(data), data.size());
        }
        file.Commit();
    }
};

TEST_F(FileReplacementTest, TheOldFilesPermissionsAreKept)
{
    const mode_t modes[] = { 0600, 0640, 0755, 0444, 0666 };
    for (const bool byName : { false, true }) {
        for (const mode_t mode : modes) {
            SCOPED_TRACE(
                QStringLiteral("%1 %2").arg(mode, 0, 8).arg(byName ? "by name" : "by device").toStdString());
            const QString path = PathFor("out.bin");
            WriteFile(path, "old bytes");
            SetMode(path, mode);
            Replace(path, "new bytes", byName);
            EXPECT_EQ(ReadFile(path), "new bytes");
            EXPECT_EQ(ModeOf(path), mode);
            EXPECT_EQ(Entries(), QStringList { "out.bin" });
        }
    }
}

TEST_F(FileReplacementTest, ANewFileGetsThePermissionsOfAnyNewFile)
{
    for (const mode_t mask : { 022, 077, 002, 0 }) {
        SCOPED_TRACE(mask);
        const Umask umask(mask);
        const QString path = PathFor(QStringLiteral("new%1.bin").arg(mask));
        Replace(path, "data");
        EXPECT_EQ(ReadFile(path), "data");
        EXPECT_EQ(ModeOf(path), 0666 & ~mask);
    }
}

TEST_F(FileReplacementTest, ALinkStaysAndTheFileItNamesIsReplaced)
{
    ASSERT_TRUE(QDir(mDir.path()).mkpath("links"));
    ASSERT_TRUE(QDir(mDir.path()).mkpath("files"));
    const QString links = PathFor("links");
    const QString files = PathFor("files");
    const struct {
        const char* what;
        QStringList chain; // each link's text, from the one written to onwards
    } cases[] = {
        { "absolute link", { files + "/a.bin" } },
        { "relative link into another folder", { "../files/b.bin" } },
        { "relative link beside it", { "c.bin" } },
        { "chain of two", { "hop.lnk", files + "/d.bin" } },
        { "chain of two, relative", { "../files/hop2.lnk", "e.bin" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each link sits in the folder the previous one leads to.
        QString link = links + "/target.lnk";
        QString folder = links;
        QStringList linkPaths;
        for (const QString& text : c.chain) {
            ASSERT_EQ(::symlink(QFile::encodeName(text).constData(), QFile::encodeName(link).constData()), 0);
            linkPaths << link;
            const QString next = text.startsWith('/') ? text : folder + "/" + text;
            folder = QFileInfo(next).absolutePath();
            link = next;
        }
        const QString file = link;
        WriteFile(file, "old");
        SetMode(file, 0600);
        EXPECT_EQ(QFileInfo(ReplacementFile::ResolvedTarget(linkPaths[0])).canonicalFilePath(),
            QFileInfo(file).canonicalFilePath());

        Replace(linkPaths[0], "new");
        for (int i = 0; i < linkPaths.size(); ++i) {
            EXPECT_TRUE(QFileInfo(linkPaths[i]).isSymLink()) << linkPaths[i].toStdString();
            EXPECT_EQ(LinkText(linkPaths[i]), c.chain[i]);
        }
        EXPECT_EQ(ReadFile(file), "new");
        EXPECT_EQ(ModeOf(file), 0600);
        // No new file is left in either folder.
        for (const QString& f : { links, files })
            for (const QString& name : Entries(f))
                EXPECT_FALSE(name.endsWith(".tmp")) << name.toStdString();
        for (const QString& l : linkPaths)
            QFile::remove(l);
        QFile::remove(file);
    }
    EXPECT_TRUE(Entries(links).isEmpty()) << Entries(links).join(", ").toStdString();
    EXPECT_TRUE(Entries(files).isEmpty()) << Entries(files).join(", ").toStdString();
}

// A link that names nothing gets its file where it points, as a write
// through it would; a chain of links that never ends is refused.
TEST_F(FileReplacementTest, ADanglingLinkGetsItsFileAndALoopIsRefused)
{
    const QString link = PathFor("dangling.lnk");
    ASSERT_TRUE(QFile::link("made.bin", link));
    Replace(link, "made");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadFile(PathFor("made.bin")), "made");

    ASSERT_TRUE(QFile::link(PathFor("loop2.lnk"), PathFor("loop1.lnk")));
    ASSERT_TRUE(QFile::link(PathFor("loop1.lnk"), PathFor("loop2.lnk")));
    EXPECT_TRUE(ReplacementFile::ResolvedTarget(PathFor("loop1.lnk")).isEmpty());
    ReplacementFile file(PathFor("loop1.lnk"));
    try {
        file.Open();
        FAIL() << "a loop of links was opened";
    } catch (const IOException& e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("Unable to create the file %1: %2")
                .arg(QDir::toNativeSeparators(PathFor("loop1.lnk")), Reason(ELOOP)));
    }
    EXPECT_EQ(Entries(), QStringList({ "dangling.lnk", "loop1.lnk", "loop2.lnk", "made.bin" }));
}

TEST_F(FileReplacementTest, ANewFileThatCanNotBeMadeIsToldWithItsReason)
{
    const QString path = PathFor("no such folder/out.bin");
    ReplacementFile file(path);
    try {
        file.Open();
        FAIL() << "opened in a missing folder";
    } catch (const IOException& e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("Unable to create the file %1: %2")
                .arg(QDir::toNativeSeparators(path), Reason(ENOENT)));
        EXPECT_EQ(file.ErrorString(), Reason(ENOENT));
    }
    EXPECT_TRUE(Entries().isEmpty());

    ReplacementFile unnamed { QString() };
    EXPECT_THROW(unnamed.Open(), IOException);
    EXPECT_EQ(unnamed.ErrorString(), Reason(ENOENT));
}

// A replacement that fails at any step leaves the old file as it was, bytes
// and permissions, and no new file beside it. What the old file's
// permissions are must be known: a new file that took the permissions of
// any new file could be read by more people than the old one.
TEST_F(FileReplacementTest, AFailureAtAnyStepKeepsTheOldFileAndLeavesNothing)
{
    const QString create = QStringLiteral("Unable to create the file %1: %2");
    const QString write = QStringLiteral("Unable to write the file %1: %2");
    const struct {
        const char* what;
        Step step;
        int error;
        const QString& message;
    } cases[] = {
        { "old file's permissions unknown", Step::Stat, EACCES, create },
        { "sync", Step::Sync, ENOSPC, write },
        { "rename", Step::Rename, EXDEV, write },
    };
    const QString path = PathFor("out.bin");
    for (const auto& c : cases) {
        for (const bool byName : { false, true }) {
            SCOPED_TRACE(std::string(c.what) + (byName ? " by name" : " by device"));
            WriteFile(path, "old bytes");
            SetMode(path, 0640);
            const ReplacementFault fault(c.step, c.error);
            try {
                Replace(path, "new bytes", byName);
                FAIL() << "the replacement reported success";
            } catch (const IOException& e) {
                EXPECT_EQ(e.Message(), c.message.arg(QDir::toNativeSeparators(path), Reason(c.error)));
            }
            EXPECT_EQ(ReadFile(path), "old bytes");
            EXPECT_EQ(ModeOf(path), 0640);
            EXPECT_EQ(Entries(), QStringList { "out.bin" });
        }
    }
    // With the fault gone the same replacement goes through.
    Replace(path, "new bytes");
    EXPECT_EQ(ReadFile(path), "new bytes");
    EXPECT_EQ(ModeOf(path), 0640);
}

// A new file that replaces one is made private and given the old file's
// owners, then its access list (and so its mode), before a byte is written;
// a new file where none stood is made as any other, and nothing is changed
// on it. Either is on the disk before it takes the old one's place: a crash
// never leaves the content readable by more people than the old file, nor
// an empty file in its place.
TEST_F(FileReplacementTest, TheNewFileIsPrivateThenAsOpenAsTheOldAndSyncedBeforeTheRename)
{
    const struct {
        const char* what;
        mode_t oldMode; // 0: no old file
        mode_t mask;
        mode_t expected;
    } cases[] = {
        { "private", 0600, 022, 0600 },
        { "group", 0640, 077, 0640 },
        { "read-only, for one who may write it", 0444, 022, 0444 },
        { "new, usual mask", 0, 022, 0644 },
        { "new, private mask", 0, 077, 0600 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Umask umask(c.mask);
        const QString path = PathFor("out.bin");
        QFile::remove(path);
        if (c.oldMode != 0) {
            WriteFile(path, "old bytes");
            SetMode(path, c.oldMode);
        }
        SystemCallLog log;
        ReplacementFile file(path);
        file.Open();
        const std::string inode = InodeOf(file.TemporaryPath());
        EXPECT_EQ(ReadFile(file.TemporaryPath()), "");
        EXPECT_EQ(ModeOf(file.TemporaryPath()), c.expected);
        file.Write("new bytes");
        file.Commit();
        std::vector<std::string> expected;
        if (c.oldMode != 0)
            expected = { "chown " + inode, "access list " + inode + " 600" };
        expected.insert(
            expected.end(), { "sync " + inode, "rename " + inode, "sync " + InodeOf(mDir.path()) });
        EXPECT_EQ(log.Calls(), expected);
        EXPECT_EQ(ReadFile(path), "new bytes");
        EXPECT_EQ(ModeOf(path), c.expected);
        EXPECT_EQ(Entries(), QStringList { "out.bin" });
    }
}

// A file the user may not write is refused and stays as it is, as the
// system would refuse to write it in place. Tests run as root, who may write
// any file: the replacement runs in a child process without that power.
TEST_F(FileReplacementTest, AFileTheUserMayNotWriteIsRefusedAndKept)
{
    const QString locked = PathFor("locked.bin");
    const QString open = PathFor("open.bin");
    WriteFile(locked, "old bytes");
    SetMode(locked, 0444);
    WriteFile(open, "old bytes");
    SetMode(open, 0644);
    ChildLimits limits;
    limits.withoutPermissionOverride = true;
    const ChildRun run = RunInChild(limits, [&](QString& report) {
        // A file the user may write is replaced all the same.
        Replace(open, "new bytes");
        try {
            Replace(locked, "new bytes");
            return 1;
        } catch (const IOException& e) {
            report = e.Message();
            return 0;
        }
    });
    EXPECT_EQ(run.code, 0) << "1: the file was replaced";
    const QString native = QDir::toNativeSeparators(locked);
    EXPECT_EQ(run.report,
        QStringLiteral("Unable to create the file %1: Existing file %1 is not writable").arg(native));
    EXPECT_EQ(ReadFile(locked), "old bytes");
    EXPECT_EQ(ModeOf(locked), 0444);
    EXPECT_EQ(ReadFile(open), "new bytes");
    EXPECT_EQ(Entries(), QStringList({ "locked.bin", "open.bin" }));
}

TEST_F(FileReplacementTest, AnAbandonedReplacementLeavesNothing)
{
    const QString path = PathFor("out.bin");
    WriteFile(path, "old bytes");
    {
        ReplacementFile file(path);
        file.Open();
        ASSERT_EQ(file.Device().write("new bytes"), 9);
        // The new file stands beside the old one, hidden, until it is committed.
        const QStringList during = Entries();
        ASSERT_EQ(during.size(), 2) << during.join(", ").toStdString();
        EXPECT_TRUE(during.contains(QFileInfo(file.TemporaryPath()).fileName()));
        EXPECT_TRUE(QFileInfo(file.TemporaryPath()).fileName().startsWith(".out.bin."));
    }
    EXPECT_EQ(ReadFile(path), "old bytes");
    EXPECT_EQ(Entries(), QStringList { "out.bin" });

    // Discarded by hand, and never opened: the same.
    ReplacementFile discarded(path);
    discarded.Open();
    discarded.Discard();
    {
        ReplacementFile neverOpened(path);
    }
    EXPECT_EQ(Entries(), QStringList { "out.bin" });
    EXPECT_THROW(discarded.Commit(), IOException);
    EXPECT_EQ(ReadFile(path), "old bytes");
}

// A replaced file belongs to whom it belonged: the new file is given the
// old one's owner and group. Where this user can not give them (another
// user's file, a group the user is not in), the old file takes the content
// into itself, which keeps its owners, its inode and its every name. Run as
// an ordinary user of groups 100 and 2000.
TEST_F(FileReplacementTest, AReplacedFileKeepsItsOwnersOrIsWrittenInPlace)
{
    const struct {
        const char* what;
        const char* folderOwners;
        mode_t folderMode;
        const char* owners;
        mode_t mode;
        bool inPlace;
    } cases[] = {
        { "a file of the other group the user is in", "0:0", 0777, "0:2000", 0640, false },
        { "in a setgid folder of a third group", "0:3000", 02777, "0:2000", 0640, false },
        { "another user's file", "0:0", 0777, "1001:2000", 0660, true },
        { "another user's file in a sticky folder", "1002:1002", 01777, "1001:1001", 0666, true },
        { "a file of a group the user is not in", "0:0", 0777, "0:3000", 0660, true },
    };
    QStringList files;
    std::vector<std::string> inodes;
    for (const auto& c : cases) {
        files << FolderWithFile(
            PathFor(QString::number(files.size())), c.folderOwners, c.folderMode, c.owners, c.mode);
        // A second name for the file, which only writing in place keeps on it.
        ASSERT_EQ(::link(QFile::encodeName(files.back()).constData(),
                      QFile::encodeName(files.back() + "2").constData()),
            0);
        inodes.push_back(InodeOf(files.back()));
    }
    const ChildRun run = RunInChild(AsAnOrdinaryUser(), [&](QString& report) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            SystemCallLog log;
            try {
                Replace(files[int(i)], "new bytes");
                // Written in place, the old file itself is on the disk
                // before the new one is removed.
                const auto& calls = log.Calls();
                const bool synced = std::find(calls.begin(), calls.end(), "sync " + inodes[i]) != calls.end();
                report += synced ? QStringLiteral("replaced, the old file synced\n")
                                 : QStringLiteral("replaced\n");
            } catch (const IOException& e) {
                report += e.Message() + u'\n';
            }
        }
        return 0;
    });
    ASSERT_EQ(run.code, 0);
    QString expected;
    for (const auto& c : cases)
        expected
            += c.inPlace ? QStringLiteral("replaced, the old file synced\n") : QStringLiteral("replaced\n");
    EXPECT_EQ(run.report, expected);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const QString& file = files[int(i)];
        SCOPED_TRACE(c.what);
        ExpectReplaced(file, c.owners, inodes[i], c.inPlace, { "file.bin", "file.bin2" });
        EXPECT_EQ(ModeOf(file), c.mode);
        if (c.inPlace) {
            EXPECT_EQ(ReadFile(file + "2"), "new bytes");
        }
    }
}

// A file to be written in place must still be the one Open found: one put
// at its path meanwhile (another file, a pipe, a link to the old file) is
// neither written nor opened, and the old file keeps its content.
TEST_F(FileReplacementTest, OnlyTheFileOpenFoundIsWrittenInPlace)
{
    const auto& cases = kPutInItsPlace;
    QStringList files;
    for (const auto& c : cases) {
        (void)c;
        files << FolderWithFile(PathFor(QString::number(files.size())), "0:0", 0777, "0:3000", 0660);
    }
    const ChildRun run = RunInChild(AsAnOrdinaryUser(), [&](QString& report) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            const QString& file = files[int(i)];
            ReplacementFile replacement(file);
            replacement.Open();
            replacement.Write("new bytes");
            const QByteArray name = QFile::encodeName(file);
            if (::rename(name.constData(), (name + ".old").constData()) != 0 || !cases[i].put(name))
                return 1;
            try {
                replacement.Commit();
                report += QStringLiteral("written\n");
            } catch (const IOException& e) {
                report += e.Message() + u'\n';
            }
        }
        return 0;
    });
    ASSERT_EQ(run.code, 0) << "1: the file could not be moved";
    QString expected;
    for (const QString& file : files)
        expected += QStringLiteral("Unable to write the file %1: Another file has taken its place since the "
                                   "export began\n")
                        .arg(QDir::toNativeSeparators(file));
    EXPECT_EQ(run.report, expected);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const QString& file = files[int(i)];
        EXPECT_EQ(ReadFile(file + ".old"), kLongerOldBytes);
        EXPECT_EQ(KindOf(file), cases[i].kind);
        EXPECT_EQ(Entries(QFileInfo(file).path()), QStringList({ "file.bin", "file.bin.old" }));
    }
}

// Once writing in place has begun, the old content is gone: a failure then
// says the file may now be incomplete. No new file is left beside it, and
// the file keeps its owners and its inode.
TEST_F(FileReplacementTest, AFailureWhileWritingInPlaceSaysTheFileMayBeIncomplete)
{
    const struct {
        const char* what;
        Step step;
        int error;
    } cases[] = {
        { "a write", Step::Copy, ENOSPC },
        { "the sync", Step::Sync, EIO },
    };
    QStringList files;
    std::vector<std::string> inodes;
    for (const auto& c : cases) {
        (void)c;
        files << FolderWithFile(PathFor(QString::number(files.size())), "0:0", 0777, "1001:2000", 0660);
        inodes.push_back(InodeOf(files.back()));
    }
    const ChildRun run = RunInChild(AsAnOrdinaryUser(), [&](QString& report) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            const ReplacementFault fault(cases[i].step, cases[i].error);
            ReplacementFile replacement(files[int(i)]);
            try {
                replacement.Open();
                replacement.Write("new bytes");
                replacement.Commit();
                report += QStringLiteral("written\n");
            } catch (const IOException& e) {
                report += e.Message() + u'|' + replacement.ErrorString() + u'\n';
            }
        }
        return 0;
    });
    ASSERT_EQ(run.code, 0);
    QString expected;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QString reason = Reason(cases[i].error) + "; the file may now be incomplete";
        expected += QStringLiteral("Unable to write the file %1: %2|%2\n")
                        .arg(QDir::toNativeSeparators(files[int(i)]), reason);
    }
    EXPECT_EQ(run.report, expected);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(OwnersOf(files[int(i)]), "1001:2000");
        EXPECT_EQ(InodeOf(files[int(i)]), inodes[i]);
        EXPECT_EQ(Entries(QFileInfo(files[int(i)]).path()), QStringList { "file.bin" });
    }
}

// Who may read a replaced file stays exactly as it was: a user its access
// list keeps out stays out, one it lets in stays in, and a file with no
// list beyond its mode takes none from its folder's default list.
TEST_F(FileReplacementTest, AReplacedFileKeepsItsAccessListExactly)
{
    const struct {
        const char* what;
        const char* list;
        const char* folderDefault; // "": none
    } cases[] = {
        { "a user kept out", "u::rw-,u:1001:---,g::r--,m::r--,o::r--", "" },
        { "a user let in", "u::rw-,u:1001:rw-,g::---,m::rw-,o::---", "" },
        { "no list, in a folder whose default list gives more", "u::rw-,g::r--,o::---",
            "u::rwx,u:1001:rwx,g::rwx,m::rwx,o::rwx" },
    };
    for (const bool byName : { false, true }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (byName ? " by name" : " by device"));
            const QString folder = PathFor(QStringLiteral("%1%2").arg(&c - cases).arg(byName));
            ASSERT_TRUE(QDir().mkpath(folder));
            if (*c.folderDefault) {
                ASSERT_NO_FATAL_FAILURE(SetAccessList(folder, c.folderDefault, true));
            }
            const QString path = folder + "/out.bin";
            WriteFile(path, "old bytes");
            ASSERT_NO_FATAL_FAILURE(SetAccessList(path, c.list));
            Replace(path, "new bytes", byName);
            EXPECT_EQ(ReadFile(path), "new bytes");
            EXPECT_EQ(AccessList(path), c.list);
            EXPECT_EQ(Entries(folder), QStringList { "out.bin" });
        }
    }
}

// A new file where none stood gets what any new file in its folder gets:
// the folder's default access list where it has one, the umask where not.
TEST_F(FileReplacementTest, ANewFileGetsWhatItsFolderGives)
{
    const struct {
        const char* what;
        const char* folderDefault; // "": none
        const char* expected;
    } cases[] = {
        { "group and others given nothing", "u::rwx,g::---,o::---", "u::rw-,g::---,o::---" },
        { "a user given rw", "u::rwx,u:1001:rw-,g::r-x,m::rwx,o::---",
            "u::rw-,u:1001:rw-,g::r-x,m::rw-,o::---" },
        { "no default list", "", "u::rw-,g::r--,o::r--" },
    };
    const Umask umask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = PathFor(QString::number(&c - cases));
        ASSERT_TRUE(QDir().mkpath(folder));
        if (*c.folderDefault) {
            ASSERT_NO_FATAL_FAILURE(SetAccessList(folder, c.folderDefault, true));
        }
        Replace(folder + "/out.bin", "new bytes");
        EXPECT_EQ(AccessList(folder + "/out.bin"), c.expected);
        // As a file any program makes there.
        const int fd = ::open(QFile::encodeName(folder + "/plain.bin").constData(), O_CREAT | O_WRONLY, 0666);
        ASSERT_GE(fd, 0);
        ::close(fd);
        EXPECT_EQ(AccessList(folder + "/plain.bin"), c.expected);
    }
}

// Only a plain file is replaced. A pipe, a socket or a device, also at the
// end of a link, and a file that takes writes only at its end or none at
// all, are refused before anything is made, and never opened (opening a
// pipe waits for a reader): the same by the check made beforehand and by
// Open.
TEST_F(FileReplacementTest, ATargetThatIsNoPlainWritableFileIsRefusedUnopened)
{
    const QString notRegular = QStringLiteral("Existing file %1 is not a regular file");
    const QString notWritable = QStringLiteral("Existing file %1 is not writable");
    const QString appendOnly = QStringLiteral("Existing file %1 is append-only");
    const struct {
        const char* what;
        std::function<bool(const QByteArray& path)> make;
        int flags; // FS_*_FL set on what was made
        const QString& reason;
    } cases[] = {
        { "a named pipe", [](const QByteArray& path) { return ::mkfifo(path.constData(), 0666) == 0; }, 0,
            notRegular },
        { "a socket",
            [](const QByteArray& path) {
                sockaddr_un address {};
                address.sun_family = AF_UNIX;
                std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                const bool bound
                    = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
                ::close(fd);
                return bound;
            },
            0, notRegular },
        { "a device like /dev/null",
            [](const QByteArray& path) {
                return ::mknod(path.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
            },
            0, notRegular },
        { "a link to a named pipe",
            [](const QByteArray& path) {
                return ::mkfifo((path + ".fifo").constData(), 0666) == 0
                    && ::symlink((path + ".fifo").constData(), path.constData()) == 0;
            },
            0, notRegular },
        { "an append-only file",
            [](const QByteArray& path) { return QFile(QFile::decodeName(path)).open(QIODevice::WriteOnly); },
            FS_APPEND_FL, appendOnly },
        { "an immutable file",
            [](const QByteArray& path) { return QFile(QFile::decodeName(path)).open(QIODevice::WriteOnly); },
            FS_IMMUTABLE_FL, notWritable },
    };
    QStringList paths;
    std::vector<std::unique_ptr<FileFlags>> flags;
    for (const auto& c : cases) {
        paths << PathFor(QStringLiteral("target%1").arg(&c - cases));
        ASSERT_TRUE(c.make(QFile::encodeName(paths.back()))) << c.what << ": " << std::strerror(errno);
        if (c.flags != 0) {
            flags.push_back(std::make_unique<FileFlags>(paths.back(), c.flags));
            ASSERT_TRUE(*flags.back());
        }
    }
    const QStringList before = Entries();
    // Root, who would replace any of them; ended should anything wait.
    ChildLimits limits;
    limits.timeLimitSeconds = 60;
    const ChildRun run = CheckAndReplaceInChild(limits, paths);
    ASSERT_EQ(run.code, 0);
    const QStringList report = run.report.split(u'\n');
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const QString reason = cases[i].reason.arg(QDir::toNativeSeparators(paths[int(i)]));
        EXPECT_EQ(report.value(int(i)),
            reason
                + QStringLiteral("|Unable to create the file %1: %2")
                      .arg(QDir::toNativeSeparators(paths[int(i)]), reason));
    }
    EXPECT_EQ(Entries(), before);
    EXPECT_EQ(KindOf(paths[0]), S_IFIFO);
    EXPECT_EQ(KindOf(paths[1]), S_IFSOCK);
    EXPECT_EQ(KindOf(paths[2]), S_IFCHR);
    EXPECT_EQ(KindOf(paths[3] + ".fifo"), S_IFIFO);
}

// Whatever keeps the new file from being given the old one's owners, group
// or access list, the old file takes the content into itself, unless the
// new file already has what the failed call would have given it. A file
// system that keeps no access lists gets the mode alone. Either way the
// file ends as it was but for its content.
TEST_F(FileReplacementTest, WhateverKeepsTheOwnersOrListFromTheNewFileLeadsToWritingInPlace)
{
    const struct {
        const char* what;
        const char* owners;
        const char* list; // the old file's, its mode included
        ReplacementFault::Faults faults;
        bool inPlace;
    } cases[] = {
        { "the owners refused, which the new file has already", "0:0", "u::rw-,g::---,o::---",
            { { Step::Chown, EINVAL } }, false },
        { "the owners refused: another user's file", "1001:1001", "u::rw-,g::r--,o::r--",
            { { Step::Chown, EINVAL } }, true },
        { "the owners refused: a group the new file lacks", "0:3000", "u::rw-,g::rw-,o::---",
            { { Step::Chown, EPERM } }, true },
        { "no access lists: the mode alone", "0:0", "u::rw-,g::r--,o::---",
            { { Step::AccessList, EOPNOTSUPP } }, false },
        { "no access lists, the mode refused, which the new file has already", "0:0", "u::rw-,g::---,o::---",
            { { Step::AccessList, EOPNOTSUPP }, { Step::Mode, EPERM } }, false },
        { "no access lists, the mode refused", "0:0", "u::rw-,g::r--,o::---",
            { { Step::AccessList, EOPNOTSUPP }, { Step::Mode, EPERM } }, true },
        { "no access lists, and a list beyond the mode", "0:0", "u::rw-,u:1001:r--,g::---,m::r--,o::---",
            { { Step::AccessList, EOPNOTSUPP } }, true },
        { "the list refused, which the new file has already", "0:0", "u::rw-,g::---,o::---",
            { { Step::AccessList, EINVAL } }, false },
        { "the list refused, one the new file lacks", "0:0", "u::rw-,u:1001:r--,g::---,m::r--,o::---",
            { { Step::AccessList, EINVAL } }, true },
    };
    const TemporaryFolder waiting(PathFor("waiting"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file
            = FolderWithFile(PathFor(QString::number(&c - cases)), "0:0", 0777, c.owners, 0600);
        ASSERT_NO_FATAL_FAILURE(SetAccessList(file, c.list));
        const std::string inode = InodeOf(file);
        {
            const ReplacementFault fault(c.faults);
            Replace(file, "new bytes");
        }
        ExpectReplaced(file, c.owners, inode, c.inPlace);
        EXPECT_EQ(AccessList(file), c.list);
    }
    EXPECT_EQ(Entries(PathFor("waiting")), QStringList());
}

// A file written in place needs no new file beside it: the content waits
// in a file without a name in the system's temporary folder (or, where its
// file system makes none, in one whose name is removed at once), so that
// nothing is left anywhere, whatever fails, and also while the export runs.
TEST_F(FileReplacementTest, WritingInPlaceLeavesNoFileAnywhere)
{
    const QString create = QStringLiteral("Unable to create the file %1: %2");
    const QString write = QStringLiteral("Unable to write the file %1: %2");
    const struct {
        const char* what;
        ReplacementFault::Faults faults;
        QString message; // %1 the file, %2 the fault's reason; empty: written
    } cases[] = {
        { "a file without a name", {}, QString() },
        { "a named file, its name removed at once", { { Step::Unnamed, EOPNOTSUPP } }, QString() },
        { "no file can be made to wait in", { { Step::Unnamed, EACCES } }, create },
        { "the space refused", { { Step::Reserve, ENOSPC } }, write },
        { "the copy failing", { { Step::Copy, EIO } }, write + "; the file may now be incomplete" },
    };
    const QString waiting = PathFor("waiting");
    const TemporaryFolder temporary(waiting);
    for (const bool byName : { false, true }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (byName ? " by name" : " by device"));
            const QString file = FolderWithFile(
                PathFor(QStringLiteral("%1%2").arg(&c - cases).arg(byName)), "0:0", 0777, "1001:1001", 0644);
            const QString folder = QFileInfo(file).path();
            ReplacementFault::Faults faults = kOwnersRefused;
            faults.insert(faults.end(), c.faults.begin(), c.faults.end());
            const ReplacementFault fault(faults);
            const int error = c.faults.empty() ? 0 : c.faults.back().second;
            try {
                ReplacementFile replacement(file);
                replacement.Open();
                if (byName) {
                    QFile named(replacement.TemporaryPath());
                    ASSERT_TRUE(named.open(QIODevice::WriteOnly | QIODevice::Truncate));
                    ASSERT_EQ(named.write("new bytes"), 9);
                } else {
                    replacement.Write("new bytes");
                }
                EXPECT_EQ(Entries(waiting), QStringList());
                EXPECT_EQ(Entries(folder), QStringList { "file.bin" });
                replacement.Commit();
                EXPECT_TRUE(c.message.isEmpty()) << "written";
                EXPECT_EQ(ReadFile(file), "new bytes");
            } catch (const IOException& e) {
                EXPECT_EQ(e.Message(), c.message.arg(QDir::toNativeSeparators(file), Reason(error)));
                if (c.faults.back().first != Step::Copy) {
                    EXPECT_EQ(ReadFile(file), kLongerOldBytes);
                }
            }
            EXPECT_EQ(OwnersOf(file), "1001:1001");
            EXPECT_EQ(Entries(waiting), QStringList());
            EXPECT_EQ(Entries(folder), QStringList { "file.bin" });
        }
    }
}

// The content is copied into the old file whole, in as many pieces as it
// takes, and the old file is cut to its length, whichever is longer.
TEST_F(FileReplacementTest, AFileWrittenInPlaceHoldsTheWholeContentAndNoMore)
{
    const qsizetype piece = 64 * 1024;
    const struct {
        qsizetype oldSize;
        qsizetype newSize;
    } cases[] = {
        { 100, 0 },
        { 100, piece },
        { 100, piece + 1 },
        { 100, 3 * piece + 12345 },
        { 5 * piece, 2 * piece - 7 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 over %2 bytes").arg(c.newSize).arg(c.oldSize).toStdString());
        const QString file = PathFor(QStringLiteral("file%1.bin").arg(&c - cases));
        WriteFile(file, Noise(c.oldSize).toLatin1());
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 1001, 1001), 0);
        const std::string inode = InodeOf(file);
        const QByteArray content = Noise(c.newSize).toLatin1();
        {
            const ReplacementFault fault(kOwnersRefused);
            Replace(file, content);
        }
        EXPECT_EQ(InodeOf(file), inode);
        EXPECT_TRUE(ReadFile(file) == content);
    }
}

// Before the first byte of the old file is overwritten, its new length is
// reserved in it: a disk too full for the content says so, and the old
// file stays as it was. A file system that can not reserve space is
// written all the same.
TEST_F(FileReplacementTest, TheSpaceIsReservedBeforeTheOldFileIsOverwritten)
{
    const struct {
        const char* what;
        int error;
        bool written;
    } cases[] = {
        { "no space", ENOSPC, false },
        { "a quota reached", EDQUOT, false },
        { "no reservation on this file system", EOPNOTSUPP, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file
            = FolderWithFile(PathFor(QString::number(&c - cases)), "0:0", 0777, "1001:1001", 0644);
        ReplacementFault::Faults faults = kOwnersRefused;
        faults.push_back({ Step::Reserve, c.error });
        const ReplacementFault fault(faults);
        try {
            Replace(file, "new bytes");
            EXPECT_TRUE(c.written);
        } catch (const IOException& e) {
            EXPECT_FALSE(c.written);
            EXPECT_EQ(e.Message(),
                QStringLiteral("Unable to write the file %1: %2")
                    .arg(QDir::toNativeSeparators(file), Reason(c.error)));
        }
        EXPECT_EQ(ReadFile(file), c.written ? QByteArray("new bytes") : kLongerOldBytes);
    }
}

// On a real disk too small for the content, another user's file is not
// touched: a small tmpfs, mounted in a mount namespace of the test's own.
TEST_F(FileReplacementTest, AFullDiskIsToldBeforeAnotherUsersFileIsOverwritten)
{
    const QString disk = PathFor("disk");
    ASSERT_TRUE(QDir().mkpath(disk));
    ASSERT_EQ(::chmod(QFile::encodeName(mDir.path()).constData(), 0755), 0);
    const QByteArray old = Noise(40 * 1024).toLatin1();
    const QByteArray content = Noise(90 * 1024).toLatin1();
    const QString file = disk + "/file.bin";
    constexpr int kNoDisk = 122; // the child's code where no tmpfs can be mounted
    // Root makes the disk and the file; the replacement runs as an ordinary
    // user in a child of its own. What the child saw is checked here, in
    // the mount namespace that has the disk.
    ChildLimits root;
    root.timeLimitSeconds = 60;
    const ChildRun run = RunInChild(root, [&](QString& report) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=64k,mode=0777") != 0) {
            report = QString::fromLocal8Bit(std::strerror(errno));
            return kNoDisk;
        }
        WriteFile(file, old);
        if (::chown(QFile::encodeName(file).constData(), 1001, 1001) != 0
            || ::chmod(QFile::encodeName(file).constData(), 0666) != 0)
            return 1;
        const std::string inode = InodeOf(file);
        const ChildRun user = RunInChild(AsAnOrdinaryUser(), [&](QString& told) {
            try {
                Replace(file, content);
                told = QStringLiteral("written");
            } catch (const IOException& e) {
                told = e.Message();
            }
            return 0;
        });
        report = user.report + u'|' + (ReadFile(file) == old ? "kept" : "changed") + u'|'
            + (InodeOf(file) == inode ? "same file" : "another file") + u'|' + Entries(disk).join(u',');
        return user.code;
    });
    if (run.code == kNoDisk)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << run.report.toStdString();
    ASSERT_EQ(run.code, 0) << run.report.toStdString();
    EXPECT_EQ(run.report,
        QStringLiteral("Unable to write the file %1: %2|kept|same file|file.bin")
            .arg(QDir::toNativeSeparators(file), Reason(ENOSPC)));
}

// Another program that puts a file at the path between the last look at
// the old file and its open (another file, a link to the old file, a
// pipe) gets nothing written into what it put there, nor into the old file.
TEST_F(FileReplacementTest, AFilePutInItsPlaceJustBeforeItIsOpenedIsLeftAlone)
{
    const auto& cases = kPutInItsPlace;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file
            = FolderWithFile(PathFor(QString::number(&c - cases)), "0:0", 0777, "1001:1001", 0644);
        const QByteArray name = QFile::encodeName(file);
        bool put = false;
        gOpenWatched = name;
        gBeforeOpen
            = [&] { put = ::rename(name.constData(), (name + ".old").constData()) == 0 && c.put(name); };
        try {
            const ReplacementFault fault(kOwnersRefused);
            Replace(file, "new bytes");
            ADD_FAILURE() << "written";
        } catch (const IOException& e) {
            EXPECT_EQ(e.Message(),
                QStringLiteral("Unable to write the file %1: Another file has taken its place since the "
                               "export began")
                    .arg(QDir::toNativeSeparators(file)));
        }
        gBeforeOpen = nullptr;
        EXPECT_TRUE(put) << "the open was not reached";
        EXPECT_EQ(ReadFile(file + ".old"), kLongerOldBytes);
        EXPECT_EQ(KindOf(file), c.kind);
        if (c.kind == S_IFREG) {
            EXPECT_EQ(ReadFile(file), "");
        }
    }
}

// A folder that takes no new file (no right to write it), or no rename and
// no removal (append-only), gets an existing file written in place, which
// the user may write; a new file there is refused before anything is made,
// as the check made beforehand tells. Run as an ordinary user.
TEST_F(FileReplacementTest, AFolderThatTakesNoNewFileGetsItsFileWrittenInPlace)
{
    const QString create = QStringLiteral("Unable to create the file %1: %2");
    const struct {
        const char* what;
        mode_t folderMode;
        int folderFlags;
        bool fileStands;
        int refusal; // 0: written in place
    } cases[] = {
        { "a file in a folder the user may not write", 0555, 0, true, 0 },
        { "a file in an append-only folder", 0777, FS_APPEND_FL, true, 0 },
        { "a new file in a folder the user may not write", 0555, 0, false, EACCES },
        { "a new file in an append-only folder", 0777, FS_APPEND_FL, false, EPERM },
    };
    QStringList files;
    std::vector<std::string> inodes;
    std::vector<std::unique_ptr<FileFlags>> flags;
    for (const auto& c : cases) {
        files << FolderWithFile(
            PathFor(QString::number(files.size())), "1001:1001", c.folderMode, "0:0", 0644);
        if (!c.fileStands) {
            ASSERT_TRUE(QFile::remove(files.back()));
        }
        inodes.push_back(InodeOf(files.back()));
        if (c.folderFlags != 0) {
            flags.push_back(std::make_unique<FileFlags>(QFileInfo(files.back()).path(), c.folderFlags));
            ASSERT_TRUE(*flags.back());
        }
    }
    const TemporaryFolder waiting(PathFor("waiting"));
    const ChildRun run = CheckAndReplaceInChild(AsAnOrdinaryUser(), files);
    ASSERT_EQ(run.code, 0);
    const QStringList report = run.report.split(u'\n');
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const QString& file = files[int(i)];
        SCOPED_TRACE(c.what);
        if (c.refusal == 0) {
            EXPECT_EQ(report.value(int(i)), "passed the check|replaced");
            EXPECT_EQ(ReadFile(file), "new bytes");
            EXPECT_EQ(InodeOf(file), inodes[i]);
            EXPECT_EQ(Entries(QFileInfo(file).path()), QStringList { "file.bin" });
        } else {
            const QString refused = create.arg(QDir::toNativeSeparators(file), Reason(c.refusal));
            EXPECT_EQ(report.value(int(i)), refused + u'|' + refused);
            EXPECT_EQ(Entries(QFileInfo(file).path()), QStringList());
        }
    }
    EXPECT_EQ(Entries(PathFor("waiting")), QStringList());
}

// In a user namespace, as a sandboxed desktop runs programs, every owner
// but the user's own shows as the overflow ID, and giving it fails with
// EINVAL, not EPERM: another user's file, the user's own file of a group
// the namespace can not name, and a file whose access list names users it
// can not name are written in place all the same, and keep all of these.
// The user's own file of their own group is still replaced by a rename.
TEST_F(FileReplacementTest, OwnersAUserNamespaceCanNotNameAreKeptByWritingInPlace)
{
    // Where the new file takes from its folder an owner or list entry that
    // the namespace can not name either, it shows the same as the old file's
    // and still is another.
    const struct {
        const char* what;
        const char* owners;
        const char* list;
        const char* folderOwners;
        mode_t folderMode;
        const char* folderDefault; // "": none
        bool inPlace;
    } cases[] = {
        { "another user's file anyone may write", "1001:1001", "u::rw-,g::rw-,o::rw-", "0:0", 0777, "",
            true },
        { "the user's own file of a group the namespace can not name", "1000:2000", "u::rw-,g::r--,o::---",
            "0:0", 0777, "", true },
        { "the same, in a setgid folder of another group it can not name", "1000:2000",
            "u::rw-,g::---,o::---", "0:3000", 02777, "", true },
        { "the user's own file whose list names a user the namespace can not name", "1000:1000",
            "u::rw-,u:1001:r--,g::r--,m::r--,o::---", "0:0", 0777, "", true },
        { "the same, in a folder whose default list names another it can not name", "1000:1000",
            "u::rw-,u:1002:r--,g::r--,m::---,o::---", "0:0", 0777, "u::rwx,u:1001:r--,g::r--,m::r--,o::---",
            true },
        { "the user's own file of their own group", "1000:1000", "u::rw-,g::r--,o::---", "0:0", 0777, "",
            false },
    };
    ASSERT_EQ(::chmod(QFile::encodeName(mDir.path()).constData(), 0755), 0);
    QStringList files;
    std::vector<std::string> inodes;
    for (const auto& c : cases) {
        files << FolderWithFile(
            PathFor(QString::number(files.size())), c.folderOwners, c.folderMode, c.owners, 0600);
        ASSERT_NO_FATAL_FAILURE(SetAccessList(files.back(), c.list));
        if (*c.folderDefault) {
            ASSERT_NO_FATAL_FAILURE(SetAccessList(QFileInfo(files.back()).path(), c.folderDefault, true));
        }
        inodes.push_back(InodeOf(files.back()));
    }
    ChildLimits limits;
    limits.groups = { 1000, 2000 };
    limits.user = 1000;
    limits.ownUserNamespace = true;
    limits.timeLimitSeconds = 60;
    const ChildRun run = CheckAndReplaceInChild(limits, files);
    if (run.code == kNoUserNamespace)
        GTEST_SKIP() << "this system gives no user namespace of its own";
    ASSERT_EQ(run.code, 0);
    EXPECT_EQ(run.report, QString("passed the check|replaced\n").repeated(int(std::size(cases))));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const QString& file = files[int(i)];
        SCOPED_TRACE(c.what);
        ExpectReplaced(file, c.owners, inodes[i], c.inPlace);
        EXPECT_EQ(AccessList(file), c.list);
    }
}

} // namespace
