#pragma once

#include "data/Section.h"
#include "platform/Database.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zf {

// Every function here raises DatabaseException when SQLite fails; the
// windows report it with their own words.

// A written value that the database would keep otherwise than it was given,
// as a column made elsewhere as INTEGER keeps a typed "007" as 7. Raised
// before the write is committed, so that nothing of it is stored; the field
// is named by its column.
class ValueNotStoredException : public DatabaseException {
public:
    explicit ValueNotStoredException(const QString& column)
        : DatabaseException(MessageFor(column))
        , mColumn(column)
    {
    }
    const QString& Column() const { return mColumn; }

    // The message for a field, named by its column or as a window names it.
    static QString MessageFor(const QString& field)
    {
        return QStringLiteral("The value of \"") + field
            + QStringLiteral("\" could not be stored as entered.");
    }

private:
    QString mColumn;
};

// Reads back the named columns of the rows with the ID, as the write that
// bound these values has just left them, and raises ValueNotStoredException
// for the first column whose stored value does not read as the one bound:
// a text byte for byte, NULL only as NULL, a number as a number of the same
// value (7 kept as 7.0 reads as 7; kept as the text '7' it does not).
// Called within the write's transaction, so that the write goes with it.
void CheckStoredAsBound(const StoryDatabase& db, const QString& table, const QStringList& columns,
    const SqlParams& values, qint64 recordID);

// Turns on the foreign keys for the connection: a character deleted then
// takes the interactions that name it, and a reference to a missing row is
// refused.
void EnableForeignKeys(const StoryDatabase& db);

// One stored value as the editors read it.
struct StoredValue {
    QString text; // NULL reads as empty text
    bool isNull = false;
    std::optional<qint64> integer; // only for a whole number: an integer, or a real such as 7.0
};

// The named columns of the row with the ID, in the order asked; none when
// there is no such row.
std::optional<std::vector<StoredValue>> LoadRecord(
    const StoryDatabase& db, const QString& table, const QStringList& columns, qint64 recordID);

// Inserts a row with the columns' values and gives its ID. A row the table
// does not take as a record of its own (one its conflict clause would drop,
// or one no ID names alone) is not stored: "The record was not stored."
// Nor is one with a value the table keeps otherwise than given
// (CheckStoredAsBound).
qint64 InsertRecord(
    const StoryDatabase& db, const QString& table, const QStringList& columns, const SqlParams& values);

// Updates the named columns of the row with the ID; every other column keeps
// what is stored. False when there is no such row any more, also when no
// column is named. A value the table keeps otherwise than given changes
// nothing (CheckStoredAsBound).
bool UpdateRecord(const StoryDatabase& db, const QString& table, const QStringList& columns,
    const SqlParams& values, qint64 recordID);

// Each record of the section whose ID names it alone (an integer no other
// row holds), with its display name, ordered by that name: what reference
// menus and link targets offer. A row of a table made elsewhere whose ID is
// not an integer, or is shared, can not be referred to: offered, it would be
// stored as another row's ID, or as one that names two rows. The rows are given as
// they are read, so that those read before a failure have been given.
void ForEachNamedRecord(const StoryDatabase& db, Section section,
    const std::function<void(qint64 id, const QString& name)>& visit);

// Deletes the record and every entry link that names it, with the links of
// the rows the database removes along with it, in one transaction: on a
// failure nothing is removed.
void DeleteRecordWithLinks(const StoryDatabase& db, Section section, qint64 recordID);

} // namespace zf
