#include "platform/FileReplacement.h"
#include "platform/FileReplacementSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace zf;
using namespace zf::test;

// Real disks on which a file written in place runs out of space part-way
// although the space looked like enough beforehand: a copy-on-write disk
// writes every overwritten block anew and keeps a reserve of its own that
// its free space does not tell, an overlay copies its file up and hides the
// kind of disk beneath it, and a quota is not the disk's free space. Each
// is mounted in a mount namespace of the test's own (RunWithSmallDisk).
namespace {

// How much of the old content and of the new, neither of which compresses:
// enough for a disk's reserve and its free space to part ways.
constexpr qsizetype kOldSize = 1400 * 1024;
constexpr qsizetype kNewSize = 1300 * 1024;

// Told where the old content could not be put back, ahead of where it is.
constexpr QStringView kKeptIn = u"; the old content is kept in ";

// The bytes the disk has free for the user, as statvfs tells them.
qint64 FreeSpace(const QString& folder)
{
    struct statvfs disk { };
    return ::statvfs(QFile::encodeName(folder).constData(), &disk) == 0
        ? qint64(disk.f_bavail * disk.f_frsize)
        : -1;
}

// Fills the disk with a file of its own until statvfs tells `left` bytes
// free; false, with the report saying why, where it can not.
bool FillUntil(const QString& disk, qint64 left, QString& report)
{
    ::sync();
    const qint64 taken = FreeSpace(disk) - left;
    QFile filler(disk + QStringLiteral("/filler"));
    if (taken <= 0 || !filler.open(QIODevice::WriteOnly)
        || ::posix_fallocate(filler.handle(), 0, taken) != 0) {
        report
            = QStringLiteral("can not fill the disk to %1 bytes free of %2").arg(left).arg(FreeSpace(disk));
        return false;
    }
    filler.close();
    ::sync();
    return true;
}

// A file's inode and the times it was last modified and, with
// `changeTime`, changed. Any write or cut moves both times on; putting the
// old content back sets the modification time back, but never the change
// time, which no program can set: where both are as they were, the file
// was not written to at all.
QString InodeAndTimes(const QString& path, bool changeTime = true)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("none");
    const auto time = [](const struct timespec& t) {
        return QStringLiteral("%1.%2").arg(t.tv_sec).arg(t.tv_nsec, 9, 10, QLatin1Char('0'));
    };
    return QStringLiteral("inode %1, modified %2").arg(st.st_ino).arg(time(st.st_mtim))
        + (changeTime ? QStringLiteral(", changed ") + time(st.st_ctim) : QString());
}

// How a file written in place, on a disk without the room its overwrite
// needs, may end.
enum class Refusal {
    // Refused before its first byte, or written, or failed part-way and
    // put back, or its old content kept where the message tells.
    EarlyOrLate,
    // Refused before its first byte, told the disk's reason: as it was,
    // and not written to at all, its inode and times as they were.
    Early,
    // The same, but for its change time, which the overlay moves on as it
    // copies the file up from its lower layer to open it for writing.
    EarlyOnceCopiedUp,
};

// How far two contents agree from their start.
qsizetype SharedStart(const QByteArray& a, const QByteArray& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    return std::mismatch(a.begin(), a.begin() + n, b.begin()).first - a.begin();
}

// What a file written in place was left as, with what the user was told:
// all of the new content and "written"; all of the old content and why not;
// or, where the old content could not be put back, a message that names the
// file that holds it, which holds it byte for byte. Anything else says what
// the file holds instead.
QString Outcome(const QString& told, const QByteArray& now, const QByteArray& old, const QByteArray& content)
{
    const bool written = told == QLatin1String("written");
    const qsizetype kept = told.indexOf(kKeptIn);
    if (kept >= 0) {
        const QString aside = told.mid(kept + kKeptIn.size());
        QFile file(aside);
        return file.open(QIODevice::ReadOnly) && file.readAll() == old
            ? QStringLiteral("the old content kept where told")
            : QStringLiteral("told the old content is kept in %1, which does not hold it").arg(aside);
    }
    if (now == content && written)
        return QStringLiteral("the new content, told written");
    if (now == old && !written)
        return QStringLiteral("the old content, told why not");
    return QStringLiteral("%1 bytes, the first %2 of the new content and the first %3 of the old")
        .arg(now.size())
        .arg(SharedStart(now, content))
        .arg(SharedStart(now, old));
}

