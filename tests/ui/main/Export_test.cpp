#include "platform/FileReplacement.h"
#include "support/Fonts.h"
#include "support/HeldLock.h"
#include "support/MainWindowFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zf;
using namespace zf::test;

namespace {

// One of the three exports as the File menu offers it.
struct ExportKind {
    const char* menuItem;
    const char* dialogTitle;
    const char* extension;
    const char* fileType;
    const char* successPrefix;
    QByteArray magic; // how every file of the kind begins
    const char* writeFailure; // the file could not be written: %1 its path, %2 the system's reason
};

const std::vector<ExportKind> kExports = {
    { "FileExportToWord", "Export Fablary to Word", ".docx", "Microsoft Word Document",
        "Exported to Word: ", "PK\x03\x04", "Export failed: Unable to save the Word document %1: %2." },
    { "FileExportToExcel", "Export Fablary to Excel", ".xlsx", "Microsoft Excel Spreadsheet",
        "Exported to Excel: ", "PK\x03\x04", "Export failed: Unable to write the file %1: %2" },
    { "FileExportToPDF", "Export Fablary to PDF", ".pdf", "application/pdf", "Exported to PDF: ", "%PDF-",
        "Export failed: Unable to write the file %1: %2" },
};

mode_t ModeOf(const QString& path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return mode_t(-1);
    return st.st_mode & 07777;
}

// What a link says, as it was written.
QString LinkText(const QString& link)
{
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), buffer, sizeof buffer);
    return n < 0 ? QString() : QFile::decodeName(QByteArray(buffer, n));
}

// Tests run as root, who may write any file: an export run without those
// powers meets a file's permissions as any user does. Ended should anything
// wait, as on a pipe.
ChildLimits WithoutRootsPowers()
{
    ChildLimits limits;
    limits.withoutPermissionOverride = true;
    limits.timeLimitSeconds = 60;
    return limits;
}

class ExportTest : public MainWindowTest {
protected:
    // Creates and opens a fablary with one world through File > New Fablary.
    void NewFablary(const QString& path)
    {
        Dialogs().savePaths.push_back(path);
        window->MenuAction("FileNewFablary")->trigger();
        ASSERT_NE(window->Database(), nullptr);
        window->Database()->ExecuteSQL(QStringLiteral("INSERT INTO Worlds (Name) VALUES ('Zenith')"));
        Dialogs().messages.clear();
        Dialogs().saveTitles.clear();
        Dialogs().saveSuggestions.clear();
        Dialogs().saveFilters.clear();
    }

    void Export(const ExportKind& kind, const QString& target)
    {
        Dialogs().savePaths.push_back(target);
        window->MenuAction(kind.menuItem)->trigger();
    }

    // Runs the exports in a child process under the limits: to each target
    // in turn, targets[i] by kExports[i / perExport], with faults[i] set
    // while it runs where there is one. Gives for each what the user was
    // shown, then the status line, joined by '|'.
    QStringList ExportInChild(const ChildLimits& limits, const QStringList& targets, size_t perExport,
        const std::vector<ReplacementFile::Step>& faults = {})
    {
        FakeDialogs& dialogs = Dialogs();
        winMain* const main = window;
        // The child uses plain locals only: the fixture is not touched after the fork.
        const ChildRun run = RunInChild(
            limits, [&dialogs, main, &targets, perExport, &faults](QString& report) {
                for (int i = 0; i < targets.size(); ++i) {
                    dialogs.messages.clear();
                    dialogs.savePaths.push_back(targets[i]);
                    const ReplacementFault fault(
                        size_t(i) < faults.size() ? faults[size_t(i)] : ReplacementFile::Step::None, ENOSPC);
                    main->MenuAction(kExports[size_t(i) / perExport].menuItem)->trigger();
                    report += dialogs.messages.join(u'|') + u'|' + main->lblStatus()->text() + u'\n';
                }
                return 0;
            });
        EXPECT_EQ(run.code, 0);
        return run.report.split(u'\n');
    }

