#include "platform/FileReplacement.h"
#include "platform/FileReplacementSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sys/inotify.h>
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

// The new file takes the owners, mode and access list the held file has at
// the commit: what its owner changed while the content was written holds.
// Whatever stands at the path instead of the file held gives nothing, and
// is left alone.
TEST_F(FileReplacementTest, TheNewFileTakesWhatTheHeldFileHasAtTheCommit)
{
    const QString list = QStringLiteral("u::rw-,u:1001:r--,g::r--,m::r--,o::---");
    const struct {
        const char* what;
        std::function<void(const QByteArray& file)> change;
        QString owners;
        QString list;
    } cases[] = {
        { "nothing changed", [](const QByteArray&) {}, "0:2000", list },
        { "closed to its group and others",
            [](const QByteArray& file) { ASSERT_EQ(::chmod(file.constData(), 0600), 0); }, "0:2000",
            "u::rw-,u:1001:r--,g::r--,m::---,o::---" },
        { "a user taken off its list",
            [](const QByteArray& file) { SetAccessList(QFile::decodeName(file), "u::rw-,g::r--,o::---"); },
            "0:2000", "u::rw-,g::r--,o::---" },
        { "given to another group",
            [](const QByteArray& file) { ASSERT_EQ(::chown(file.constData(), 0, 3000), 0); }, "0:3000",
            list },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file
            = FolderWithFile(PathFor(QString::number(&c - cases)), "0:0", 0777, "0:2000", 0640);
        ASSERT_NO_FATAL_FAILURE(SetAccessList(file, list));
        ReplacementFile replacement(file);
        replacement.Open();
        replacement.Write("new bytes");
        c.change(QFile::encodeName(file));
        replacement.Commit();
        EXPECT_EQ(ReadFile(file), "new bytes");
        EXPECT_EQ(OwnersOf(file), c.owners);
        EXPECT_EQ(AccessList(file), c.list);
    }

    // Another file put at the path just after the old one is first held.
    const QString file = FolderWithFile(PathFor("put"), "0:0", 0777, "0:2000", 0640);
    const QByteArray name = QFile::encodeName(file);
    bool put = false;
    gOpenWatched = name;
    gAfterOpen = [&] {
        put = ::rename(name.constData(), (name + ".old").constData()) == 0;
        WriteFile(file, "another program's");
    };
    ReplacementFile replacement(file);
    try {
        replacement.Open();
        ADD_FAILURE() << "opened";
    } catch (const IOException& e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral(
                "Unable to create the file %1: Another file has taken its place since the export began")
                .arg(QDir::toNativeSeparators(file)));
    }
    gAfterOpen = nullptr;
    ASSERT_TRUE(put) << "the open was not reached";
    EXPECT_EQ(ReadFile(file + ".old"), kLongerOldBytes);
    EXPECT_EQ(ReadFile(file), "another program's");
    EXPECT_EQ(Entries(PathFor("put")), QStringList({ "file.bin", "file.bin.old" }));
}

