#include "support/MainWindowFixture.h"

#include <QDir>

#include <cerrno>
#include <cstring>

using namespace zf;
using namespace zf::test;

namespace {

// The disk filling up during an export: a child process exports under a
// file-size limit. The user must hear of it, with the system's reason, and the
// file that stood at the target must stay as it was, with no partial file in
// its place.
class FullDiskTest : public MainWindowTest { };

TEST_F(FullDiskTest, AnExportThatCanNotBeWrittenFailsAndKeepsTheOldFile)
{
    Dialogs().savePaths.push_back(PathFor("big.Fablary"));
    window->NewDataFile();
    ASSERT_NE(window->Database(), nullptr);
    for (int i = 0; i < 300; ++i)
        window->Database()->ExecuteSQL("INSERT INTO Worlds (Name, Lore_Summary) VALUES (?, ?)",
            { QString("World %1").arg(i), Noise(2000) });

    const struct {
        const char* file;
        void (winMain::*exportTo)();
    } cases[] = {
        { "out.docx", &winMain::ExportToWord },
        { "out.xlsx", &winMain::ExportToExcel },
        { "out.pdf", &winMain::ExportToPDF },
    };
    // The limit makes a write fail with EFBIG; a full disk gives ENOSPC the same way.
    const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
    for (const auto& c : cases)
        WriteFile(PathFor(c.file), "an older file");
    const QStringList before = QDir(mDir.path()).entryList(QDir::Files | QDir::Hidden);
    // The child uses plain locals only: the fixture is not touched after the fork.
    FakeDialogs& dialogs = Dialogs();
    winMain* const main = window;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString target = PathFor(c.file);
        Dialogs().savePaths.push_back(target);
        const ChildRun run = RunInChild({ 64 * 1024 }, [&dialogs, main, &c](QString& report) {
            dialogs.messages.clear();
            (main->*c.exportTo)();
            // What the user was shown, then the status line, one to a line.
            report = dialogs.messages.join(u'\n') + u'\n' + main->lblStatus()->text();
            return 0;
        });
        const QStringList report = run.report.split(u'\n');
        Dialogs().savePaths.pop_front();
        ASSERT_EQ(run.code, 0);

        ASSERT_EQ(report.size(), 2) << report.join(" | ").toStdString();
        const QString& message = report[0];
        EXPECT_TRUE(message.startsWith("Export failed: ")) << message.toStdString();
        EXPECT_TRUE(message.contains(reason)) << message.toStdString();
        EXPECT_FALSE(message.contains("Unknown error")) << message.toStdString();
        EXPECT_FALSE(message.contains("ZIP_ERRNO")) << message.toStdString();
        EXPECT_FALSE(report[1].startsWith("Exported")) << report[1].toStdString();
        EXPECT_EQ(ReadFile(target), "an older file");
        // No temporary file left either; the new file is a hidden one.
        EXPECT_EQ(QDir(mDir.path()).entryList(QDir::Files | QDir::Hidden), before);
    }
}

TEST_F(FullDiskTest, ANewThatCanNotBeWrittenLeavesNoFileBehind)
{
    const QString path = PathFor("full.Fablary");
    // Not this New's: it stays, whatever becomes of the New.
    WriteFile(path + "-shm", "kept");
    FakeDialogs& dialogs = Dialogs();
    winMain* const main = window;
    dialogs.savePaths.push_back(path);
    // A new fablary's tables take several pages; the first of them is more
    // than the disk has left.
    const ChildRun run = RunInChild({ 2048 }, [&dialogs, main](QString& report) {
        main->NewDataFile();
        report = dialogs.messages.join(u'\n') + u'\n' + main->lblStatus()->text();
        return 0;
    });
    const QStringList report = run.report.split(u'\n');
    dialogs.savePaths.clear();
    ASSERT_EQ(run.code, 0);

    ASSERT_EQ(report.size(), 2) << report.join(" | ").toStdString();
    // SQLite names a write beyond the limit an I/O error, one on a full disk "database or disk is full".
    EXPECT_TRUE(report[0].startsWith("Database Error: ")) << report[0].toStdString();
    EXPECT_FALSE(report[1].startsWith("Created")) << report[1].toStdString();
    EXPECT_EQ(QDir(mDir.path()).entryList(QDir::Files), QStringList { "full.Fablary-shm" });
    EXPECT_EQ(ReadFile(path + "-shm"), "kept");

    // With room again, a New of that name makes the fablary.
    dialogs.savePaths.push_back(path);
    window->NewDataFile();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();
    EXPECT_EQ(window->lblStatus()->text(), "Created new fablary at: " + path);
}

} // namespace
