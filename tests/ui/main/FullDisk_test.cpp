#include "support/MainWindowFixture.h"

#include <QDir>
#include <QRandomGenerator>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zf;
using namespace zf::test;

namespace {

// The disk filling up during an export: a child process exports under a
// file-size limit. The user must hear of it, and no partial file may stand at
// the target.
class FullDiskTest : public MainWindowTest { };

TEST_F(FullDiskTest, AnExportThatCanNotBeWrittenFailsAndLeavesNoFile)
{
    Dialogs().savePaths.push_back(PathFor("big.Fablary"));
    window->NewDataFile();
    ASSERT_NE(window->Database(), nullptr);
    auto* random = QRandomGenerator::global();
    for (int i = 0; i < 300; ++i) {
        QString noise;
        while (noise.size() < 2000)
            noise += QChar(char16_t(0x21 + random->bounded(0x5d)));
        window->Database()->ExecuteSQL(
            "INSERT INTO Worlds (Name, Lore_Summary) VALUES (?, ?)", { QString("World %1").arg(i), noise });
    }

    const struct {
        const char* file;
        void (winMain::*exportTo)();
    } cases[] = {
        { "out.docx", &winMain::ExportToWord },
        { "out.xlsx", &winMain::ExportToExcel },
        { "out.pdf", &winMain::ExportToPDF },
    };
    const QStringList before = QDir(mDir.path()).entryList(QDir::Files);
    // The child uses plain locals only: the fixture is not touched after the fork.
    FakeDialogs& dialogs = Dialogs();
    winMain* const main = window;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString target = PathFor(c.file);
        Dialogs().savePaths.push_back(target);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit { 64 * 1024, 64 * 1024 };
            setrlimit(RLIMIT_FSIZE, &limit);
            dialogs.messages.clear();
            (main->*c.exportTo)();
            const bool reported = dialogs.messages.size() == 1
                && dialogs.messages[0].startsWith("Export failed: ")
                && !main->lblStatus()->text().startsWith("Exported");
            _exit(reported ? 0 : 1);
        }
        Dialogs().savePaths.pop_front();
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the failure was not reported as \"Export failed: \"";
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_EQ(QDir(mDir.path()).entryList(QDir::Files), before); // no temporary file left either
    }
}

} // namespace