// The old file is held by a descriptor that opens nothing: a read lease
// another program holds on it is not broken, and a watcher sees it neither
// opened nor written, where a new file takes its place. Only writing in
// place opens it for writing, and a file the user took away their own
// right to write meanwhile is then told with the system's reason. Run as
// an ordinary user.
TEST_F(FileReplacementTest, HoldingTheOldFileOpensNothing)
{
    const QString renamed = FolderWithFile(PathFor("renamed"), "0:0", 0777, "0:100", 0644);
    // A lease broken would end the test with its signal: it is told instead.
    struct sigaction ignore { };
    struct sigaction previous { };
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGIO, &ignore, &previous), 0);
    const int leased = ::open(QFile::encodeName(renamed).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(leased, 0);
    ASSERT_EQ(::fcntl(leased, F_SETLEASE, F_RDLCK), 0) << Reason(errno).toStdString();
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    ASSERT_GE(::inotify_add_watch(watcher, QFile::encodeName(renamed).constData(),
                  IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE),
        0);
    EXPECT_EQ(ReplaceAsAnOrdinaryUser(renamed, "new bytes"), "written");
    EXPECT_EQ(ReadFile(renamed), "new bytes");
    EXPECT_EQ(::fcntl(leased, F_GETLEASE), F_RDLCK) << "the lease was broken";
    char events[4096];
    EXPECT_LT(::read(watcher, events, sizeof events), 0) << "the old file was opened";
    ::close(watcher);
    ::close(leased);
    ::sigaction(SIGIO, &previous, nullptr);

    const QString inPlace = FolderWithFile(PathFor("in place"), "0:0", 0555, "0:0", 0644);
    const ChildRun run = RunInChild(AsAnOrdinaryUser(), [&](QString& report) {
        try {
            ReplacementFile replacement(inPlace);
            replacement.Open();
            replacement.Write("new bytes");
            ::chmod(QFile::encodeName(inPlace).constData(), 0444);
            replacement.Commit();
            report = QStringLiteral("written");
        } catch (const IOException& e) {
            report = e.Message();
        }
        return 0;
    });
    EXPECT_EQ(run.report,
        QStringLiteral("Unable to write the file %1: %2")
            .arg(QDir::toNativeSeparators(inPlace), Reason(EACCES)));
    EXPECT_EQ(ReadFile(inPlace), kLongerOldBytes);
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
    // The deep file is reached by its name in the folder held, however
    // long the whole path: the rename route takes it.
    EXPECT_EQ(run.report,
        QString("new bytes same file nothing left\n").repeated(2) + "new bytes another file nothing left\n");
    // The bind mount wrote the file it showed.
    EXPECT_EQ(ReadFile(source), "new bytes");
    EXPECT_EQ(ReadFile(deep), "new bytes");
}

} // namespace

