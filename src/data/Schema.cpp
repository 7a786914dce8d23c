#include "data/Schema.h"

#include "data/Records.h"
#include "data/Sections.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <memory>

namespace zf {

namespace {

// In creation order; Other_Files comes before the last four structured tables.
const std::array<const char*, 18> kCreateTables = {
    "CREATE TABLE IF NOT EXISTS Worlds ("
    "ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT NOT NULL, System_Or_Galaxy TEXT, Lore_Summary TEXT)",

    "CREATE TABLE IF NOT EXISTS Locations ("
    "ID INTEGER PRIMARY KEY AUTOINCREMENT, World_ID INTEGER, Name TEXT NOT NULL, Geography TEXT, "
    "Climate TEXT, Culture_Notes TEXT, "
    "FOREIGN KEY(World_ID) REFERENCES Worlds(ID) ON DELETE SET NULL)",

    "CREATE TABLE IF NOT EXISTS Characters ("
    "ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT NOT NULL, Role TEXT, Faction TEXT, "
    "Physical_Desc TEXT, Core_Wound TEXT, Home_World_ID INTEGER, "
    "FOREIGN KEY(Home_World_ID) REFERENCES Worlds(ID) ON DELETE SET NULL)",

    "CREATE TABLE IF NOT EXISTS Timeline ("
    "ID INTEGER PRIMARY KEY AUTOINCREMENT, Event_Title TEXT NOT NULL, Event_Date TEXT, "
    "Description TEXT, Order_Index INTEGER)",

    "CREATE TABLE IF NOT EXISTS Plot_Points ("
    "ID INTEGER PRIMARY KEY AUTOINCREMENT, Title TEXT NOT NULL, Act TEXT, POV TEXT, Summary TEXT)",

    "CREATE TABLE IF NOT EXISTS World_Rules ("
    "ID INTEGER PRIMARY KEY AUTOINCREMENT, Category TEXT, Rule_Name TEXT NOT NULL, Effect TEXT, "
    "Limitations TEXT)",

    "CREATE TABLE IF NOT EXISTS Interactions ("
    "ID INTEGER PRIMARY KEY AUTOINCREMENT, Char1_ID INTEGER, Char2_ID INTEGER, "
    "Relationship_Type TEXT, Status TEXT, "
    "FOREIGN KEY(Char1_ID) REFERENCES Characters(ID) ON DELETE CASCADE, "
    "FOREIGN KEY(Char2_ID) REFERENCES Characters(ID) ON DELETE CASCADE)",

    "CREATE TABLE IF NOT EXISTS Inventory ("
    "ID INTEGER PRIMARY KEY AUTOINCREMENT, Item_Name TEXT NOT NULL, Owner TEXT, Location TEXT, Notes TEXT)",

    "CREATE TABLE IF NOT EXISTS Goals ("
    "ID INTEGER PRIMARY KEY AUTOINCREMENT, Title TEXT NOT NULL, Subcategory TEXT, Focus TEXT, "
    "Summary TEXT, Details TEXT)",

    "CREATE TABLE IF NOT EXISTS Themes ("
    "ID INTEGER PRIMARY KEY AUTOINCREMENT, Title TEXT NOT NULL, Subcategory TEXT, Focus TEXT, "
    "Summary TEXT, Details TEXT)",

    "CREATE TABLE IF NOT EXISTS Constants ("
    "ID INTEGER PRIMARY KEY AUTOINCREMENT, Title TEXT NOT NULL, Subcategory TEXT, Focus TEXT, "
    "Summary TEXT, Details TEXT)",

    "CREATE TABLE IF NOT EXISTS Other_Files ("
    "ID INTEGER PRIMARY KEY AUTOINCREMENT, File_Name TEXT NOT NULL, File_Path TEXT NOT NULL, "
    "Description TEXT)",

    "CREATE TABLE IF NOT EXISTS Culture_Society ("
    "ID INTEGER PRIMARY KEY AUTOINCREMENT, Title TEXT NOT NULL, Subcategory TEXT, Focus TEXT, "
    "Summary TEXT, Details TEXT)",

    "CREATE TABLE IF NOT EXISTS Lore_History ("
    "ID INTEGER PRIMARY KEY AUTOINCREMENT, Title TEXT NOT NULL, Subcategory TEXT, Focus TEXT, "
    "Summary TEXT, Details TEXT)",

    "CREATE TABLE IF NOT EXISTS Magic_Science_Tech ("
    "ID INTEGER PRIMARY KEY AUTOINCREMENT, Title TEXT NOT NULL, Subcategory TEXT, Focus TEXT, "
    "Summary TEXT, Details TEXT)",

    "CREATE TABLE IF NOT EXISTS Meta_Production ("
    "ID INTEGER PRIMARY KEY AUTOINCREMENT, Title TEXT NOT NULL, Subcategory TEXT, Focus TEXT, "
    "Summary TEXT, Details TEXT)",

    "CREATE TABLE IF NOT EXISTS Entry_Links ("
    "ID INTEGER PRIMARY KEY AUTOINCREMENT, Source_Section INTEGER NOT NULL, "
    "Source_Record_ID INTEGER NOT NULL, Target_Section INTEGER NOT NULL, "
    "Target_Record_ID INTEGER NOT NULL, Link_Label TEXT, Notes TEXT)",

    "CREATE TABLE IF NOT EXISTS Story_Metadata ("
    "ID INTEGER PRIMARY KEY, Genre TEXT, Tone_Voice TEXT)",
};

// The tables of kCreateTables that are no section's.
const std::array<const char*, 2> kOtherTables = { "Entry_Links", "Story_Metadata" };

// Table names as an SQL list of literals: ('Worlds', 'Locations', ...).
QString NameList(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted << QLatin1Char('\'') + name + QLatin1Char('\'');
    return QLatin1Char('(') + quoted.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QStringList SectionTables()
{
    QStringList names;
    for (Section section : AllSections())
        names << QLatin1String(Facts(section).table);
    return names;
}

// Every table of a fablary, the sections' and the others.
QString TableNameList()
{
    QStringList names = SectionTables();
    for (const char* name : kOtherTables)
        names << QLatin1String(name);
    return NameList(names);
}

QStringList ColumnNames(const StoryDatabase& db, const QString& table)
{
    QStringList names;
    auto rs = db->SelectSQL(QStringLiteral("SELECT name FROM pragma_table_info(?)"), { table });
    for (; !rs->AfterLastRow(); rs->MoveToNextRow())
        names << rs->ColumnAt(0).StringValue();
    return names;
}

bool HoldsColumn(const QStringList& columns, const QString& column)
{
    return columns.contains(column, Qt::CaseInsensitive);
}

struct UpgradeColumn {
    const char* table;
    const char* column;
    const char* type;
};

// Columns added after the first release, in the order they are added.
const std::array<UpgradeColumn, 6> kUpgradeColumns = { {
    { "Characters", "Faction", "TEXT" },
    { "Characters", "Physical_Desc", "TEXT" },
    { "Characters", "Core_Wound", "TEXT" },
    { "Characters", "Home_World_ID", "INTEGER" },
    { "Locations", "Culture_Notes", "TEXT" },
    { "World_Rules", "Limitations", "TEXT" },
} };

// Every release created these; the later ones only added columns to them.
const std::array<const char*, 3> kRequiredTables = { "Worlds", "Locations", "Characters" };

// The actions a fablary's own foreign keys take on a delete, child column to
// parent table's ID; kCreateTables declares them.
struct OwnAction {
    const char* table;
    const char* column;
    const char* parent;
    const char* onDelete;
};

const std::array<OwnAction, 4> kOwnActions = { {
    { "Locations", "World_ID", "Worlds", "SET NULL" },
    { "Characters", "Home_World_ID", "Worlds", "SET NULL" },
    { "Interactions", "Char1_ID", "Characters", "CASCADE" },
    { "Interactions", "Char2_ID", "Characters", "CASCADE" },
} };

bool SameName(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// NO ACTION and RESTRICT only make a change fail, and the program says so.
// Any other action on a key of the fablary's tables changes rows the
// program did not name: a delete would take records or links away, or empty
// fields, without a word. Only the fablary's own four are kept, and only on
// the key they were made for. A key of a table the user added changes only
// that table's rows, which the program neither shows nor writes: the
// connection runs no triggers, and a key of a fablary table that leads to
// the user's table is one of those checked here.
bool ForeignKeyActionsAreTheFablarys(const StoryDatabase& db)
{
    auto rs = db->SelectSQL(
        QStringLiteral("SELECT m.name, f.\"from\", f.\"table\", f.\"to\", f.on_update, f.on_delete "
                       "FROM sqlite_schema m, pragma_foreign_key_list(m.name) f "
                       "WHERE m.type = 'table' AND coalesce(m.rootpage, 0) <> 0 "
                       "AND m.name COLLATE NOCASE IN ")
        + TableNameList());
    const auto harmless
        = [](const QString& action) { return SameName(action, "NO ACTION") || SameName(action, "RESTRICT"); };
    for (; !rs->AfterLastRow(); rs->MoveToNextRow()) {
        const QString table = rs->ColumnAt(0).StringValue();
        const QString column = rs->ColumnAt(1).StringValue();
        const QString parent = rs->ColumnAt(2).StringValue();
        const QString parentColumn = rs->ColumnAt(3).StringValue();
        if (!harmless(rs->ColumnAt(4).StringValue()))
            return false;
        const QString onDelete = rs->ColumnAt(5).StringValue();
        if (harmless(onDelete))
            continue;
        // A key naming no parent column refers to the parent's primary key.
        const bool own = (parentColumn.isEmpty() || SameName(parentColumn, "ID"))
            && std::any_of(kOwnActions.begin(), kOwnActions.end(), [&](const OwnAction& a) {
                   return SameName(table, a.table) && SameName(column, a.column) && SameName(parent, a.parent)
                       && SameName(onDelete, a.onDelete);
               });
        if (!own)
            return false;
    }
    return true;
}

} // namespace

bool IsFablary(const StoryDatabase& db)
{
    if (!db)
        return false;
    // A virtual table under a fablary name is another module's: its rows
    // take no ID of their own, and asking for its columns would already run
    // that module. Its root page is 0, which no ordinary table has.
    {
        auto rs = db->SelectSQL(QStringLiteral("SELECT count(*) FROM sqlite_schema "
                                               "WHERE type = 'table' AND (coalesce(rootpage, 0) = 0 "
                                               "OR sql LIKE 'CREATE VIRTUAL%') AND name COLLATE NOCASE IN ")
            + TableNameList());
        if (rs->AfterLastRow() || rs->ColumnAt(0).IntegerValue() != 0)
            return false;
    }
    if (!ForeignKeyActionsAreTheFablarys(db))
        return false;

    // SQLite matches table names without regard to case, and so does the
    // schema step: "worlds" is the Worlds table to it.
    QStringList present;
    {
        auto rs = db->SelectSQL(QStringLiteral("SELECT name FROM sqlite_schema "
                                               "WHERE type = 'table' AND name COLLATE NOCASE IN ")
            + NameList(SectionTables()));
        for (; !rs->AfterLastRow(); rs->MoveToNextRow())
            present << rs->ColumnAt(0).StringValue();
    }
    // Every release made these three; a file without one of them is another
    // program's that only shares a name with a section.
    for (const char* required : kRequiredTables)
        if (!present.contains(QLatin1String(required), Qt::CaseInsensitive))
            return false;

    // The first release's columns are those of a new fablary's table less
    // the ones added on opening; a new fablary is made in memory to read them.
    auto reference = std::make_shared<SQLiteDatabase>(QStringLiteral(":memory:"));
    reference->CreateDatabaseFile();
    for (const char* statement : kCreateTables)
        reference->ExecuteSQL(QString::fromLatin1(statement));
    for (const QString& table : present) {
        const QStringList held = ColumnNames(db, table);
        for (const QString& column : ColumnNames(reference, table)) {
            const bool added
                = std::any_of(kUpgradeColumns.begin(), kUpgradeColumns.end(), [&](const UpgradeColumn& c) {
                      return table.compare(QLatin1String(c.table), Qt::CaseInsensitive) == 0
                          && column == QLatin1String(c.column);
                  });
            if (!added && !HoldsColumn(held, column))
                return false;
        }
    }
    return true;
}

bool TableNamesHoldOnlyTables(const StoryDatabase& db)
{
    if (!db)
        return true;
    // Only the schema's own records are read: reading a view under such a
    // name could run its query, which may never end. Triggers are named
    // apart from tables, so they take no name from one.
    auto rs
        = db->SelectSQL(QStringLiteral("SELECT count(*) FROM sqlite_schema "
                                       "WHERE type NOT IN ('table', 'trigger') AND name COLLATE NOCASE IN ")
            + TableNameList());
    return !rs->AfterLastRow() && rs->ColumnAt(0).IntegerValue() == 0;
}

void CheckDatabaseIntact(const StoryDatabase& db)
{
    if (!db)
        return;
    // quick_check reads every page but skips the costly index comparisons;
    // its first line is "ok" for a sound file.
    auto rs = db->SelectSQL(QStringLiteral("PRAGMA quick_check(1)"));
    const QString result = rs->AfterLastRow() ? QString() : rs->ColumnAt(0).StringValue();
    if (result != QLatin1String("ok"))
        throw DatabaseException(QStringLiteral("database disk image is malformed"), 11);
}

void InitializeDatabaseSchema(const StoryDatabase& db)
{
    if (!db)
        return;
    EnableForeignKeys(db);
    // All or nothing: a fablary that can not take every table and column of
    // this release (locked by another program, a full disk, an I/O error)
    // stays as it was and is not opened half upgraded.
    Transaction transaction(*db);
    for (const char* statement : kCreateTables)
        db->ExecuteSQL(QString::fromLatin1(statement));
    for (const UpgradeColumn& c : kUpgradeColumns)
        AddColumnIfMissing(
            db, QString::fromLatin1(c.table), QString::fromLatin1(c.column), QString::fromLatin1(c.type));
    transaction.Commit();
}

void AddColumnIfMissing(
    const StoryDatabase& db, const QString& table, const QString& column, const QString& type)
{
    if (!db)
        return;
    if (HoldsColumn(ColumnNames(db, table), column))
        return;
    db->ExecuteSQL(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ") + column
        + QLatin1Char(' ') + type);
}

} // namespace zf
