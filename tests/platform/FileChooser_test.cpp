// Qt's own open dialog behind the seam, asked for no file type.
#include "platform/Dialogs.h"
#include "platform/FileTypes.h"
#include "support/ModalDriver.h"
#include "support/ReadTrap.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QStyle>
#include <QTest>

using namespace zf;
using namespace zf::test;

namespace {

using FileChooser = TempDirTest;

TEST_F(FileChooser, WithoutATypeEveryFileCanBeChosen)
{
    const QString odd = PathFor("notes.weird-extension");
    WriteFile(odd, "x");
    // The first round picks the file, the second cancels, which must give an empty path.
    for (const bool choose : { true, false }) {
        const QString chosen = RunModal(
            [&](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(dialog->windowTitle(), "Select a File");
                EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
                EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
                // The pattern has to be "*" alone; any extension in it could hide the oddly named
                // file.
                for (const QString& filter : dialog->nameFilters())
                    EXPECT_TRUE(filter.endsWith("(*)")) << filter.toStdString();
                if (!choose) {
                    // The return keeps the rejected dialog from being accepted further down.
                    dialog->reject();
                    return;
                }
                dialog->setDirectory(QFileInfo(odd).absolutePath());
                dialog->selectFile(odd);
                // QFileDialog declares accept as protected, while QDialog has it public. The call
                // is virtual, so it still runs the file dialog's own version.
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
                // The open case has no use for its ExistingFile value, which is not passed to
                // OpenFile.
                if (c.save) {
                    // The option is a negative one: Accept must set it, and AskToReplace must
                    // leave it clear.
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

// Files whose read would block, as /proc/kmsg's does: the dialogs list them
// with a type and an icon told by name and kind alone, and open none of them,
// neither to list their folder nor to look up a path typed into the name box.
TEST_F(FileChooser, DialogsListAFolderWithoutReadingItsFiles)
{
    FileTypeGroup1::Initialize();
    const QString folder = PathFor("shelf");
    ASSERT_TRUE(QDir().mkpath(folder + "/drafts"));
    // The contents are ones a look inside would recognise: plain words, a PDF header and the
    // SQLite header. A dialog that read them could describe "notes" as text, not as the bare
    // "File" expected below.
    WriteFile(folder + "/notes", "plain words\n");
    WriteFile(folder + "/chapter.pdf", "%PDF-1.4\n");
    WriteFile(folder + "/story.Fablary", "SQLite format 3");
    WriteFile(folder + "/older.FABLARY", "SQLite format 3");
    // The targets are relative, so the links resolve within their own folder and not from the
    // working directory.
    ASSERT_TRUE(QFile::link("notes", folder + "/notes-link"));
    ASSERT_TRUE(QFile::link("drafts", folder + "/drafts-link"));
    const struct {
        const char* name;
        QString type;
        QStyle::StandardPixmap icon;
    } entries[] = {
        // No name Qt knows: only its content could tell more.
        { "notes", "File", QStyle::SP_FileIcon },
        { "chapter.pdf", QMimeDatabase().mimeTypeForName("application/pdf").comment(), QStyle::SP_FileIcon },
        // The program's own, named as its filter names it, whatever the case.
        { "story.Fablary", "Fablary", QStyle::SP_FileIcon },
        { "older.FABLARY", "Fablary", QStyle::SP_FileIcon },
        { "notes-link", "File", QStyle::SP_FileLinkIcon },
        { "drafts", "Folder", QStyle::SP_DirIcon },
        { "drafts-link", "Folder", QStyle::SP_DirLinkIcon },
    };
    // QIcon has no comparison of its own, so icons are drawn at 16 by 16 and compared as images.
    const auto image = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };

    // Set only after the files are written, since writing opens them too. It stays in place
    // through both rounds, and "notes-link" needs no entry because it leads to "notes".
    ReadTrap trap(
        { folder + "/notes", folder + "/chapter.pdf", folder + "/story.Fablary", folder + "/older.FABLARY" });
    // Without a working trap the empty list expected at the end would prove nothing.
    ASSERT_TRUE(trap.Armed());
    for (const bool save : { true, false }) {
        SCOPED_TRACE(save ? "save" : "open");
        RunModal(
            [&](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                ASSERT_NE(dialog, nullptr);
                // This is the object name of the name box in Qt's own dialog, so a native dialog
                // would stop the test here.
                auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                ASSERT_NE(name, nullptr);
                // The save dialog starts with "notes" suggested, which would otherwise mix with
                // the typed path.
                name->clear();
                // Real key presses count as editing and so set off completion, which looks up the
                // path as it grows; setText would not.
                QTest::keyClicks(name, folder + "/notes");
                // Each listed entry is described as its listing is taken in.
                auto* model = dialog->findChild<QFileSystemModel*>();
                ASSERT_NE(model, nullptr);
                // The model gathers its entries on another thread and takes them in through the
                // event loop, which qWaitFor keeps running. The count must reach exactly the seven
                // entries, so a file added to the folder needs a row in the table too.
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] { return model->rowCount(model->index(folder)) == int(std::size(entries)); }, 30000));
                for (const auto& entry : entries) {
                    SCOPED_TRACE(entry.name);
                    const QModelIndex shown = model->index(folder + "/" + entry.name);
                    EXPECT_EQ(model->type(shown), entry.type);
                    EXPECT_EQ(
                        image(model->fileIcon(shown)), image(dialog->style()->standardIcon(entry.icon)));
                }
                dialog->reject();
            },
            [&] {
                return save ? Dialogs::SaveFile("Export", "notes", nullptr, folder)
                            : Dialogs::OpenFile("Load", nullptr, folder);
            });
    }
    // Checked after both dialogs have closed, so it covers the listing, the typed path and the
    // icon lookups of both rounds.
    EXPECT_EQ(trap.Opened(), QStringList());
}

} // namespace
