#pragma once

#include <optional>

namespace zf {

// The sixteen sections of a fablary, in the order of the main window's
// sidebar. The numbers are stored in entry links, so they never change.
enum class Section : int {
    Worlds = 0,
    Locations = 1,
    Characters = 2,
    Timeline = 3,
    PlotPoints = 4,
    WorldRules = 5,
    Interactions = 6,
    Inventory = 7,
    Goals = 8,
    Themes = 9,
    Constants = 10,
    CultureSociety = 11,
    LoreHistory = 12,
    MagicScienceTech = 13,
    MetaProduction = 14,
    OtherFiles = 15,
};

inline constexpr int kSectionCount = 16;

// The number stored for a section.
constexpr int SectionIndex(Section section)
{
    return static_cast<int>(section);
}

// The section a stored number names; none for a number outside 0 to 15.
constexpr std::optional<Section> SectionFromIndex(int index)
{
    if (index < 0 || index >= kSectionCount)
        return std::nullopt;
    return static_cast<Section>(index);
}

} // namespace zf
