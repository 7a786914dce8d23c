#include "data/Sections.h"

#include "data/FablarySupport.h"
#include "platform/Controls.h"

#include <initializer_list>

namespace zf {

namespace {

// ---- the list queries ----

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

// A name the file's schema gives (a collation's) as a statement names it,
// whatever characters it holds.
QString QuotedName(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\""))
        + QLatin1Char('"');
}

// True where the ID `id` of the table's row is held by no other row: an ID
// that more than one row holds names none of them. SQLite builds the list of
// shared IDs once per query. NULL stays out of that list: one NULL in NOT IN
// would fail the test for every row.
//
// Without `asNumber`, IDs are one as the column compares them: 2 and 2.0, as
// "WHERE ID = 2" finds both, or two texts 'abc'.
//
// With `asNumber`, they are one as the joins on a table of worlds or
// characters take them: those comparisons convert by the type of the column
// that refers, and an INTEGER reference takes '7', ' 7' and '7.0' in an
// untyped ID column for 7. An ID is then held by every row whose value such
// a comparison takes for that number, whatever its type: a value that
// equals, converted as the comparison converts it, the number CAST reads
// from it. That leaves out a blob and a text such as '7abc', which no
// comparison takes for 7. The NOT IN converts its left side as it converts
// those numbers, so a '7' or a 7.0 there is found among them.
//
// With `collation`, the IDs are grouped and looked for by that collation
// instead of the column's own: 'abc' and 'ABC' are then one ID by NOCASE,
// 'abc' and 'abc ' by RTRIM.
QString NotShared(
    const QString& id, const QString& table, bool asNumber, const QString& collation = QString())
{
    const QString collated
        = collation.isEmpty() ? QString() : QStringLiteral(" COLLATE ") + QuotedName(collation);
    const QString number = QStringLiteral("CAST(ID AS NUMERIC)");
    const QString value = (asNumber ? number : QStringLiteral("ID")) + collated;
    const QString held = asNumber ? number + QStringLiteral(" = ID") : QStringLiteral("ID IS NOT NULL");
    return id + collated + QStringLiteral(" NOT IN (SELECT ") + value + QStringLiteral(" FROM ") + table
        + QStringLiteral(" WHERE ") + held + QStringLiteral(" GROUP BY ") + value
        + QStringLiteral(" HAVING count(*) > 1)");
}

// ---- the joins ----

// One join of a section's queries: the joined table's ID, by its alias, and
// the column of the section's table that refers to it. The join compares
// them as "<section's table>.<reference> = <id>".
struct JoinedId {
    const char* id;
    const char* reference;
};

// A section whose rows show names of another section's records: its list
// and export queries join that section's table on its ID, once per name
// shown, through the IDs in `ids`, and the query text holds %1 (and %2)
// where each join's condition goes.
struct Join {
    Section section;
    Section named;
    std::vector<JoinedId> ids;
};

const Join kJoins[] = {
    // a location's world
    { Section::Locations, Section::Worlds, { { "Worlds.ID", "World_ID" } } },
    // a character's home world
    { Section::Characters, Section::Worlds, { { "Worlds.ID", "Home_World_ID" } } },
    // an interaction's two characters
    { Section::Interactions, Section::Characters, { { "c1.ID", "Char1_ID" }, { "c2.ID", "Char2_ID" } } },
};

const Join* JoinOf(Section section)
{
    for (const Join& join : kJoins)
        if (join.section == section)
            return &join;
    return nullptr;
}

// True for a table whose IDs the rows of other sections refer to.
bool JoinedOn(const QString& table)
{
    for (const Join& join : kJoins)
        if (table == QLatin1String(Facts(join.named).table))
            return true;
    return false;
}

// True where the ID `id` of the table's row names this row alone; see
// RecordIdColumn. An integer held by no other row as a number is held by no
// other row at all.
QString NamesRecord(const QString& id, const QString& table, bool idIsKey)
{
    QString known = QStringLiteral("typeof(") + id + QStringLiteral(") = 'integer'");
    if (!idIsKey)
        known += QStringLiteral(" AND ") + NotShared(id, table, JoinedOn(table));
    return known;
}