    QStringList FilesInFolder() const
    {
        return QDir(mDir.path()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

TEST_F(ExportTest, WithoutFablaryOnlyTheMessage)
{
    for (const ExportKind& kind : kExports) {
        SCOPED_TRACE(kind.menuItem);
        Dialogs().messages.clear();
        Export(kind, PathFor(QStringLiteral("out") + kind.extension));
        EXPECT_EQ(Dialogs().messages, QStringList { "No fablary is currently loaded." });
    }
    EXPECT_TRUE(Dialogs().saveTitles.isEmpty());
    EXPECT_TRUE(FilesInFolder().isEmpty());
}

TEST_F(ExportTest, WritesTheFileAndReportsInTheStatusLine)
{
    NewFablary(PathFor("my.notes.Fablary"));
    for (const ExportKind& kind : kExports) {
        SCOPED_TRACE(kind.menuItem);
        const QString target = PathFor(QStringLiteral("out") + kind.extension);
        Export(kind, target);
        EXPECT_TRUE(Dialogs().messages.isEmpty()) << Dialogs().messages.join("|").toStdString();
        EXPECT_EQ(Dialogs().saveTitles.last(), kind.dialogTitle);
        EXPECT_EQ(Dialogs().saveSuggestions.last(), QStringLiteral("my.notes") + kind.extension);
        EXPECT_EQ(Dialogs().saveFilters.last(), kind.fileType);
        EXPECT_EQ(window->lblStatus()->text(), kind.successPrefix + target);
        EXPECT_TRUE(ReadFile(target).startsWith(kind.magic));
    }
    // Nothing is left beside the targets.
    EXPECT_EQ(FilesInFolder(), QStringList({ "my.notes.Fablary", "out.docx", "out.pdf", "out.xlsx" }));
}

TEST_F(ExportTest, SectionsThatCouldNotBeReadAreWrittenAndTold)
{
    auto one = [](const char* caption) {
        return QStringLiteral("The document was written, but 1 section could not be read (%1); its error "
                              "stands in the document in its place.")
            .arg(QLatin1String(caption));
    };
    const struct {
        const char* name;
        const char* breakage;
        QStringList messages;
    } cases[] = {
        { "every section read", "", {} },
        { "one section", "DROP TABLE World_Rules", { one("World Rules") } },
        { "a structured section, named by its caption", "DROP TABLE Goals", { one("Goal") } },
        { "several, in the order written",
            "DROP TABLE Other_Files; DROP TABLE Timeline; DROP TABLE Entry_Links; DROP TABLE Meta_Production",
            { "The document was written, but 4 sections could not be read (Timeline, Meta & Production, "
              "Other Files, Entry Links); their errors stand in the document in their place." } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewFablary(PathFor(QStringLiteral("%1.Fablary").arg(&c - cases)));
        ExecRaw(window->Database(), c.breakage);
        for (const ExportKind& kind : kExports) {
            SCOPED_TRACE(kind.menuItem);
            const QString target = PathFor(QStringLiteral("out") + kind.extension);
            Dialogs().messages.clear();
            Export(kind, target);
            EXPECT_EQ(Dialogs().messages, c.messages);
            // The error lines are in the file, which is written and reported as any other.
            EXPECT_EQ(window->lblStatus()->text(), kind.successPrefix + target);
            EXPECT_TRUE(ReadFile(target).startsWith(kind.magic));
        }
    }
}

TEST_F(ExportTest, WorkbookTellsOfValuesCutToFitACell)
{
    auto cut = [](const char* count) {
        return QStringList { QStringLiteral("The workbook was written, but %1 values were longer than a "
                                            "cell holds (32,767 characters) and were cut.")
                                 .arg(QLatin1String(count)) };
    };
    const QString full(32767, u'x');
    const struct {
        const char* name;
        QStringList lore; // one world each
        QStringList messages;
    } cases[] = {
        { "as long as a cell holds", { full, full }, {} },
        { "one character more", { full + "y" },
            { "The workbook was written, but 1 value was longer than a cell holds (32,767 characters) and "
              "was cut." } },
        { "three", { full + "y", QString(40000, u'z'), full, full + full }, cut("3") },
    };
    NewFablary(PathFor("story.Fablary"));
    const QString target = PathFor("out.xlsx");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->Database()->ExecuteSQL("DELETE FROM Worlds");
        for (const QString& lore : c.lore)
            window->Database()->ExecuteSQL(
                "INSERT INTO Worlds (Name, Lore_Summary) VALUES ('W', ?)", { lore });
        Dialogs().messages.clear();
        Export(kExports[1], target);
        EXPECT_EQ(Dialogs().messages, c.messages);
        EXPECT_EQ(window->lblStatus()->text(), "Exported to Excel: " + target);
        EXPECT_TRUE(ReadFile(target).startsWith("PK\x03\x04"));
    }
    // The other exports lose nothing of a long value and say nothing of it.
    for (const ExportKind* kind : { &kExports[0], &kExports[2] }) {
        SCOPED_TRACE(kind->menuItem);
        Dialogs().messages.clear();
        Export(*kind, PathFor(QStringLiteral("out") + kind->extension));
        EXPECT_TRUE(Dialogs().messages.isEmpty()) << Dialogs().messages.join("|").toStdString();
    }
}

TEST_F(ExportTest, ExistingTargetIsReplaced)
{
    NewFablary(PathFor("story.Fablary"));
    for (const ExportKind& kind : kExports) {
        SCOPED_TRACE(kind.menuItem);
        const QString target = PathFor(QStringLiteral("old") + kind.extension);
        WriteFile(target, "an older file");
        Export(kind, target);
        EXPECT_TRUE(Dialogs().messages.isEmpty()) << Dialogs().messages.join("|").toStdString();
        EXPECT_TRUE(ReadFile(target).startsWith(kind.magic));
    }
}

// The new file replaces the old one in every respect the user chose: who
// may read it, and a link that stands at the target.
TEST_F(ExportTest, ReplacedTargetKeepsItsPermissionsAndItsLink)
{
    NewFablary(PathFor("story.Fablary"));
    ASSERT_TRUE(QDir(mDir.path()).mkdir("elsewhere"));
    for (const ExportKind& kind : kExports) {
        SCOPED_TRACE(kind.menuItem);
        const QString target = PathFor(QStringLiteral("private") + kind.extension);
        WriteFile(target, "an older file");
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0600), 0);
        Export(kind, target);
        EXPECT_TRUE(Dialogs().messages.isEmpty()) << Dialogs().messages.join("|").toStdString();
        EXPECT_TRUE(ReadFile(target).startsWith(kind.magic));
        EXPECT_EQ(ModeOf(target), 0600);

        // A link into another folder: the link stays, the file it names is replaced.
        const QString link = PathFor(QStringLiteral("link") + kind.extension);
        const QString linked = QStringLiteral("elsewhere/story") + kind.extension;
        WriteFile(PathFor(linked), "an older file");
        ASSERT_EQ(::chmod(QFile::encodeName(PathFor(linked)).constData(), 0640), 0);
        ASSERT_TRUE(QFile::link(linked, link));
        Export(kind, link);
        EXPECT_TRUE(Dialogs().messages.isEmpty()) << Dialogs().messages.join("|").toStdString();
        EXPECT_EQ(window->lblStatus()->text(), kind.successPrefix + link);
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(LinkText(link), linked);
        EXPECT_TRUE(ReadFile(PathFor(linked)).startsWith(kind.magic));
        EXPECT_EQ(ModeOf(PathFor(linked)), 0640);
    }
    // Nothing is left beside either file.
    EXPECT_EQ(FilesInFolder(),
        QStringList({ "elsewhere", "link.docx", "link.pdf", "link.xlsx", "private.docx", "private.pdf",
            "private.xlsx", "story.Fablary" }));
    EXPECT_EQ(QDir(PathFor("elsewhere")).entryList(QDir::Files | QDir::Hidden),
        QStringList({ "story.docx", "story.pdf", "story.xlsx" }));
}

// The document is complete but the disk fails its flush: the user hears
// why, and the old file stays. A rename that is refused has the old file
// written in place instead, which keeps it.
TEST_F(ExportTest, ADocumentThatCanNotBePutInPlaceIsToldAndTheOldFileKept)
{
    NewFablary(PathFor("story.Fablary"));
    const QString status = window->lblStatus()->text();
    const struct {
        const char* what;
        ReplacementFile::Step step;
        int error;
        bool written;
    } cases[] = {
        { "sync", ReplacementFile::Step::Sync, EIO, false },
        { "rename", ReplacementFile::Step::Rename, EXDEV, true },
    };
    for (const ExportKind& kind : kExports) {
        const QString target = PathFor(QStringLiteral("old") + kind.extension);
        WriteFile(target, "an older file");
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0600), 0);
        const QStringList files = FilesInFolder();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind.menuItem) + " " + c.what);
            Dialogs().messages.clear();
            struct stat before { };
            ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &before), 0);
            {
                const ReplacementFault fault(c.step, c.error);
                Export(kind, target);
            }
            if (c.written) {
                struct stat after { };
                ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &after), 0);
                EXPECT_EQ(after.st_ino, before.st_ino);
                EXPECT_TRUE(Dialogs().messages.isEmpty()) << Dialogs().messages.join("|").toStdString();
                EXPECT_TRUE(ReadFile(target).startsWith(kind.magic));
                EXPECT_EQ(ModeOf(target), 0600);
                EXPECT_EQ(FilesInFolder(), files);
                EXPECT_EQ(window->lblStatus()->text(), kind.successPrefix + target);
                WriteFile(target, "an older file");
                window->SetStatus(status);
                continue;
            }
            EXPECT_EQ(Dialogs().messages,
                QStringList { QString::fromLatin1(kind.writeFailure)
                                  .arg(target, QString::fromLocal8Bit(std::strerror(c.error))) });
            EXPECT_EQ(ReadFile(target), "an older file");
            EXPECT_EQ(ModeOf(target), 0600);
            EXPECT_EQ(FilesInFolder(), files);
            EXPECT_EQ(window->lblStatus()->text(), status);
        }
    }
}

