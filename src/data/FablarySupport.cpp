#include "data/FablarySupport.h"

namespace FablarySupport {

namespace {

struct SectionNames {
    const char* table;
    const char* displayColumn;
    const char* plural;
    const char* singular;
};

const SectionNames kSections[kSectionCount] = {
    { "Worlds", "Name", "Worlds", "World" },
    { "Locations", "Name", "Locations", "Location" },
    { "Characters", "Name", "Characters", "Character" },
    { "Timeline", "Event_Title", "Timeline", "Timeline Event" },
    { "Plot_Points", "Title", "Plot Points", "Plot Point" },
    { "World_Rules", "Rule_Name", "World Rules", "World Rule" },
    { "Interactions", "Relationship_Type", "Interactions", "Interaction" },
    { "Inventory", "Item_Name", "Inventory", "Inventory Item" },
    { "Goals", "Title", "Goal", "Goal Entry" },
    { "Themes", "Title", "Theme", "Theme Entry" },
    { "Constants", "Title", "Constant", "Constant Entry" },
    { "Culture_Society", "Title", "Culture & Society", "Culture & Society Entry" },
    { "Lore_History", "Title", "Lore & History", "Lore & History Entry" },
    { "Magic_Science_Tech", "Title", "Magic, Science & Tech", "Magic, Science & Tech Entry" },
    { "Meta_Production", "Title", "Meta & Production", "Meta & Production Entry" },
    { "Other_Files", "File_Name", "Other Files", "Other File" },
};

struct StructuredTexts {
    const char* fieldThree;
    const char* example;
};

// Sections 8 to 14, in order.
const StructuredTexts kStructured[] = {
    { "Owner / Scope", "Examples: character goals, faction goals, story goals, scene goals" },
    { "Question / Lens", "Examples: moral questions, recurring ideas, symbolic arguments" },
    { "Anchor / Usage", "Examples: continuity anchors, recurring symbols, immutable facts" },
    { "Power / Influence", "Examples: factions, organizations, religions, customs, folklore" },
    { "Era / Source", "Examples: historical lore, legends, glossary, naming conventions" },
    { "Mechanic / Scope", "Examples: power systems, science rules, technology, bestiary" },
    { "Story Role", "Examples: scenes, chapters, themes, motifs, draft notes, cut content" },
};

const SectionNames* Names(int section)
{
    return section >= 0 && section < kSectionCount ? &kSections[section] : nullptr;
}

const StructuredTexts* Structured(int section)
{
    return section >= kFirstStructuredSection && section <= kLastStructuredSection
        ? &kStructured[section - kFirstStructuredSection]
        : nullptr;
}

QString Text(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace

QString TableNameForSection(int section)
{
    const auto* n = Names(section);
    return n ? Text(n->table) : QString();
}

QString DisplayNameColumnForSection(int section)
{
    const auto* n = Names(section);
    return n ? Text(n->displayColumn) : QString();
}

QString SectionPluralName(int section)
{
    const auto* n = Names(section);
    return n ? Text(n->plural) : QStringLiteral("Entries");
}

QString SectionSingularName(int section)
{
    const auto* n = Names(section);
    return n ? Text(n->singular) : QStringLiteral("Entry");
}

QString StructuredSubcategoryLabel(int section)
{
    return Structured(section) ? QStringLiteral("Subcategory") : QStringLiteral("Category");
}

QString StructuredFieldThreeLabel(int section)
{
    const auto* s = Structured(section);
    return s ? Text(s->fieldThree) : QStringLiteral("Focus");
}

QString StructuredExampleText(int section)
{
    const auto* s = Structured(section);
    return s ? Text(s->example) : QString();
}

QString DisplayNameForRecord(const zf::StoryDatabase& db, int section, qint64 recordID)
{
    if (!db || recordID < 1)
        return QString();
    const QString table = TableNameForSection(section);
    const QString column = DisplayNameColumnForSection(section);
    if (table.isEmpty() || column.isEmpty())
        return QString();
    try {
        auto rs = db->SelectSQL(QStringLiteral("SELECT ") + column + QStringLiteral(" AS DisplayName FROM ")
                + table + QStringLiteral(" WHERE ID = ?"),
            { recordID });
        if (!rs || rs->AfterLastRow())
            return QString();
        QString name = rs->Column(QStringLiteral("DisplayName")).StringValue();
        rs->Close();
        return name;
    } catch (const zf::DatabaseException&) {
        return QString();
    }
}

} // namespace FablarySupport
