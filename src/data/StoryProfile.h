#pragma once

#include "platform/Database.h"

#include <QString>

#include <optional>

namespace zf {

// The story profile: the one row of Story_Metadata, ID 1.
struct StoryProfileRow {
    QString genre;
    QString toneVoice;
};

// The profile; none while it has never been saved. Raises DatabaseException.
std::optional<StoryProfileRow> ReadStoryProfile(const StoryDatabase& db);

// Creates the profile row or replaces its two values. Raises DatabaseException;
// ValueNotStoredException, with nothing written, for a value the table keeps
// otherwise than given.
void WriteStoryProfile(const StoryDatabase& db, const QString& genre, const QString& toneVoice);

// One column of the profile, "Genre" or "Tone_Voice", for the exports. Empty
// text for no database, another column, no profile row, or a database error:
// an export without its profile is better than no export.
QString StoryMetadataValue(const StoryDatabase& db, const QString& column);

} // namespace zf