// The section's query with its joins' conditions in place. Where the joined
// table's rows may share an ID, a reference reaches only a row whose ID, of
// any type, no other row holds, neither as a number nor as the join compares
// texts: each row of the section is read once, with the name of the record
// it refers to or with none. The join's own comparison decides which row
// that is, so a world kept as 7.0 in a REAL column or as '7' in a TEXT one
// is named beside a location of world 7, though the editors' menus do not
// offer it (RecordIdColumn).
QString WithJoins(Section section, const QueryKeys& keys, QString query)
{
    const Join* join = JoinOf(section);
    if (!join)
        return query;
    const QString table = QString::fromLatin1(Facts(join->named).table);
    for (size_t i = 0; i < join->ids.size(); ++i) {
        const QString id = QString::fromLatin1(join->ids[i].id);
        const QString collation
            = qsizetype(i) < keys.joinCollations.size() ? keys.joinCollations[qsizetype(i)] : QString();
        QString condition;
        if (!keys.joinedIdIsKey)
            condition = QStringLiteral(" AND ") + NotShared(id, table, true) + QStringLiteral(" AND ")
                + NotShared(id, table, false, collation);
        query = query.arg(condition);
    }
    return query;
}

} // namespace

QString RecordIdColumn(const QString& table, bool idIsKey)
{
    const QString id = table + QStringLiteral(".ID");
    return QStringLiteral("CASE WHEN ") + NamesRecord(id, table, idIsKey) + QStringLiteral(" THEN ") + id
        + QStringLiteral(" END AS ID");
}

bool IdIsTableKey(const StoryDatabase& db, const QString& table)
{
    int keyColumns = 0;
    bool idIsKeyColumn = false;
    try {
        auto rs = db->SelectSQL(
            QStringLiteral("SELECT name, type FROM pragma_table_info(?) WHERE pk > 0"), { table });
        while (rs && !rs->AfterLastRow()) {
            ++keyColumns;
            // SQLite gives a column whose declared type holds "INT" integer
            // affinity: it stores '7' and 7.0 as 7, so no two rows of the key
            // hold one number. A key of another type keeps 7 and '7' apart,
            // though a comparison may take them for one ID.
            if (rs->ColumnAt(0).StringValue().compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0
                && rs->ColumnAt(1).StringValue().contains(QStringLiteral("INT"), Qt::CaseInsensitive))
                idIsKeyColumn = true;
            rs->MoveToNextRow();
        }
    } catch (const DatabaseException&) {
        // Not known to be the key: the rows are looked at, and the query
        // that reads them reports what keeps it from reading the file.
        return false;
    }
    return keyColumns == 1 && idIsKeyColumn;
}