TEST_F(ExportTest, CancelledDialogDoesNothing)
{
    NewFablary(PathFor("story.Fablary"));
    const QString status = window->lblStatus()->text();
    for (const ExportKind& kind : kExports)
        Export(kind, QString());
    EXPECT_EQ(Dialogs().saveTitles.size(), 3);
    EXPECT_TRUE(Dialogs().messages.isEmpty());
    EXPECT_EQ(window->lblStatus()->text(), status);
    EXPECT_EQ(FilesInFolder(), QStringList { "story.Fablary" });
}

TEST_F(ExportTest, OpenFablaryIsNeverTheTarget)
{
    const QString fablary = PathFor("story.Fablary");
    NewFablary(fablary);
    const QByteArray before = ReadFile(fablary);
    const QString status = window->lblStatus()->text();
    ASSERT_TRUE(QDir(mDir.path()).mkdir("sub"));
    ASSERT_TRUE(QDir(mDir.path()).mkdir("other"));
    ASSERT_TRUE(QFile::link(fablary, PathFor("link.Fablary")));
    ASSERT_TRUE(QFile::link("story.Fablary-journal", PathFor("journal.lnk")));
    // The same file by a path that shares no text with its own, as a folder
    // mounted twice gives it.
    ASSERT_EQ(
        ::link(QFile::encodeName(fablary).constData(), QFile::encodeName(PathFor("other/copy")).constData()),
        0);

    // The same file by its own name, by another spelling, through a link and
    // by another path; and the files SQLite keeps beside it, which it would
    // delete or read back as its own.
    const QStringList targets
        = { fablary, PathFor("sub/../story.Fablary"), PathFor("link.Fablary"), PathFor("other/copy"),
              fablary + "-journal", fablary + "-wal", fablary + "-shm", PathFor("journal.lnk"),
              PathFor("other/copy-journal"), PathFor("link.Fablary-wal"), fablary + "-JOURNAL" };
    for (const ExportKind& kind : kExports) {
        for (const QString& target : targets) {
            SCOPED_TRACE(std::string(kind.menuItem) + " " + target.toStdString());
            Dialogs().messages.clear();
            Export(kind, target);
            EXPECT_EQ(
                Dialogs().messages, QStringList { "The open fablary can not be used as the export target." });
            EXPECT_EQ(ReadFile(fablary), before);
            EXPECT_EQ(window->lblStatus()->text(), status);
        }
    }
    EXPECT_EQ(FilesInFolder(), QStringList({ "link.Fablary", "other", "story.Fablary", "sub" }));
    EXPECT_TRUE(QFileInfo(PathFor("journal.lnk")).isSymLink());
    EXPECT_EQ(QDir(PathFor("other")).entryList(QDir::Files | QDir::Hidden), QStringList { "copy" });
    // The fablary is still open and usable.
    window->Database()->ExecuteSQL(QStringLiteral("INSERT INTO Worlds (Name) VALUES ('Avalon')"));
    EXPECT_EQ(Scalar(window->Database(), "SELECT group_concat(Name, ',') FROM Worlds"), "Zenith,Avalon");

    // A file beside it whose name only begins like the fablary's is no journal.
    Export(kExports[0], fablary + "-notes");
    EXPECT_EQ(window->lblStatus()->text(), kExports[0].successPrefix + fablary + "-notes");
}

