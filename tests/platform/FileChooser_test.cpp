// Qt's own open dialog behind the seam, asked for no file type.
#include "platform/Dialogs.h"
#include "support/ModalDriver.h"
#include "support/TestSupport.h"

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

} // namespace