// What is left beside the file and in the temporary folder but the file
// itself and, where the message names it, the old content kept aside.
QString Leftovers(const QString& file, const QString& temporary, const QString& told)
{
    const auto entries = [](const QString& folder) {
        return QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    const qsizetype kept = told.indexOf(kKeptIn);
    const QString aside
        = kept >= 0 ? QFileInfo(told.mid(kept + kKeptIn.size())).absoluteFilePath() : QString();
    QStringList left;
    for (const QFileInfo& entry : entries(QFileInfo(file).path()) + entries(temporary)) {
        if (entry.absoluteFilePath() != QFileInfo(file).absoluteFilePath()
            && entry.absoluteFilePath() != aside)
            left << entry.absoluteFilePath();
    }
    return left.isEmpty() ? QStringLiteral("nothing left") : QStringLiteral("left ") + left.join(u',');
}

// An ordinary user's own file in a folder that takes no new file, so that
// it is written in place, the content waiting in the temporary folder (on
// the test's own disk), on a disk whose free space as statvfs tells it
// covers the new content, or that tells nothing of the space its overwrite
// needs, and yet an overwrite runs out of space part-way. The file ends as
// the new content, or the old one byte for byte, or the message names where
// the old content is kept; nothing is left besides. Where the free space
// told does not cover the new content, it is refused before its first byte,
// and never written to.
TEST_F(FileReplacementTest, AFileWrittenInPlaceIsNeverLeftCutWhereTheSpaceRunsOutPartWay)
{
    const struct {
        const char* what;
        SmallDisk disk;
        // On the overlay's lower layer, put there before it is mounted;
        // else made on the disk itself.
        bool onTheLowerLayer;
        // The disk is filled, with another file, until statvfs tells that
        // many bytes free; 0: not filled.
        qint64 leftFree;
        Refusal refusal;
    } cases[] = {
        // Statvfs tells 2.6 MB free; overwrites fail after about 1 MB, the
        // rest being the reserve that a small mixed btrfs keeps for its own
        // metadata (1.4 MiB on 16 MiB).
        { "a mixed btrfs that tells more free than the new content",
            { .kind = "btrfs", .bytes = 16 << 20, .mixed = true }, false, 2600 * 1000, Refusal::EarlyOrLate },
        // Less free than the new content, which overwriting the old one
        // needs afresh on a copy-on-write disk. A reservation there would
        // tell nothing: it is granted at once over the blocks the file
        // already holds. Nor would free space that covers half of it.
        { "a btrfs with 1 MB free", { .kind = "btrfs", .bytes = 128 << 20 }, false, 1000 * 1000,
            Refusal::Early },
        // The overlay tells of its own kind, not of the copy-on-write disk
        // beneath, whose free space is less than the new content.
        { "the upper layer of an overlay on a btrfs with 1 MB free",
            { .kind = "btrfs", .bytes = 128 << 20, .overlayLower = PathFor("lower1") }, false, 1000 * 1000,
            Refusal::Early },
        // The file is copied up as it is opened for writing, after which
        // 0.6 MB are left for the overwrite.
        { "the lower layer of an overlay on a btrfs with 2 MB free",
            { .kind = "btrfs", .bytes = 128 << 20, .overlayLower = PathFor("lower2") }, true, 2000 * 1000,
            Refusal::EarlyOnceCopiedUp },
        // Too little to copy the file up at all.
        { "the lower layer of an overlay on a btrfs with 1 MB free",
            { .kind = "btrfs", .bytes = 128 << 20, .overlayLower = PathFor("lower3") }, true, 1000 * 1000,
            Refusal::Early },
        // The old content and what is written anew both count against the
        // limit until the overwrite is done: it stops after about 1 MB.
        // Statvfs tells nothing of a quota.
        { "a btrfs subvolume with a quota of 2,400 KiB",
            { .kind = "btrfs", .bytes = 128 << 20, .quotaBytes = 2400 * 1024 }, false, 0,
            Refusal::EarlyOrLate },
    };
    // Should a disk hang its writer, the test fails instead.
    ChildLimits root;
    root.timeLimitSeconds = 60;
    const QByteArray old = Noise(kOldSize).toLatin1();
    const QByteArray content = Noise(kNewSize).toLatin1();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString disk = PathFor(QString::number(&c - cases));
        const QString file = disk + QStringLiteral("/locked/file.bin");
        const QString temporary = disk + QStringLiteral(".temporary");
        ASSERT_TRUE(QDir().mkpath(temporary));
        if (c.onTheLowerLayer)
            WriteFile(FolderWithFile(c.disk.overlayLower + "/locked", "0:0", 0555, "0:0", 0644), old);
        // Root makes the file and fills the disk; the replacement runs as
        // an ordinary user in a child of its own.
        const ChildRun run = RunWithSmallDisk(disk, c.disk, root, [&](QString& report) {
            if (!c.onTheLowerLayer)
                WriteFile(FolderWithFile(disk + "/locked", "0:0", 0555, "0:0", 0644), old);
            if (c.leftFree > 0 && !FillUntil(disk, c.leftFree, report))
                return 1;
            ::sync();
            const bool changeTime = c.refusal != Refusal::EarlyOnceCopiedUp;
            const QString before = InodeAndTimes(file, changeTime);
            const TemporaryFolder waiting(temporary, false);
            const QString told = ReplaceAsAnOrdinaryUser(file, content);
            const QString after = InodeAndTimes(file, changeTime);
            report = Outcome(told, ReadFile(file), old, content) + u'|' + Leftovers(file, temporary, told)
                + u'|' + told + u'|'
                + (after == before ? QStringLiteral("not written to") : before + " then " + after);
            return 0;
        });
        if (run.code == kNoDisk)
            continue;
        ASSERT_EQ(run.code, 0) << run.report.toStdString();
        const QStringList outcome = run.report.split(u'|');
        EXPECT_TRUE(QStringList({ "the new content, told written", "the old content, told why not",
                                    "the old content kept where told" })
                        .contains(outcome.value(0)))
            << run.report.toStdString();
        EXPECT_EQ(outcome.value(1), "nothing left") << run.report.toStdString();
        // A late failure put back ends as the old content, told the same
        // reason; only the change time tells it from an early refusal.
        if (c.refusal != Refusal::EarlyOrLate) {
            EXPECT_EQ(outcome.value(0), QStringLiteral("the old content, told why not"))
                << run.report.toStdString();
            EXPECT_EQ(outcome.value(2),
                QStringLiteral("Unable to write the file %1: %2")
                    .arg(QDir::toNativeSeparators(file), Reason(ENOSPC)));
            EXPECT_EQ(outcome.value(3), QStringLiteral("not written to")) << run.report.toStdString();
        }
    }
}

