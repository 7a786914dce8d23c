#include "platform/FileReplacement.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <string>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zf;
using namespace zf::test;

// This test program's own fsync, fchmod and rename stand in front of the C
// library's: while a log is kept, each notes the file it acts on (by inode),
// then does the real work. The tests see what the system was asked to do,
// and in which order.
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

class FileReplacementTest : public TempDirTest {
protected:
    QStringList Entries(const QString& folder = QString()) const
    {
        return QDir(folder.isEmpty() ? mDir.path() : folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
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
        { "permissions", Step::Chmod, EPERM, create },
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

// The new file is made private, has the old file's permissions (a new
// file's where there is none) before a byte is written, and is on the disk
// before it takes the old one's place: a crash never leaves the content
// readable by more people than the old file, nor an empty file in its place.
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
        char chmod[64];
        std::snprintf(chmod, sizeof chmod, "chmod %s 600 > %o", inode.c_str(), unsigned(c.expected));
        EXPECT_EQ(log.Calls(),
            (std::vector<std::string> {
                chmod, "sync " + inode, "rename " + inode, "sync " + InodeOf(mDir.path()) }));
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

} // namespace