// A target no export may replace is refused with one message, the same for
// every export, before the document is built: a file the user may not
// write, one that takes writes only at its end, and what is no plain file
// (a pipe, also at the end of a link), which is never opened. Tests run as
// root, who may write any file: the exports run in a child process without
// that power, ended should anything wait on the pipe.
TEST_F(ExportTest, ATargetNoExportMayReplaceIsRefusedBeforeTheWork)
{
    NewFablary(PathFor("story.Fablary"));
    const QString status = window->lblStatus()->text();
    const struct {
        const char* what;
        const char* reason; // %1 the target
    } cases[] = {
        { "write-protected", "Existing file %1 is not writable" },
        { "append-only", "Existing file %1 is append-only" },
        { "a named pipe", "Existing file %1 is not a regular file" },
        { "a link to a named pipe", "Existing file %1 is not a regular file" },
    };
    ASSERT_EQ(::mkfifo(QFile::encodeName(PathFor("pipe")).constData(), 0666), 0);
    QStringList targets;
    std::vector<std::unique_ptr<FileFlags>> flags;
    for (const ExportKind& kind : kExports) {
        const auto target = [&kind, this](const char* name) {
            return PathFor(QLatin1String(name) + QLatin1String(kind.extension));
        };
        targets << target("locked") << target("appended") << target("pipe") << target("link");
        WriteFile(target("locked"), "an older file");
        ASSERT_EQ(::chmod(QFile::encodeName(target("locked")).constData(), 0444), 0);
        WriteFile(target("appended"), "an older file");
        flags.push_back(std::make_unique<FileFlags>(target("appended"), FS_APPEND_FL));
        ASSERT_TRUE(*flags.back());
        ASSERT_EQ(::mkfifo(QFile::encodeName(target("pipe")).constData(), 0666), 0);
        ASSERT_TRUE(QFile::link("pipe", target("link")));
    }
    const QStringList files = FilesInFolder();
    const QStringList report = ExportInChild(WithoutRootsPowers(), targets, std::size(cases));
    for (int i = 0; i < targets.size(); ++i) {
        const auto& c = cases[size_t(i) % std::size(cases)];
        SCOPED_TRACE(std::string(kExports[size_t(i) / std::size(cases)].menuItem) + " " + c.what);
        EXPECT_EQ(report.value(i),
            "Error: Can not overwrite the file. " + QString::fromLatin1(c.reason).arg(targets[i]) + u'|'
                + status);
    }
    EXPECT_EQ(FilesInFolder(), files);
    for (const ExportKind& kind : kExports) {
        EXPECT_EQ(ReadFile(PathFor(QStringLiteral("locked") + kind.extension)), "an older file");
        EXPECT_EQ(ReadFile(PathFor(QStringLiteral("appended") + kind.extension)), "an older file");
        EXPECT_EQ(LinkText(PathFor(QStringLiteral("link") + kind.extension)), "pipe");
    }
}