// An ordinary user's own file in a folder of their own is replaced by
// exchanging it with a new file that waits beside it. On a disk that does
// not overwrite in place (a copy-on-write btrfs, or its subvolume under a
// quota), a waiting file that runs out of room part-way stays where it is,
// although the temporary folder has room: moved there, the content would
// have to be written into the old file itself, which needs fresh room for
// every byte overwritten on such a disk, and the old file could be left
// part new, part old, where putting it back fails too. The export fails at
// the write that found no room, with the disk's own reason, the old file
// not written to at all, and nothing is left beside it or in the temporary
// folder.
TEST_F(FileReplacementTest, AWaitingFileThatRunsOutOfRoomOnACopyOnWriteDiskStaysAndFails)
{
    // The old content is larger than the room left, the new content smaller
    // than the old but larger than the room left, so that the waiting file
    // takes some pieces before it runs out.
    constexpr qsizetype kOld = 6 << 20;
    constexpr qsizetype kNew = 3 << 20;
    // An export writes its content in pieces.
    constexpr qsizetype kPiece = 64 * 1024;
    const struct {
        const char* what;
        SmallDisk disk;
        // The disk is filled, with another file, until statvfs tells that
        // many bytes free; 0: not filled.
        qint64 leftFree;
        int error;
    } cases[] = {
        // Statvfs tells 2.5 MB free, of which the waiting file takes about
        // 0.8 MB: the rest is mostly the reserve that a mixed btrfs keeps
        // for its own metadata (1.4 MiB on 64 MiB).
        { "a mixed btrfs with less room than the new content",
            { .kind = "btrfs", .bytes = 64 << 20, .mixed = true }, 2500 * 1000, ENOSPC },
        // The disk has room; the limit leaves about 2 MiB beside the old
        // file, which statvfs does not tell.
        { "a btrfs subvolume whose quota leaves less room than the new content",
            { .kind = "btrfs", .bytes = 128 << 20, .quotaBytes = 8 << 20 }, 0, EDQUOT },
    };
    const QString temporary = PathFor("temporary");
    ASSERT_TRUE(QDir().mkpath(temporary));
    ChildLimits root;
    root.timeLimitSeconds = 60;
    const QByteArray old = Noise(kOld).toLatin1();
    const QByteArray content = Noise(kNew).toLatin1();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString disk = PathFor(QString::number(&c - cases));
        const QString folder = disk + QStringLiteral("/own");
        const QString file = folder + QStringLiteral("/file.bin");
        // Root makes the file, as the user's own (user 0 of group 100, with
        // no power over files beyond that), and fills the disk; the export
        // runs as that user in a child of its own.
        const ChildRun run = RunWithSmallDisk(disk, c.disk, root, [&](QString& report) {
            WriteFile(FolderWithFile(folder, "0:100", 0755, "0:100", 0644), old);
            if (c.leftFree > 0 && !FillUntil(disk, c.leftFree, report))
                return 1;
            ::sync();
            const QString before = InodeAndTimes(file);
            const TemporaryFolder waiting(temporary, false);
            const ChildRun user = RunInChild(AsAnOrdinaryUser(), [&](QString& told) {
                const char* step = "the open";
                try {
                    ReplacementFile replacement(file);
                    replacement.Open();
                    for (qsizetype at = 0; at < content.size(); at += kPiece) {
                        step = at == 0 ? "the first write" : "a later write";
                        replacement.Write(content.mid(at, kPiece));
                    }
                    step = "the commit";
                    replacement.Commit();
                    told = QStringLiteral("written");
                } catch (const IOException& e) {
                    told = QStringLiteral("told at %1: %2").arg(QLatin1String(step), e.Message());
                }
                return 0;
            });
            const QString after = InodeAndTimes(file);
            report = user.report + u'|' + (ReadFile(file) == old ? "the old content" : "changed") + u'|'
                + (after == before ? QStringLiteral("not written to") : before + " then " + after) + u'|'
                + Entries(folder).join(u',') + u'|' + Entries(temporary).join(u',');
            return 0;
        });
        if (run.code == kNoDisk)
            continue;
        ASSERT_EQ(run.code, 0) << run.report.toStdString();
        EXPECT_EQ(run.report,
            QStringLiteral("told at a later write: Unable to write the file %1: %2|"
                           "the old content|not written to|file.bin|")
                .arg(QDir::toNativeSeparators(file), Reason(c.error)));
    }
}

