#include "support/MainWindowFixture.h"

#include <QDir>

using namespace zf;
using namespace zf::test;

namespace {

using StartFoldersTest = MainWindowTest;

// Where each file dialog starts, step by step through one session: New and
// Load in the folder of the last fablary opened, else the home folder; the
// exports in the open fablary's folder.
TEST_F(StartFoldersTest, EachDialogStartsWhereTheUserLastWorked)
{
    for (const char* folder : { "a", "b", "c" })
        ASSERT_TRUE(QDir(mDir.path()).mkdir(folder));
    InitializeDatabaseSchema(NewDatabase(PathFor("b/kept.Fablary")));
    WriteFile(PathFor("c/notes.Fablary"), "not a fablary");

    enum Action { New, Load, Word, Excel, Pdf };
    const struct {
        Action action;
        const char* chosen; // relative to the test folder; null cancels the dialog
        const char* expectedStart; // relative to the test folder; null: the home folder
    } steps[] = {
        { Load, nullptr, nullptr },
        { New, "a/first.Fablary", nullptr },
        { Load, nullptr, "a" },
        { Word, nullptr, "a" },
        { Excel, nullptr, "a" },
        { Pdf, nullptr, "a" },
        { Load, "b/kept.Fablary", "a" },
        { New, nullptr, "b" },
        { Word, nullptr, "b" },
        // A refused file is not opened: the folder stays.
        { Load, "c/notes.Fablary", "b" },
        { Load, nullptr, "b" },
        { Pdf, nullptr, "b" },
        // New onto an existing fablary opens it.
        { New, "a/first.Fablary", "b" },
        { New, nullptr, "a" },
        { Excel, nullptr, "a" },
    };
    const char* const menuItems[]
        = { "FileNewFablary", "FileLoadFablary", "FileExportToWord", "FileExportToExcel", "FileExportToPDF" };

    int index = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(QString("step %1: %2").arg(index++).arg(menuItems[step.action]).toStdString());
        const QString chosen = step.chosen ? PathFor(step.chosen) : QString();
        if (step.action == Load)
            Dialogs().openPaths.push_back(chosen);
        else
            Dialogs().savePaths.push_back(chosen);
        window->MenuAction(menuItems[step.action])->trigger();

        const QStringList& started = step.action == Load ? Dialogs().openFolders : Dialogs().saveFolders;
        ASSERT_FALSE(started.isEmpty()) << "no dialog was shown";
        const QString expected = step.expectedStart ? PathFor(step.expectedStart) : QDir::homePath();
        EXPECT_EQ(QDir::cleanPath(started.last()), QDir::cleanPath(expected));
    }
    // Only New takes an existing file without asking whether to replace it.
    ASSERT_EQ(Dialogs().saveExisting.size(), size_t(Dialogs().saveTitles.size()));
    for (int i = 0; i < Dialogs().saveTitles.size(); ++i)
        EXPECT_EQ(Dialogs().saveExisting[size_t(i)] == ExistingFile::Accept,
            Dialogs().saveTitles[i] == "Create Your Fablary Database")
            << Dialogs().saveTitles[i].toStdString();
}

} // namespace