// A folder that takes no new file (one the user may not write) or no rename
// (an append-only one) gets an existing file written in place by every
// export, and nothing left beside it; a new file there is refused before
// the document is built, with one message that names it once. Run without
// root's powers over files.
TEST_F(ExportTest, AFolderThatTakesNoNewFileGetsAnExistingOneWrittenInPlaceAndRefusesANewOne)
{
    NewFablary(PathFor("story.Fablary"));
    const struct {
        const char* what;
        const char* name; // in the folder "locked" (0555) or "appending" (append-only)
        bool stands;
        int refusal; // 0: written
    } cases[] = {
        { "a file in a folder the user may not write", "locked/old", true, 0 },
        { "a file in an append-only folder", "appending/old", true, 0 },
        { "a new file in a folder the user may not write", "locked/new", false, EACCES },
        { "a new file in an append-only folder", "appending/new", false, EPERM },
    };
    ASSERT_TRUE(QDir(mDir.path()).mkdir("locked"));
    ASSERT_TRUE(QDir(mDir.path()).mkdir("appending"));
    QStringList targets;
    std::vector<ino_t> inodes;
    for (const ExportKind& kind : kExports) {
        for (const auto& c : cases) {
            targets << PathFor(QLatin1String(c.name) + QLatin1String(kind.extension));
            struct stat st { };
            if (c.stands) {
                WriteFile(targets.back(), "an older file");
                ASSERT_EQ(::stat(QFile::encodeName(targets.back()).constData(), &st), 0);
            }
            inodes.push_back(st.st_ino);
        }
    }
    ASSERT_EQ(::chown(QFile::encodeName(PathFor("locked")).constData(), 1001, 1001), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(PathFor("locked")).constData(), 0555), 0);
    const FileFlags appendOnly(PathFor("appending"), FS_APPEND_FL);
    ASSERT_TRUE(appendOnly);
    const auto entries = [this](const char* folder) {
        return QDir(PathFor(folder))
            .entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
    };
    const QStringList locked = entries("locked");
    const QStringList appending = entries("appending");
    const QStringList report = ExportInChild(WithoutRootsPowers(), targets, std::size(cases));
    for (int i = 0; i < targets.size(); ++i) {
        const auto& c = cases[size_t(i) % std::size(cases)];
        const ExportKind& kind = kExports[size_t(i) / std::size(cases)];
        SCOPED_TRACE(std::string(kind.menuItem) + " " + c.what);
        const QString& target = targets[i];
        const QString messages = report.value(i).section(u'|', 0, -2);
        const QString shownStatus = report.value(i).section(u'|', -1);
        if (c.refusal == 0) {
            EXPECT_EQ(messages, "");
            EXPECT_EQ(shownStatus, kind.successPrefix + target);
            EXPECT_TRUE(ReadFile(target).startsWith(kind.magic));
            struct stat st { };
            ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
            EXPECT_EQ(st.st_ino, inodes[size_t(i)]);
        } else {
            EXPECT_EQ(messages,
                QStringLiteral("Export failed: Unable to create the file %1: %2")
                    .arg(target, QString::fromLocal8Bit(std::strerror(c.refusal))));
            EXPECT_NE(shownStatus, kind.successPrefix + target);
        }
    }
    EXPECT_EQ(entries("locked"), locked);
    EXPECT_EQ(entries("appending"), appending);
}

