// The actions behind the main window's buttons: delete, open, links and the
// story profile. Add and edit live in winMain_Editing.cpp.
#include "ui/main/winMain.h"

#include "data/Records.h"
#include "platform/Dialogs.h"
#include "ui/editors/winLinkManager.h"
#include "ui/profile/winStoryProfileEditor.h"

using namespace zf;

namespace {

// The record's name as the confirmation quotes it: a name pasted from a long
// text would make the dialog taller than the screen. The cut falls between
// whole characters, never inside a surrogate pair.
QString QuotedName(const QString& name)
{
    constexpr int kShownCharacters = 200;
    qsizetype end = 0;
    // Each pass takes one whole character, so a name of 150 emoji, 300 units long, ends the loop
    // with end at 300 and is quoted uncut.
    for (int shown = 0; shown < kShownCharacters && end < name.size(); ++shown) {
        // The end + 1 test keeps the second at() in range when a high surrogate is the last unit.
        // A surrogate without its partner counts as one character.
        const bool pair
            = name.at(end).isHighSurrogate() && end + 1 < name.size() && name.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    if (end >= name.size())
        return name;
    // Reached only when text is left over: 250 plain letters give the first 200 and an ellipsis.
    return name.left(end) + QChar(0x2026);
}

} // namespace

bool winMain::ConfirmDelete(int section, const QString& rowText)
{
    ConfirmationRequest request;
    request.message = QStringLiteral("Delete ") + SectionName(section) + QStringLiteral("?");
    request.explanation = QStringLiteral("Are you sure you want to delete \"") + QuotedName(rowText)
        + QStringLiteral("\"? This action cannot be undone.");
    request.actionCaption = QStringLiteral("Delete");
    request.cancelCaption = QStringLiteral("Cancel");
    return Dialogs::Confirm(request);
}

// True means the row was refused and the user has been told, so the caller returns at once. Zero
// is what HandleAddAction passes for a new record, so it can't stand for a stored one.
bool winMain::RefuseRowWithoutID(qint64 recordID)
{
    if (recordID != 0)
        return false;
    Dialogs::MessageBox(
        QStringLiteral("This entry has no valid ID and can not be edited, deleted or linked."));
    return true;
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
    if (RefuseRowWithoutID(recordID))
        return;
    const QString rowText = list->CellTextAt(row, 0);
    if (!ConfirmDelete(section, rowText))
        return;
    if (!mDB)
        return;

    // The flag keeps the list reload outside the try block, so that a DatabaseException from the
    // reload is not reported as a failed delete.
    bool deleted = false;
    try {
        DeleteRecordWithLinks(mDB, static_cast<Section>(section), recordID);
        deleted = true;
    } catch (const DatabaseException& e) {
        Dialogs::MessageBox(QStringLiteral("Unable to delete record: ") + e.Message());
    }
    if (deleted)
        RefreshListsNaming(section);
    // Runs after a failed delete as well, but not after a cancelled one, which has already
    // returned.
    UpdateButtons();
}

void winMain::HandleOpenAction()
{
    if (!mDB)
        return;
    // The rest reads lstOtherFiles directly and not CurrentDataList(), so another section has to
    // leave here.
    if (CurrentSection() != SectionIndex(Section::OtherFiles))
        return;
    const int row = lstOtherFiles()->SelectedRowIndex();
    if (row < 0) {
        Dialogs::MessageBox(QStringLiteral("Select a file to open."));
        return;
    }
    // Column 2, the third, holds the path; the name stands in column 0.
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
    // A section without a list and a list without a selection get the same message. The null test
    // has to come first.
    if (!list || list->SelectedRowIndex() < 0) {
        Dialogs::MessageBox(QStringLiteral("Select a record to manage links."));
        return;
    }
    const int row = list->SelectedRowIndex();
    const int section = CurrentSection();
    const qint64 recordID = list->RowTagAt(row);
    if (RefuseRowWithoutID(recordID))
        return;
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
    // Only a true result changes the status line; the buttons are updated either way.
    if (editor.EditStoryProfile(mDB))
        SetStatus(QStringLiteral("Story profile updated."));
    UpdateButtons();
}
