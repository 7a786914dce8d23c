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
#include <sys/stat.h>
#include <unistd.h>

using namespace zf;
using namespace zf::test;

namespace {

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

// A link in a sticky folder that all may write is followed only where the
// system itself would follow it: where it is the user's own or the
// folder's owner's. Any other user may have planted it there, to have a
// file of this user's (root's, or their thesis) replaced, or made where it
// dangles; that is refused before any work, by the claim and by the export
// alike, and nothing is changed or made anywhere. A folder that is only
// sticky, or only open to all, lets no stranger plant a link. Every link
// of a chain is judged: the user's own link that leads to a planted one is
// refused as the planted one is.
TEST_F(FileReplacementTest, ALinkAnotherUserMayHavePlantedIsNotFollowed)
{
    ASSERT_EQ(::chmod(QFile::encodeName(mDir.path()).constData(), 0755), 0);
    const struct {
        const char* what;
        uid_t user; // who exports: root, or an ordinary user
        const char* folderOwners;
        mode_t folderMode;
        uid_t linkOwner;
        bool dangling;
        bool followed;
        bool chained = false; // exported through a link of the user's own to the link
    } cases[] = {
        { "another user's link", 0, "0:0", 01777, 1001, false, false },
        { "another user's dangling link", 0, "0:0", 01777, 1001, true, false },
        { "the user's own link, in another's folder", 0, "1002:1002", 01777, 0, false, true },
        { "the user's own dangling link, in another's folder", 0, "1002:1002", 01777, 0, true, true },
        { "the folder's owner's link", 0, "1001:1001", 01777, 1001, false, true },
        { "a sticky folder not open to all", 0, "0:0", 01775, 1001, false, true },
        { "a folder open to all, not sticky", 0, "0:0", 0777, 1001, false, true },
        // Not root's links alone are trusted: the user's own are.
        { "an ordinary user's own link", 1001, "0:0", 01777, 1001, false, true },
        { "another user's link, for an ordinary user", 1001, "0:0", 01777, 1002, false, false },
        { "the user's own link to another user's link", 0, "0:0", 01777, 1001, false, false, true },
        { "the user's own link to the folder's owner's link", 0, "1001:1001", 01777, 1001, false, true,
            true },
    };
    const QString temporary = PathFor("temporary");
    const TemporaryFolder waiting(temporary);
    ASSERT_EQ(::chmod(QFile::encodeName(temporary).constData(), 01777), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = PathFor(QString::number(&c - cases));
        const QString shared = folder + "/shared";
        const QString files = folder + "/files";
        const QString link = shared + "/thesis.lnk";
        const QString target = files + (c.dangling ? "/made.bin" : "/thesis.bin");
        ASSERT_TRUE(QDir().mkpath(shared));
        ASSERT_TRUE(QDir().mkpath(files));
        const QStringList owners = QString::fromLatin1(c.folderOwners).split(u':');
        ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), owners[0].toUInt(), owners[1].toUInt()), 0);
        SetMode(shared, c.folderMode);
        SetMode(files, 0777);
        if (!c.dangling) {
            WriteFile(target, "the thesis");
            ASSERT_EQ(::chown(QFile::encodeName(target).constData(), c.user, c.user), 0);
            SetMode(target, 0644);
        }
        const QByteArray linkName = QFile::encodeName(link);
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), linkName.constData()), 0);
        ASSERT_EQ(::lchown(linkName.constData(), c.linkOwner, c.linkOwner), 0);
        const QString exported = c.chained ? folder + "/own.lnk" : link;
        if (c.chained) {
            const QByteArray own = QFile::encodeName(exported);
            ASSERT_EQ(::symlink(linkName.constData(), own.constData()), 0);
            ASSERT_EQ(::lchown(own.constData(), c.user, c.user), 0);
        }
        const std::string inode = InodeOf(target);

        ChildLimits limits;
        limits.user = c.user;
        limits.timeLimitSeconds = 60;
        const ChildRun run = RunInChild(limits, [&](QString& report) {
            const QString resolved = ReplacementFile::ResolvedTarget(exported);
            report = resolved.isEmpty() ? Reason(errno) : resolved;
            try {
                (void)ReplacementFile::Claim(exported);
                report += QStringLiteral("|claimed");
            } catch (const IOException& e) {
                report += u'|' + e.Message();
            }
            try {
                ReplacementFile replacement(exported);
                replacement.Open();
                replacement.Write("new bytes");
                replacement.Commit();
                report += QStringLiteral("|replaced");
            } catch (const IOException& e) {
                report += u'|' + e.Message();
            }
            return 0;
        });
        ASSERT_EQ(run.code, 0) << run.report.toStdString();
        const QString refused = QStringLiteral("Unable to create the file %1: %2")
                                    .arg(QDir::toNativeSeparators(exported), Reason(EACCES));
        EXPECT_EQ(run.report,
            c.followed ? target + "|claimed|replaced" : Reason(EACCES) + u'|' + refused + u'|' + refused);
        if (c.dangling) {
            EXPECT_EQ(Entries(files), c.followed ? QStringList { "made.bin" } : QStringList());
        } else {
            EXPECT_EQ(Entries(files), QStringList { "thesis.bin" });
        }
        if (c.followed) {
            EXPECT_EQ(ReadFile(target), "new bytes");
        } else if (!c.dangling) {
            EXPECT_EQ(ReadFile(target), "the thesis");
            EXPECT_EQ(InodeOf(target), inode);
            EXPECT_EQ(OwnersOf(target), QStringLiteral("%1:%1").arg(c.user));
        }
        // The link stays as it was planted.
        EXPECT_EQ(Entries(shared), QStringList { "thesis.lnk" });
        EXPECT_EQ(LinkText(link), target);
        EXPECT_EQ(OwnersOf(link), QStringLiteral("%1:%1").arg(c.linkOwner));
    }
    EXPECT_EQ(Entries(temporary), QStringList());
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
        { "a new file's rename", Step::Rename, EXDEV, write },
    };
    const QString path = PathFor("out.bin");
    for (const auto& c : cases) {
        for (const bool byName : { false, true }) {
            SCOPED_TRACE(std::string(c.what) + (byName ? " by name" : " by device"));
            // A rename that fails over an old file has it written in place;
            // where none stood, nothing takes the content.
            QFile::remove(path);
            if (c.step != Step::Rename) {
                WriteFile(path, "old bytes");
                SetMode(path, 0640);
            }
            const int descriptors = OpenDescriptorCount();
            const ReplacementFault fault(c.step, c.error);
            try {
                Replace(path, "new bytes", byName);
                FAIL() << "the replacement reported success";
            } catch (const IOException& e) {
                EXPECT_EQ(e.Message(), c.message.arg(QDir::toNativeSeparators(path), Reason(c.error)));
            }
            EXPECT_EQ(OpenDescriptorCount(), descriptors);
            if (c.step == Step::Rename) {
                EXPECT_EQ(Entries(), QStringList());
                continue;
            }
            EXPECT_EQ(ReadFile(path), "old bytes");
            EXPECT_EQ(ModeOf(path), 0640);
            EXPECT_EQ(Entries(), QStringList { "out.bin" });
        }
    }
    // With the fault gone the same replacement goes through.
    WriteFile(path, "old bytes");
    SetMode(path, 0640);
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
        // Without a name until then: linked in where nothing stood, else
        // given a hidden name and exchanged with the old file.
        std::vector<std::string> expected;
        if (c.oldMode != 0)
            expected = { "chown " + inode, "access list " + inode + " 600", "sync " + inode, "link " + inode,
                "rename " + inode };
        else
            expected = { "sync " + inode, "link " + inode };
        expected.push_back("sync " + InodeOf(mDir.path()));
        EXPECT_EQ(log.Calls(), expected);
        EXPECT_EQ(ReadFile(path), "new bytes");
        EXPECT_EQ(ModeOf(path), c.expected);
        EXPECT_EQ(Entries(), QStringList { "out.bin" });
    }
}