// Another user's file in a folder open to all, on a disk with little room
// left, is written in place (its owner can not be given to a new file) with
// content shorter than it: that needs no room on the disk, the content
// waiting in the temporary folder where it has none beside the file.
TEST_F(FileReplacementTest, ShorterContentIsWrittenInPlaceOnADiskWithLittleRoomLeft)
{
    const QString temporary = PathFor("temporary");
    ASSERT_TRUE(QDir().mkpath(temporary));
    const QString disk = PathFor("disk");
    const QString file = disk + QStringLiteral("/shared/file.bin");
    const QByteArray old = Noise(2 << 20).toLatin1();
    const QByteArray content = Noise(1 << 20).toLatin1();
    const SmallDisk ext4 { .kind = "ext4", .bytes = 16 << 20 };
    constexpr qint64 kLeftFree = 256 * 1024;
    ChildLimits root;
    root.timeLimitSeconds = 60;
    const ChildRun run = RunWithSmallDisk(disk, ext4, root, [&](QString& report) {
        WriteFile(FolderWithFile(disk + "/shared", "0:0", 0777, "1001:1001", 0666), old);
        // Filled until it refuses, by root, then a little given back: this
        // user is root without its powers over files, and may take what
        // ext4 keeps for root, which statvfs does not count as free.
        QFile filler(disk + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly))
            return 1;
        const QByteArray block(64 * 1024, 'f');
        while (filler.write(block) == block.size()) { }
        if (!filler.resize(std::max<qint64>(filler.size() - kLeftFree, 0)))
            return 1;
        filler.close();
        ::sync();
        const std::string inode = InodeOf(file);
        const TemporaryFolder waiting(temporary, false);
        const QString told = ReplaceAsAnOrdinaryUser(file, content);
        const QByteArray now = ReadFile(file);
        report = told + u'|'
            + (now == content    ? "new"
                    : now == old ? "old"
                                 : "changed")
            + u'|' + Leftovers(file, temporary, told) + u'|' + OwnersOf(file) + u'|'
            + (InodeOf(file) == inode ? "same file" : "another file");
        return 0;
    });
    if (run.code == kNoDisk)
        return;
    ASSERT_EQ(run.code, 0) << run.report.toStdString();
    EXPECT_EQ(run.report, QStringLiteral("written|new|nothing left|1001:1001|same file"));
}

} // namespace

