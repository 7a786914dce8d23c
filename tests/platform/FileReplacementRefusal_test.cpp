#include "platform/FileReplacement.h"
#include "platform/FileReplacementSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include <linux/fs.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace zf;
using namespace zf::test;

namespace {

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

} // namespace

namespace {

// A file on a disk mounted read-only is told as such, by the check made
// beforehand and by Open, rather than as a file the user may not write.
TEST_F(FileReplacementTest, AFileOnAReadOnlyDiskIsToldAsSuch)
{
    const QString disk = PathFor("disk");
    const QString file = disk + QStringLiteral("/file.bin");
    const SmallDisk small { .kind = "tmpfs", .bytes = 64 * 1024 };
    const ChildRun run = RunWithSmallDisk(disk, small, {}, [&](QString& report) {
        WriteFile(file, "old bytes");
        if (::mount(nullptr, QFile::encodeName(disk).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr)
            != 0) {
            report = QStringLiteral("the disk can not be made read-only: ") + Reason(errno);
            return kNoDisk;
        }
        for (const bool beforehand : { true, false }) {
            try {
                if (beforehand)
                    ReplacementFile::CheckReplaceable(file);
                else
                    Replace(file, "new bytes");
                report += QStringLiteral("passed\n");
            } catch (const IOException& e) {
                report += e.Message() + u'\n';
            }
        }
        report += QString::fromLatin1(ReadFile(file));
        return 0;
    });
    if (run.code == kNoDisk)
        return;
    const QString native = QDir::toNativeSeparators(file);
    const QString refusal = QStringLiteral("Existing file %1 is on a read-only file system").arg(native);
    EXPECT_EQ(run.report,
        refusal + u'\n' + QStringLiteral("Unable to create the file %1: ").arg(native) + refusal
            + "\nold bytes");
}

} // namespace
