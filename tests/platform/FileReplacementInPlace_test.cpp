#include "platform/FileReplacement.h"
#include "platform/FileReplacementSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zf;
using namespace zf::test;

namespace {

// A time long past, to the nanosecond, which no write of the file gives it,
// as ModifiedAt tells it.
const char* const kOldTime = "981173106.123456789";

// Sets a file's access and modification times to kOldTime.
void SetOldTimes(const QString& path)
{
    const struct timespec old = { 981173106, 123456789 };
    const struct timespec times[] = { old, old };
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// When the file was last modified, as "seconds.nanoseconds".
std::string ModifiedAt(const QString& path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return "none";
    char text[48];
    std::snprintf(text, sizeof text, "%lld.%09ld", static_cast<long long>(st.st_mtim.tv_sec),
        static_cast<long>(st.st_mtim.tv_nsec));
    return text;
}

// What a log of writes and removals tells was done to the old file ("O"),
// the copy of its old content ("K": the first other file written) and the
// copy's folder ("F"), in order: their writes, each as "old" or "new" where
// it took the whole of that content, their syncs, links and removals.
QString DoneTo(const std::vector<std::string>& calls, const std::string& old, const std::string& folder,
    const QByteArray& oldContent, const QByteArray& newContent)
{
    std::string copy;
    QStringList done;
    for (const std::string& call : calls) {
        std::istringstream words(call);
        std::string verb;
        std::string inode;
        qsizetype bytes = -1;
        words >> verb >> inode >> bytes;
        if (verb == "write" && inode != old && copy.empty())
            copy = inode;
        const char* name = inode == old ? "O" : inode == copy ? "K" : inode == folder ? "F" : nullptr;
        if (name == nullptr
            || (verb != "write" && verb != "sync" && verb != "syncfs" && verb != "link" && verb != "remove"))
            continue;
        QString entry = QString::fromStdString(verb) + u' ' + QLatin1String(name);
        if (verb == "write")
            entry += bytes == oldContent.size() ? QStringLiteral(" old")
                : bytes == newContent.size()    ? QStringLiteral(" new")
                                                : u' ' + QString::number(bytes);
        done << entry;
    }
    return done.join(QStringLiteral(", "));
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
// neither written nor opened, and the old file keeps its content. So also
// where it is put there between the commit's last look at the path and its
// open of the file for writing: what that open finds is compared with the
// file held. No copy of the old content is made, there or anywhere.
TEST_F(FileReplacementTest, OnlyTheFileOpenFoundIsWrittenInPlace)
{
    const auto& cases = kPutInItsPlace;
    const struct {
        const char* when;
        bool atTheOpen; // else before the commit
    } moments[] = {
        { "before the commit", false },
        { "just before its open for writing", true },
    };
    QStringList files;
    std::vector<std::string> inodes;
    for (const auto& m : moments) {
        for (const auto& c : cases) {
            files << FolderWithFile(PathFor(QStringLiteral("%1-%2").arg(&m - moments).arg(&c - cases)), "0:0",
                0777, "0:3000", 0660);
            inodes.push_back(InodeOf(files.back()));
        }
    }
    const TemporaryFolder waiting(PathFor("waiting"));
    const ChildRun run = RunInChild(AsAnOrdinaryUser(), [&](QString& report) {
        for (size_t i = 0; i < std::size(moments) * std::size(cases); ++i) {
            const QString& file = files[int(i)];
            const auto& c = cases[i % std::size(cases)];
            ReplacementFile replacement(file);
            replacement.Open();
            replacement.Write("new bytes");
            const QByteArray name = QFile::encodeName(file);
            bool put = false;
            const auto putInItsPlace
                = [&] { put = ::rename(name.constData(), (name + ".old").constData()) == 0 && c.put(name); };
            if (moments[i / std::size(cases)].atTheOpen) {
                gOpenWatched = name;
                gBeforeOpen = putInItsPlace;
            } else {
                putInItsPlace();
            }
            try {
                replacement.Commit();
                report += QStringLiteral("written");
            } catch (const IOException& e) {
                report += e.Message();
            }
            report += put ? QStringLiteral("\n") : QStringLiteral("|not put in its place\n");
            gBeforeOpen = nullptr;
        }
        return 0;
    });
    ASSERT_EQ(run.code, 0);
    QString expected;
    for (const QString& file : files)
        expected += QStringLiteral("Unable to write the file %1: Another file has taken its place since the "
                                   "export began\n")
                        .arg(QDir::toNativeSeparators(file));
    EXPECT_EQ(run.report, expected);
    for (size_t i = 0; i < std::size(moments) * std::size(cases); ++i) {
        const auto& c = cases[i % std::size(cases)];
        SCOPED_TRACE(std::string(c.what) + ", " + moments[i / std::size(cases)].when);
        const QString& file = files[int(i)];
        EXPECT_EQ(ReadFile(file + ".old"), kLongerOldBytes);
        EXPECT_EQ(InodeOf(file + ".old"), inodes[i]);
        EXPECT_EQ(KindOf(file), c.kind);
        if (c.kind == S_IFREG) {
            EXPECT_EQ(ReadFile(file), "");
        }
        EXPECT_EQ(Entries(QFileInfo(file).path()), QStringList({ "file.bin", "file.bin.old" }));
    }
    EXPECT_EQ(Entries(PathFor("waiting")), QStringList());
}

// A file written in place ends whole or as it was: its old content is kept
// before the first byte is overwritten, and any failure of the copy puts it
// back, the file's times with it. Where even that fails, the message names
// the copy that keeps the old content, beside the file or, where its folder
// takes no file, in the temporary folder: private, the old file's owners'
// where the user may give it away, and the only file left. Where the old
// content can be kept nowhere, nothing is written at all. The file keeps
// its owners and its inode. On the disk, the copy is whole before the old
// file is written, the file system is synced before the old content is
// written back into the space the new one took, and the old file is whole
// again before the copy goes. Run as an ordinary user over another user's
// file, and as root who is refused the owners (only the file's owner, or
// root, may put its times back).
TEST_F(FileReplacementTest, AFileWrittenInPlaceEndsWholeOrAsItWas)
{
    const QString write = QStringLiteral("Unable to write the file %1: ");
    const QString keptIn = QStringLiteral("; the old content is kept in %3");
    // The old content is kept first: copied without a name, and named once
    // it is whole on the disk.
    const QString keptFirst = QStringLiteral("write K old, sync K, link K, sync F, ");
    const struct {
        const char* what;
        ReplacementFault::Faults faults;
        QString told; // %1 the file, %2 the temporary folder, %3 the copy
        bool keptAside; // the message names a copy
        QString calls; // on the old file (O), its copy (K) and the copy's folder (F), in order
        bool folderTakesFiles = true;
    } cases[] = {
        { "a write", { { Step::Copy, ENOSPC } }, write + Reason(ENOSPC), false,
            keptFirst + "syncfs O, write O old, sync O, remove K" },
        { "the sync", { { Step::Sync, EIO } }, write + Reason(EIO), false,
            keptFirst + "write O new, syncfs O, write O old, sync O, remove K" },
        { "a write, then putting the old content back", { { Step::Copy, EDQUOT }, { Step::Restore, EIO } },
            write + Reason(EDQUOT) + keptIn, true, keptFirst + "syncfs O" },
        { "a write, then putting the old content back, beside a folder that takes no file",
            { { Step::Copy, EDQUOT }, { Step::Restore, EIO } }, write + Reason(EDQUOT) + keptIn, true,
            keptFirst + "syncfs O", false },
        { "the old content kept nowhere", { { Step::Keep, ENOSPC } },
            QStringLiteral("Unable to write a temporary file in %2: ") + Reason(ENOSPC), false, "" },
        // The folder that takes no file is no place it was tried in.
        { "the old content kept nowhere, beside a folder that takes no file", { { Step::Keep, ENOSPC } },
            QStringLiteral("Unable to write a temporary file in %2: ") + Reason(ENOSPC), false, "", false },
    };
    ChildLimits asRoot;
    asRoot.timeLimitSeconds = 60;
    // A folder takes no file from the user without the right to write it,
    // and from root where it is append-only.
    const struct {
        const char* who;
        ChildLimits limits;
        ReplacementFault::Faults faults; // besides each case's
        bool appendOnly;
        const char* copyOwners;
        bool timesPutBack;
    } runs[] = {
        { "an ordinary user", AsAnOrdinaryUser(), {}, false, "0:100", false },
        { "root", asRoot, kOwnersRefused, true, "1001:2000", true },
    };
    const QRegularExpression copyName(QStringLiteral("^file\\.bin\\.old-[0-9a-f]{8}$"));
    for (const auto& r : runs) {
        QStringList files;
        QStringList temporaries;
        std::vector<std::string> inodes;
        std::vector<std::string> copyFolders;
        std::vector<std::unique_ptr<FileFlags>> flags;
        for (const auto& c : cases) {
            const QString folder = PathFor(QStringLiteral("%1-%2").arg(&r - runs).arg(&c - cases));
            const bool unwritable = !c.folderTakesFiles && !r.appendOnly;
            files << FolderWithFile(folder, "0:0", unwritable ? 0555 : 0777, "1001:2000", 0660);
            temporaries << folder + QStringLiteral("-temporary");
            ASSERT_TRUE(QDir().mkpath(temporaries.back()));
            ASSERT_EQ(::chmod(QFile::encodeName(temporaries.back()).constData(), 0777), 0);
            ASSERT_NO_FATAL_FAILURE(SetOldTimes(files.back()));
            inodes.push_back(InodeOf(files.back()));
            copyFolders.push_back(InodeOf(c.folderTakesFiles ? folder : temporaries.back()));
            if (!c.folderTakesFiles && r.appendOnly) {
                flags.push_back(std::make_unique<FileFlags>(folder, FS_APPEND_FL));
                ASSERT_TRUE(*flags.back());
            }
        }
        const ChildRun run = RunInChild(r.limits, [&](QString& report) {
            for (size_t i = 0; i < std::size(cases); ++i) {
                const TemporaryFolder temporary(temporaries[int(i)], false);
                ReplacementFault::Faults faults = r.faults;
                faults.insert(faults.end(), cases[i].faults.begin(), cases[i].faults.end());
                const ReplacementFault fault(faults);
                ReplacementFile replacement(files[int(i)]);
                std::optional<SystemCallLog> log;
                QString told = QStringLiteral("written");
                try {
                    replacement.Open();
                    replacement.Write("new bytes");
                    log.emplace(true);
                    replacement.Commit();
                } catch (const IOException& e) {
                    told = e.Message();
                }
                report += told + u'\t'
                    + (log ? DoneTo(log->Calls(), inodes[i], copyFolders[i], kLongerOldBytes, "new bytes")
                           : QStringLiteral("not committed"))
                    + u'\n';
            }
            return 0;
        });
        ASSERT_EQ(run.code, 0);
        const QStringList report = run.report.split(u'\n');
        for (size_t i = 0; i < std::size(cases); ++i) {
            const auto& c = cases[i];
            const QString& file = files[int(i)];
            SCOPED_TRACE(std::string(c.what) + ", as " + r.who);
            // What is left besides the file, beside it and in the
            // temporary folder.
            QStringList left;
            const QString folder = QFileInfo(file).path();
            for (const QString& name : Entries(folder))
                if (name != QLatin1String("file.bin"))
                    left << folder + u'/' + name;
            for (const QString& name : Entries(temporaries[int(i)]))
                left << temporaries[int(i)] + u'/' + name;
            QString told = QString(c.told)
                               .replace(QStringLiteral("%1"), QDir::toNativeSeparators(file))
                               .replace(QStringLiteral("%2"), temporaries[int(i)]);
            if (c.keptAside) {
                ASSERT_EQ(left.size(), 1) << left.join(u' ').toStdString();
                const QFileInfo copy(left.front());
                EXPECT_EQ(copy.path(), c.folderTakesFiles ? folder : temporaries[int(i)]);
                EXPECT_TRUE(copyName.match(copy.fileName()).hasMatch()) << copy.fileName().toStdString();
                EXPECT_TRUE(ReadFile(copy.filePath()) == kLongerOldBytes);
                EXPECT_EQ(ModeOf(copy.filePath()), 0600);
                EXPECT_EQ(OwnersOf(copy.filePath()), r.copyOwners);
                told.replace(QStringLiteral("%3"), QDir::toNativeSeparators(copy.filePath()));
            } else {
                EXPECT_EQ(left, QStringList());
                EXPECT_EQ(ReadFile(file), kLongerOldBytes);
                if (r.timesPutBack) {
                    EXPECT_EQ(ModifiedAt(file), kOldTime);
                }
            }
            EXPECT_EQ(report.value(int(i)), told + u'\t' + c.calls);
            EXPECT_EQ(OwnersOf(file), "1001:2000");
            EXPECT_EQ(InodeOf(file), inodes[i]);
        }
    }
}

// The program killed at any moment leaves the old content whole somewhere:
// killed right after the first write into the old file, which leaves it
// neither old nor new, its old content stands byte for byte in the copy
// beside it, under its visible name, which the user finds it by.
TEST_F(FileReplacementTest, AProgramKilledWhileWritingInPlaceLeavesTheOldContentInItsCopy)
{
    const QString file = FolderWithFile(PathFor("folder"), "0:0", 0777, "1001:2000", 0660);
    const QString folder = QFileInfo(file).path();
    // Written in several pieces, the first of which is no whole content.
    const QByteArray old = Noise(1024 * 1024).toLatin1();
    const QByteArray content = Noise(700 * 1024).toLatin1();
    WriteFile(file, old);
    struct stat target { };
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &target), 0);
    ChildLimits limits;
    limits.timeLimitSeconds = 60;
    const ChildRun run = RunInChild(limits, [&](QString& report) {
        // Killed in a child of its own: the run counts a child that does
        // not exit by itself as a failure.
        const pid_t killed = ::fork();
        if (killed == 0) {
            gAfterWrite = [&target](int fd) {
                struct stat written { };
                if (::fstat(fd, &written) == 0 && written.st_dev == target.st_dev
                    && written.st_ino == target.st_ino)
                    ::raise(SIGKILL);
            };
            try {
                const ReplacementFault fault(kOwnersRefused);
                ReplacementFile replacement(file);
                replacement.Open();
                replacement.Write(content);
                replacement.Commit();
            } catch (const IOException&) {
            }
            ::_exit(0);
        }
        int status = 0;
        if (killed < 0 || ::waitpid(killed, &status, 0) != killed)
            return 1;
        report = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? QStringLiteral("killed")
                                                                    : QStringLiteral("ended by itself");
        return 0;
    });
    ASSERT_EQ(run.code, 0);
    EXPECT_EQ(run.report, "killed");
    const QByteArray now = ReadFile(file);
    QStringList copies = Entries(folder);
    copies.removeOne(QStringLiteral("file.bin"));
    const bool copied = copies.size() == 1
        && QRegularExpression(QStringLiteral("^file\\.bin\\.old-[0-9a-f]{8}$"))
               .match(copies.front())
               .hasMatch()
        && ReadFile(folder + u'/' + copies.front()) == old;
    EXPECT_TRUE(now == old || now == content || copied) << copies.join(u' ').toStdString();
    // Here it is the copy: the file is neither.
    EXPECT_TRUE(now != old && now != content);
    EXPECT_TRUE(copied) << copies.join(u' ').toStdString();
    EXPECT_EQ(ModeOf(folder + u'/' + copies.value(0)), 0600);
    EXPECT_EQ(OwnersOf(folder + u'/' + copies.value(0)), "1001:2000");
    EXPECT_EQ(InodeOf(file), std::to_string(target.st_ino));
    EXPECT_EQ(OwnersOf(file), "1001:2000");
}

// Where the old content could not be put back, the message names its copy
// where the copy's folder stands when the message is made: a folder moved
// since the export began is named at its new place, beside the file or in
// the temporary folder (where the file's folder, append-only, takes no
// file). The copy there holds the old content.
TEST_F(FileReplacementTest, TheCopyOfTheOldContentIsNamedWhereItsFolderNowStands)
{
    const struct {
        const char* what;
        bool besideTheFile;
    } cases[] = {
        { "the file's folder, moved before the commit", true },
        // The copy is made at the commit, in the temporary folder the
        // system names then.
        { "the temporary folder, moved once the copy is begun", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString base = PathFor(QString::number(&c - cases));
        const QString file = FolderWithFile(base + "/folder", "0:0", 0777, "1001:2000", 0660);
        const QString temporary = base + "/temporary";
        const TemporaryFolder waiting(temporary);
        const FileFlags appendOnly(QFileInfo(file).path(), c.besideTheFile ? 0 : FS_APPEND_FL);
        ASSERT_TRUE(appendOnly);
        const QString moving = c.besideTheFile ? QFileInfo(file).path() : temporary;
        const QString newPlace = base + "/moved";
        bool moved = false;
        const auto move = [&] {
            moved = moved
                || ::rename(QFile::encodeName(moving).constData(), QFile::encodeName(newPlace).constData())
                    == 0;
        };
        ReplacementFault::Faults faults = kOwnersRefused;
        faults.insert(faults.end(), { { Step::Copy, EDQUOT }, { Step::Restore, EIO } });
        const ReplacementFault fault(faults);
        QString told = QStringLiteral("written");
        {
            ReplacementFile replacement(file);
            replacement.Open();
            replacement.Write("new bytes");
            if (c.besideTheFile)
                move();
            else
                gAfterWrite = [&](int) { move(); };
            try {
                replacement.Commit();
            } catch (const IOException& e) {
                told = e.Message();
            }
            gAfterWrite = nullptr;
        }
        ASSERT_TRUE(moved);
        QStringList copies = Entries(newPlace);
        copies.removeOne(QStringLiteral("file.bin"));
        ASSERT_EQ(copies.size(), 1) << told.toStdString();
        const QString copy = newPlace + u'/' + copies.front();
        EXPECT_EQ(told,
            QStringLiteral("Unable to write the file %1: %2; the old content is kept in %3")
                .arg(QDir::toNativeSeparators(file), Reason(EDQUOT), QDir::toNativeSeparators(copy)));
        EXPECT_EQ(ReadFile(copy), kLongerOldBytes);
        EXPECT_FALSE(QFileInfo::exists(moving));
        // Nothing is left in the other place.
        if (c.besideTheFile) {
            EXPECT_EQ(Entries(temporary), QStringList());
        } else {
            EXPECT_EQ(Entries(QFileInfo(file).path()), QStringList { "file.bin" });
        }
    }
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
// in a file without a name (or, where the file system makes none, in one
// whose name is removed at once), beside the old file where its folder
// takes a file and in the system's temporary folder only where it takes
// none, so that nothing is left anywhere, whatever fails, and also while
// the export runs. No descriptor is left open either.
TEST_F(FileReplacementTest, WritingInPlaceLeavesNoFileAnywhere)
{
    const QString create = QStringLiteral("Unable to create a temporary file in %1: %2");
    const QString write = QStringLiteral("Unable to write the file %1: %2");
    const struct {
        const char* what;
        ReplacementFault::Faults faults;
        QString
            message; // %1 the file (the temporary folder for create), %2 the fault's reason; empty: written
    } cases[] = {
        { "a file without a name", {}, QString() },
        { "a named file, its name removed at once", { { Step::Unnamed, EOPNOTSUPP } }, QString() },
        { "a named file, where the system says it is a folder", { { Step::Unnamed, EISDIR } }, QString() },
        { "no file can be made to wait in", { { Step::Unnamed, EACCES } }, create },
        { "the space refused", { { Step::Reserve, ENOSPC } }, write },
        { "the copy failing, the old content put back", { { Step::Copy, EIO } }, write },
    };
    const QString waiting = PathFor("waiting");
    const TemporaryFolder temporary(waiting);
    // A folder that takes files, and one that takes none (append-only).
    for (const bool takesFiles : { true, false }) {
        for (const bool byName : { false, true }) {
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.what) + (byName ? " by name" : " by device")
                    + (takesFiles ? "" : " in a folder that takes no file"));
                const QString file = FolderWithFile(
                    PathFor(QStringLiteral("%1%2%3").arg(&c - cases).arg(byName).arg(takesFiles)), "0:0",
                    0777, "1001:1001", 0644);
                const QString folder = QFileInfo(file).path();
                const FileFlags appendOnly(folder, takesFiles ? 0 : FS_APPEND_FL);
                ReplacementFault::Faults faults = kOwnersRefused;
                faults.insert(faults.end(), c.faults.begin(), c.faults.end());
                const ReplacementFault fault(faults);
                const int error = c.faults.empty() ? 0 : c.faults.back().second;
                const int descriptors = OpenDescriptorCount();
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
                    const QString where = c.message == create ? waiting : QDir::toNativeSeparators(file);
                    EXPECT_EQ(e.Message(), c.message.arg(where, Reason(error)));
                    EXPECT_EQ(ReadFile(file), kLongerOldBytes);
                }
                EXPECT_EQ(OpenDescriptorCount(), descriptors);
                EXPECT_EQ(OwnersOf(file), "1001:1001");
                EXPECT_EQ(Entries(waiting), QStringList());
                EXPECT_EQ(Entries(folder), QStringList { "file.bin" });
            }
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
// touched: a small tmpfs, mounted in a mount namespace of the test's own,
// which takes no new file from the user, so that the content waits
// elsewhere.
TEST_F(FileReplacementTest, AFullDiskIsToldBeforeAnotherUsersFileIsOverwritten)
{
    const QString disk = PathFor("disk");
    ASSERT_TRUE(QDir().mkpath(disk));
    ASSERT_EQ(::chmod(QFile::encodeName(mDir.path()).constData(), 0755), 0);
    const QByteArray old = Noise(40 * 1024).toLatin1();
    const QByteArray content = Noise(90 * 1024).toLatin1();
    const QString file = disk + "/file.bin";
    // Root makes the disk and the file; the replacement runs as an ordinary
    // user in a child of its own. What the child saw is checked here, in
    // the mount namespace that has the disk.
    ChildLimits root;
    root.timeLimitSeconds = 60;
    const SmallDisk small { .kind = "tmpfs", .bytes = 64 * 1024, .options = "mode=0555" };
    const ChildRun run = RunWithSmallDisk(disk, small, root, [&](QString& report) {
        WriteFile(file, old);
        if (::chown(QFile::encodeName(file).constData(), 1001, 1001) != 0
            || ::chmod(QFile::encodeName(file).constData(), 0666) != 0)
            return 1;
        const std::string inode = InodeOf(file);
        report = ReplaceAsAnOrdinaryUser(file, content) + u'|' + (ReadFile(file) == old ? "kept" : "changed")
            + u'|' + (InodeOf(file) == inode ? "same file" : "another file") + u'|'
            + Entries(disk).join(u',');
        return 0;
    });
    if (run.code == kNoDisk)
        return;
    ASSERT_EQ(run.code, 0) << run.report.toStdString();
    EXPECT_EQ(run.report,
        QStringLiteral("Unable to write the file %1: %2|kept|same file|file.bin")
            .arg(QDir::toNativeSeparators(file), Reason(ENOSPC)));
}

// Another program that puts a file at the path between the first look at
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
        // In a child with a time limit: an open that waited for the pipe's
        // reader would hang the test program instead of failing the test.
        ChildLimits limits;
        limits.timeLimitSeconds = 20;
        const ChildRun run = RunInChild(limits, [&](QString& report) {
            bool put = false;
            gOpenWatched = name;
            gBeforeOpen
                = [&] { put = ::rename(name.constData(), (name + ".old").constData()) == 0 && c.put(name); };
            try {
                const ReplacementFault fault(kOwnersRefused);
                Replace(file, "new bytes");
                report = QStringLiteral("written");
            } catch (const IOException& e) {
                report = e.Message();
            }
            report += put ? QStringLiteral("|put") : QStringLiteral("|the open was not reached");
            return 0;
        });
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.report,
            QStringLiteral("Unable to create the file %1: Another file has taken its place since the "
                           "export began|put")
                .arg(QDir::toNativeSeparators(file)));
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

// A file written in place has its old content read and kept first: one the
// user may write but not read (another user's file others may only write,
// or one its group, the user's, may only write) is refused before anything
// is made, as the check made beforehand tells, and stays as it was, nothing
// left beside it nor in the temporary folder. One the user may read is
// written in place. Run as an ordinary user of groups 100 and 2000.
TEST_F(FileReplacementTest, AFileTheUserMayNotReadIsRefusedBeforeItIsWrittenInPlace)
{
    const struct {
        const char* what;
        const char* owners;
        mode_t mode;
        bool readable;
    } cases[] = {
        { "another user's file others may only write", "1001:1001", 0622, false },
        { "another user's file its group, the user's, may only write", "1001:2000", 0620, false },
        { "another user's file the user may read", "1001:1001", 0666, true },
    };
    QStringList files;
    std::vector<std::string> inodes;
    for (const auto& c : cases) {
        files << FolderWithFile(PathFor(QString::number(files.size())), "0:0", 0777, c.owners, c.mode);
        inodes.push_back(InodeOf(files.back()));
    }
    const TemporaryFolder waiting(PathFor("waiting"));
    ASSERT_EQ(::chmod(QFile::encodeName(PathFor("waiting")).constData(), 0777), 0);
    const ChildRun run = CheckAndReplaceInChild(AsAnOrdinaryUser(), files);
    ASSERT_EQ(run.code, 0);
    const QStringList report = run.report.split(u'\n');
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const QString& file = files[int(i)];
        SCOPED_TRACE(c.what);
        if (c.readable) {
            EXPECT_EQ(report.value(int(i)), "passed the check|replaced");
            ExpectReplaced(file, c.owners, inodes[i], true);
        } else {
            const QString refused
                = QStringLiteral("Unable to create the file %1: Existing file %1 is not readable, so its "
                                 "content can not be kept")
                      .arg(QDir::toNativeSeparators(file));
            EXPECT_EQ(report.value(int(i)), refused + u'|' + refused);
            EXPECT_EQ(ReadFile(file), kLongerOldBytes);
            EXPECT_EQ(OwnersOf(file), c.owners);
            EXPECT_EQ(InodeOf(file), inodes[i]);
            EXPECT_EQ(Entries(QFileInfo(file).path()), QStringList { "file.bin" });
        }
        EXPECT_EQ(ModeOf(file), c.mode);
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
        { "the user's own file whose list names a group the namespace can not name", "1000:1000",
            "u::rw-,g::r--,g:3000:r--,m::r--,o::---", "0:0", 0777, "", true },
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

// In a user namespace that maps other IDs besides the user's own, as a
// rootless container does (its root is the user, 1 to 65535 are IDs set
// aside for it), the overflow ID that shows for every owner from outside is
// itself mapped: giving it succeeds, and would give the file to the
// container's "nobody". An owner, group or list entry that shows as the
// overflow ID (or as none) has the file written in place before any call
// is made; the user's own file is still renamed over. The namespace's maps
// are written by the parent of the child that runs in it.
TEST_F(FileReplacementTest, AnIdANamespaceShowsAsOverflowIsNeverGivenAway)
{
    const struct {
        const char* what;
        const char* owners;
        const char* list;
        bool inPlace;
    } cases[] = {
        { "another user's file anyone may write", "1001:2000", "u::rw-,g::rw-,o::rw-", true },
        { "the user's own file of a group from outside", "0:2000", "u::rw-,g::rw-,o::---", true },
        { "the user's own file whose list names a user from outside", "0:0",
            "u::rw-,u:1001:r--,g::r--,m::r--,o::---", true },
        { "the user's own file whose list names a group from outside", "0:0",
            "u::rw-,g::r--,g:3000:r--,m::r--,o::---", true },
        { "the user's own file", "0:0", "u::rw-,g::r--,o::---", false },
    };
    QStringList files;
    std::vector<std::string> inodes;
    for (const auto& c : cases) {
        files << FolderWithFile(PathFor(QString::number(files.size())), "0:0", 0777, c.owners, 0600);
        ASSERT_NO_FATAL_FAILURE(SetAccessList(files.back(), c.list));
        inodes.push_back(InodeOf(files.back()));
    }
    ChildLimits limits;
    limits.userNamespaceMap = "0 0 1\n1 100000 65535\n";
    limits.timeLimitSeconds = 60;
    // Whether the route was chosen before any call on a new file: the log
    // holds none where the file is written in place.
    const ChildRun run = RunInChild(limits, [&files](QString& report) {
        for (const QString& file : files) {
            SystemCallLog log;
            try {
                ReplacementFile::CheckReplaceable(file);
                ReplacementFile::CheckCreatable(file);
                Replace(file, "new bytes");
                const bool called
                    = std::any_of(log.Calls().begin(), log.Calls().end(), [](const std::string& call) {
                          return call.rfind("chown", 0) == 0 || call.rfind("access list", 0) == 0;
                      });
                report += called ? QStringLiteral("replaced, owners given\n") : QStringLiteral("replaced\n");
            } catch (const IOException& e) {
                report += e.Message() + u'\n';
            }
        }
        return 0;
    });
    if (run.code == kNoUserNamespace)
        GTEST_SKIP() << "this system gives no user namespace with IDs set aside";
    ASSERT_EQ(run.code, 0);
    QString expected;
    for (const auto& c : cases)
        expected += c.inPlace ? QStringLiteral("replaced\n") : QStringLiteral("replaced, owners given\n");
    EXPECT_EQ(run.report, expected);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        ExpectReplaced(files[int(i)], c.owners, inodes[i], c.inPlace);
        EXPECT_EQ(AccessList(files[int(i)]), c.list);
    }
}

// The copy of the old content gets its visible name only once it holds the
// whole old content, on the disk: until then it has no name, or, on a disk
// that makes no file without one, a hidden name, so that a program stopped
// while it is made leaves nothing that looks like the old content. It is
// private from the start. The old file is not written before that.
TEST_F(FileReplacementTest, TheCopyOfTheOldContentIsNamedOnlyOnceWhole)
{
    // Copied in several pieces.
    const QByteArray old = Noise(300 * 1024).toLatin1();
    const QByteArray content = Noise(100 * 1024).toLatin1();
    const QRegularExpression copyName(QStringLiteral("^file\\.bin\\.old-[0-9a-f]{8}$"));
    const struct {
        const char* what;
        ReplacementFault::Faults faults;
    } cases[] = {
        { "made without a name", kOwnersRefused },
        { "made under a hidden name", { { Step::Chown, EPERM }, { Step::Unnamed, EOPNOTSUPP } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file
            = FolderWithFile(PathFor(QString::number(&c - cases)), "0:0", 0777, "1001:2000", 0660);
        const QString folder = QFileInfo(file).path();
        WriteFile(file, old);
        const std::string inode = InodeOf(file);
        QStringList namedEarly; // a visible copy seen before the old file was first written
        QString atFirstWrite;
        gAfterWrite = [&](int fd) {
            const bool intoTheOldFile = InodeOf(fd) == inode;
            if (!atFirstWrite.isEmpty())
                return;
            const QStringList copies = Entries(folder).filter(copyName);
            if (!intoTheOldFile) {
                namedEarly << copies;
                return;
            }
            atFirstWrite = Entries(folder).join(u',');
            if (copies.size() == 1) {
                const QString copy = folder + u'/' + copies.front();
                atFirstWrite += QStringLiteral("|%1|%2")
                                    .arg(ModeOf(copy), 0, 8)
                                    .arg(ReadFile(copy) == old ? "the old content" : "not the old content");
            }
        };
        QString told = QStringLiteral("written");
        int readsThroughAWriter = 0;
        {
            const ReplacementFault fault(c.faults);
            const ReadsThroughAWriter reads;
            try {
                Replace(file, content);
            } catch (const IOException& e) {
                told = e.Message();
            }
            readsThroughAWriter = reads.Count();
        }
        gAfterWrite = nullptr;
        EXPECT_EQ(told, "written");
        // A user file system may give back through the descriptor that
        // wrote a file bytes it was never given.
        EXPECT_EQ(readsThroughAWriter, 0) << "the new content was read through the descriptor that wrote it";
        EXPECT_EQ(namedEarly, QStringList());
        EXPECT_TRUE(QRegularExpression(
            QStringLiteral("^file\\.bin,file\\.bin\\.old-[0-9a-f]{8}\\|600\\|the old content$"))
                        .match(atFirstWrite)
                        .hasMatch())
            << atFirstWrite.toStdString();
        EXPECT_EQ(ReadFile(file), content);
        EXPECT_EQ(InodeOf(file), inode);
        EXPECT_EQ(Entries(folder), QStringList { "file.bin" });
    }
}

// A file of the replacement's own that it can not remove at its end is
// named: beside "written", with the target, once the file is written, and
// in the failure's reason where it fails. Here the folder becomes
// immutable at the first write into the old file, so that the copy of its
// old content can not go: the file holds the new content, or the old one
// put back, and the copy is named where it is, holding the old content.
TEST_F(FileReplacementTest, AFileOfItsOwnThatCanNotBeRemovedIsNamed)
{
    const QByteArray old = Noise(300 * 1024).toLatin1();
    const QByteArray content = Noise(200 * 1024).toLatin1();
    const QRegularExpression copyName(QStringLiteral("^file\\.bin\\.old-[0-9a-f]{8}$"));
    for (const bool fails : { false, true }) {
        SCOPED_TRACE(fails ? "a later write fails" : "written");
        const QString file = FolderWithFile(PathFor(QString::number(fails)), "0:0", 0777, "1001:2000", 0660);
        const QString folder = QFileInfo(file).path();
        WriteFile(file, old);
        const std::string inode = InodeOf(file);
        std::optional<FileFlags> immutable;
        gAfterWrite = [&](int fd) {
            if (immutable || InodeOf(fd) != inode)
                return;
            immutable.emplace(folder, FS_IMMUTABLE_FL);
            if (fails)
                ReplacementFile::SetFaultForTesting(Step::Copy, EIO);
        };
        QString told = QStringLiteral("written");
        QStringList left;
        QStringList leftWithTheTarget;
        int readsThroughAWriter = 0;
        {
            const ReplacementFault fault(kOwnersRefused);
            const ReadsThroughAWriter reads;
            const ReplacementTarget target = ReplacementFile::Claim(file);
            ReplacementFile replacement(target);
            try {
                replacement.Open();
                replacement.Write(content);
                replacement.Commit();
            } catch (const IOException& e) {
                told = e.Message();
            }
            left = replacement.LeftBehind();
            leftWithTheTarget = target.LeftBehind();
            readsThroughAWriter = reads.Count();
        }
        EXPECT_EQ(readsThroughAWriter, 0) << "a content was read through the descriptor that wrote it";
        gAfterWrite = nullptr;
        ASSERT_TRUE(immutable && *immutable) << "the folder was not made immutable";
        const QStringList copies = Entries(folder).filter(copyName);
        ASSERT_EQ(copies.size(), 1) << Entries(folder).join(u' ').toStdString();
        const QString copy = folder + u'/' + copies.front();
        const QString notRemoved
            = QStringLiteral("could not remove %1: %2").arg(QDir::toNativeSeparators(copy), Reason(EPERM));
        EXPECT_EQ(left, QStringList { notRemoved });
        EXPECT_EQ(leftWithTheTarget, QStringList { notRemoved });
        EXPECT_EQ(told,
            fails ? QStringLiteral("Unable to write the file %1: %2; %3")
                        .arg(QDir::toNativeSeparators(file), Reason(EIO), notRemoved)
                  : QStringLiteral("written"));
        EXPECT_EQ(ReadFile(file), fails ? old : content);
        EXPECT_EQ(ReadFile(copy), old);
        immutable.reset();
    }
}

} // namespace
