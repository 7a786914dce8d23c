#pragma once

#include "export/SectionReader.h"
#include "platform/Database.h"

namespace zf::test {

// The story profile lookup the main window gives the exports.
SectionReader::MetadataLookup StoryMetadataOf(const StoryDatabase& db);

// Records in every section and every kind of link, with the edge cases of
// the exports: empty and blank values, NULL references, byte-order sorting,
// an order beyond 32 bits, links to missing records and unknown sections.
void FillEverySection(const StoryDatabase& db);

// Replaces the inventory with three items read through a view that fails on
// the second, in name order: the first row is written before the failure.
void BreakInventoryAtItsSecondRow(const StoryDatabase& db);

} // namespace zf::test
