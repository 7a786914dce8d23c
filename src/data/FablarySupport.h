#pragma once

#include "data/Section.h"
#include "platform/Database.h"

#include <QString>

// The section vocabulary: turns a section, or the number stored for one
// (0 to 15, in entry links), into table names, column names and captions.
// The facts come from the section table (data/Sections.h); a number that
// names no section gets the fallbacks below.
namespace FablarySupport {

inline constexpr int kSectionCount = zf::kSectionCount;

QString TableNameForSection(int section); // empty for an unknown number
QString DisplayNameColumnForSection(int section); // empty for an unknown number
QString SectionPluralName(int section); // "Entries" for an unknown number
QString SectionSingularName(int section); // "Entry" for an unknown number
QString StructuredSubcategoryLabel(int section); // "Category" unless structured
QString StructuredFieldThreeLabel(int section); // "Focus" unless structured
QString StructuredExampleText(int section); // empty unless structured

QString TableNameForSection(zf::Section section);
QString DisplayNameColumnForSection(zf::Section section);
QString SectionPluralName(zf::Section section);
QString SectionSingularName(zf::Section section);

// The display name of one record; empty when it does not exist or can not be read.
QString DisplayNameForRecord(const zf::StoryDatabase& db, int section, qint64 recordID);

} // namespace FablarySupport
