#pragma once

#include "platform/Database.h"

#include <QString>

// The section vocabulary: the one place that turns a section index (0 to 15,
// stored in entry links, so fixed) into table names, column names and captions.
namespace FablarySupport {

inline constexpr int kSectionCount = 16;
inline constexpr int kFirstStructuredSection = 8;
inline constexpr int kLastStructuredSection = 14;

QString TableNameForSection(int section);
QString DisplayNameColumnForSection(int section);
QString SectionPluralName(int section);
QString SectionSingularName(int section);
QString StructuredSubcategoryLabel(int section);
QString StructuredFieldThreeLabel(int section);
QString StructuredExampleText(int section);

// The display name of one record; empty when it does not exist or can not be read.
QString DisplayNameForRecord(const zf::StoryDatabase& db, int section, qint64 recordID);

} // namespace FablarySupport
