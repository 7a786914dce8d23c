// The sixteen section lists: their headings, and the loaders that fill each
// one from the open fablary with one query.
#include "ui/main/winMain.h"

#include "app/FablarySupport.h"

using namespace zf;

namespace {

// Reads the named columns of the current row as text, NULL as empty text.
// The names are looked up once per query, not once per cell.
class TextCells {
public:
    TextCells(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            columns << QString::fromLatin1(name);
    }
    QStringList operator()(const RowSet& rs) const
    {
        if (indices.empty())
            for (const QString& column : columns) {
                const int index = rs.ColumnIndex(column);
                if (index < 0)
                    rs.Column(column); // raises the database error that names it
                indices.push_back(index);
            }
        QStringList cells;
        cells.reserve(columns.size());
        for (int index : indices)
            cells << rs.ColumnAt(index).StringValue();
        return cells;
    }

private:
    QStringList columns;
    mutable std::vector<int> indices;
};

// The ID column of a list query. Only a stored integer names a record: a table
// made elsewhere may hold 1.5, 'abc', '7' or NULL in an untyped ID column, and
// statements binding such a row's integer tag would reach another row, or none.
// Those IDs read as NULL here, so their rows carry the tag 0: no record of a
// fablary has it, the editors take it for a new record, and the actions refuse it.
QString IdColumn(const QString& table)
{
    const QString id = table + QStringLiteral(".ID");
    return QStringLiteral("CASE WHEN typeof(") + id + QStringLiteral(") = 'integer' THEN ") + id
        + QStringLiteral(" END AS ID");
}

QString Select(const QString& table, const QString& rest)
{
    return QStringLiteral("SELECT ") + IdColumn(table) + QStringLiteral(", ") + rest;
}

// The lists that show names of another section's records, through the joins
// of their queries below. The interactions list also loses the interactions
// that the database removes with a character.
struct NamesShownIn {
    int section;
    std::initializer_list<int> lists;
};

const NamesShownIn kNamesShownIn[] = {
    { 0, { 1, 2 } }, // a location's world, a character's home world
    { 2, { 6 } }, // an interaction's two characters
};

} // namespace

void winMain::ConfigureLists()
{
    mSectionLists.clear();
    mSectionLists = { lstWorlds(), lstLocations(), lstCharacters(), lstTimeline(), lstPlotPoints(),
        lstWorldRules(), lstInteractions(), lstInventory(), lstGoal(), lstTheme(), lstConstant(),
        lstCultureSociety(), lstLoreHistory(), lstMagicScienceTech(), lstMetaProduction(), lstOtherFiles() };
    for (ListBox* list : mSectionLists) {
        list->RemoveAllRows();
        list->setVisible(false);
    }

    const QStringList headings[FablarySupport::kSectionCount] = {
        { "Name", "System / Galaxy", "Lore Summary" },
        { "Name", "World", "Geography", "Climate", "Culture Notes" },
        { "Name", "Role", "Home World", "Physical Description", "Profile" },
        { "Event", "Date", "Order", "Description" },
        { "Title", "Act", "POV", "Summary" },
        { "Category", "Rule", "Effect", "Limitations" },
        { "Character 1", "Character 2", "Relationship", "Status" },
        { "Item", "Owner", "Location", "Notes" },
        { "Title", "Subcategory", "Owner / Scope", "Summary" },
        { "Title", "Subcategory", "Question / Lens", "Summary" },
        { "Title", "Subcategory", "Anchor / Usage", "Summary" },
        { "Title", "Subcategory", "Power / Influence", "Summary" },
        { "Title", "Subcategory", "Era / Source", "Summary" },
        { "Title", "Subcategory", "Mechanic / Scope", "Summary" },
        { "Title", "Subcategory", "Story Role", "Summary" },
        { "File Name", "Description", "Location" },
    };
    for (int section = 0; section < FablarySupport::kSectionCount; ++section)
        for (int column = 0; column < headings[section].size(); ++column)
            mSectionLists[size_t(section)]->SetHeaderAt(column, headings[section][column]);
}

void winMain::LoadList(ListBox* list, const QString& sql, const CellReader& cells, const QString& errorPrefix)
{
    if (!mDB)
        return;
    list->RemoveAllRows();
    // Rows are collected and handed to the list in one step: adding a long
    // list row by row would make the view redo its bookkeeping every time.
    std::vector<ListRow> rows;
    try {
        auto rs = mDB->SelectSQL(sql);
        if (!rs)
            return;
        const int idColumn = rs->ColumnIndex(QStringLiteral("ID"));
        if (idColumn < 0)
            rs->Column(QStringLiteral("ID")); // raises the database error that names it
        while (!rs->AfterLastRow()) {
            ListRow row;
            row.cells = cells(*rs);
            row.tag = idColumn >= 0 ? rs->ColumnAt(idColumn).IntegerValue() : 0; // NULL reads as 0
            rows.push_back(std::move(row));
            rs->MoveToNextRow();
        }
        rs->Close();
    } catch (const DatabaseException& e) {
        list->AddRows(std::move(rows));
        SetStatus(errorPrefix + e.Message());
        return;
    }
    list->AddRows(std::move(rows));
}

void winMain::LoadWorlds()
{
    LoadList(lstWorlds(), Select("Worlds", "Name, System_Or_Galaxy, Lore_Summary FROM Worlds ORDER BY Name"),
        TextCells { "Name", "System_Or_Galaxy", "Lore_Summary" }, QStringLiteral("Unable to load worlds: "));
}

