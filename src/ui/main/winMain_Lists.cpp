// The sixteen section lists: their headings, and the loaders that fill each
// one from the open fablary with one query.
#include "ui/main/winMain.h"

#include "data/FablarySupport.h"
#include "platform/Controls.h"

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

// A column as its list cell shows it, named `alias`: the start of a long
// text, cut by SQLite, so that a value of megabytes is neither sorted, copied
// nor converted whole only to be shown in part. A value that is not text is
// read as stored. The alias differs from every column's name, so that an
// ORDER BY still sorts by the whole value. A list's first column names its
// row (the delete confirmation and the link manager quote it), and a file's
// path is opened: those are read whole.
QString Shown(const QString& expression, const QString& alias)
{
    return QStringLiteral("CASE WHEN typeof(%1) = 'text' THEN substr(%1, 1, %2) ELSE %1 END AS %3")
        .arg(expression)
        .arg(kShownTextLength)
        .arg(alias);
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
    LoadList(lstWorlds(),
        Select("Worlds",
            "Name, " + Shown("System_Or_Galaxy", "ShownSystem") + ", " + Shown("Lore_Summary", "ShownSummary")
                + " FROM Worlds ORDER BY Name"),
        TextCells { "Name", "ShownSystem", "ShownSummary" }, QStringLiteral("Unable to load worlds: "));
}

void winMain::LoadLocations()
{
    LoadList(lstLocations(),
        Select("Locations",
            "Locations.Name, " + Shown("COALESCE(Worlds.Name, '')", "ShownWorld") + ", "
                + Shown("Locations.Geography", "ShownGeography") + ", "
                + Shown("Locations.Climate", "ShownClimate") + ", "
                + Shown("Locations.Culture_Notes", "ShownCulture")
                + " FROM Locations "
                  "LEFT JOIN Worlds ON Locations.World_ID = Worlds.ID ORDER BY Locations.Name"),
        TextCells { "Name", "ShownWorld", "ShownGeography", "ShownClimate", "ShownCulture" },
        QStringLiteral("Unable to load locations: "));
}

void winMain::LoadCharacters()
{
    LoadList(lstCharacters(),
        Select("Characters",
            "Characters.Name, " + Shown("Characters.Role", "ShownRole") + ", "
                + Shown("Characters.Physical_Desc", "ShownPhysical") + ", "
                + Shown("Characters.Core_Wound", "ShownProfile") + ", "
                + Shown("COALESCE(Worlds.Name, '')", "ShownWorld")
                + " FROM Characters "
                  "LEFT JOIN Worlds ON Characters.Home_World_ID = Worlds.ID ORDER BY Characters.Name"),
        TextCells { "Name", "ShownRole", "ShownWorld", "ShownPhysical", "ShownProfile" },
        QStringLiteral("Unable to load characters: "));
}

void winMain::LoadTimeline()
{
    LoadList(
        lstTimeline(),
        Select("Timeline",
            "Event_Title, " + Shown("Event_Date", "ShownDate") + ", Order_Index, "
                + Shown("Description", "ShownDescription")
                + " FROM Timeline "
                  "ORDER BY Order_Index, Event_Date"),
        [](const RowSet& rs) {
            // The order is shown as stored, in full: a file written elsewhere
            // may hold values beyond 32 bits, a real or a text. NULL reads as 0.
            const DatabaseColumn stored = rs.Column(QStringLiteral("Order_Index"));
            const QString order = stored.IsNull() ? QStringLiteral("0") : stored.StringValue();
            return QStringList { rs.Column(QStringLiteral("Event_Title")).StringValue(),
                rs.Column(QStringLiteral("ShownDate")).StringValue(), order,
                rs.Column(QStringLiteral("ShownDescription")).StringValue() };
        },
        QStringLiteral("Unable to load timeline events: "));
}

void winMain::LoadPlotPoints()
{
    LoadList(lstPlotPoints(),
        Select("Plot_Points",
            "Title, " + Shown("Act", "ShownAct") + ", " + Shown("POV", "ShownPOV") + ", "
                + Shown("Summary", "ShownSummary") + " FROM Plot_Points ORDER BY Act, Title"),
        TextCells { "Title", "ShownAct", "ShownPOV", "ShownSummary" },
        QStringLiteral("Unable to load plot points: "));
}

void winMain::LoadWorldRules()
{
    LoadList(lstWorldRules(),
        Select("World_Rules",
            "Category, " + Shown("Rule_Name", "ShownRule") + ", " + Shown("Effect", "ShownEffect") + ", "
                + Shown("Limitations", "ShownLimitations")
                + " FROM World_Rules "
                  "ORDER BY Category, Rule_Name"),
        TextCells { "Category", "ShownRule", "ShownEffect", "ShownLimitations" },
        QStringLiteral("Unable to load world rules: "));
}

void winMain::LoadInteractions()
{
    LoadList(lstInteractions(),
        Select("Interactions",
            "COALESCE(c1.Name, '') AS Character1, " + Shown("COALESCE(c2.Name, '')", "ShownCharacter2") + ", "
                + Shown("Interactions.Relationship_Type", "ShownRelationship") + ", "
                + Shown("Interactions.Status", "ShownStatus")
                + " FROM Interactions "
                  "LEFT JOIN Characters c1 ON Interactions.Char1_ID = c1.ID "
                  "LEFT JOIN Characters c2 ON Interactions.Char2_ID = c2.ID "
                  "ORDER BY Character1, COALESCE(c2.Name, '')"),
        TextCells { "Character1", "ShownCharacter2", "ShownRelationship", "ShownStatus" },
        QStringLiteral("Unable to load interactions: "));
}

void winMain::LoadInventory()
{
    LoadList(lstInventory(),
        Select("Inventory",
            "Item_Name, " + Shown("Owner", "ShownOwner") + ", " + Shown("Location", "ShownLocation") + ", "
                + Shown("Notes", "ShownNotes") + " FROM Inventory ORDER BY Item_Name"),
        TextCells { "Item_Name", "ShownOwner", "ShownLocation", "ShownNotes" },
        QStringLiteral("Unable to load inventory: "));
}

void winMain::LoadOtherFiles()
{
    LoadList(lstOtherFiles(),
        Select("Other_Files",
            "File_Name, " + Shown("Description", "ShownDescription")
                + ", File_Path FROM Other_Files ORDER BY File_Name"),
        TextCells { "File_Name", "ShownDescription", "File_Path" },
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
            "Title, " + Shown("Subcategory", "ShownSubcategory") + ", " + Shown("Focus", "ShownFocus") + ", "
                + Shown("Summary", "ShownSummary") + " FROM " + table + " ORDER BY Title"),
        TextCells { "Title", "ShownSubcategory", "ShownFocus", "ShownSummary" },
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