// Whatever keeps an export's file from being begun, and does not depend on
// the content, is told before the document is built, with one message that
// names the path once: here while another program holds the fablary
// locked, so that an export that got as far as reading it would tell of
// the lock instead. Run without root's powers over files.
TEST_F(ExportTest, ARefusalThatDoesNotDependOnTheContentIsToldBeforeTheWork)
{
    const QString fablary = PathFor("story.Fablary");
    NewFablary(fablary);
    const QString status = window->lblStatus()->text();
    const QString missing = PathFor("missing");
    const QString create = QStringLiteral("Export failed: Unable to create the file %1: %2");
    const QString temporary = QStringLiteral("Export failed: Unable to create a temporary file in %1: %2");
    const struct {
        const char* what;
        const char* name;
        const QString& message; // %1 the target, or the temporary folder
        int error;
    } cases[] = {
        { "a new file in a folder that can not be searched", "hidden/new", create, EACCES },
        { "a path through a plain file", "plain/new", create, ENOTDIR },
        { "a file written in place, its temporary folder missing", "locked/old", temporary, ENOENT },
    };
    ASSERT_TRUE(QDir(mDir.path()).mkdir("hidden"));
    ASSERT_TRUE(QDir(mDir.path()).mkdir("locked"));
    WriteFile(PathFor("plain"), "a plain file");
    QStringList targets;
    for (const ExportKind& kind : kExports) {
        for (const auto& c : cases)
            targets << PathFor(QLatin1String(c.name) + QLatin1String(kind.extension));
        WriteFile(PathFor(QStringLiteral("locked/old") + kind.extension), "an older file");
    }
    for (const char* folder : { "hidden", "locked" })
        ASSERT_EQ(::chown(QFile::encodeName(PathFor(folder)).constData(), 1001, 1001), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(PathFor("hidden")).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(PathFor("locked")).constData(), 0555), 0);
    QStringList report;
    {
        const TemporaryFolder temporary(missing, false);
        HeldLock lock(window->Database(), fablary);
        report = ExportInChild(WithoutRootsPowers(), targets, std::size(cases));
    }
    for (int i = 0; i < targets.size(); ++i) {
        const auto& c = cases[size_t(i) % std::size(cases)];
        SCOPED_TRACE(std::string(kExports[size_t(i) / std::size(cases)].menuItem) + " " + c.what);
        const QString where = &c.message == &temporary ? missing : targets[i];
        EXPECT_EQ(report.value(i),
            c.message.arg(where, QString::fromLocal8Bit(std::strerror(c.error))) + u'|' + status);
    }
    for (const ExportKind& kind : kExports)
        EXPECT_EQ(ReadFile(PathFor(QStringLiteral("locked/old") + kind.extension)), "an older file");
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// Where the content of a file written in place waits in the system's
// temporary folder (its own folder takes no new file, append-only here),
// a temporary folder too small for it is named as the cause by every
// export, and the old file stays as it was. A tmpfs of one page, mounted in
// a mount namespace of the test's own.
TEST_F(ExportTest, ATemporaryFolderTooSmallIsNamedByEveryExport)
{
    NewFablary(PathFor("story.Fablary"));
    // More than a page, however it is compressed.
    window->Database()->ExecuteSQL(QStringLiteral("UPDATE Worlds SET Lore_Summary = hex(randomblob(20000))"));
    const QString status = window->lblStatus()->text();
    const QString small = PathFor("small");
    ASSERT_TRUE(QDir(mDir.path()).mkdir("small"));
    ASSERT_TRUE(QDir(mDir.path()).mkdir("appending"));
    for (const ExportKind& kind : kExports)
        WriteFile(PathFor(QStringLiteral("appending/old") + kind.extension), "an older file");
    const FileFlags appendOnly(PathFor("appending"), FS_APPEND_FL);
    ASSERT_TRUE(appendOnly);
    FakeDialogs& dialogs = Dialogs();
    winMain* const main = window;
    ChildLimits limits;
    limits.timeLimitSeconds = 60;
    const SmallDisk onePage { .kind = "tmpfs", .bytes = 4096 };
    const ChildRun run = RunWithSmallDisk(small, onePage, limits, [&](QString& report) {
        const TemporaryFolder temporary(small);
        for (const ExportKind& kind : kExports) {
            dialogs.messages.clear();
            dialogs.savePaths.push_back(PathFor(QStringLiteral("appending/old") + kind.extension));
            main->MenuAction(kind.menuItem)->trigger();
            report += dialogs.messages.join(u'|') + u'|' + main->lblStatus()->text() + u'\n';
        }
        return 0;
    });
    if (run.code == kNoDisk)
        return;
    ASSERT_EQ(run.code, 0) << run.report.toStdString();
    const QString full = QStringLiteral("Unable to write a temporary file in %1: %2")
                             .arg(small, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    const QStringList report = run.report.split(u'\n');
    for (size_t i = 0; i < kExports.size(); ++i) {
        const ExportKind& kind = kExports[i];
        SCOPED_TRACE(kind.menuItem);
        EXPECT_TRUE(report.value(int(i)).contains(full)) << report.value(int(i)).toStdString();
        EXPECT_TRUE(report.value(int(i)).endsWith(u'|' + status)) << report.value(int(i)).toStdString();
        EXPECT_EQ(ReadFile(PathFor(QStringLiteral("appending/old") + kind.extension)), "an older file");
    }
    EXPECT_EQ(QDir(PathFor("appending")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList({ "old.docx", "old.pdf", "old.xlsx" }));
}

// A replaced file keeps who owns it and who may read it, by every export:
// a new file is given the old one's group and access list where the user
// can, and the old file is written in place where not, also when that
// fails half-way, which the user hears of. Run as a user of groups 100 and
// 2000, without root's powers over files.
TEST_F(ExportTest, AReplacedFileKeepsItsOwnersAndAccessList)
{
    NewFablary(PathFor("story.Fablary"));
    const QString fullDisk = QString::fromLocal8Bit(std::strerror(ENOSPC));
    const struct {
        const char* what;
        const char* owners;
        mode_t mode;
        const char* list;
        ReplacementFile::Step fault; // Step::None: none
        bool inPlace;
    } cases[] = {
        { "a file of the other group the user is in, with a user kept out", "0:2000", 0640,
            "u::rw-,u:1001:---,g::r--,m::r--,o::---", ReplacementFile::Step::None, false },
        { "another user's file of a group the user is not in", "1001:3000", 0666, "u::rw-,g::rw-,o::rw-",
            ReplacementFile::Step::None, true },
        { "the same, with the disk full half-way and the old content put back", "1001:3000", 0666,
            "u::rw-,g::rw-,o::rw-", ReplacementFile::Step::Copy, true },
    };
    QStringList targets;
    std::vector<ReplacementFile::Step> faults;
    std::vector<std::string> inodes;
    for (const ExportKind& kind : kExports) {
        for (const auto& c : cases) {
            targets << PathFor(QStringLiteral("%1%2").arg(&c - cases).arg(kind.extension));
            faults.push_back(c.fault);
            const QByteArray name = QFile::encodeName(targets.back());
            WriteFile(targets.back(), "an older file");
            const QStringList ids = QString::fromLatin1(c.owners).split(u':');
            ASSERT_EQ(::chown(name.constData(), ids[0].toUInt(), ids[1].toUInt()), 0);
            ASSERT_NO_FATAL_FAILURE(SetAccessList(targets.back(), c.list));
            struct stat st { };
            ASSERT_EQ(::stat(name.constData(), &st), 0);
            inodes.push_back(std::to_string(st.st_ino));
        }
    }
    const QStringList files = FilesInFolder();
    ChildLimits limits = WithoutRootsPowers();
    limits.groups = { 100, 2000 };
    const QStringList report = ExportInChild(limits, targets, std::size(cases), faults);
    for (int i = 0; i < targets.size(); ++i) {
        const auto& c = cases[size_t(i) % std::size(cases)];
        const ExportKind& kind = kExports[size_t(i) / std::size(cases)];
        SCOPED_TRACE(std::string(kind.menuItem) + " " + c.what);
        const QString& target = targets[i];
        const bool fails = c.fault != ReplacementFile::Step::None;
        const QString messages = report.value(i).section(u'|', 0, -2);
        const QString shownStatus = report.value(i).section(u'|', -1);
        if (fails) {
            EXPECT_EQ(messages, QString::fromLatin1(kind.writeFailure).arg(target, fullDisk));
            EXPECT_NE(shownStatus, kind.successPrefix + target);
            EXPECT_EQ(ReadFile(target), "an older file");
        } else {
            EXPECT_EQ(messages, "");
            EXPECT_EQ(shownStatus, kind.successPrefix + target);
            EXPECT_TRUE(ReadFile(target).startsWith(kind.magic));
        }
        struct stat st { };
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
        EXPECT_EQ(QStringLiteral("%1:%2").arg(st.st_uid).arg(st.st_gid), c.owners);
        EXPECT_EQ(AccessList(target), c.list);
        EXPECT_EQ(std::to_string(st.st_ino) == inodes[size_t(i)], c.inPlace);
    }
    EXPECT_EQ(FilesInFolder(), files);
}

TEST_F(ExportTest, FailedSaveShowsTheErrorAndLeavesNoFile)
{
    NewFablary(PathFor("story.Fablary"));
    const QString status = window->lblStatus()->text();
    for (const ExportKind& kind : kExports) {
        SCOPED_TRACE(kind.menuItem);
        Dialogs().messages.clear();
        const QString target = PathFor(QStringLiteral("no such folder/out") + kind.extension);
        Export(kind, target);
        ASSERT_EQ(Dialogs().messages.size(), 1);
        EXPECT_TRUE(Dialogs().messages[0].startsWith("Export failed: "))
            << Dialogs().messages[0].toStdString();
        EXPECT_GT(Dialogs().messages[0].size(), QStringLiteral("Export failed: ").size());
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_EQ(window->lblStatus()->text(), status);
    }
    EXPECT_EQ(FilesInFolder(), QStringList { "story.Fablary" });
}

TEST_F(ExportTest, TargetThatNoFileCanReplaceIsToldAndKept)
{
    NewFablary(PathFor("story.Fablary"));
    const QString status = window->lblStatus()->text();
    const QString reason = QString::fromLocal8Bit(std::strerror(EISDIR));
    for (const ExportKind& kind : kExports) {
        // A folder, empty or not, is never replaced by a file.
        for (const char* inside : { "", "/inside" }) {
            SCOPED_TRACE(std::string(kind.menuItem) + " " + inside);
            Dialogs().messages.clear();
            const QString target = PathFor(QStringLiteral("folder") + kind.extension);
            ASSERT_TRUE(QDir().mkpath(target + inside));
            Export(kind, target);
            EXPECT_EQ(Dialogs().messages, QStringList { "Error: Can not overwrite the file. " + reason });
            EXPECT_TRUE(QFileInfo(target + inside).isDir());
            EXPECT_EQ(window->lblStatus()->text(), status);
        }
    }
    EXPECT_EQ(FilesInFolder(), QStringList({ "folder.docx", "folder.pdf", "folder.xlsx", "story.Fablary" }));
}

// A link to a new file in a folder that takes no new file is told before
// anything is built, though the link's own folder would take one: the
// folder looked at is the one the system reaches through the link, where
// ".." after a linked folder leads out of the folder the link names, not
// back to the link's own. Run without root's powers over files.
TEST_F(ExportTest, ALinkToANewFileInAFolderThatTakesNoneIsTold)
{
    NewFablary(PathFor("story.Fablary"));
    const QString status = window->lblStatus()->text();
    ASSERT_TRUE(QDir().mkpath(PathFor("locked/inner")));
    ASSERT_EQ(::chown(QFile::encodeName(PathFor("locked")).constData(), 1001, 1001), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(PathFor("locked")).constData(), 0555), 0);
    ASSERT_TRUE(QFile::link(PathFor("locked/inner"), PathFor("inner.lnk")));
    const struct {
        const char* what;
        QString linkText; // the extension follows
    } cases[] = {
        { "to the file", PathFor("locked/new") },
        { "through a linked folder and back out", QStringLiteral("inner.lnk/../new") },
    };
    QStringList targets;
    for (const ExportKind& kind : kExports) {
        for (const auto& c : cases) {
            targets << PathFor(QStringLiteral("link%1%2").arg(&c - cases).arg(kind.extension));
            ASSERT_TRUE(QFile::link(c.linkText + kind.extension, targets.back()));
        }
    }
    const QStringList files = FilesInFolder();
    const QStringList report = ExportInChild(WithoutRootsPowers(), targets, std::size(cases));
    for (int i = 0; i < targets.size(); ++i) {
        SCOPED_TRACE(std::string(kExports[size_t(i) / std::size(cases)].menuItem) + " "
            + cases[size_t(i) % std::size(cases)].what);
        EXPECT_EQ(report.value(i),
            QStringLiteral("Export failed: Unable to create the file %1: %2|%3")
                .arg(targets[i], QString::fromLocal8Bit(std::strerror(EACCES)), status));
        EXPECT_TRUE(QFileInfo(targets[i]).isSymLink());
    }
    EXPECT_EQ(FilesInFolder(), files);
    EXPECT_EQ(QDir(PathFor("locked")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { "inner" });
}

// Answers the dialogs as FakeDialogs does and, while each message is up,
// lets the test act as another program would.
class DialogsActingOnMessages : public FakeDialogs {
public:
    void MessageBox(const QString& text) override
    {
        FakeDialogs::MessageBox(text);
        onMessage(text);
    }
    std::function<void(const QString&)> onMessage;
};

TEST_F(ExportTest, AnotherProgramCanWriteTheFablaryWhileAFailureIsShown)
{
    const QString fablary = PathFor("story.Fablary");
    NewFablary(fablary);
    ASSERT_TRUE(QDir().mkpath(PathFor("folder.out/inside")));

    auto dialogs = std::make_shared<DialogsActingOnMessages>();
    QStringList writes; // what another program's write gave, one per message
    dialogs->onMessage = [&](const QString&) {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(fablary.toUtf8().constData(), &other), SQLITE_OK);
        const int rc = sqlite3_exec(
            other, "INSERT INTO Worlds (Name) VALUES ('Elsewhere')", nullptr, nullptr, nullptr);
        writes << QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(other);
    };
    const std::shared_ptr<DialogProvider> previous = Dialogs::SetProvider(dialogs);

    const struct {
        const char* name;
        const char* target;
        const char* message;
    } cases[] = {
        { "the document can not be saved", "no such folder/out", "Export failed: " },
        { "the target can not be replaced", "folder.out", "Error: Can not overwrite the file. " },
    };
    for (const ExportKind& kind : kExports) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind.menuItem) + " " + c.name);
            dialogs->messages.clear();
            writes.clear();
            dialogs->savePaths.push_back(PathFor(c.target));
            window->MenuAction(kind.menuItem)->trigger();
            ASSERT_EQ(dialogs->messages.size(), 1) << dialogs->messages.join("|").toStdString();
            EXPECT_TRUE(dialogs->messages[0].startsWith(c.message)) << dialogs->messages[0].toStdString();
            EXPECT_EQ(writes, QStringList { "not an error" });
        }
    }
    Dialogs::SetProvider(previous);
    EXPECT_EQ(Scalar(window->Database(), "SELECT count(*) FROM Worlds WHERE Name = 'Elsewhere'"), "6");
}

