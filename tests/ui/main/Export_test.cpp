#include "support/Fonts.h"
#include "support/HeldLock.h"
#include "support/MainWindowFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <sqlite3.h>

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
};

const std::vector<ExportKind> kExports = {
    { "FileExportToWord", "Export Fablary to Word", ".docx", "Microsoft Word Document",
        "Exported to Word: ", "PK\x03\x04" },
    { "FileExportToExcel", "Export Fablary to Excel", ".xlsx", "Microsoft Excel Spreadsheet",
        "Exported to Excel: ", "PK\x03\x04" },
    { "FileExportToPDF", "Export Fablary to PDF", ".pdf", "application/pdf", "Exported to PDF: ", "%PDF-" },
};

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

TEST_F(ExportTest, SectionErrorIsWrittenNotShown)
{
    NewFablary(PathFor("story.Fablary"));
    window->Database()->ExecuteSQL(QStringLiteral("DROP TABLE World_Rules"));
    for (const ExportKind& kind : kExports) {
        SCOPED_TRACE(kind.menuItem);
        const QString target = PathFor(QStringLiteral("out") + kind.extension);
        Export(kind, target);
        EXPECT_TRUE(Dialogs().messages.isEmpty()) << Dialogs().messages.join("|").toStdString();
        EXPECT_EQ(window->lblStatus()->text(), kind.successPrefix + target);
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
    ASSERT_TRUE(QFile::link(fablary, PathFor("link.Fablary")));

    // The same file by its own name, by another spelling and through a link.
    const QStringList spellings = { fablary, PathFor("sub/../story.Fablary"), PathFor("link.Fablary") };
    for (const ExportKind& kind : kExports) {
        for (const QString& target : spellings) {
            SCOPED_TRACE(std::string(kind.menuItem) + " " + target.toStdString());
            Dialogs().messages.clear();
            Export(kind, target);
            EXPECT_EQ(
                Dialogs().messages, QStringList { "The open fablary can not be used as the export target." });
            EXPECT_EQ(ReadFile(fablary), before);
            EXPECT_EQ(window->lblStatus()->text(), status);
        }
    }
    EXPECT_EQ(FilesInFolder(), QStringList({ "link.Fablary", "story.Fablary", "sub" }));
    // The fablary is still open and usable.
    EXPECT_EQ(Scalar(window->Database(), "SELECT Name FROM Worlds"), "Zenith");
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

TEST_F(ExportTest, UndeletableTargetIsReportedAndTheExportGoesOn)
{
    NewFablary(PathFor("story.Fablary"));
    // A folder with content can not be deleted as a file, and no file can take its place.
    for (const ExportKind& kind : kExports) {
        SCOPED_TRACE(kind.menuItem);
        Dialogs().messages.clear();
        const QString target = PathFor(QStringLiteral("folder") + kind.extension);
        ASSERT_TRUE(QDir().mkpath(target + "/inside"));
        Export(kind, target);
        ASSERT_EQ(Dialogs().messages.size(), 2) << Dialogs().messages.join("|").toStdString();
        EXPECT_TRUE(Dialogs().messages[0].startsWith("Error: Can not overwrite the file. "))
            << Dialogs().messages[0].toStdString();
        EXPECT_TRUE(Dialogs().messages[1].startsWith("Export failed: "))
            << Dialogs().messages[1].toStdString();
        EXPECT_TRUE(QFileInfo(target + "/inside").isDir());
    }
    EXPECT_EQ(FilesInFolder(), QStringList({ "folder.docx", "folder.pdf", "folder.xlsx", "story.Fablary" }));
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