namespace {

QString Select(const QString& table, bool idIsKey, const QString& rest)
{
    return QStringLiteral("SELECT ") + RecordIdColumn(table, idIsKey) + QStringLiteral(", ") + rest;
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

SectionListQuery WorldsList(Section, QueryKeys keys)
{
    return { Select("Worlds", keys.idIsKey,
                 "Name, " + Shown("System_Or_Galaxy", "ShownSystem") + ", "
                     + Shown("Lore_Summary", "ShownSummary") + " FROM Worlds ORDER BY Name"),
        TextCells { "Name", "ShownSystem", "ShownSummary" }, QStringLiteral("Unable to load worlds: ") };
}

SectionListQuery LocationsList(Section section, QueryKeys keys)
{
    return { WithJoins(section, keys,
                 Select("Locations", keys.idIsKey,
                     "Locations.Name, " + Shown("COALESCE(Worlds.Name, '')", "ShownWorld") + ", "
                         + Shown("Locations.Geography", "ShownGeography") + ", "
                         + Shown("Locations.Climate", "ShownClimate") + ", "
                         + Shown("Locations.Culture_Notes", "ShownCulture")
                         + " FROM Locations LEFT JOIN Worlds ON Locations.World_ID = Worlds.ID%1"
                           " ORDER BY Locations.Name")),
        TextCells { "Name", "ShownWorld", "ShownGeography", "ShownClimate", "ShownCulture" },
        QStringLiteral("Unable to load locations: ") };
}

SectionListQuery CharactersList(Section section, QueryKeys keys)
{
    return { WithJoins(section, keys,
                 Select("Characters", keys.idIsKey,
                     "Characters.Name, " + Shown("Characters.Role", "ShownRole") + ", "
                         + Shown("Characters.Physical_Desc", "ShownPhysical") + ", "
                         + Shown("Characters.Core_Wound", "ShownProfile") + ", "
                         + Shown("COALESCE(Worlds.Name, '')", "ShownWorld")
                         + " FROM Characters LEFT JOIN Worlds ON Characters.Home_World_ID = Worlds.ID%1"
                           " ORDER BY Characters.Name")),
        TextCells { "Name", "ShownRole", "ShownWorld", "ShownPhysical", "ShownProfile" },
        QStringLiteral("Unable to load characters: ") };
}

SectionListQuery TimelineList(Section, QueryKeys keys)
{
    return { Select("Timeline", keys.idIsKey,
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
        QStringLiteral("Unable to load timeline events: ") };
}

SectionListQuery PlotPointsList(Section, QueryKeys keys)
{
    return { Select("Plot_Points", keys.idIsKey,
                 "Title, " + Shown("Act", "ShownAct") + ", " + Shown("POV", "ShownPOV") + ", "
                     + Shown("Summary", "ShownSummary") + " FROM Plot_Points ORDER BY Act, Title"),
        TextCells { "Title", "ShownAct", "ShownPOV", "ShownSummary" },
        QStringLiteral("Unable to load plot points: ") };
}

SectionListQuery WorldRulesList(Section, QueryKeys keys)
{
    return { Select("World_Rules", keys.idIsKey,
                 "Category, " + Shown("Rule_Name", "ShownRule") + ", " + Shown("Effect", "ShownEffect") + ", "
                     + Shown("Limitations", "ShownLimitations")
                     + " FROM World_Rules "
                       "ORDER BY Category, Rule_Name"),
        TextCells { "Category", "ShownRule", "ShownEffect", "ShownLimitations" },
        QStringLiteral("Unable to load world rules: ") };
}

SectionListQuery InteractionsList(Section section, QueryKeys keys)
{
    return { WithJoins(section, keys,
                 Select("Interactions", keys.idIsKey,
                     "COALESCE(c1.Name, '') AS Character1, "
                         + Shown("COALESCE(c2.Name, '')", "ShownCharacter2") + ", "
                         + Shown("Interactions.Relationship_Type", "ShownRelationship") + ", "
                         + Shown("Interactions.Status", "ShownStatus")
                         + " FROM Interactions LEFT JOIN Characters c1 ON Interactions.Char1_ID = c1.ID%1"
                           " LEFT JOIN Characters c2 ON Interactions.Char2_ID = c2.ID%2"
                           " ORDER BY Character1, COALESCE(c2.Name, '')")),
        TextCells { "Character1", "ShownCharacter2", "ShownRelationship", "ShownStatus" },
        QStringLiteral("Unable to load interactions: ") };
}

SectionListQuery InventoryList(Section, QueryKeys keys)
{
    return { Select("Inventory", keys.idIsKey,
                 "Item_Name, " + Shown("Owner", "ShownOwner") + ", " + Shown("Location", "ShownLocation")
                     + ", " + Shown("Notes", "ShownNotes") + " FROM Inventory ORDER BY Item_Name"),
        TextCells { "Item_Name", "ShownOwner", "ShownLocation", "ShownNotes" },
        QStringLiteral("Unable to load inventory: ") };
}

SectionListQuery OtherFilesList(Section, QueryKeys keys)
{
    return { Select("Other_Files", keys.idIsKey,
                 "File_Name, " + Shown("Description", "ShownDescription")
                     + ", File_Path FROM Other_Files ORDER BY File_Name"),
        TextCells { "File_Name", "ShownDescription", "File_Path" },
        QStringLiteral("Unable to load other files: ") };
}

SectionListQuery StructuredList(Section section, QueryKeys keys)
{
    const QString table = FablarySupport::TableNameForSection(section);
    return { Select(table, keys.idIsKey,
                 "Title, " + Shown("Subcategory", "ShownSubcategory") + ", " + Shown("Focus", "ShownFocus")
                     + ", " + Shown("Summary", "ShownSummary") + " FROM " + table + " ORDER BY Title"),
        TextCells { "Title", "ShownSubcategory", "ShownFocus", "ShownSummary" },
        QStringLiteral("Unable to load ") + FablarySupport::SectionPluralName(section)
            + QStringLiteral(": ") };
}

// ---- the table ----

const char kStructuredWidths[] = "24%,18%,18%,40%";

const SectionFacts kSections[kSectionCount] = {
    { Section::Worlds, "Worlds", "Name", "Worlds", "World", "world", nullptr, nullptr,
        { "Name", "System / Galaxy", "Lore Summary" }, "25%,25%,50%", &WorldsList, EditorKind::World },
    { Section::Locations, "Locations", "Name", "Locations", "Location", "location", nullptr, nullptr,
        { "Name", "World", "Geography", "Climate", "Culture Notes" }, "25%,15%,20%,20%,20%", &LocationsList,
        EditorKind::Location },
    { Section::Characters, "Characters", "Name", "Characters", "Character", "character", nullptr, nullptr,
        { "Name", "Role", "Home World", "Physical Description", "Profile" }, "22%,18%,18%,22%,20%",
        &CharactersList, EditorKind::Character },
    { Section::Timeline, "Timeline", "Event_Title", "Timeline", "Timeline Event", "timeline event", nullptr,
        nullptr, { "Event", "Date", "Order", "Description" }, "30%,15%,10%,45%", &TimelineList,
        EditorKind::TimelineEvent },
    { Section::PlotPoints, "Plot_Points", "Title", "Plot Points", "Plot Point", "plot point", nullptr,
        nullptr, { "Title", "Act", "POV", "Summary" }, "30%,15%,15%,40%", &PlotPointsList,
        EditorKind::PlotPoint },
    { Section::WorldRules, "World_Rules", "Rule_Name", "World Rules", "World Rule", "world rule", nullptr,
        nullptr, { "Category", "Rule", "Effect", "Limitations" }, "18%,27%,30%,25%", &WorldRulesList,
        EditorKind::WorldRule },
    { Section::Interactions, "Interactions", "Relationship_Type", "Interactions", "Interaction",
        "interaction", nullptr, nullptr, { "Character 1", "Character 2", "Relationship", "Status" },
        "25%,25%,25%,25%", &InteractionsList, EditorKind::Interaction },
    { Section::Inventory, "Inventory", "Item_Name", "Inventory", "Inventory Item", "inventory item", nullptr,
        nullptr, { "Item", "Owner", "Location", "Notes" }, "25%,25%,20%,30%", &InventoryList,
        EditorKind::InventoryItem },
    { Section::Goals, "Goals", "Title", "Goal", "Goal Entry", "entry", "Owner / Scope",
        "Examples: character goals, faction goals, story goals, scene goals",
        { "Title", "Subcategory", "Owner / Scope", "Summary" }, kStructuredWidths, &StructuredList,
        EditorKind::StructuredEntry },
    { Section::Themes, "Themes", "Title", "Theme", "Theme Entry", "entry", "Question / Lens",
        "Examples: moral questions, recurring ideas, symbolic arguments",
        { "Title", "Subcategory", "Question / Lens", "Summary" }, kStructuredWidths, &StructuredList,
        EditorKind::StructuredEntry },
    { Section::Constants, "Constants", "Title", "Constant", "Constant Entry", "entry", "Anchor / Usage",
        "Examples: continuity anchors, recurring symbols, immutable facts",
        { "Title", "Subcategory", "Anchor / Usage", "Summary" }, kStructuredWidths, &StructuredList,
        EditorKind::StructuredEntry },
    { Section::CultureSociety, "Culture_Society", "Title", "Culture & Society", "Culture & Society Entry",
        "entry", "Power / Influence", "Examples: factions, organizations, religions, customs, folklore",
        { "Title", "Subcategory", "Power / Influence", "Summary" }, kStructuredWidths, &StructuredList,
        EditorKind::StructuredEntry },
    { Section::LoreHistory, "Lore_History", "Title", "Lore & History", "Lore & History Entry", "entry",
        "Era / Source", "Examples: historical lore, legends, glossary, naming conventions",
        { "Title", "Subcategory", "Era / Source", "Summary" }, kStructuredWidths, &StructuredList,
        EditorKind::StructuredEntry },
    { Section::MagicScienceTech, "Magic_Science_Tech", "Title", "Magic, Science & Tech",
        "Magic, Science & Tech Entry", "entry", "Mechanic / Scope",
        "Examples: power systems, science rules, technology, bestiary",
        { "Title", "Subcategory", "Mechanic / Scope", "Summary" }, kStructuredWidths, &StructuredList,
        EditorKind::StructuredEntry, false },
    { Section::MetaProduction, "Meta_Production", "Title", "Meta & Production", "Meta & Production Entry",
        "entry", "Story Role", "Examples: scenes, chapters, themes, motifs, draft notes, cut content",
        { "Title", "Subcategory", "Story Role", "Summary" }, kStructuredWidths, &StructuredList,
        EditorKind::StructuredEntry, false },
    { Section::OtherFiles, "Other_Files", "File_Name", "Other Files", "Other File", "file entry", nullptr,
        nullptr, { "File Name", "Description", "Location" }, "20%,35%,45%", &OtherFilesList,
        EditorKind::OtherFile, false },
};

// ---- the export layouts of the sections that are not structured ----

QString Text(const char* s)
{
    return QString::fromUtf8(s);
}

struct FieldText {
    const char* label;
    const char* column;
    bool integer = false;
};

struct RecordExport {
    Section section;
    const char* heading;
    // %1 (and %2) stand where the joins of kJoins take their conditions.
    const char* query;
    const char* titleColumn;
    const char* secondTitleColumn;
    std::vector<FieldText> fields;
    const char* errorPrefix;
    const char* titleLabel;
};

const RecordExport kRecordExports[] = {
    { Section::Worlds, "Worlds", "SELECT Name, System_Or_Galaxy, Lore_Summary FROM Worlds ORDER BY Name",
        "Name", nullptr, { { "System/Galaxy: ", "System_Or_Galaxy" }, { "Lore Summary: ", "Lore_Summary" } },
        "Error loading worlds: ", "Name" },
    { Section::Locations, "Locations",
        "SELECT Locations.Name, COALESCE(Worlds.Name, '') AS WorldName, Locations.Geography, "
        "Locations.Climate, Locations.Culture_Notes FROM Locations LEFT JOIN Worlds ON Locations.World_ID = "
        "Worlds.ID%1 ORDER BY Locations.Name",
        "Name", nullptr,
        { { "World: ", "WorldName" }, { "Geography: ", "Geography" }, { "Climate: ", "Climate" },
            { "Culture Notes: ", "Culture_Notes" } },
        "Error loading locations: ", "Name" },
    { Section::Characters, "Characters",
        "SELECT Characters.Name, Characters.Role, Characters.Faction, Characters.Physical_Desc, "
        "Characters.Core_Wound, COALESCE(Worlds.Name, '') AS HomeWorld FROM Characters LEFT JOIN Worlds ON "
        "Characters.Home_World_ID = Worlds.ID%1 ORDER BY Characters.Name",
        "Name", nullptr,
        // The home world comes third although the query names it last.
        { { "Role: ", "Role" }, { "Faction: ", "Faction" }, { "Home World: ", "HomeWorld" },
            { "Physical Description: ", "Physical_Desc" }, { "Profile: ", "Core_Wound" } },
        "Error loading characters: ", "Name" },
    { Section::Timeline, "Timeline",
        "SELECT Event_Title, Event_Date, Order_Index, Description FROM Timeline ORDER BY Order_Index",
        "Event_Title", nullptr,
        { { "Date: ", "Event_Date" }, { "Order: ", "Order_Index", true },
            { "Description: ", "Description" } },
        "Error loading timeline: ", "Event" },
    { Section::PlotPoints, "Plot Points",
        "SELECT Title, Act, POV, Summary FROM Plot_Points ORDER BY Act, Title", "Title", nullptr,
        { { "Act: ", "Act" }, { "POV: ", "POV" }, { "Summary: ", "Summary" } },
        "Error loading plot points: ", "Title" },
    { Section::WorldRules, "World Rules",
        "SELECT Category, Rule_Name, Effect, Limitations FROM World_Rules ORDER BY Category, Rule_Name",
        "Rule_Name", nullptr,
        { { "Category: ", "Category" }, { "Effect: ", "Effect" }, { "Limitations: ", "Limitations" } },
        "Error loading world rules: ", "Rule" },
    { Section::Interactions, "Interactions",
        "SELECT COALESCE(c1.Name, '') AS Char1, COALESCE(c2.Name, '') AS Char2, "
        "Interactions.Relationship_Type, "
        "Interactions.Status FROM Interactions LEFT JOIN Characters c1 ON Interactions.Char1_ID = c1.ID%1 "
        "LEFT JOIN Characters c2 ON Interactions.Char2_ID = c2.ID%2 ORDER BY Char1, Char2",
        "Char1", "Char2", { { "Relationship: ", "Relationship_Type" }, { "Status: ", "Status" } },
        "Error loading interactions: ", "Characters" },
    { Section::Inventory, "Inventory",
        "SELECT Item_Name, Owner, Location, Notes FROM Inventory ORDER BY Item_Name", "Item_Name", nullptr,
        { { "Owner: ", "Owner" }, { "Location: ", "Location" }, { "Notes: ", "Notes" } },
        "Error loading inventory: ", "Item" },
    { Section::OtherFiles,
        // The exports call this section "Other", not "Other Files".
        "Other", "SELECT File_Name, Description, File_Path FROM Other_Files ORDER BY File_Name", "File_Name",
        nullptr, { { "Location: ", "File_Path" }, { "Description: ", "Description" } },
        "Error loading other files: ", "File Name" },
};

const RecordExport* RecordExportOf(Section section)
{
    for (const RecordExport& layout : kRecordExports)
        if (layout.section == section)
            return &layout;
    return nullptr;
}

} // namespace

const SectionFacts& Facts(Section section)
{
    return kSections[SectionIndex(section)];
}

const SectionFacts* FactsForIndex(int section)
{
    const std::optional<Section> known = SectionFromIndex(section);
    return known ? &Facts(*known) : nullptr;
}

const std::array<Section, kSectionCount>& AllSections()
{
    static const std::array<Section, kSectionCount> sections = [] {
        std::array<Section, kSectionCount> all {};
        for (int index = 0; index < kSectionCount; ++index)
            all[size_t(index)] = kSections[index].section;
        return all;
    }();
    return sections;
}

bool IsStructured(Section section)
{
    return Facts(section).editor == EditorKind::StructuredEntry;
}

namespace {

// For each ID the section's joins compare, the collation the join compares
// texts by, where the joined ID column compares them by another one; empty
// where the two agree. A join's "=" takes the collation of its left side,
// the column that refers, whatever the ID column declares; the look for
// shared IDs names that collation, so that it takes for one ID what the join
// takes for one.
QStringList JoinCollations(const StoryDatabase& db, const Join& join)
{
    const QString table = QString::fromUtf8(Facts(join.section).table);
    const std::optional<QString> own
        = db->ColumnCollation(QString::fromUtf8(Facts(join.named).table), QStringLiteral("ID"));
    QStringList collations;
    for (const JoinedId& id : join.ids) {
        const std::optional<QString> compared = db->ColumnCollation(table, QString::fromLatin1(id.reference));
        // SQLite knows a collation by its name in any letter case.
        const bool differs = compared && own && compared->compare(*own, Qt::CaseInsensitive) != 0;
        collations << (differs ? *compared : QString());
    }
    return collations;
}

// True where no two rows of the joined table hold IDs that any join of the
// section takes for one. IdIsTableKey makes the ID unique only as the key
// compares it: an INT key, or an INTEGER one in a table WITHOUT ROWID or
// declared DESC, aliases no rowid and keeps texts, so 'abc' and 'ABC' are two
// keys that a NOCASE reference takes for one ID. Such a key is backed by an
// index, whose collation is the key's own (a PRIMARY KEY clause may name
// another than the column's); it holds for a join whose reference compares
// by that collation. A rowid alias has no such index and holds integers
// alone, which every collation tells apart: the key of every fablary the
// program makes.
bool JoinedIdIsKey(const StoryDatabase& db, const Join& join)
{
    const QString named = QString::fromUtf8(Facts(join.named).table);
    if (!IdIsTableKey(db, named))
        return false;
    QString keyCollation;
    try {
        auto rs = db->SelectSQL(QStringLiteral("SELECT x.coll FROM pragma_index_list(?) AS l, "
                                               "pragma_index_xinfo(l.name) AS x "
                                               "WHERE l.origin = 'pk' AND x.key = 1"),
            { named });
        if (rs->AfterLastRow())
            return true;
        keyCollation = rs->ColumnAt(0).StringValue();
    } catch (const DatabaseException&) {
        // As IdIsTableKey: the rows are looked at.
        return false;
    }
    const QString table = QString::fromUtf8(Facts(join.section).table);
    for (const JoinedId& id : join.ids) {
        const std::optional<QString> compared = db->ColumnCollation(table, QString::fromLatin1(id.reference));
        if (!compared || compared->compare(keyCollation, Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

// Whether the IDs of the table whose names the section's rows show are its
// keys as the joins compare them (true where the rows show no names of
// another section) and, where they are not, the collations of the joins.
QueryKeys JoinedKeys(const StoryDatabase& db, Section section)
{
    QueryKeys keys;
    const Join* join = JoinOf(section);
    if (!join)
        return keys;
    keys.joinedIdIsKey = JoinedIdIsKey(db, *join);
    if (!keys.joinedIdIsKey)
        keys.joinCollations = JoinCollations(db, *join);
    return keys;
}

} // namespace

SectionListQuery ListQuery(const StoryDatabase& db, Section section)
{
    const SectionFacts& facts = Facts(section);
    QueryKeys keys = JoinedKeys(db, section);
    keys.idIsKey = IdIsTableKey(db, QString::fromUtf8(facts.table));
    return facts.listQuery(section, keys);
}

std::vector<Section> SectionsShowingNamesOf(Section section)
{
    std::vector<Section> showing;
    for (const Join& join : kJoins)
        if (join.named == section)
            showing.push_back(join.section);
    return showing;
}

std::vector<Section> LinkTargetSections()
{
    std::vector<Section> targets;
    for (const Section section : AllSections())
        if (Facts(section).linkTarget)
            targets.push_back(section);
    return targets;
}

const std::vector<Section>& ExportOrder()
{
    // By stored number: the structured sections before other files.
    static const std::vector<Section> order(AllSections().begin(), AllSections().end());
    return order;
}

namespace {

// The structured layout for any number, without checking it: a number that
// names no section gives the heading "Entries" and a query the database
// refuses, so that its error line is written.
SectionExportLayout StructuredExportLayout(int section)
{
    const QString fieldThree = FablarySupport::StructuredFieldThreeLabel(section);
    return { FablarySupport::SectionPluralName(section),
        QStringLiteral("SELECT Title, Subcategory, Focus, Summary, Details FROM ")
            + FablarySupport::TableNameForSection(section) + QStringLiteral(" ORDER BY Title"),
        QStringLiteral("Title"), QString(),
        { { QStringLiteral("Subcategory: "), QStringLiteral("Subcategory") },
            { fieldThree + QStringLiteral(": "), QStringLiteral("Focus") },
            { QStringLiteral("Summary: "), QStringLiteral("Summary") },
            { QStringLiteral("Details: "), QStringLiteral("Details") } },
        QStringLiteral("Error loading section: "), QStringLiteral("Title") };
}

} // namespace

namespace {

SectionExportLayout ExportLayout(int section, const QueryKeys& keys)
{
    const std::optional<Section> known = SectionFromIndex(section);
    const RecordExport* record = known ? RecordExportOf(*known) : nullptr;
    if (!record)
        return StructuredExportLayout(section);
    SectionExportLayout layout { Text(record->heading), WithJoins(*known, keys, Text(record->query)),
        Text(record->titleColumn), record->secondTitleColumn ? Text(record->secondTitleColumn) : QString(),
        {}, Text(record->errorPrefix), Text(record->titleLabel) };
    for (const FieldText& field : record->fields)
        layout.fields.push_back({ Text(field.label), Text(field.column), field.integer });
    return layout;
}

} // namespace

SectionExportLayout ExportLayout(int section)
{
    return ExportLayout(section, QueryKeys {});
}

SectionExportLayout ExportLayout(const StoryDatabase& db, int section)
{
    const std::optional<Section> known = SectionFromIndex(section);
    return ExportLayout(section, db && known ? JoinedKeys(db, *known) : QueryKeys {});
}

} // namespace zf
