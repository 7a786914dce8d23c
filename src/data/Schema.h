#pragma once

#include "platform/Database.h"

namespace zf {

// Gives a fablary every table and column of this release: creates what is
// missing in one transaction, then adds the columns of later releases.
// Safe to run on every creation and every opening.
void InitializeDatabaseSchema(const StoryDatabase& db);

// True when the database holds at least one table of a fablary, of this
// release or an earlier one. An empty database or another program's file
// holds none.
bool HasFablaryTables(const StoryDatabase& db);

// False when a view or an index holds the name of a fablary table (names
// are compared as SQLite compares them, without regard to case). Such a file
// is refused: the program would read the view, or fail on the index, where it
// expects its table.
bool TableNamesHoldOnlyTables(const StoryDatabase& db);

// Raises a DatabaseException when SQLite finds the file damaged, so that
// nothing is written into it.
void CheckDatabaseIntact(const StoryDatabase& db);

// Adds one column; any database error (most often: the column exists) is ignored.
void AddColumnIfMissing(
    const StoryDatabase& db, const QString& table, const QString& column, const QString& type);

} // namespace zf
