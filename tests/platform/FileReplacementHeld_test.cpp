#include "platform/FileReplacement.h"
#include "platform/FileReplacementSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zf;
using namespace zf::test;

namespace {

const QString kReplaced
    = QStringLiteral("Unable to write the file %1: Another file has taken its place since the export began");

// The old file is held from the first look at it to the last write: a file
// deleted and made anew at its path while the export runs (which may get
// the same inode number once the old one is let go) is another file, left
// alone, on either route. Once the replacement ends, nothing is held.
TEST_F(FileReplacementTest, TheOldFileIsHeldFromTheFirstLookToTheLastWrite)
{
    const struct {
        const char* what;
        const char* owners;
        ReplacementFault::Faults faults;
    } cases[] = {
        { "renamed over", "0:0", {} },
        { "written in place", "1001:1001", kOwnersRefused },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file
            = FolderWithFile(PathFor(QString::number(&c - cases)), "0:0", 0777, c.owners, 0644);
        const int descriptors = OpenDescriptorCount();
        const ReplacementFault fault(c.faults);
        ReplacementFile replacement(file);
        replacement.Open();
        EXPECT_TRUE(HoldsOpen(file));
        replacement.Write("new bytes");
        ASSERT_TRUE(QFile::remove(file));
        WriteFile(file, "another program's");
        try {
            replacement.Commit();
            ADD_FAILURE() << "written";
        } catch (const IOException& e) {
            EXPECT_EQ(e.Message(), kReplaced.arg(QDir::toNativeSeparators(file)));
        }
        EXPECT_EQ(ReadFile(file), "another program's");
        EXPECT_EQ(Entries(QFileInfo(file).path()), QStringList { "file.bin" });
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
    }
    // Held until the commit, let go after it.
    const QString file = FolderWithFile(PathFor("done"), "0:0", 0777, "1001:1001", 0644);
    {
        const ReplacementFault fault(kOwnersRefused);
        ReplacementFile replacement(file);
        replacement.Open();
        replacement.Write("new bytes");
        replacement.Commit();
        EXPECT_FALSE(HoldsOpen(file));
    }
    EXPECT_EQ(ReadFile(file), "new bytes");
}

// Everything the route takes from the old file (its owners, its access
// list) is read from the file held, not from whatever stands at its path
// a moment later: a file put there just after the old one is first held
// gives the new file nothing, and is left alone.
TEST_F(FileReplacementTest, WhatTheNewFileTakesIsReadFromTheFileHeld)
{
    const QString file = FolderWithFile(PathFor("0"), "0:0", 0777, "0:2000", 0640);
    const QString list = QStringLiteral("u::rw-,g::r--,o::---");
    ASSERT_NO_FATAL_FAILURE(SetAccessList(file, list));
    const QByteArray name = QFile::encodeName(file);
    bool put = false;
    gOpenWatched = name;
    gAfterOpen = [&] {
        put = ::rename(name.constData(), (name + ".old").constData()) == 0;
        WriteFile(file, "another program's");
        put = put && ::chown(name.constData(), 0, 3000) == 0;
        SetAccessList(file, "u::rw-,u:1001:rw-,g::rw-,m::rw-,o::rw-");
    };
    ReplacementFile replacement(file);
    replacement.Open();
    gAfterOpen = nullptr;
    ASSERT_TRUE(put) << "the open was not reached";
    EXPECT_EQ(OwnersOf(replacement.TemporaryPath()), "0:2000");
    EXPECT_EQ(AccessList(replacement.TemporaryPath()), list);
    replacement.Write("new bytes");
    try {
        replacement.Commit();
        ADD_FAILURE() << "written";
    } catch (const IOException& e) {
        EXPECT_EQ(e.Message(), kReplaced.arg(QDir::toNativeSeparators(file)));
    }
    EXPECT_EQ(ReadFile(file + ".old"), kLongerOldBytes);
    EXPECT_EQ(AccessList(file + ".old"), list);
    EXPECT_EQ(ReadFile(file), "another program's");
    EXPECT_EQ(Entries(PathFor("0")), QStringList({ "file.bin", "file.bin.old" }));
}

// A file the system refuses to open for writing at the first look is told
// with the system's reason, not as another file: here the user took away
// their own right to write it just before. Run as an ordinary user.
TEST_F(FileReplacementTest, AnOldFileThatCanNotBeOpenedIsToldWithItsReason)
{
    const QString file = FolderWithFile(PathFor("0"), "0:0", 0777, "0:0", 0644);
    const QByteArray name = QFile::encodeName(file);
    gOpenWatched = name;
    gBeforeOpen = [&name] { ::chmod(name.constData(), 0444); };
    const ChildRun run = RunInChild(AsAnOrdinaryUser(), [&](QString& report) {
        try {
            Replace(file, "new bytes");
            report = QStringLiteral("written");
        } catch (const IOException& e) {
            report = e.Message();
        }
        return gBeforeOpen ? 1 : 0;
    });
    gBeforeOpen = nullptr;
    ASSERT_EQ(run.code, 0) << "1: the open was not reached";
    EXPECT_EQ(run.report,
        QStringLiteral("Unable to create the file %1: %2")
            .arg(QDir::toNativeSeparators(file), Reason(EACCES)));
    EXPECT_EQ(ReadFile(file), kLongerOldBytes);
    EXPECT_EQ(Entries(PathFor("0")), QStringList { "file.bin" });
}

// Whatever stops the rename route (no inode or no name for the new file
// beside the old one, a rename refused however it is), the complete content
// is written into the old file itself, which keeps its inode and owners;
// nothing is left beside it, and no descriptor open.
TEST_F(FileReplacementTest, WhateverStopsTheRenameHasTheOldFileWrittenInPlace)
{
    const struct {
        const char* what;
        Step step;
        int error;
    } cases[] = {
        { "no inode left for the new file", Step::Create, ENOSPC },
        { "a name too long for the new file", Step::Create, ENAMETOOLONG },
        { "a target that is a mount point", Step::Rename, EBUSY },
        { "another file system", Step::Rename, EXDEV },
        { "a rename refused", Step::Rename, EPERM },
    };
    for (const bool byName : { false, true }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (byName ? " by name" : " by device"));
            const QString file = FolderWithFile(
                PathFor(QStringLiteral("%1%2").arg(&c - cases).arg(byName)), "0:0", 0777, "0:2000", 0640);
            const std::string inode = InodeOf(file);
            const int descriptors = OpenDescriptorCount();
            {
                const ReplacementFault fault(c.step, c.error);
                Replace(file, "new bytes", byName);
            }
            ExpectReplaced(file, "0:2000", inode, true);
            EXPECT_EQ(ModeOf(file), 0640);
            EXPECT_EQ(OpenDescriptorCount(), descriptors);
        }
    }
}

