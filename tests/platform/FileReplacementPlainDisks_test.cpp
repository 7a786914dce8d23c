#include "platform/FileReplacement.h"
#include "platform/FileReplacementSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace zf;
using namespace zf::test;

// Disks that take few of the ways a file is replaced elsewhere: NTFS,
// exFAT, network shares and bind mounts through FUSE exchange no two
// files; FAT through FUSE takes neither a rename that refuses to replace
// nor a link. The system calls' stand-ins refuse them here, on the test's
// own disk, so that every step is reached whatever disk the tests run on.
namespace {

const QString kReplaced
    = QStringLiteral("Unable to write the file %1: Another file has taken its place since the export began");

// An expected outcome, the file's path in place of any %1.
QString WithPath(const QString& outcome, const QString& file)
{
    return outcome.contains(QStringLiteral("%1")) ? outcome.arg(QDir::toNativeSeparators(file)) : outcome;
}

// Refuses what a disk refuses while it lives.
class RefusedByTheDisk {
public:
    RefusedByTheDisk(int exchange, int noReplace, int link)
    {
        gExchangeRefused = exchange;
        gNoReplaceRefused = noReplace;
        gLinkRefused = link;
    }
    ~RefusedByTheDisk() { gExchangeRefused = gNoReplaceRefused = gLinkRefused = 0; }
    RefusedByTheDisk(const RefusedByTheDisk&) = delete;
    RefusedByTheDisk& operator=(const RefusedByTheDisk&) = delete;
};

// True where the log shows a write into the file of that inode.
bool WrittenTo(const std::vector<std::string>& calls, const std::string& inode)
{
    return std::any_of(calls.begin(), calls.end(),
        [&inode](const std::string& call) { return call.rfind("write " + inode + " ", 0) == 0; });
}

// The user's own file on a disk that exchanges no files is renamed over by
// the new file, as a plain save does there: it gets a new inode with the old
// file's owners and mode, the old file is never written to (no copy of it
// is made, and no room is needed for the content twice), and nothing is
// left beside it. The rename follows a last look at the path: a file that
// another program put there meanwhile is left alone. Only where the rename
// is refused too is the file written in place, after the disk has shown it
// takes a cut, which writing in place needs; where it takes none, the file
// is left as it is, told the rename's reason.
TEST_F(FileReplacementTest, AFileOnADiskThatExchangesNothingIsRenamedOverAfterALastLook)
{
    const auto swapped = [](const QString& path) {
        ASSERT_TRUE(QFile::rename(path, path + ".moved"));
        WriteFile(path, "another program's");
    };
    const QString written = QStringLiteral("written|new bytes");
    const struct {
        const char* what;
        int exchange; // the exchange's refusal
        ReplacementFault::Faults faults;
        bool byName;
        std::function<void(const QString&)> beforeExchange;
        QString outcome; // %1 the file
        bool renamedOver;
        QStringList entries;
    } cases[] = {
        { "an exchange the disk does not take", EINVAL, {}, false, nullptr, written, true, { "file.bin" } },
        { "an exchange the system does not know", ENOSYS, {}, false, nullptr, written, true, { "file.bin" } },
        { "an exchange the disk does not support", EOPNOTSUPP, {}, false, nullptr, written, true,
            { "file.bin" } },
        { "content written by name", EINVAL, {}, true, nullptr, written, true, { "file.bin" } },
        { "a disk that makes no file without a name", EINVAL, { { Step::Unnamed, EOPNOTSUPP } }, false,
            nullptr, written, true, { "file.bin" } },
        { "another file put in its place just before", EINVAL, {}, false, swapped,
            kReplaced + QStringLiteral("|another program's"), false, { "file.bin", "file.bin.moved" } },
        { "the rename over refused as well", 0, { { Step::Rename, EINVAL } }, false, nullptr, written, false,
            { "file.bin" } },
        { "the rename over and the cut refused", 0, { { Step::Rename, EINVAL }, { Step::Cut, EPERM } }, false,
            nullptr, QStringLiteral("Unable to write the file %1: ") + Reason(EINVAL) + "|old", false,
            { "file.bin" } },
    };
    const QString temporary = PathFor("temporary");
    const TemporaryFolder waiting(temporary);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file
            = FolderWithFile(PathFor(QString::number(&c - cases)), "0:0", 0777, "0:2000", 0640);
        const std::string inode = InodeOf(file);
        const int descriptors = OpenDescriptorCount();
        const RefusedByTheDisk disk(c.exchange, 0, 0);
        const ReplacementFault fault(c.faults);
        SystemCallLog log(true);
        if (c.beforeExchange)
            gBeforeRename = [&] { c.beforeExchange(file); };
        QString told = QStringLiteral("written");
        try {
            Replace(file, "new bytes", c.byName);
        } catch (const IOException& e) {
            told = e.Message();
        }
        gBeforeRename = nullptr;
        const QByteArray now = ReadFile(file);
        EXPECT_EQ(
            told + u'|' + (now == kLongerOldBytes ? QByteArray("old") : now), WithPath(c.outcome, file));
        EXPECT_EQ(InodeOf(file) != inode, c.renamedOver || c.beforeExchange);
        if (c.renamedOver) {
            EXPECT_FALSE(WrittenTo(log.Calls(), inode));
            EXPECT_EQ(OwnersOf(file), "0:2000");
            EXPECT_EQ(ModeOf(file), 0640);
        }
        if (c.beforeExchange) {
            EXPECT_EQ(ReadFile(file + ".moved"), kLongerOldBytes);
        }
        EXPECT_EQ(Entries(QFileInfo(file).path()), c.entries);
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
    }
    EXPECT_EQ(Entries(temporary), QStringList());
}

