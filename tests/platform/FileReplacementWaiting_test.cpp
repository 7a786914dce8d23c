#include "platform/FileReplacement.h"
#include "platform/FileReplacementSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <memory>
#include <string>

#include <linux/fs.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace zf;
using namespace zf::test;

namespace {

// Where the content waits before it is written into the old file: beside
// it, where its folder takes a file, whatever the system's temporary folder
// (TMPDIR) is; only where the folder takes none (append-only here) in the
// temporary folder, which is then named, with its reason, where it can not
// take the file, by the check made before the work and by Open alike. The
// old file stays as it was, and no file is made anywhere else.
TEST_F(FileReplacementTest, TheContentWaitsBesideItsTargetOrTheTemporaryFolderIsNamed)
{
    const QString missing = PathFor("missing");
    const QString plainFile = PathFor("plain");
    const QString immutable = PathFor("immutable");
    WriteFile(plainFile, "not a folder");
    ASSERT_TRUE(QDir().mkpath(immutable));
    const FileFlags unwritable(immutable, FS_IMMUTABLE_FL);
    ASSERT_TRUE(unwritable);
    const struct {
        const char* what;
        const QString& temporaryFolder;
        bool folderTakesFiles;
        int error; // 0: written
    } cases[] = {
        { "a missing temporary folder", missing, true, 0 },
        { "a plain file for a temporary folder", plainFile, true, 0 },
        { "a temporary folder that takes no file", immutable, true, 0 },
        { "a missing temporary folder, needed", missing, false, ENOENT },
        { "a plain file for a temporary folder, needed", plainFile, false, ENOTDIR },
        { "a temporary folder that takes no file, needed", immutable, false, EPERM },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file
            = FolderWithFile(PathFor(QString::number(&c - cases)), "0:0", 0777, "1001:1001", 0644);
        const QString folder = QFileInfo(file).path();
        const FileFlags appendOnly(folder, c.folderTakesFiles ? 0 : FS_APPEND_FL);
        const TemporaryFolder temporary(c.temporaryFolder, false);
        const ReplacementFault fault(kOwnersRefused);
        const QString refusal = QStringLiteral("Unable to create a temporary file in %1: %2")
                                    .arg(c.temporaryFolder, Reason(c.error));
        try {
            ReplacementFile::CheckCreatable(file);
            EXPECT_EQ(c.error, 0) << "passed the check";
        } catch (const IOException& e) {
            EXPECT_EQ(e.Message(), refusal);
        }
        try {
            Replace(file, "new bytes");
            EXPECT_EQ(c.error, 0) << "written";
            EXPECT_EQ(ReadFile(file), "new bytes");
        } catch (const IOException& e) {
            EXPECT_EQ(e.Message(), refusal);
            EXPECT_EQ(ReadFile(file), kLongerOldBytes);
        }
        EXPECT_EQ(Entries(folder), QStringList { "file.bin" });
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(ReadFile(plainFile), "not a folder");
    EXPECT_EQ(Entries(immutable), QStringList());
    EXPECT_EQ(Entries().filter(QStringLiteral(".tmp")), QStringList());
}

// A temporary folder too full for the content is named as the cause of the
// failure to write it, and the old file stays as it was; the old file's own
// folder, where it takes a file, is not troubled by it. A small tmpfs in a
// mount namespace of the test's own.
TEST_F(FileReplacementTest, ATemporaryFolderTooFullForTheContentIsNamed)
{
    const QString small = PathFor("small");
    const QByteArray content = Noise(200 * 1024).toLatin1();
    QStringList files;
    for (const bool takesFiles : { true, false }) {
        files << FolderWithFile(PathFor(QString::number(takesFiles)), "0:0", 0777, "1001:1001", 0644);
        (void)takesFiles;
    }
    const SmallDisk tiny { .kind = "tmpfs", .bytes = 64 * 1024 };
    const ChildRun run = RunWithSmallDisk(small, tiny, {}, [&](QString& report) {
        const TemporaryFolder temporary(small);
        const ReplacementFault fault(kOwnersRefused);
        const FileFlags appendOnly(QFileInfo(files[1]).path(), FS_APPEND_FL);
        for (const QString& file : files) {
            try {
                ReplacementFile replacement(file);
                replacement.Open();
                replacement.Write(content);
                replacement.Commit();
                report += QStringLiteral("written|");
            } catch (const IOException& e) {
                report += e.Message() + u'|';
            }
            report += QString::fromLatin1(ReadFile(file) == content ? "new\n"
                    : ReadFile(file) == kLongerOldBytes             ? "kept\n"
                                                                    : "changed\n");
        }
        return 0;
    });
    if (run.code == kNoDisk)
        return;
    ASSERT_EQ(run.code, 0) << run.report.toStdString();
    EXPECT_EQ(run.report,
        QStringLiteral("written|new\nUnable to write a temporary file in %1: %2|kept\n")
            .arg(small, Reason(ENOSPC)));
}

// A new file where nothing stood has no other place to wait: all of it
// must land on its own disk, so one that fills that disk fails at the
// write that fills it, with the disk's reason, rather than moving to the
// temporary folder (which has room) only to fail at the commit. Nothing is
// left on the disk nor in the temporary folder, whether the new file waits
// without a name or under one.
TEST_F(FileReplacementTest, ANewFileThatFillsItsDiskNeverMoves)
{
    const QString small = PathFor("small");
    const QString temporary = PathFor("temporary");
    const QString file = small + "/new.bin";
    const QByteArray content = Noise(200 * 1024).toLatin1();
    const struct {
        const char* what;
        ReplacementFault::Faults faults;
    } cases[] = {
        { "without a name", {} },
        { "under a hidden name", { { Step::Unnamed, EOPNOTSUPP } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SmallDisk tiny { .kind = "tmpfs", .bytes = 64 * 1024 };
        const ChildRun run = RunWithSmallDisk(small, tiny, {}, [&](QString& report) {
            const TemporaryFolder waiting(temporary);
            const ReplacementFault fault(c.faults);
            const char* step = "open";
            try {
                ReplacementFile replacement(file);
                replacement.Open();
                step = "write";
                replacement.Write(content);
                step = "commit";
                replacement.Commit();
                report = QStringLiteral("written|");
            } catch (const IOException& e) {
                report = QStringLiteral("told at the %1: %2|").arg(QLatin1String(step), e.Message());
            }
            report += Entries(small).join(u',') + u'|' + Entries(temporary).join(u',');
            return 0;
        });
        if (run.code == kNoDisk)
            return;
        ASSERT_EQ(run.code, 0) << run.report.toStdString();
        EXPECT_EQ(run.report,
            QStringLiteral("told at the write: Unable to write the file %1: %2||")
                .arg(QDir::toNativeSeparators(file), Reason(ENOSPC)));
    }
}

// A waiting file that fills its disk takes everything written to it so far
// to the other place and goes on there: content written in pieces, the
// first of which land beside the old file before its disk fills, arrives
// whole, byte for byte, whether the old file was to be exchanged (on a disk
// that overwrites in place) or written in place. The old file is longer
// than the content, so that writing it in place needs no more room. What
// was written is read back through a descriptor of its own, not the one
// that wrote it; the file left, or the new one where the other place has
// no room either, goes, and no descriptor is kept.
TEST_F(FileReplacementTest, AWaitingFileThatMovesCarriesWhatWasWrittenBefore)
{
    const QString small = PathFor("small");
    const QString temporary = PathFor("temporary");
    const QString folder = small + "/folder";
    constexpr qsizetype kPiece = 64 * 1024;
    const QByteArray content = Noise(16 * kPiece).toLatin1();
    const QByteArray old = Noise(17 * kPiece).toLatin1();
    ASSERT_TRUE(ReadsThroughAWriter::Usable()) << "the system can not compare two descriptors (kcmp)";
    const struct {
        const char* what;
        const char* owners;
        ReplacementFault::Faults faults;
        bool roomElsewhere;
        QString outcome; // %1 the temporary folder
    } cases[] = {
        { "to be exchanged", "0:0", {}, true, QStringLiteral("written|whole|file.bin|") },
        { "to be written in place", "1001:1001", kOwnersRefused, true,
            QStringLiteral("written|whole|file.bin|") },
        { "to be written in place, the temporary folder without room either", "1001:1001", kOwnersRefused,
            false,
            QStringLiteral("Unable to write a temporary file in %1: ") + Reason(ENOSPC) + "|old|file.bin|" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Room for the old file and a few pieces beside it.
        const SmallDisk disk { .kind = "tmpfs", .bytes = 24 * kPiece };
        const ChildRun run = RunWithSmallDisk(small, disk, {}, [&](QString& report) {
            const QString file = FolderWithFile(folder, "0:0", 0777, c.owners, 0644);
            WriteFile(file, old);
            struct statvfs space { };
            if (::statvfs(QFile::encodeName(small).constData(), &space) != 0)
                return 1;
            const qint64 room = qint64(space.f_bavail * space.f_frsize);
            if (room < 2 * kPiece || room > content.size() - 2 * kPiece) {
                report = QStringLiteral("%1 bytes free: the disk fills at no piece between").arg(room);
                return 1;
            }
            const TemporaryFolder waiting(temporary);
            if (!c.roomElsewhere
                && ::mount("tmpfs", QFile::encodeName(temporary).constData(), "tmpfs", 0, "size=128k") != 0) {
                report = QStringLiteral("no tmpfs for the temporary folder: ") + Reason(errno);
                return 1;
            }
            const ReplacementFault fault(c.faults);
            const int descriptors = OpenDescriptorCount();
            int readsThroughAWriter = 0;
            {
                const ReadsThroughAWriter reads;
                try {
                    ReplacementFile replacement(file);
                    replacement.Open();
                    for (qsizetype at = 0; at < content.size(); at += kPiece)
                        replacement.Write(content.mid(at, kPiece));
                    replacement.Commit();
                    report = QStringLiteral("written|");
                } catch (const IOException& e) {
                    report = e.Message() + u'|';
                }
                readsThroughAWriter = reads.Count();
            }
            if (readsThroughAWriter != 0)
                report.prepend(QStringLiteral("read through the descriptor that wrote it|"));
            if (OpenDescriptorCount() != descriptors)
                report.prepend(
                    QStringLiteral("%1 descriptors kept|").arg(OpenDescriptorCount() - descriptors));
            const QByteArray now = ReadFile(file);
            report += QString::fromLatin1(now == content ? "whole"
                              : now == old               ? "old"
                                                         : "changed")
                + u'|' + Entries(folder).join(u',') + u'|' + Entries(temporary).join(u',');
            return 0;
        });
        if (run.code == kNoDisk)
            return;
        ASSERT_EQ(run.code, 0) << run.report.toStdString();
        EXPECT_EQ(run.report, c.outcome.contains(u'%') ? c.outcome.arg(temporary) : c.outcome);
    }
}

// A library that writes the content by its name reaches the file it waits
// in also where the system shows no descriptors as files (/proc is
// missing): it then writes into a file of a private folder of the user's
// own in the temporary folder, where no one else can change a name, and
// the content is taken from there at the commit. Nothing is left anywhere,
// and no descriptor is kept either.
TEST_F(FileReplacementTest, AContentWrittenByNameArrivesWithoutTheDescriptorsShownAsFiles)
{
    const QString waiting = PathFor("waiting");
    QStringList files;
    for (const bool takesFiles : { true, false }) {
        files << FolderWithFile(PathFor(QString::number(takesFiles)), "0:0", 0777, "1001:1001", 0644);
        (void)takesFiles;
    }
    // An empty tmpfs over /proc hides it.
    const SmallDisk empty { .kind = "tmpfs", .bytes = 64 * 1024 };
    const ChildRun run = RunWithSmallDisk("/proc", empty, {}, [&](QString& report) {
        const TemporaryFolder temporary(waiting);
        const ReplacementFault fault(kOwnersRefused);
        const FileFlags appendOnly(QFileInfo(files[1]).path(), FS_APPEND_FL);
        for (const QString& file : files) {
            const QString folder = QFileInfo(file).path();
            const int held = OpenDescriptorCount();
            try {
                ReplacementFile replacement(file);
                replacement.Open();
                const QString name = replacement.TemporaryPath();
                QFile named(name);
                if (!named.open(QIODevice::WriteOnly | QIODevice::Truncate) || named.write("new bytes") != 9)
                    return 1;
                named.close();
                const QString privateFolder = QFileInfo(name).path();
                report += QFileInfo(privateFolder).path() == waiting && ModeOf(privateFolder) == 0700
                    ? "named privately|"
                    : "named elsewhere|";
                replacement.Commit();
                report += QStringLiteral("written|");
            } catch (const IOException& e) {
                report += e.Message() + u'|';
            }
            report += QString::fromLatin1(ReadFile(file)) + u'|' + Entries(folder).join(u',') + u'|'
                + Entries(waiting).join(u',') + u'|'
                + QStringLiteral("%1 descriptors kept\n").arg(OpenDescriptorCount() - held);
        }
        return 0;
    });
    if (run.code == kNoDisk)
        return;
    ASSERT_EQ(run.code, 0) << run.report.toStdString();
    EXPECT_EQ(
        run.report, QString("named privately|written|new bytes|file.bin||0 descriptors kept\n").repeated(2));
}

// Every name the replacement makes beside a file, or in the temporary
// folder, fits the disk's limit of 255 bytes however long the file's own
// name is, in Latin letters or in a script of three bytes a letter: an
// export with such a name is written on every route, and leaves nothing
// anywhere. A copy of the old content left where it could not be put back
// is named after the file's first 64 characters and its random part.
TEST_F(FileReplacementTest, ALongNameIsWrittenOnEveryRoute)
{
    const QString names[] = {
        QString(238, u'a') + ".docx", // 243 bytes
        QString(250, u'a') + ".docx", // 255 bytes
        QString(80, QChar(0x5B57)) + ".docx", // 245 bytes
        QString(83, QChar(0x5B57)) + ".docx", // 254 bytes
    };
    enum Route { Exchange, RenamedOver, InPlaceBeside, InPlaceInTemporary, NewFile, KeptAside };
    const struct {
        const char* what;
        Route route;
    } routes[] = {
        { "exchanged", Exchange },
        { "renamed over, waiting under a hidden name", RenamedOver },
        { "written in place, the copy beside", InPlaceBeside },
        { "written in place, the copy in the temporary folder", InPlaceInTemporary },
        { "a new file", NewFile },
        { "written in place, the copy left where the old content could not be put back", KeptAside },
    };
    const QString temporary = PathFor("temporary");
    ASSERT_TRUE(QDir().mkpath(temporary));
    SetMode(temporary, 0777);
    const TemporaryFolder waiting(temporary, false);
    const QString keptIn = QStringLiteral("; the old content is kept in ");
    for (const auto& r : routes) {
        for (const QString& name : names) {
            SCOPED_TRACE(
                std::string(r.what) + ", " + std::to_string(QFile::encodeName(name).size()) + " bytes");
            const QString folder = PathFor(QStringLiteral("%1-%2").arg(&r - routes).arg(&name - names));
            const QString made = FolderWithFile(folder, "0:0", r.route == InPlaceInTemporary ? 0555 : 0777,
                r.route == InPlaceBeside || r.route == KeptAside ? "1001:1001" : "0:0", 0644);
            const QString file = folder + u'/' + name;
            if (r.route == NewFile)
                ASSERT_TRUE(QFile::remove(made));
            else
                ASSERT_TRUE(QFile::rename(made, file));
            ReplacementFault::Faults faults;
            if (r.route == RenamedOver)
                faults = { { Step::Unnamed, EOPNOTSUPP } };
            if (r.route == InPlaceBeside || r.route == KeptAside)
                faults = kOwnersRefused;
            if (r.route == KeptAside)
                faults.insert(faults.end(), { { Step::Copy, EIO }, { Step::Restore, EIO } });
            gExchangeRefused = r.route == RenamedOver ? EINVAL : 0;
            QString told;
            {
                const ReplacementFault fault(faults);
                if (r.route == InPlaceInTemporary) {
                    told = ReplaceAsAnOrdinaryUser(file, "new bytes");
                } else {
                    told = QStringLiteral("written");
                    try {
                        Replace(file, "new bytes");
                    } catch (const IOException& e) {
                        told = e.Message();
                    }
                }
            }
            gExchangeRefused = 0;
            if (r.route != KeptAside) {
                EXPECT_EQ(told, "written");
                EXPECT_EQ(ReadFile(file), "new bytes");
                EXPECT_EQ(Entries(folder), QStringList { name });
                continue;
            }
            const qsizetype at = told.indexOf(keptIn);
            ASSERT_GE(at, 0) << told.toStdString();
            const QFileInfo copy(told.mid(at + keptIn.size()));
            EXPECT_EQ(copy.path(), folder);
            EXPECT_LE(QFile::encodeName(copy.fileName()).size(), 255);
            EXPECT_TRUE(QRegularExpression(
                QStringLiteral("^%1\\.old-[0-9a-f]{8}$").arg(QRegularExpression::escape(name.left(64))))
                            .match(copy.fileName())
                            .hasMatch())
                << copy.fileName().toStdString();
            EXPECT_EQ(ReadFile(copy.filePath()), kLongerOldBytes);
            QStringList left = Entries(folder);
            left.sort();
            QStringList expected { name, copy.fileName() };
            expected.sort();
            EXPECT_EQ(left, expected);
        }
    }
    EXPECT_EQ(Entries(temporary), QStringList());
}

} // namespace