// The same on real disks: a file bind-mounted over the target (as a
// container puts a single file in place), a folder on a disk without a free
// inode, and a path that the hidden name of a new file beside it would make
// too long. Each is written in place with its whole content.
TEST_F(FileReplacementTest, ATargetTheRenameCanNotReachIsWrittenInPlace)
{
    ASSERT_EQ(::chmod(QFile::encodeName(mDir.path()).constData(), 0755), 0);
    // A file of a one-letter name in a folder whose path is a few bytes
    // short of the longest the system takes.
    QString folder = PathFor("deep");
    while (folder.size() < 4092 - 201)
        folder += u'/' + QString(200, u'd');
    folder += u'/' + QString(4092 - folder.size() - 1, u'd');
    const QString deep = folder + QStringLiteral("/f");
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteFile(deep, kLongerOldBytes);
    const QString mounted = FolderWithFile(PathFor("mounted"), "0:0", 0777, "0:0", 0644);
    const QString source = FolderWithFile(PathFor("source"), "0:0", 0777, "0:0", 0644);
    const QString full = PathFor("full");
    const SmallDisk fewInodes { .kind = "tmpfs", .bytes = 1 << 20, .options = "nr_inodes=8" };
    const ChildRun run = RunWithSmallDisk(full, fewInodes, {}, [&](QString& report) {
        if (::mount(QFile::encodeName(source).constData(), QFile::encodeName(mounted).constData(), nullptr,
                MS_BIND, nullptr)
            != 0) {
            report = QStringLiteral("no file can be bind-mounted: ") + Reason(errno);
            return kNoDisk;
        }
        // Every inode of the small disk taken, the file itself one of them.
        WriteFile(full + "/file.bin", kLongerOldBytes);
        for (int i = 0; QFile(full + QStringLiteral("/filler%1").arg(i)).open(QIODevice::WriteOnly); ++i) { }
        for (const QString& path : { mounted, full + "/file.bin", deep }) {
            const auto entries
                = [&path] { return QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden); };
            const QStringList before = entries();
            const std::string inode = InodeOf(path);
            try {
                Replace(path, "new bytes");
                report += QStringLiteral("%1 %2 %3\n")
                              .arg(QString::fromLatin1(ReadFile(path)),
                                  InodeOf(path) == inode ? "same file" : "another file",
                                  entries() == before ? "nothing left" : "left something");
            } catch (const IOException& e) {
                report += e.Message() + u'\n';
            }
        }
        return 0;
    });
    if (run.code == kNoDisk)
        return;
    ASSERT_EQ(run.code, 0) << run.report.toStdString();
    EXPECT_EQ(run.report, QString("new bytes same file nothing left\n").repeated(3));
    // The bind mount wrote the file it showed.
    EXPECT_EQ(ReadFile(source), "new bytes");
    EXPECT_EQ(ReadFile(deep), "new bytes");
}

} // namespace
