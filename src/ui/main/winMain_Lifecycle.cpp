// The open fablary: creating, opening, making current and releasing it.
#include "ui/main/winMain.h"

#include "data/Records.h"
#include "data/Schema.h"
#include "data/StoryProfile.h"
#include "platform/Dialogs.h"
#include "platform/FileTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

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
    // Made here rather than by SQLite, so that a failed New removes only a
    // file of its own: never one that appeared at the path meanwhile. Through
    // a link it is made where the link leads, and the link stays.
    CreatedFile made;
    try {
        made = file->CreateNew();
    } catch (const IOException& e) {
        Dialogs::MessageBox(QStringLiteral("File Error: ") + e.Message());
        return;
    }
    // SQLite names its journals after the file at the end of the link.
    // Those that were there before are never removed, whatever this New
    // leaves.
    QStringList created;
    for (const QString& suffix : SQLiteDatabase::CompanionSuffixes())
        if (!QFileInfo::exists(made.path + suffix))
            created << made.path + suffix;
    auto db = std::make_shared<SQLiteDatabase>(path);
    QString failure;
    try {
        // SQLite takes the empty file for a new database.
        db->CreateDatabaseFile();
        // A file put at the path since it was made is another's, and is not
        // given the fablary's tables.
        if (db->OpenedFile() != made.identity)
            throw IOException(QStringLiteral("Unable to create %1: another file took its place.")
                                  .arg(QDir::toNativeSeparators(path)));
        db->UseRollbackJournal();
        InitializeDatabaseSchema(db);
        const QStringList listErrors = MakeCurrent(db, file);
        SetStatus(QStringLiteral("Created new fablary at: ") + file->NativePath());
        mLastFablaryFolder = file->Parent()->NativePath();
        ReportListErrors(listErrors);
        return;
    } catch (const DatabaseException& e) {
        failure = QStringLiteral("Database Error: ") + e.Message();
    } catch (const IOException& e) {
        failure = QStringLiteral("File Error: ") + e.Message();
    }
    // A New that failed before its fablary became current leaves no file
    // behind: a half-made one would be refused by the next New of that name.
    // Only its own file goes, not one another program has put in its place.
    if (mDB != db) {
        db.reset(); // closes the connection, so that its files can go
        if (FileItem(made.path).Names(made.identity))
            QFile::remove(made.path);
        for (const QString& name : created)
            QFile::remove(name);
    }
    Dialogs::MessageBox(failure);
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
        // are checked in the schema before anything reads the tables.
        if (!db->Connect() || !TableNamesHoldOnlyTables(db) || !IsFablary(db)) {
            Dialogs::MessageBox(QStringLiteral("Unable to open the selected fablary."));
            return;
        }
        // A damaged file is refused before the schema step could write to it.
        CheckDatabaseIntact(db);
        // In WAL mode a save into a file deleted or replaced while open would
        // be reported as done and lost; the rollback journal refuses it.
        db->UseRollbackJournal();
        InitializeDatabaseSchema(db);
        const QStringList listErrors = MakeCurrent(db, file);
        SetStatus(QStringLiteral("Loaded fablary: ") + file->NativePath());
        mLastFablaryFolder = file->Parent()->NativePath();
        ReportListErrors(listErrors);
    } catch (const DatabaseException& e) {
        Dialogs::MessageBox(QStringLiteral("Database Error: ") + e.Message());
    } catch (const IOException& e) {
        Dialogs::MessageBox(QStringLiteral("File Error: ") + e.Message());
    }
}

QStringList winMain::MakeCurrent(StoryDatabase db, FileItemRef file)
{
    QStringList listErrors;
    mListErrors = &listErrors;
    const auto stopCollecting = qScopeGuard([this] { mListErrors = nullptr; });
    SetCurrentDatabase(std::move(db), std::move(file));
    return listErrors;
}

void winMain::ReportListErrors(const QStringList& errors)
{
    if (!errors.isEmpty())
        Dialogs::MessageBox(errors.join(u'\n'));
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
