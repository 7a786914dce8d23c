#include "data/Records.h"

#include "data/Sections.h"

namespace zf {

namespace {

QString TableOf(Section section)
{
    return QString::fromUtf8(Facts(section).table);
}

// Rows that the database removes by itself together with a record, through
// the schema's ON DELETE CASCADE: a character takes the interactions that
// name it. Their links are removed with the record's own.
struct Cascade {
    Section section;
    Section cascadedSection;
    const char* condition; // picks the cascaded rows; each ? is the record ID
};

const Cascade kCascades[] = {
    { Section::Characters, Section::Interactions, "Char1_ID = ? OR Char2_ID = ?" },
};

struct CascadedRecord {
    Section section;
    qint64 recordID;
};

// The rows that will go with the record, read before it is deleted.
std::vector<CascadedRecord> RecordsCascadingWith(const StoryDatabase& db, Section section, qint64 recordID)
{
    std::vector<CascadedRecord> records;
    for (const Cascade& cascade : kCascades) {
        if (cascade.section != section)
            continue;
        const QString condition = QString::fromLatin1(cascade.condition);
        const SqlParams params(size_t(condition.count(QLatin1Char('?'))), SqlValue(recordID));
        auto rs = db->SelectSQL(QStringLiteral("SELECT ID FROM ") + TableOf(cascade.cascadedSection)
                + QStringLiteral(" WHERE typeof(ID) = 'integer' AND (") + condition + QLatin1Char(')'),
            params);
        while (rs && !rs->AfterLastRow()) {
            records.push_back({ cascade.cascadedSection, rs->ColumnAt(0).IntegerValue() });
            rs->MoveToNextRow();
        }
    }
    return records;
}

void DeleteLinksOf(const StoryDatabase& db, Section section, qint64 recordID)
{
    const int index = SectionIndex(section);
    db->ExecuteSQL(
        QStringLiteral("DELETE FROM Entry_Links WHERE (Source_Section = ? AND Source_Record_ID = ?) "
                       "OR (Target_Section = ? AND Target_Record_ID = ?)"),
        { index, recordID, index, recordID });
}

// Removes the links of a cascaded row once the database has removed it. A
// table made elsewhere may lack the cascade; its rows stay, and so do their links.
void DeleteLinksOfRemovedRecord(const StoryDatabase& db, const CascadedRecord& record)
{
    const int index = SectionIndex(record.section);
    db->ExecuteSQL(
        QStringLiteral("DELETE FROM Entry_Links WHERE ((Source_Section = ? AND Source_Record_ID = ?) "
                       "OR (Target_Section = ? AND Target_Record_ID = ?)) "
                       "AND NOT EXISTS (SELECT 1 FROM ")
            + TableOf(record.section) + QStringLiteral(" WHERE ID = ?)"),
        { index, record.recordID, index, record.recordID, record.recordID });
}

// A name by which the table's rows give their rowid: one of SQLite's three
// that no column of the table takes for itself. None for a table made
// WITHOUT ROWID, whose rows have none, or one with columns of all three names.
std::optional<QString> RowidName(const StoryDatabase& db, const QString& table)
{
    auto rs = db->SelectSQL(
        QStringLiteral("SELECT name FROM (SELECT 'rowid' AS name UNION ALL SELECT '_rowid_' UNION ALL "
                       "SELECT 'oid') AS alias "
                       "WHERE NOT EXISTS (SELECT 1 FROM pragma_table_xinfo(?) AS c "
                       "WHERE c.name = alias.name COLLATE NOCASE) "
                       "AND NOT EXISTS (SELECT 1 FROM pragma_table_list(?) WHERE schema = 'main' AND wr) "
                       "LIMIT 1"),
        { table, table });
    std::optional<QString> name;
    if (rs && !rs->AfterLastRow())
        name = rs->ColumnAt(0).StringValue();
    if (rs)
        rs->Close();
    return name;
}

// True when the row with the rowid is the one row whose ID is the same
// number. A table whose rowid can not be named has no such row.
bool IsOnlyRowWithId(const StoryDatabase& db, const QString& table, qint64 id)
{
    const std::optional<QString> rowid = RowidName(db, table);
    if (!rowid)
        return false;
    auto rs = db->SelectSQL(QStringLiteral("SELECT count(*) = 1 AND sum(") + *rowid
            + QStringLiteral(" = ?) = 1 FROM ") + table + QStringLiteral(" WHERE ID = ?"),
        { id, id });
    const bool found = rs && !rs->AfterLastRow() && rs->ColumnAt(0).IntegerValue() == 1;
    if (rs)
        rs->Close();
    return found;
}

} // namespace

void CheckStoredAsBound(const StoryDatabase& db, const QString& table, const QStringList& columns,
    const SqlParams& values, qint64 recordID)
{
    if (columns.isEmpty())
        return;
    // A text (and NULL) as blobs on both sides: compared as values, the
    // column's affinity would turn a bound '007' into the stored 7 first, and
    // its collation (NOCASE) would take a bound '1.0E+20' for the stored
    // 1.0e+20. Blobs compare byte for byte.
    // A number as a number of the same value: a REAL column keeps 7 as 7.0,
    // the same number; a text '7' is no number, and a real rounded from a
    // large integer (2^53 + 1) is another one, which would name another
    // record. +column carries no affinity over to the bound value, and SQLite
    // compares an integer with a real exactly.
    QStringList same;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QString& column = columns[i];
        if (size_t(i) < values.size() && values[size_t(i)].IsInteger())
            same << QStringLiteral("min(typeof(") + column + QStringLiteral(") IN ('integer', 'real') AND +")
                    + column + QStringLiteral(" = ?)");
        else
            same << QStringLiteral("min(CAST(") + column + QStringLiteral(" AS BLOB) IS CAST(? AS BLOB))");
    }
    SqlParams params = values;
    params.emplace_back(recordID);
    auto rs = db->SelectSQL(QStringLiteral("SELECT ") + same.join(QStringLiteral(", "))
            + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ID = ?"),
        params);
    if (!rs)
        return;
    // With no row each reads NULL: nothing was written there to compare.
    for (int i = 0; !rs->AfterLastRow() && i < columns.size(); ++i) {
        const DatabaseColumn equal = rs->ColumnAt(i);
        if (!equal.IsNull() && equal.IntegerValue() == 0)
            throw ValueNotStoredException(columns[i]);
    }
    rs->Close();
}

