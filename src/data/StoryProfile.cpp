#include "data/StoryProfile.h"

#include "data/Records.h"

namespace zf {

std::optional<StoryProfileRow> ReadStoryProfile(const StoryDatabase& db)
{
    auto rs = db->SelectSQL(QStringLiteral("SELECT Genre, Tone_Voice FROM Story_Metadata WHERE ID = 1"));
    if (!rs || rs->AfterLastRow())
        return std::nullopt;
    StoryProfileRow profile { rs->Column(QStringLiteral("Genre")).StringValue(),
        rs->Column(QStringLiteral("Tone_Voice")).StringValue() };
    rs->Close();
    return profile;
}

void WriteStoryProfile(const StoryDatabase& db, const QString& genre, const QString& toneVoice)
{
    // OR ABORT holds for the DO UPDATE too: a conflict clause of a table made
    // elsewhere neither drops the values nor removes another row for them.
    // With it the statement always stores the row or fails.
    const SqlParams values { genre, toneVoice };
    Transaction transaction(*db);
    db->ExecuteSQL(
        QStringLiteral("INSERT OR ABORT INTO Story_Metadata (ID, Genre, Tone_Voice) VALUES (1, ?, ?) "
                       "ON CONFLICT(ID) DO UPDATE SET Genre = excluded.Genre, "
                       "Tone_Voice = excluded.Tone_Voice"),
        values);
    // As a record's values: one the table keeps otherwise than given is not
    // stored, nor is the other.
    CheckStoredAsBound(db, QStringLiteral("Story_Metadata"),
        { QStringLiteral("Genre"), QStringLiteral("Tone_Voice") }, values, 1);
    transaction.Commit();
}

QString StoryMetadataValue(const StoryDatabase& db, const QString& column)
{
    if (!db)
        return QString();
    // The name is joined into the statement, so only the profile's own two
    // columns are accepted.
    if (column != QLatin1String("Genre") && column != QLatin1String("Tone_Voice"))
        return QString();
    try {
        auto rs = db->SelectSQL(
            QStringLiteral("SELECT ") + column + QStringLiteral(" FROM Story_Metadata WHERE ID = 1"));
        if (!rs || rs->AfterLastRow())
            return QString();
        QString value = rs->Column(column).StringValue();
        rs->Close();
        return value;
    } catch (const DatabaseException&) {
        return QString();
    }
}

} // namespace zf