namespace {

// Nothing but what stood at the path when the target was claimed is
// replaced: where nothing stood, a file put there since is never replaced,
// whenever it came, whether the new file waits without a name or under one
// (on a disk that makes no file without a name, whose rename must then
// refuse to replace); where a file stood, the exchange that puts the new file
// in its place is looked at and taken back where what came out is not the
// file held, so that no moment between the last look and the exchange
// lets another program's file be replaced.
TEST_F(FileReplacementTest, OnlyWhatStoodAtThePathWhenItWasClaimedIsReplaced)
{
    const QString write = kReplaced;
    const QString create = QString(kReplaced).replace(QStringLiteral("write"), QStringLiteral("create"));
    // When the other program acts: after the claim, after the open, or just
    // before the exchange.
    enum When { AfterClaim, AfterOpen, BeforeExchange };
    const auto another = [](const QString& path) { return [path] { WriteFile(path, "another program's"); }; };
    const auto swapped = [](const QString& path) {
        return [path] {
            ASSERT_TRUE(QFile::rename(path, path + ".moved"));
            WriteFile(path, "another program's");
        };
    };
    const struct {
        const char* what;
        bool stood;
        When when;
        std::function<std::function<void()>(const QString&)> act;
        QString told; // %1 the file
        bool named; // the new file waits under a hidden name
    } cases[] = {
        { "nothing stood, a file came before the open", false, AfterClaim, another, create, false },
        { "nothing stood, a file came before the commit", false, AfterOpen, another, write, false },
        { "nothing stood, a file came before the commit, the new file named", false, AfterOpen, another,
            write, true },
        { "nothing stood, a file came just before the named new file was put in place", false, BeforeExchange,
            another, write, true },
        { "a file stood, another took its place before the open", true, AfterClaim, swapped, create, false },
        { "a file stood, another took its place just before the exchange", true, BeforeExchange, swapped,
            write, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = PathFor(QString::number(&c - cases));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + "/out.bin";
        if (c.stood)
            WriteFile(path, "the user's file");
        const ReplacementFault fault(c.named ? ReplacementFault::Faults { { Step::Unnamed, EOPNOTSUPP } }
                                             : ReplacementFault::Faults {});
        const ReplacementTarget target = ReplacementFile::Claim(path);
        const std::function<void()> act = c.act(path);
        if (c.when == AfterClaim)
            act();
        try {
            ReplacementFile replacement(target);
            replacement.Open();
            replacement.Write("new bytes");
            // Where the disk makes no file without a name, the new file
            // waits under a hidden one.
            EXPECT_EQ(Entries(folder).filter(QRegularExpression(R"(^\.out\.bin\.[0-9a-f]{8}\.tmp$)")).size(),
                c.named ? 1 : 0);
            if (c.when == AfterOpen)
                act();
            if (c.when == BeforeExchange)
                gBeforeRename = act;
            replacement.Commit();
            ADD_FAILURE() << "written";
        } catch (const IOException& e) {
            EXPECT_EQ(e.Message(), c.told.arg(QDir::toNativeSeparators(path)));
        }
        gBeforeRename = nullptr;
        EXPECT_EQ(ReadFile(path), "another program's");
        if (c.stood) {
            EXPECT_EQ(ReadFile(path + ".moved"), "the user's file");
            EXPECT_EQ(Entries(folder), QStringList({ "out.bin", "out.bin.moved" }));
        } else {
            EXPECT_EQ(Entries(folder), QStringList { "out.bin" });
        }
    }
}

// An exchange refused for want of room leads to a rename over the old file
// only on an overlay, where the exchange would copy the old file up; on any
// other disk the old file is written in place, which first looks whether
// the path still names it. Another program that moves the old file away
// and puts a file of its own there meanwhile (just before the rename a
// plain rename over would do, or the open for writing in place) has its
// file left alone, and the old one keeps its bytes.
TEST_F(FileReplacementTest, AnExchangeWithoutRoomRenamesNothingOverOutsideAnOverlay)
{
    const QString temporary = PathFor("temporary");
    const TemporaryFolder waiting(temporary);
    for (const int error : { ENOSPC, EDQUOT }) {
        SCOPED_TRACE(Reason(error).toStdString());
        const QString folder = PathFor(QString::number(error));
        const QString file = FolderWithFile(folder, "0:0", 0777, "0:0", 0644);
        const QByteArray name = QFile::encodeName(file);
        const ReplacementFault fault(Step::Rename, error);
        ReplacementFile replacement(file);
        replacement.Open();
        replacement.Write("new bytes");
        // Whichever comes first acts; the other finds it done.
        bool acted = false;
        const auto swap = [&] {
            if (std::exchange(acted, true))
                return;
            ASSERT_EQ(::rename(name.constData(), (name + ".old").constData()), 0);
            WriteFile(file, "another program's");
        };
        gBeforeRename = swap;
        gOpenWatched = name;
        gBeforeOpen = swap;
        try {
            replacement.Commit();
            ADD_FAILURE() << "written";
        } catch (const IOException& e) {
            EXPECT_EQ(e.Message(), kReplaced.arg(QDir::toNativeSeparators(file)));
        }
        gBeforeRename = nullptr;
        gBeforeOpen = nullptr;
        gOpenWatched.clear();
        EXPECT_TRUE(acted) << "neither the rename nor the open was reached";
        EXPECT_EQ(ReadFile(file), "another program's");
        EXPECT_EQ(ReadFile(file + ".old"), kLongerOldBytes);
        EXPECT_EQ(Entries(folder), QStringList({ "file.bin", "file.bin.old" }));
    }
    EXPECT_EQ(Entries(temporary), QStringList());
}

} // namespace

namespace {

// The new file is given a name only for its exchange with the old file, and
// that name is trusted only once it is seen to name the new file: another
// user who puts a link to a file only root may read in its place just
// before the exchange gets neither that file put at the target nor the
// content written into it. Root exports over its own file in a folder open
// to all.
TEST_F(FileReplacementTest, ANameAnotherUserMayChangeIsNeverTrusted)
{
    const QString folder = PathFor("open");
    const QString file = FolderWithFile(folder, "0:0", 0777, "0:0", 0644);
    const QString secret = PathFor("secret");
    WriteFile(secret, "root's alone");
    SetMode(secret, 0600);
    bool swapped = false;
    gBeforeRename = [&] {
        for (const QString& name : Entries(folder)) {
            if (name.startsWith(".file.bin.")) {
                const QByteArray hidden = QFile::encodeName(folder + u'/' + name);
                swapped = ::unlink(hidden.constData()) == 0
                    && ::symlink(QFile::encodeName(secret).constData(), hidden.constData()) == 0;
            }
        }
    };
    try {
        Replace(file, "new bytes");
        ADD_FAILURE() << "written";
    } catch (const IOException& e) {
        EXPECT_EQ(e.Message(), kReplaced.arg(QDir::toNativeSeparators(file)));
    }
    gBeforeRename = nullptr;
    ASSERT_TRUE(swapped) << "the exchange was not reached";
    EXPECT_EQ(KindOf(file), mode_t(S_IFREG));
    EXPECT_EQ(ReadFile(file), kLongerOldBytes);
    EXPECT_EQ(ReadFile(secret), "root's alone");
    EXPECT_EQ(ModeOf(secret), 0600);
}

} // namespace

namespace {

// The replacement acts through the folder it holds: a folder moved while
// the export runs has its file replaced where it now stands, by either
// route, and nothing is left in it or anywhere else. A target deleted
// meanwhile, with nothing put in its place, gets the new file as a new
// export would; one with another file put in its place leaves that file
// alone.
TEST_F(FileReplacementTest, AFolderMovedOrAFileDeletedMeanwhileLeavesNothingBehind)
{
    const QString replaced = QStringLiteral(
        "Unable to write the file %1: Another file has taken its place since the export began");
    const struct {
        const char* what;
        bool moved; // else the file is deleted
        QByteArray putThere; // after the deletion, by another program
    } cases[] = {
        { "the folder moved", true, {} },
        { "the file deleted", false, {} },
        { "the file deleted and another put there", false, "another program's" },
    };
    const QString temporary = PathFor("temporary");
    const TemporaryFolder waiting(temporary);
    const Umask umask(022);
    for (const auto& c : cases) {
        for (const bool inPlace : { false, true }) {
            SCOPED_TRACE(std::string(c.what) + (inPlace ? ", written in place" : ", exchanged"));
            const QString folder = PathFor(QStringLiteral("%1%2").arg(&c - cases).arg(inPlace));
            const QString file = FolderWithFile(folder, "0:0", 0777, inPlace ? "1001:1001" : "0:0", 0640);
            const ReplacementFault fault(inPlace ? kOwnersRefused : ReplacementFault::Faults {});
            ReplacementFile replacement(file);
            replacement.Open();
            replacement.Write("new bytes");
            ASSERT_TRUE(c.moved ? QDir().rename(folder, folder + ".moved") : QFile::remove(file));
            if (!c.putThere.isEmpty())
                WriteFile(file, c.putThere);
            try {
                replacement.Commit();
                EXPECT_TRUE(c.putThere.isEmpty()) << "written";
            } catch (const IOException& e) {
                EXPECT_FALSE(c.putThere.isEmpty()) << e.what();
                EXPECT_EQ(e.Message(), replaced.arg(QDir::toNativeSeparators(file)));
            }
            const QString now = c.moved ? folder + ".moved" : folder;
            EXPECT_EQ(ReadFile(now + "/file.bin"), c.putThere.isEmpty() ? "new bytes" : c.putThere);
            EXPECT_EQ(Entries(now), QStringList { "file.bin" });
            EXPECT_EQ(QFileInfo::exists(folder), !c.moved);
            // A file made anew is made as any new file there; one that was
            // to be exchanged has what the old file had.
            if (!c.moved && c.putThere.isEmpty()) {
                EXPECT_EQ(ModeOf(file), inPlace ? 0644 : 0640);
            }
        }
    }
    EXPECT_EQ(Entries(temporary), QStringList());
}

} // namespace