TEST_F(ExportTest, AFablaryLockedElsewhereFailsTheExportAndWritesNothing)
{
    const QString fablary = PathFor("story.Fablary");
    NewFablary(fablary);
    const QString status = window->lblStatus()->text();
    for (const ExportKind& kind : kExports)
        WriteFile(PathFor(QStringLiteral("old") + kind.extension), "an older file");
    const QStringList files = FilesInFolder();

    // Another program writing to the file holds it locked against every reader.
    {
        HeldLock lock(window->Database(), fablary);
        for (const ExportKind& kind : kExports) {
            SCOPED_TRACE(kind.menuItem);
            Dialogs().messages.clear();
            const QString target = PathFor(QStringLiteral("old") + kind.extension);
            Export(kind, target);
            EXPECT_EQ(Dialogs().messages, QStringList { "Export failed: database is locked" });
            EXPECT_EQ(ReadFile(target), "an older file");
            EXPECT_EQ(window->lblStatus()->text(), status);
        }
        EXPECT_EQ(FilesInFolder(), files);
    }

    // Once the lock is gone the same exports succeed. No export, whether it
    // succeeds or fails to write, leaves the fablary held by a transaction of
    // its own, which would keep the program's later saves from the file.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(fablary.toUtf8().constData(), &other), SQLITE_OK);
    for (const ExportKind& kind : kExports) {
        SCOPED_TRACE(kind.menuItem);
        Dialogs().messages.clear();
        const QString target = PathFor(QStringLiteral("old") + kind.extension);
        Export(kind, target);
        EXPECT_TRUE(Dialogs().messages.isEmpty()) << Dialogs().messages.join("|").toStdString();
        EXPECT_TRUE(ReadFile(target).startsWith(kind.magic));
        EXPECT_EQ(sqlite3_get_autocommit(window->Database()->Handle()), 1);

        Export(kind, PathFor(QStringLiteral("no such folder/out") + kind.extension));
        ASSERT_EQ(Dialogs().messages.size(), 1);
        EXPECT_TRUE(Dialogs().messages[0].startsWith("Export failed: "))
            << Dialogs().messages[0].toStdString();
        EXPECT_EQ(sqlite3_get_autocommit(window->Database()->Handle()), 1);
        EXPECT_EQ(
            sqlite3_exec(other, "INSERT INTO Worlds (Name) VALUES ('Elsewhere')", nullptr, nullptr, nullptr),
            SQLITE_OK);
    }
    sqlite3_close(other);
}