namespace {

// A file on an overlay's lower layer, larger than the room its upper layer
// has, is replaced all the same, as nothing copies it up: the old file is
// held without being opened, and its exchange, which would copy it up,
// gives way to a rename over it.
TEST_F(FileReplacementTest, AFileOnAnOverlaysLowerLayerIsReplacedWithoutBeingCopiedUp)
{
    const QString lower = PathFor("lower");
    const QString merged = PathFor("merged");
    const QByteArray old = Noise(5 << 20).toLatin1();
    ASSERT_TRUE(QDir().mkpath(lower));
    WriteFile(lower + "/file.bin", old);
    const SmallDisk upper { .kind = "tmpfs", .bytes = 2 << 20, .overlayLower = lower };
    const ChildRun run = RunWithSmallDisk(merged, upper, {}, [&](QString& report) {
        try {
            Replace(merged + "/file.bin", "new bytes");
            report = QStringLiteral("written|");
        } catch (const IOException& e) {
            report = e.Message() + u'|';
        }
        const QByteArray now = ReadFile(merged + "/file.bin");
        report += QString::fromLatin1(now == "new bytes" ? "new"
                          : now == old                   ? "old"
                                                         : "changed")
            + u'|'
            + QDir(merged).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(u',');
        return 0;
    });
    if (run.code == kNoDisk)
        return;
    EXPECT_EQ(run.report, "written|new|file.bin");
    EXPECT_EQ(ReadFile(lower + "/file.bin"), old);
}

// What a file holds: the new content, the old one (where there was one),
// or how much of neither.
QString HeldBy(const QString& file, const QByteArray& content, const QByteArray& old)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("no file");
    const QByteArray now = f.readAll();
    return now == content              ? QStringLiteral("the new content")
        : !old.isEmpty() && now == old ? QStringLiteral("the old content")
                                       : QStringLiteral("%1 bytes of neither").arg(now.size());
}

// What an export on a disk of the test's own did, as its child sees it.
struct ExportOnADisk {
    QString told; // "written", or the message; with any removal of a file still open
    std::string inode; // the file's, once written
    QString seen; // what the file holds, the disk's entries, what waits in the temporary folder
    QString seenAgain; // the same once the disk is mounted again, or why it was not
    bool remounted = false;
};

