#include "data/Schema.h"

#include "data/Records.h"
#include "data/Sections.h"

#include <QStringList>

#include <array>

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

// The table names as an SQL list of literals: ('Worlds', 'Locations', ...).
QString TableNameList()
{
    QStringList quoted;
    auto add = [&quoted](const char* name) {
        quoted << QLatin1Char('\'') + QLatin1String(name) + QLatin1Char('\'');
    };
    for (Section section : AllSections())
        add(Facts(section).table);
    for (const char* name : kOtherTables)
        add(name);
    return QLatin1Char('(') + quoted.join(QStringLiteral(", ")) + QLatin1Char(')');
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

} // namespace

bool HasFablaryTables(const StoryDatabase& db)
{
    if (!db)
        return false;
    auto rs
        = db->SelectSQL(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN ")
            + TableNameList());
    return !rs->AfterLastRow() && rs->ColumnAt(0).IntegerValue() > 0;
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
    {
        Transaction transaction(*db);
        for (const char* statement : kCreateTables)
            db->ExecuteSQL(QString::fromLatin1(statement));
        transaction.Commit();
    }
    for (const UpgradeColumn& c : kUpgradeColumns)
        AddColumnIfMissing(
            db, QString::fromLatin1(c.table), QString::fromLatin1(c.column), QString::fromLatin1(c.type));
}

void AddColumnIfMissing(
    const StoryDatabase& db, const QString& table, const QString& column, const QString& type)
{
    if (!db)
        return;
    try {
        db->ExecuteSQL(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ") + column
            + QLatin1Char(' ') + type);
    } catch (const DatabaseException&) {
        // Most often the column exists already; an older layout that can not
        // take it stays as it is and the statements naming it fail where they run.
    }
}

} // namespace zf