void winMain::LoadLocations()
{
    LoadList(lstLocations(),
        Select("Locations",
            "Locations.Name, COALESCE(Worlds.Name, '') AS WorldName, "
            "Locations.Geography, Locations.Climate, Locations.Culture_Notes FROM Locations "
            "LEFT JOIN Worlds ON Locations.World_ID = Worlds.ID ORDER BY Locations.Name"),
        TextCells { "Name", "WorldName", "Geography", "Climate", "Culture_Notes" },
        QStringLiteral("Unable to load locations: "));
}

void winMain::LoadCharacters()
{
    LoadList(lstCharacters(),
        Select("Characters",
            "Characters.Name, Characters.Role, Characters.Physical_Desc, "
            "Characters.Core_Wound, COALESCE(Worlds.Name, '') AS WorldName FROM Characters "
            "LEFT JOIN Worlds ON Characters.Home_World_ID = Worlds.ID ORDER BY Characters.Name"),
        TextCells { "Name", "Role", "WorldName", "Physical_Desc", "Core_Wound" },
        QStringLiteral("Unable to load characters: "));
}

void winMain::LoadTimeline()
{
    LoadList(
        lstTimeline(),
        Select("Timeline",
            "Event_Title, Event_Date, Order_Index, Description FROM Timeline "
            "ORDER BY Order_Index, Event_Date"),
        [](const RowSet& rs) {
            // The order is shown as stored, in full: a file written elsewhere
            // may hold values beyond 32 bits, a real or a text. NULL reads as 0.
            const DatabaseColumn stored = rs.Column(QStringLiteral("Order_Index"));
            const QString order = stored.IsNull() ? QStringLiteral("0") : stored.StringValue();
            return QStringList { rs.Column(QStringLiteral("Event_Title")).StringValue(),
                rs.Column(QStringLiteral("Event_Date")).StringValue(), order,
                rs.Column(QStringLiteral("Description")).StringValue() };
        },
        QStringLiteral("Unable to load timeline events: "));
}

void winMain::LoadPlotPoints()
{
    LoadList(lstPlotPoints(),
        Select("Plot_Points", "Title, Act, POV, Summary FROM Plot_Points ORDER BY Act, Title"),
        TextCells { "Title", "Act", "POV", "Summary" }, QStringLiteral("Unable to load plot points: "));
}

void winMain::LoadWorldRules()
{
    LoadList(lstWorldRules(),
        Select("World_Rules",
            "Category, Rule_Name, Effect, Limitations FROM World_Rules "
            "ORDER BY Category, Rule_Name"),
        TextCells { "Category", "Rule_Name", "Effect", "Limitations" },
        QStringLiteral("Unable to load world rules: "));
}

void winMain::LoadInteractions()
{
    LoadList(lstInteractions(),
        Select("Interactions",
            "COALESCE(c1.Name, '') AS Character1, "
            "COALESCE(c2.Name, '') AS Character2, Interactions.Relationship_Type, "
            "Interactions.Status FROM Interactions "
            "LEFT JOIN Characters c1 ON Interactions.Char1_ID = c1.ID "
            "LEFT JOIN Characters c2 ON Interactions.Char2_ID = c2.ID ORDER BY Character1, Character2"),
        TextCells { "Character1", "Character2", "Relationship_Type", "Status" },
        QStringLiteral("Unable to load interactions: "));
}

void winMain::LoadInventory()
{
    LoadList(lstInventory(),
        Select("Inventory", "Item_Name, Owner, Location, Notes FROM Inventory ORDER BY Item_Name"),
        TextCells { "Item_Name", "Owner", "Location", "Notes" },
        QStringLiteral("Unable to load inventory: "));
}

void winMain::LoadOtherFiles()
{
    LoadList(lstOtherFiles(),
        Select("Other_Files", "File_Name, Description, File_Path FROM Other_Files ORDER BY File_Name"),
        TextCells { "File_Name", "Description", "File_Path" },
        QStringLiteral("Unable to load other files: "));
}

void winMain::LoadStructuredSection(int section)
{
    if (!mDB)
        return;
    ListBox* list = nullptr;
    switch (section) {
    case 8:
        list = lstGoal();
        break;
    case 9:
        list = lstTheme();
        break;
    case 10:
        list = lstConstant();
        break;
    case 11:
        list = lstCultureSociety();
        break;
    case 12:
        list = lstLoreHistory();
        break;
    case 13:
        list = lstMagicScienceTech();
        break;
    case 14:
        list = lstMetaProduction();
        break;
    default:
        return;
    }
    const QString table = FablarySupport::TableNameForSection(section);
    LoadList(list,
        Select(table,
            QStringLiteral("Title, Subcategory, Focus, Summary FROM ") + table
                + QStringLiteral(" ORDER BY Title")),
        TextCells { "Title", "Subcategory", "Focus", "Summary" },
        QStringLiteral("Unable to load ") + FablarySupport::SectionPluralName(section)
            + QStringLiteral(": "));
}

void winMain::RefreshListsNaming(int section)
{
    RefreshSection(section);
    for (const NamesShownIn& entry : kNamesShownIn)
        if (entry.section == section)
            for (int list : entry.lists)
                RefreshSection(list);
}
