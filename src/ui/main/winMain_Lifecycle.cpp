// The open fablary: creating, opening, making current and releasing it.
#include "ui/main/winMain.h"

#include "data/Records.h"
#include "data/Schema.h"
#include "data/StoryProfile.h"
#include "platform/Dialogs.h"
#include "platform/FileTypes.h"

#include <QDir>

using namespace zf;

void winMain::NewDataFile()
{
    // New never replaces a file, so the dialog has no replacement to ask about.
    const QString path = Dialogs::SaveFile(QStringLiteral("Create Your Fablary Database"),
        QStringLiteral("MyFablary.Fablary"), FileTypeGroup1::Fablary(), FablaryDialogFolder(),
        ExistingFile::Accept);
    if (path.isEmpty())
        return;
    auto file = std::make_shared<FileItem>(path);
    // An existing file keeps its content: a fablary is opened as Load opens
    // it, and anything Load refuses is refused here too, untouched.
    if (file->Exists()) {
        OpenFablary(file);
        return;
    }
    auto db = std::make_shared<SQLiteDatabase>(path);
    try {
        db->CreateDatabaseFile();
        db->UseRollbackJournal();
        InitializeDatabaseSchema(db);
        SetCurrentDatabase(db, file);
        SetStatus(QStringLiteral("Created new fablary at: ") + file->NativePath());
        mLastFablaryFolder = file->Parent()->NativePath();
    } catch (const DatabaseException& e) {
        Dialogs::MessageBox(QStringLiteral("Database Error: ") + e.Message());
    } catch (const IOException& e) {
        Dialogs::MessageBox(QStringLiteral("File Error: ") + e.Message());
    }
}

void winMain::LoadDataFile()
{
    const QString path = Dialogs::OpenFile(
        QStringLiteral("Load a Fablary Database"), FileTypeGroup1::Fablary(), FablaryDialogFolder());
    if (path.isEmpty())
        return;
    OpenFablary(std::make_shared<FileItem>(path));
}

void winMain::OpenFablary(const FileItemRef& file)
{
    auto db = std::make_shared<SQLiteDatabase>(file->NativePath());
    try {
        // Only a fablary is opened: an empty file or another program's
        // database would otherwise be given the fablary's tables. The names
        // are checked in the schema before anything reads them.
        if (!db->Connect() || !HasFablaryTables(db) || !TableNamesHoldOnlyTables(db)) {
            Dialogs::MessageBox(QStringLiteral("Unable to open the selected fablary."));
            return;
        }
        // A damaged file is refused before the schema step could write to it.
        CheckDatabaseIntact(db);
        // In WAL mode a save into a file deleted or replaced while open would
        // be reported as done and lost; the rollback journal refuses it.
        db->UseRollbackJournal();
        InitializeDatabaseSchema(db);
        SetCurrentDatabase(db, file);
        SetStatus(QStringLiteral("Loaded fablary: ") + file->NativePath());
        mLastFablaryFolder = file->Parent()->NativePath();
    } catch (const DatabaseException& e) {
        Dialogs::MessageBox(QStringLiteral("Database Error: ") + e.Message());
    } catch (const IOException& e) {
        Dialogs::MessageBox(QStringLiteral("File Error: ") + e.Message());
    }
}

QString winMain::FablaryDialogFolder() const
{
    return mLastFablaryFolder.isEmpty() ? QDir::homePath() : mLastFablaryFolder;
}

void winMain::SetCurrentDatabase(StoryDatabase db, FileItemRef file)
{
    CloseCurrentDatabase();
    mDB = std::move(db);
    mDatabaseFile = std::move(file);
    if (mDB)
        EnableForeignKeys(mDB);
    if (mDatabaseFile)
        setWindowTitle(mDefaultTitle + QStringLiteral(" - ") + mDatabaseFile->DisplayName());
    else
        setWindowTitle(mDefaultTitle);
    LoadAllSections();
    UpdateListVisibility(CurrentSection());
    UpdateButtons();
}

void winMain::CloseCurrentDatabase()
{
    mDB.reset();
    mDatabaseFile.reset();
    setWindowTitle(mDefaultTitle);
    for (ListBox* list : mSectionLists) {
        if (!list)
            continue;
        list->RemoveAllRows();
        list->setVisible(false);
    }
}

QString winMain::GetTheFileName() const
{
    if (!mDatabaseFile)
        return QString();
    const QString name = mDatabaseFile->Name();
    const int dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

QString winMain::StoryMetadataValue(const QString& column) const
{
    return zf::StoryMetadataValue(mDB, column);
}
