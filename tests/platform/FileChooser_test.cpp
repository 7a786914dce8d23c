// Qt's own open dialog behind the seam, asked for no file type.
#include "platform/Dialogs.h"
#include "support/ModalDriver.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileDialog>

using namespace zf;
using namespace zf::test;

namespace {

using FileChooser = TempDirTest;

TEST_F(FileChooser, WithoutATypeEveryFileCanBeChosen)
{
    const QString odd = PathFor("notes.weird-extension");
    WriteFile(odd, "x");
    for (const bool choose : { true, false }) {
        const QString chosen = RunModal(
            [&](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(dialog->windowTitle(), "Select a File");
                EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
                EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
                for (const QString& filter : dialog->nameFilters())
                    EXPECT_TRUE(filter.endsWith("(*)")) << filter.toStdString();
                if (!choose) {
                    dialog->reject();
                    return;
                }
                dialog->setDirectory(QFileInfo(odd).absolutePath());
                dialog->selectFile(odd);
                static_cast<QDialog*>(dialog)->accept(); // as the Open button does
            },
            [] { return Dialogs::OpenFile("Select a File", nullptr); });
        EXPECT_EQ(chosen, choose ? odd : QString());
    }
}

TEST_F(FileChooser, DialogsStartInTheGivenFolderAndAskToReplaceOnlyWhenTold)
{
    const QString folder = PathFor("start");
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct {
        const char* name;
        bool save;
        ExistingFile existing;
    } cases[] = {
        { "save, asks to replace", true, ExistingFile::AskToReplace },
        { "save, takes an existing file", true, ExistingFile::Accept },
        { "open", false, ExistingFile::AskToReplace },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunModal(
            [&](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(dialog->directory().absolutePath(), QDir(folder).absolutePath());
                if (c.save) {
                    EXPECT_EQ(dialog->testOption(QFileDialog::DontConfirmOverwrite),
                        c.existing == ExistingFile::Accept);
                }
                dialog->reject();
            },
            [&] {
                return c.save ? Dialogs::SaveFile("Save", "x.txt", nullptr, folder, c.existing)
                              : Dialogs::OpenFile("Open", nullptr, folder);
            });
    }
}

} // namespace