// In the child that mounted the disk at `disk`: exports the content over
// the file (or where it is missing) with the faults, the temporary folder
// beside the disk, and looks at what is left, then again once the disk is
// mounted again, where what a FUSE daemon or the caches held is gone.
ExportOnADisk ExportAndRemount(const QString& disk, const SmallDisk& small, const QString& file,
    const QString& temporary, const QByteArray& content, const QByteArray& old,
    const ReplacementFault::Faults& faults)
{
    ExportOnADisk done;
    {
        const TemporaryFolder waiting(temporary, false);
        const ReplacementFault fault(faults);
        const RemovalsOfOpenFiles removals;
        done.told = QStringLiteral("written");
        try {
            ReplacementFile replacement(file);
            replacement.Open();
            replacement.Write(content);
            replacement.Commit();
        } catch (const IOException& e) {
            done.told = e.Message();
        }
        if (removals.Count() != 0)
            done.told += QStringLiteral(", %1 files removed while open").arg(removals.Count());
    }
    done.inode = InodeOf(file);
    const auto entries = [](const QString& folder) {
        return QDir(folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
            .join(u',');
    };
    const auto seen = [&] {
        const QString waiting = entries(temporary);
        return HeldBy(file, content, old) + u'|' + entries(disk) + u'|'
            + (waiting.isEmpty() ? QStringLiteral("nothing waiting") : waiting);
    };
    done.seen = seen();
    const QString why = RemountSmallDisk(disk, small);
    done.remounted = why.isEmpty();
    done.seenAgain = done.remounted ? seen() : QStringLiteral("not mounted again: ") + why;
    return done;
}

// A FAT disk served through FUSE by fusefat has nothing a replacement leans
// on elsewhere: no file without a name (O_TMPFILE), no links, no rename
// that refuses to replace or that exchanges, no modes or owners, no growing
// a file by ftruncate; a file removed while still open is only renamed by
// FUSE, to a hidden name that fusefat mangles and so never removes; and a
// file read back through the descriptor that wrote it may end in bytes it
// was never given. An export there is written all the same, and its folder
// holds the exported file alone, nothing waiting in the temporary folder
// either; the image, mounted again, keeps just that. Written in place
// (where the rename over the old file is refused), the old content is kept
// aside and the new content read back through a descriptor of its own,
// each closed before it goes; where the disk, which exchanges no files,
// refuses the rename over too, it is asked for a cut before the first byte,
// which fusefat refuses: the file stays as it was, told the rename's reason.
TEST_F(FileReplacementTest, AnExportOnAFuseFatDiskIsWrittenAndLeavesNothingBeside)
{
    const struct {
        const char* what;
        const char* name;
        qsizetype oldSize; // 0: nothing stands there
        qsizetype newSize;
        ReplacementFault::Faults faults {};
        int refusal = 0; // the reason the file stays as it was; 0: written
    } cases[] = {
        { "a new file where nothing stood", "export.pdf", 0, 50'000 },
        { "a file replaced with shorter content", "export.docx", 100'000, 50'000 },
        { "a file replaced with longer content", "export.docx", 100'000, 150'000 },
        { "a file written in place with longer content, its rename refused", "export.pdf", 100'000, 150'000,
            { { Step::Rename, EPERM } } },
        { "a file whose rename over is refused as unsupported", "export.pdf", 100'000, 150'000,
            { { Step::Rename, EINVAL } }, EINVAL },
    };
    const SmallDisk fat { .kind = "fusefat", .bytes = 16 << 20 };
    // Should fusefat hang its caller, the test fails instead.
    ChildLimits root;
    root.timeLimitSeconds = 60;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString disk = PathFor(QString::number(&c - cases));
        const QString file = disk + u'/' + QLatin1String(c.name);
        const QString temporary = disk + QStringLiteral(".temporary");
        ASSERT_TRUE(QDir().mkpath(temporary));
        const QByteArray old = c.oldSize > 0 ? Noise(c.oldSize).toLatin1() : QByteArray();
        const QByteArray content = Noise(c.newSize).toLatin1();
        const ChildRun run = RunWithSmallDisk(disk, fat, root, [&](QString& report) {
            if (c.oldSize > 0)
                WriteFile(file, old);
            const ExportOnADisk done = ExportAndRemount(disk, fat, file, temporary, content, old, c.faults);
            report = done.told + u'|' + done.seen + QStringLiteral("|after a remount|") + done.seenAgain;
            return done.remounted ? 0 : 1;
        });
        if (run.code == kNoDisk)
            return;
        ASSERT_EQ(run.code, 0) << run.report.toStdString();
        const QString told = c.refusal == 0 ? QStringLiteral("written")
                                            : QStringLiteral("Unable to write the file %1: %2")
                                                  .arg(QDir::toNativeSeparators(file), Reason(c.refusal));
        const QString held
            = c.refusal == 0 ? QStringLiteral("the new content") : QStringLiteral("the old content");
        EXPECT_EQ(run.report,
            QStringLiteral("%1|%2|%3|nothing waiting|after a remount|%2|%3|nothing waiting")
                .arg(told, held, QLatin1String(c.name)));
    }
}

// NTFS and exFAT served through FUSE, and a folder shown through bindfs,
// take no rename that exchanges two files or refuses to replace one, and no
// file without a name (O_TMPFILE); NTFS and bindfs make links, exFAT makes
// none and gives no file away. The user's own file there is replaced by a
// new file renamed over it after a last look, not written in place: it
// ends as another file, with the new content, and needs no more room than
// the new content, as the disk filled until the new content barely fits
// shows. A new file where nothing stood is written all the same, and so is
// the file written in place where the rename over it is refused: its
// waiting file and the copy of its old content, which have names there, go
// only once closed (FUSE keeps a file removed while open under a hidden
// name of its own). Nothing is left beside the file, nor in the temporary
// folder, and the disk, mounted again, keeps just that.
TEST_F(FileReplacementTest, AnOwnFileOnADiskThatExchangesNothingIsRenamedOver)
{
    const struct {
        const char* what;
        qsizetype oldSize; // 0: nothing stands there
        qsizetype newSize;
        qint64 diskBytes;
        // The disk is filled, with another file, until statvfs tells that
        // many bytes free; 0: not filled.
        qint64 leftFree;
        ReplacementFault::Faults faults {};
        // Another user's file, where the disk keeps owners (bindfs): the
        // content waits beside it under a name it keeps until closed.
        uid_t owner = 0;
        const char* onlyOn = nullptr;
    } cases[] = {
        { "the user's own file", 100'000, 150'000, 16 << 20, 0 },
        { "a new file where nothing stood", 0, 150'000, 16 << 20, 0 },
        // Room for the new content once, not twice, nor for a copy of the
        // old file beside it.
        { "the user's own file on a disk with room for the new content alone", 10, 19'200'000, 64 << 20,
            22'200'000 },
        { "the user's own file written in place, its rename refused", 100'000, 150'000, 16 << 20, 0,
            { { Step::Rename, EPERM } } },
        { "another user's file, written in place", 100'000, 150'000, 16 << 20, 0, kOwnersRefused, 1001,
            "bindfs" },
    };
    // bindfs shows a folder of a tmpfs of the disk's size, so that the
    // disk filled is a small one, not the test's own.
    const char* const kinds[] = { "ntfs", "exfat", "bindfs" };
    // Should a daemon hang its caller, the test fails instead.
    ChildLimits root;
    root.timeLimitSeconds = 60;
    for (const char* kind : kinds) {
        for (const auto& c : cases) {
            if (c.onlyOn && qstrcmp(c.onlyOn, kind) != 0)
                continue;
            SCOPED_TRACE(
                QStringLiteral("%1 on %2").arg(QLatin1String(c.what), QLatin1String(kind)).toStdString());
            const SmallDisk small { .kind = kind, .bytes = c.diskBytes };
            const QString disk = PathFor(QStringLiteral("%1-%2").arg(QLatin1String(kind)).arg(&c - cases));
            const QString file = disk + QStringLiteral("/file.bin");
            const QString temporary = disk + QStringLiteral(".temporary");
            ASSERT_TRUE(QDir().mkpath(temporary));
            const QByteArray old = c.oldSize > 0 ? Noise(c.oldSize).toLatin1() : QByteArray();
            const QByteArray content = Noise(c.newSize).toLatin1();
            // Root, the test's user, makes the file, fills the disk and
            // replaces the file, all in the child that mounted the disk.
            const ChildRun run = RunWithSmallDisk(disk, small, root, [&](QString& report) {
                if (c.oldSize > 0)
                    WriteFile(file, old);
                if (c.owner != 0 && ::chown(QFile::encodeName(file).constData(), c.owner, c.owner) != 0) {
                    report = QStringLiteral("can not give the file away: ") + Reason(errno);
                    return 1;
                }
                if (c.leftFree > 0 && !FillUntil(disk, c.leftFree, report))
                    return 1;
                const std::string inode = InodeOf(file);
                const ExportOnADisk done
                    = ExportAndRemount(disk, small, file, temporary, content, old, c.faults);
                report = done.told + u'|' + (done.inode == inode ? "the same file" : "another file") + u'|'
                    + done.seen + QStringLiteral("|after a remount|") + done.seenAgain;
                return done.remounted ? 0 : 1;
            });
            if (run.code == kNoDisk)
                continue;
            ASSERT_EQ(run.code, 0) << run.report.toStdString();
            EXPECT_EQ(run.report,
                QStringLiteral("written|%1|the new content|%2|nothing waiting|after a remount|"
                               "the new content|%2|nothing waiting")
                    .arg(c.faults.empty() ? "another file" : "the same file",
                        c.leftFree > 0 ? "file.bin,filler" : "file.bin"));
        }
    }
}

} // namespace
