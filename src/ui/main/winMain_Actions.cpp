// The actions behind the main window's buttons: delete, open, links and the
// story profile. Add and edit live in winMain_Editing.cpp.
#include "ui/main/winMain.h"

#include "app/FablarySupport.h"
#include "platform/Dialogs.h"
#include "ui/editors/winLinkManager.h"
#include "ui/profile/winStoryProfileEditor.h"

using namespace zf;

namespace {

QString RecordStatement(int section)
{
    const QString table = FablarySupport::TableNameForSection(section);
    return QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ID = ?");
}

const char* const kLinkStatement
    = "DELETE FROM Entry_Links WHERE (Source_Section = ? AND Source_Record_ID = ?) "
      "OR (Target_Section = ? AND Target_Record_ID = ?)";

} // namespace

bool winMain::ConfirmDelete(int section, const QString& rowText)
{
    ConfirmationRequest request;
    request.message = QStringLiteral("Delete ") + SectionName(section) + QStringLiteral("?");
    request.explanation = QStringLiteral("Are you sure you want to delete \"") + rowText
        + QStringLiteral("\"? This action cannot be undone.");
    request.actionCaption = QStringLiteral("Delete");
    request.cancelCaption = QStringLiteral("Cancel");
    return Dialogs::Confirm(request);
}

void winMain::HandleDeleteAction()
{
    ListBox* list = CurrentDataList();
    if (!list)
        return;
    const int row = list->SelectedRowIndex();
    if (row < 0)
        return;
    const int section = CurrentSection();
    const qint64 recordID = list->RowTagAt(row);
    const QString rowText = list->CellTextAt(row, 0);
    if (!ConfirmDelete(section, rowText))
        return;
    if (!mDB)
        return;

    // The record and its links go together or not at all: a failure half way
    // must not leave links that name a record which is gone, or the reverse.
    bool deleted = false;
    try {
        mDB->ExecuteSQL(QStringLiteral("BEGIN TRANSACTION"));
        try {
            mDB->ExecuteSQL(RecordStatement(section), { recordID });
            mDB->ExecuteSQL(QString::fromLatin1(kLinkStatement), { section, recordID, section, recordID });
            mDB->CommitTransaction();
        } catch (const DatabaseException&) {
            try {
                mDB->RollbackTransaction();
            } catch (const DatabaseException&) {
                // SQLite may have rolled back already; the first error is the one to show.
            }
            throw;
        }
        deleted = true;
    } catch (const DatabaseException& e) {
        Dialogs::MessageBox(QStringLiteral("Unable to delete record: ") + e.Message());
    }
    if (deleted)
        RefreshSection(section);
    UpdateButtons();
}

void winMain::HandleOpenAction()
{
    if (!mDB)
        return;
    if (CurrentSection() != 15)
        return;
    const int row = lstOtherFiles()->SelectedRowIndex();
    if (row < 0) {
        Dialogs::MessageBox(QStringLiteral("Select a file to open."));
        return;
    }
    const QString path = lstOtherFiles()->CellTextAt(row, 2);
    if (path.isEmpty()) {
        Dialogs::MessageBox(QStringLiteral("No file path specified for this entry."));
        return;
    }
    const FileItem file(path);
    if (file.Exists())
        Desktop::OpenFile(path);
    else
        Dialogs::MessageBox(QStringLiteral("The file could not be found at: ") + path);
}

void winMain::HandleLinksAction()
{
    if (!mDB)
        return;
    ListBox* list = CurrentDataList();
    if (!list || list->SelectedRowIndex() < 0) {
        Dialogs::MessageBox(QStringLiteral("Select a record to manage links."));
        return;
    }
    const int row = list->SelectedRowIndex();
    const int section = CurrentSection();
    const qint64 recordID = list->RowTagAt(row);
    const QString title = list->CellTextAt(row, 0);
    // The links are shown nowhere else: nothing is reloaded afterwards.
    winLinkManager manager;
    manager.EditLinks(mDB, section, recordID, title);
}

void winMain::HandleStoryProfileAction()
{
    if (!mDB) {
        Dialogs::MessageBox(QStringLiteral("Create or load a fablary first."));
        return;
    }
    winStoryProfileEditor editor;
    if (editor.EditStoryProfile(mDB))
        SetStatus(QStringLiteral("Story profile updated."));
    UpdateButtons();
}
