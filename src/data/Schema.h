#pragma once

#include "platform/Database.h"

namespace zf {

// Gives a fablary every table and column of this release: creates the
// missing tables and adds the missing columns of later releases, all in one
// transaction. Raises DatabaseException, with nothing changed, when any of it
// fails. Safe to run on every creation and every opening.
void InitializeDatabaseSchema(const StoryDatabase& db);

// True when the database is a fablary of this release or an earlier one:
// - it holds Worlds, Locations and Characters, which every release made;
// - every section table it holds has the columns that the first release gave
//   it (columns of its own may follow);
// - none of the fablary's tables is a virtual table;
// - no foreign key anywhere in the file changes rows by itself on a delete
//   or an update, except the fablary's own: Locations.World_ID and
//   Characters.Home_World_ID set to NULL when their world goes (referencing
//   Worlds), Interactions.Char1_ID and Char2_ID cascading when their
//   character goes (referencing Characters). NO ACTION and RESTRICT are
//   allowed everywhere: they only make a change fail.
// An empty database holds none of the tables; another program's table that
// only shares a section's name lacks its columns or its companions. Reads the
// schema only, never a table's rows.
bool IsFablary(const StoryDatabase& db);

// False when a view or an index holds the name of a fablary table (names
// are compared as SQLite compares them, without regard to case). Such a file
// is refused: the program would read the view, or fail on the index, where it
// expects its table.
bool TableNamesHoldOnlyTables(const StoryDatabase& db);

// Raises a DatabaseException when SQLite finds the file damaged, so that
// nothing is written into it.
void CheckDatabaseIntact(const StoryDatabase& db);

// Adds the column when the table lacks it; raises DatabaseException when
// SQLite refuses.
void AddColumnIfMissing(
    const StoryDatabase& db, const QString& table, const QString& column, const QString& type);

} // namespace zf
