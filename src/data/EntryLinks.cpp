/*
 * Reads, adds and deletes rows of Entry_Links. The two readers walk an open result set and hand
 * each row to the caller's function at once, without building a list. Adding goes through
 * InsertRecord and so gets its transaction and read-back checks, while deleting is one plain
 * statement by ID.
 */
#include "data/EntryLinks.h"

#include "data/Records.h"
#include "data/Sections.h"

namespace zf {

void ForEachLinkFrom(const StoryDatabase& db, Section section, qint64 recordID,
    const std::function<void(const EntryLink&)>& visit)
{
    const QString table = QStringLiteral("Entry_Links");
    // RecordIdColumn supplies the ID expression, which is read back below under the name ID. The
    // section is bound as its stored number.
    auto rs = db->SelectSQL(QStringLiteral("SELECT ") + RecordIdColumn(table, IdIsTableKey(db, table))
            + QStringLiteral(", Target_Section, Target_Record_ID, Link_Label, Notes "
                             "FROM Entry_Links WHERE Source_Section = ? AND Source_Record_ID = ? "
                             "ORDER BY Target_Section, Target_Record_ID"),
        { SectionIndex(section), recordID });
    if (!rs)
        return;
    while (!rs->AfterLastRow()) {
        EntryLink link;
        link.targetSection = rs->Column(QStringLiteral("Target_Section")).IntegerValue();
        link.targetRecordID = rs->Column(QStringLiteral("Target_Record_ID")).IntegerValue();
        link.label = rs->Column(QStringLiteral("Link_Label")).StringValue();
        link.notes = rs->Column(QStringLiteral("Notes")).StringValue();
        link.id = rs->Column(QStringLiteral("ID")).IntegerValue();
        // The visitor runs while the result set is still open, and the link lives only for this
        // turn of the loop: a visitor that wants to keep it must copy it.
        visit(link);
        rs->MoveToNextRow();
    }
    rs->Close();
}

// The rows carry no link ID, so a visitor can not pass one on to DeleteEntryLink; ForEachLinkFrom
// gives it.
void ForEachEntryLink(const StoryDatabase& db, const std::function<void(const StoredEntryLink&)>& visit)
{
    auto rs = db->SelectSQL(QStringLiteral(
        "SELECT Source_Section, Source_Record_ID, Target_Section, Target_Record_ID, Link_Label, "
        "Notes FROM Entry_Links ORDER BY Source_Section, Source_Record_ID, Target_Section, "
        "Target_Record_ID"));
    if (!rs)
        return;
    while (!rs->AfterLastRow()) {
        StoredEntryLink link;
        link.sourceSection = rs->Column(QStringLiteral("Source_Section")).IntegerValue();
        link.sourceRecordID = rs->Column(QStringLiteral("Source_Record_ID")).IntegerValue();
        link.targetSection = rs->Column(QStringLiteral("Target_Section")).IntegerValue();
        link.targetRecordID = rs->Column(QStringLiteral("Target_Record_ID")).IntegerValue();
        link.label = rs->Column(QStringLiteral("Link_Label")).StringValue();
        link.notes = rs->Column(QStringLiteral("Notes")).StringValue();
        visit(link);
        rs->MoveToNextRow();
    }
    rs->Close();
}

// The schema declares neither a unique key nor foreign keys on the two ends. In a table it made,
// adding the same link twice stores two rows, and a record ID that names no row is accepted.
void AddEntryLink(const StoryDatabase& db, Section sourceSection, qint64 sourceRecordID,
    Section targetSection, qint64 targetRecordID, const QString& label, const QString& notes)
{
    // As any record: a link the table's own clauses would drop or put in
    // place of another is refused.
    InsertRecord(db, QStringLiteral("Entry_Links"),
        { QStringLiteral("Source_Section"), QStringLiteral("Source_Record_ID"),
            QStringLiteral("Target_Section"), QStringLiteral("Target_Record_ID"),
            QStringLiteral("Link_Label"), QStringLiteral("Notes") },
        { SectionIndex(sourceSection), sourceRecordID, SectionIndex(targetSection), targetRecordID, label,
            notes });
}

// An ID that no row holds deletes nothing and raises no error.
void DeleteEntryLink(const StoryDatabase& db, qint64 linkID)
{
    db->ExecuteSQL(QStringLiteral("DELETE FROM Entry_Links WHERE ID = ?"), { linkID });
}

} // namespace zf
