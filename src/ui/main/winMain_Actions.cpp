// The actions behind the main window's buttons: delete, open, links and the
// story profile. Add and edit live in winMain_Editing.cpp.
#include "ui/main/winMain.h"

#include "data/FablarySupport.h"
#include "platform/Dialogs.h"
#include "ui/editors/winLinkManager.h"
#include "ui/profile/winStoryProfileEditor.h"

#include <vector>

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

// Rows that the database removes by itself together with a record, through
// the schema's ON DELETE CASCADE: a character takes the interactions that
// name it. Their links are removed with the record's own.
struct Cascade {
    int section;
    int cascadedSection;
    const char* condition; // picks the cascaded rows; each ? is the record ID
};

const Cascade kCascades[] = {
    { 2, 6, "Char1_ID = ? OR Char2_ID = ?" },
};

struct CascadedRecord {
    int section;
    qint64 recordID;
};

// The rows that will go with the record, read before it is deleted.
std::vector<CascadedRecord> RecordsCascadingWith(const StoryDatabase& db, int section, qint64 recordID)
{
    std::vector<CascadedRecord> records;
    for (const Cascade& cascade : kCascades) {
        if (cascade.section != section)
            continue;
        const QString condition = QString::fromLatin1(cascade.condition);
        const SqlParams params(size_t(condition.count(QLatin1Char('?'))), SqlValue(recordID));
        auto rs = db->SelectSQL(QStringLiteral("SELECT ID FROM ")
                + FablarySupport::TableNameForSection(cascade.cascadedSection)
                + QStringLiteral(" WHERE typeof(ID) = 'integer' AND (") + condition + QLatin1Char(')'),
            params);
        while (rs && !rs->AfterLastRow()) {
            records.push_back({ cascade.cascadedSection, rs->ColumnAt(0).IntegerValue() });
            rs->MoveToNextRow();
        }
    }
    return records;
}

// Removes the links of a cascaded row once the database has removed it. A
// table made elsewhere may lack the cascade; its rows stay, and so do their links.
void DeleteLinksOfRemovedRecord(const StoryDatabase& db, const CascadedRecord& record)
{
    db->ExecuteSQL(
        QStringLiteral("DELETE FROM Entry_Links WHERE ((Source_Section = ? AND Source_Record_ID = ?) "
                       "OR (Target_Section = ? AND Target_Record_ID = ?)) "
                       "AND NOT EXISTS (SELECT 1 FROM ")
            + FablarySupport::TableNameForSection(record.section) + QStringLiteral(" WHERE ID = ?)"),
        { record.section, record.recordID, record.section, record.recordID, record.recordID });
}

// The record's name as the confirmation quotes it: a name pasted from a long
// text would make the dialog taller than the screen. The cut falls between
// whole characters, never inside a surrogate pair.
QString QuotedName(const QString& name)
{
    constexpr int kShownCharacters = 200;
    qsizetype end = 0;
    for (int shown = 0; shown < kShownCharacters && end < name.size(); ++shown) {
        const bool pair
            = name.at(end).isHighSurrogate() && end + 1 < name.size() && name.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    if (end >= name.size())
        return name;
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

    // The record and its links go together or not at all: a failure half way
    // must not leave links that name a record which is gone, or the reverse.
    // The same holds for the rows the database removes with the record.
    bool deleted = false;
    try {
        Transaction transaction(*mDB);
        const std::vector<CascadedRecord> cascaded = RecordsCascadingWith(mDB, section, recordID);
        mDB->ExecuteSQL(RecordStatement(section), { recordID });
        mDB->ExecuteSQL(QString::fromLatin1(kLinkStatement), { section, recordID, section, recordID });
        for (const CascadedRecord& record : cascaded)
            DeleteLinksOfRemovedRecord(mDB, record);
        transaction.Commit();
        deleted = true;
    } catch (const DatabaseException& e) {
        Dialogs::MessageBox(QStringLiteral("Unable to delete record: ") + e.Message());
    }
    if (deleted)
        RefreshListsNaming(section);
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
    if (editor.EditStoryProfile(mDB))
        SetStatus(QStringLiteral("Story profile updated."));
    UpdateButtons();
}