TEST_F(FileReplacementTest, AnAbandonedReplacementLeavesNothing)
{
    const QString path = PathFor("out.bin");
    WriteFile(path, "old bytes");
    {
        ReplacementFile file(path);
        file.Open();
        ASSERT_EQ(file.Device().write("new bytes"), 9);
        // The new file waits beside the old one without a name until it is
        // committed.
        EXPECT_EQ(Entries(), QStringList { "out.bin" });
        EXPECT_TRUE(file.TemporaryPath().startsWith("/proc/self/fd/"));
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

} // namespace

namespace {

// Outside a user namespace that leaves IDs unnamed, the overflow ID (65534,
// nobody and nogroup) is a user and a group like any other: a file that
// names it as owner, group or in its access list is given it like any
// other, and so takes the rename route.
TEST_F(FileReplacementTest, TheOverflowIdOutsideANamespaceIsAnOrdinaryId)
{
    const struct {
        const char* what;
        const char* owners;
        QString list; // empty: none beyond the mode
    } cases[] = {
        { "owned by nobody", "65534:65534", QString() },
        { "a list naming nobody", "0:0", "u::rw-,u:65534:rw-,g::r--,m::rw-,o::r--" },
        { "a list naming nogroup", "0:0", "u::rw-,g::r--,g:65534:r--,m::r--,o::r--" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file
            = FolderWithFile(PathFor(QString::number(&c - cases)), "0:0", 0777, c.owners, 0644);
        if (!c.list.isEmpty()) {
            ASSERT_NO_FATAL_FAILURE(SetAccessList(file, c.list));
        }
        const QString list = AccessList(file);
        const std::string inode = InodeOf(file);
        Replace(file, "new bytes");
        ExpectReplaced(file, c.owners, inode, false);
        EXPECT_EQ(AccessList(file), list);
    }
}

} // namespace