void EnableForeignKeys(const StoryDatabase& db)
{
    db->ExecuteSQL(QStringLiteral("PRAGMA foreign_keys = ON"));
}

std::optional<std::vector<StoredValue>> LoadRecord(
    const StoryDatabase& db, const QString& table, const QStringList& columns, qint64 recordID)
{
    auto rs = db->SelectSQL(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", "))
            + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ID = ?"),
        { recordID });
    if (!rs || rs->AfterLastRow())
        return std::nullopt;
    std::vector<StoredValue> values;
    values.reserve(size_t(columns.size()));
    for (const QString& column : columns) {
        const DatabaseColumn value = rs->Column(column);
        StoredValue stored;
        stored.text = value.StringValue();
        stored.isNull = value.IsNull();
        stored.integer = value.WholeNumber();
        values.push_back(std::move(stored));
    }
    rs->Close();
    return values;
}

qint64 InsertRecord(
    const StoryDatabase& db, const QString& table, const QStringList& columns, const SqlParams& values)
{
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    // The checks below may find the row or a value wanting after it was
    // stored; it goes again with the transaction.
    Transaction transaction(*db);
    // OR ABORT overrides the conflict clauses of a table made elsewhere: an
    // IGNORE would drop the row without a word, a REPLACE would delete
    // another row to make room for it.
    db->ExecuteSQL(QStringLiteral("INSERT OR ABORT INTO ") + table + QStringLiteral(" (")
            + columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
            + marks.join(QStringLiteral(", ")) + QStringLiteral(")"),
        values);
    const qint64 id = db->LastRowID();
    // A row is a record only where its ID names it alone. A table whose ID is
    // not its rowid gives the new row no ID of its own, and one without a
    // rowid leaves the last one unchanged: the row found must be the new one.
    if (db->ChangedRows() != 1 || !IsOnlyRowWithId(db, table, id))
        throw DatabaseException(QStringLiteral("The record was not stored."));
    CheckStoredAsBound(db, table, columns, values, id);
    transaction.Commit();
    return id;
}

bool UpdateRecord(const StoryDatabase& db, const QString& table, const QStringList& columns,
    const SqlParams& values, qint64 recordID)
{
    if (columns.isEmpty()) {
        // Nothing to write; the row is looked for all the same, so that a
        // save of a row deleted elsewhere is not taken for a success.
        auto rs = db->SelectSQL(
            QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" WHERE ID = ?"), { recordID });
        const bool found = rs && !rs->AfterLastRow();
        if (rs)
            rs->Close();
        return found;
    }
    SqlParams params = values;
    params.emplace_back(recordID);
    // The check below may find a value wanting after it was written.
    Transaction transaction(*db);
    // OR ABORT: see InsertRecord.
    db->ExecuteSQL(QStringLiteral("UPDATE OR ABORT ") + table + QStringLiteral(" SET ")
            + columns.join(QStringLiteral(" = ?, ")) + QStringLiteral(" = ? WHERE ID = ?"),
        params);
    // A row deleted elsewhere takes the update without complaint.
    if (db->ChangedRows() == 0)
        return false;
    CheckStoredAsBound(db, table, columns, values, recordID);
    transaction.Commit();
    return true;
}

void ForEachNamedRecord(const StoryDatabase& db, Section section,
    const std::function<void(qint64 id, const QString& name)>& visit)
{
    const SectionFacts& facts = Facts(section);
    const QString table = TableOf(section);
    auto rs = db->SelectSQL(QStringLiteral("SELECT ") + RecordIdColumn(table, IdIsTableKey(db, table))
        + QStringLiteral(", ") + QLatin1String(facts.displayColumn) + QStringLiteral(" AS DisplayName FROM ")
        + table + QStringLiteral(" ORDER BY DisplayName"));
    if (!rs)
        return;
    while (!rs->AfterLastRow()) {
        const DatabaseColumn id = rs->Column(QStringLiteral("ID"));
        if (id.IsInteger())
            visit(id.IntegerValue(), rs->Column(QStringLiteral("DisplayName")).StringValue());
        rs->MoveToNextRow();
    }
    rs->Close();
}

void DeleteRecordWithLinks(const StoryDatabase& db, Section section, qint64 recordID)
{
    // The record and its links go together or not at all: a failure half way
    // must not leave links that name a record which is gone, or the reverse.
    // The same holds for the rows the database removes with the record.
    Transaction transaction(*db);
    const std::vector<CascadedRecord> cascaded = RecordsCascadingWith(db, section, recordID);
    db->ExecuteSQL(
        QStringLiteral("DELETE FROM ") + TableOf(section) + QStringLiteral(" WHERE ID = ?"), { recordID });
    DeleteLinksOf(db, section, recordID);
    for (const CascadedRecord& record : cascaded)
        DeleteLinksOfRemovedRecord(db, record);
    transaction.Commit();
}

} // namespace zf