TEST_F(ExportTest, PdfTellsOfCharactersThatNoFontCanDraw)
{
    if (SomeFontHas(kCharacterWithoutFont))
        GTEST_SKIP() << "an installed font has a glyph for U+1F680";
    const QString none = CharacterText(kCharacterWithoutFont);
    auto message = [](const char* count) {
        return QStringList { QStringLiteral("The PDF was written, but %1 characters have no font on this "
                                            "computer and show as empty boxes.")
                                 .arg(QLatin1String(count)) };
    };
    const struct {
        const char* name;
        QString lore;
        QStringList messages;
    } cases[] = {
        { "every character drawn", QString::fromUtf8("\xE6\xBC\xA2\xE5\xAD\x97 \xED\x95\x9C caf\xC3\xA9"),
            {} },
        { "one without a font", "x" + none + "y",
            { "The PDF was written, but 1 character has no font on this computer and shows as an empty "
              "box." } },
        { "three without a font", none.repeated(3), message("3") },
        { "line breaks and tabs between them", none + "\r\n\t" + none + "\n\t\t" + none + "\r" + none,
            message("4") },
        { "control characters the cleaning drops", "bell\x07 and\x1B escape\x01", {} },
        { "a count in the thousands", none.repeated(1134), message("1,134") },
    };
    NewFablary(PathFor("story.Fablary"));
    // The count is written alike whatever the machine's language.
    const QLocale machine;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString target = PathFor("out.pdf");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->Database()->ExecuteSQL("UPDATE Worlds SET Lore_Summary = ?", { c.lore });
        Dialogs().messages.clear();
        Export(kExports[2], target);
        EXPECT_EQ(Dialogs().messages, c.messages);
        // The file is written and the status line says so, as for any export.
        EXPECT_EQ(window->lblStatus()->text(), "Exported to PDF: " + target);
        EXPECT_TRUE(ReadFile(target).startsWith("%PDF-"));
    }
    QLocale::setDefault(machine);
}

} // namespace
