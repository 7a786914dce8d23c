#include "platform/FileReplacement.h"
#include "platform/FileReplacementSupport.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace zf;
using namespace zf::test;

namespace {

// A file's length and the blocks it holds on its disk.
QString SizeAndBlocks(const QString& path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("none");
    return QStringLiteral("%1 bytes in %2 blocks").arg(st.st_size).arg(st.st_blocks);
}

struct stat StatusOf(const QString& path)
{
    struct stat st { };
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Whether a file whose reservation failed is as it was: the same length,
// and the same blocks and free space on its disk but for a few blocks of
// the file system's own bookkeeping (ext4 keeps the deeper extent tree that
// the reservation made), far fewer than the reservation took.
QString GivenBack(const struct stat& before, const struct stat& after, qint64 freeBefore, qint64 freeAfter)
{
    constexpr qint64 kBookkeeping = 64 * 1024;
    if (after.st_size != before.st_size)
        return QStringLiteral("length %1 then %2").arg(before.st_size).arg(after.st_size);
    if ((after.st_blocks - before.st_blocks) * 512 > kBookkeeping)
        return QStringLiteral("%1 blocks then %2").arg(before.st_blocks).arg(after.st_blocks);
    if (freeBefore - freeAfter > kBookkeeping)
        return QStringLiteral("%1 bytes free then %2").arg(freeBefore).arg(freeAfter);
    return QStringLiteral("given back");
}

// The bytes a disk has free for an ordinary user.
qint64 FreeSpace(const QString& folder)
{
    struct statvfs disk { };
    return ::statvfs(QFile::encodeName(folder).constData(), &disk) == 0
        ? qint64(disk.f_bavail * disk.f_frsize)
        : -1;
}

// A reservation of the new length that the system refuses part-way gives
// back what it took: the old file keeps its length, its blocks and its
// times, also where the new content would have filled holes in it; the
// reservation itself leaves the length as it was.
TEST_F(FileReplacementTest, AFailedReservationGivesBackWhatItTook)
{
    const struct {
        const char* what;
        qsizetype oldSize;
        qsizetype holeFrom; // a hole in the old file from here to its end but for its last byte; 0: none
        qsizetype newSize;
        bool holeReachesTheEnd = false; // the hole takes the last byte too: the system finds no data after it
    } cases[] = {
        { "longer than the old file", 40 * 1024, 0, 1024 * 1024 },
        { "over a file with a hole", 1024 * 1024, 64 * 1024, 1024 * 1024 },
        { "over a file whose hole reaches its end", 1024 * 1024, 64 * 1024, 1024 * 1024, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file
            = FolderWithFile(PathFor(QString::number(&c - cases)), "0:0", 0777, "1001:1001", 0644);
        QByteArray old = Noise(c.oldSize).toLatin1();
        if (c.holeFrom > 0) {
            WriteFile(file, old.left(c.holeFrom));
            {
                QFile grown(file);
                ASSERT_TRUE(grown.open(QIODevice::ReadWrite));
                ASSERT_TRUE(c.holeReachesTheEnd ? grown.resize(c.oldSize)
                                                : grown.seek(c.oldSize - 1) && grown.write("!") == 1);
            }
            old = ReadFile(file);
        } else {
            WriteFile(file, old);
        }
        const QString before = SizeAndBlocks(file);
        const QDateTime modified = QFileInfo(file).lastModified();
        const std::string inode = InodeOf(file);
        ReplacementFault::Faults faults = kOwnersRefused;
        faults.push_back({ Step::Reserve, ENOSPC });
        const ReplacementFault fault(faults);
        SystemCallLog log;
        EXPECT_THROW(Replace(file, Noise(c.newSize).toLatin1()), IOException);
        EXPECT_EQ(SizeAndBlocks(file), before);
        EXPECT_TRUE(ReadFile(file) == old);
        EXPECT_EQ(QFileInfo(file).lastModified(), modified);
        std::vector<std::string> reservations;
        std::copy_if(log.Calls().begin(), log.Calls().end(), std::back_inserter(reservations),
            [](const std::string& call) { return call.rfind("reserve ", 0) == 0; });
        EXPECT_EQ(reservations,
            std::vector<std::string> {
                "reserve " + inode + " leaving " + std::to_string(old.size()) + " bytes" });
    }
}

// On real disks of each kind, nearly full, an ordinary user's own file in
// a folder that takes no new file (so that it is written in place, the
// content waiting elsewhere) is refused before its first byte where the new
// content does not fit, and left as it was, with the disk as free as
// before; content that fits is written. A copy-on-write disk (btrfs) needs
// fresh space for every byte overwritten, the others only for the growth.
// Each disk is mounted in a mount namespace of the test's own.
TEST_F(FileReplacementTest, ADiskOfAnyKindTooFullForTheContentIsToldBeforeTheFirstByte)
{
    const struct {
        const char* kind;
        qint64 size;
        bool overwritesNeedFreshSpace;
    } disks[] = {
        { "tmpfs", 4 << 20, false },
        { "ext4", 16 << 20, false },
        { "btrfs", 128 << 20, true },
    };
    ASSERT_EQ(::chmod(QFile::encodeName(mDir.path()).constData(), 0755), 0);
    const QByteArray old = Noise(1 << 20).toLatin1();
    for (const auto& d : disks) {
        SCOPED_TRACE(d.kind);
        const QString disk = PathFor(QString::fromLatin1(d.kind));
        const QString file = disk + "/locked/file.bin";
        // Root makes the disk and the file; the replacement runs as an
        // ordinary user in a child of its own. What was seen is told back
        // from the mount namespace that has the disk.
        const SmallDisk small { .kind = d.kind, .bytes = d.size };
        const ChildRun run = RunWithSmallDisk(disk, small, {}, [&](QString& report) {
            const QString folder = QFileInfo(file).path();
            if (!QDir().mkpath(folder))
                return 1;
            WriteFile(file, old);
            // Nearly full: 1.5 MiB left beside the old file's 1 MiB.
            QFile filler(disk + "/filler");
            if (!filler.open(QIODevice::WriteOnly)
                || ::posix_fallocate(filler.handle(), 0, std::max<qint64>(FreeSpace(disk) - (3 << 19), 1))
                    != 0)
                return 1;
            filler.close();
            ::sync();
            if (::chmod(QFile::encodeName(folder).constData(), 0555) != 0)
                return 1;
            const qint64 free = FreeSpace(disk);
            // More than all (past what root keeps for itself on ext4, 5 %,
            // which this user, root without its powers, may still take);
            // growing the file by less than what is free, but overwriting
            // more than it; less than what is free.
            for (const qint64 length : { free + old.size() + (2 << 20), old.size() + free / 2, free / 2 }) {
                const QByteArray content(length, 'n');
                const struct stat before = StatusOf(file);
                const std::string inode = InodeOf(file);
                const QString told = ReplaceAsAnOrdinaryUser(file, content);
                ::sync();
                const QByteArray now = ReadFile(file);
                report += told + u'|'
                    + (now == old            ? "kept"
                            : now == content ? "new"
                                             : "changed")
                    + u'|' + (InodeOf(file) == inode ? "same file" : "another file") + u'|'
                    + (now == old ? GivenBack(before, StatusOf(file), free, FreeSpace(disk)) : QString())
                    + u'\n';
            }
            return 0;
        });
        if (run.code == kNoDisk)
            continue;
        ASSERT_EQ(run.code, 0) << run.report.toStdString();
        const QString refused = QStringLiteral("Unable to write the file %1: %2|kept|same file|given back\n")
                                    .arg(QDir::toNativeSeparators(file), Reason(ENOSPC));
        const QString written = QStringLiteral("written|new|same file|\n");
        EXPECT_EQ(run.report, refused + (d.overwritesNeedFreshSpace ? refused : written) + written);
    }
}

} // namespace
