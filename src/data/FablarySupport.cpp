/*
 * Answers questions about a section from its row of facts. The number overloads do the lookup and
 * choose the fallback; the zf::Section overloads only convert and forward, so both forms give the
 * same answer. DisplayNameForRecord builds its query from these same lookups and turns a failure
 * into an empty name.
 */
#include "data/FablarySupport.h"

#include "data/Sections.h"

namespace FablarySupport {

namespace {

// Null when the number names no section, so callers test the result before using it.
const zf::SectionFacts* Facts(int section)
{
    return zf::FactsForIndex(section);
}

// Null in two cases: an unknown number, or a section without a third field. The label functions
// treat both alike, as not structured.
const char* FieldThree(int section)
{
    const auto* f = Facts(section);
    return f ? f->fieldThree : nullptr;
}

QString Text(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace

QString TableNameForSection(int section)
{
    const auto* f = Facts(section);
    return f ? Text(f->table) : QString();
}

QString DisplayNameColumnForSection(int section)
{
    const auto* f = Facts(section);
    return f ? Text(f->displayColumn) : QString();
}

QString SectionPluralName(int section)
{
    const auto* f = Facts(section);
    return f ? Text(f->plural) : QStringLiteral("Entries");
}

QString SectionSingularName(int section)
{
    const auto* f = Facts(section);
    return f ? Text(f->singular) : QStringLiteral("Entry");
}

QString StructuredSubcategoryLabel(int section)
{
    return FieldThree(section) ? QStringLiteral("Subcategory") : QStringLiteral("Category");
}

QString StructuredFieldThreeLabel(int section)
{
    const char* text = FieldThree(section);
    return text ? Text(text) : QStringLiteral("Focus");
}

QString StructuredExampleText(int section)
{
    // The example is tested apart from the facts, since a known section may have none.
    const auto* f = Facts(section);
    return f && f->example ? Text(f->example) : QString();
}

QString TableNameForSection(zf::Section section)
{
    return TableNameForSection(zf::SectionIndex(section));
}

QString DisplayNameColumnForSection(zf::Section section)
{
    return DisplayNameColumnForSection(zf::SectionIndex(section));
}

QString SectionPluralName(zf::Section section)
{
    return SectionPluralName(zf::SectionIndex(section));
}

QString SectionSingularName(zf::Section section)
{
    return SectionSingularName(zf::SectionIndex(section));
}

// With section 16, one past the last, the lookups give empty names and no query is run. IDs below
// 1 are turned away before that.
QString DisplayNameForRecord(const zf::StoryDatabase& db, int section, qint64 recordID)
{
    if (!db || recordID < 1)
        return QString();
    const QString table = TableNameForSection(section);
    const QString column = DisplayNameColumnForSection(section);
    if (table.isEmpty() || column.isEmpty())
        return QString();
    try {
        // Table and column names can not be bound as parameters, so they are joined into the text;
        // they come from the section facts, and only the ID is bound.
        auto rs = db->SelectSQL(QStringLiteral("SELECT ") + column + QStringLiteral(" AS DisplayName FROM ")
                + table + QStringLiteral(" WHERE ID = ?"),
            { recordID });
        if (!rs || rs->AfterLastRow())
            return QString();
        QString name = rs->Column(QStringLiteral("DisplayName")).StringValue();
        rs->Close();
        return name;
    } catch (const zf::DatabaseException&) {
        // A caller can not tell a failed read from a missing record: both give an empty name.
        return QString();
    }
}

} // namespace FablarySupport