// On a disk that takes neither a rename that refuses to replace nor a
// link, a new file where nothing stood is made at the path, exclusively:
// never over a file that another program put there just before, which is
// left alone. It is made as any new file there is, gets the content read
// through a descriptor of its own (not the one that wrote the content),
// and is on the disk before the export is told written; where copying the
// content into it fails, it goes, and nothing is left at the path.
TEST_F(FileReplacementTest, ANewFileOnADiskWithoutLinksOrExclusiveRenamesIsMadeAlone)
{
    ASSERT_TRUE(ReadsThroughAWriter::Usable()) << "the system can not compare two descriptors (kcmp)";
    const struct {
        const char* what;
        bool another; // another program's file put at the path just before it is made
        ReplacementFault::Faults faults;
        QString outcome; // %1 the file
    } cases[] = {
        { "nothing there", false, {}, QStringLiteral("written|new bytes") },
        { "another program's file put there just before", true, {},
            kReplaced + QStringLiteral("|another program's") },
        { "copying the content fails", false, { { Step::Copy, EIO } },
            QStringLiteral("Unable to write the file %1: ") + Reason(EIO) + QStringLiteral("|nothing") },
    };
    const QString temporary = PathFor("temporary");
    const TemporaryFolder waiting(temporary);
    const Umask umask(027);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = PathFor(QString::number(&c - cases));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/out.bin");
        const QByteArray name = QFile::encodeName(file);
        const int descriptors = OpenDescriptorCount();
        {
            const RefusedByTheDisk disk(0, EINVAL, EPERM);
            ReplacementFault::Faults faults = c.faults;
            faults.emplace_back(Step::Unnamed, EOPNOTSUPP);
            const ReplacementFault fault(faults);
            const ReadsThroughAWriter reads;
            SystemCallLog log;
            QString told = QStringLiteral("written");
            std::string made = "none";
            gOpenWatched = name;
            if (c.another)
                gBeforeOpen = [&file] { WriteFile(file, "another program's"); };
            gAfterOpen = [&] { made = InodeOf(file); };
            try {
                Replace(file, "new bytes");
            } catch (const IOException& e) {
                told = e.Message();
            }
            gOpenWatched.clear();
            gBeforeOpen = nullptr;
            gAfterOpen = nullptr;
            EXPECT_EQ(told + u'|' + (QFileInfo::exists(file) ? ReadFile(file) : QByteArray("nothing")),
                WithPath(c.outcome, file));
            EXPECT_EQ(Entries(folder), QFileInfo::exists(file) ? QStringList { "out.bin" } : QStringList());
            if (!c.another && c.faults.empty()) {
                EXPECT_EQ(ModeOf(file), 0640);
                EXPECT_NE(
                    std::find(log.Calls().begin(), log.Calls().end(), "sync " + made), log.Calls().end())
                    << "the file made at the path was not synced";
            }
            EXPECT_EQ(reads.Count(), 0) << "the content was read through the descriptor that wrote it";
        }
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
    }
    EXPECT_EQ(Entries(temporary), QStringList());
}

} // namespace
