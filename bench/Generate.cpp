/*
 * Fills new SQLite files with invented rows, each file inside a single transaction. The random
 * generators have fixed seeds and the values are drawn in a fixed order, so the same size gives
 * the same rows on each run and timings stay comparable. Adding, removing or moving a draw changes
 * the content that follows it.
 */
#include "bench/Generate.h"

#include "data/FablarySupport.h"
#include "data/Schema.h"
#include "data/Sections.h"

#include <QFile>

#include <random>

namespace bench {

// Scales the row counts but not the text length, so rows keep their width. At 0.02 the defaults
// become 2,000 characters, 200 rows per section and 1,000 links. The minimum of 1 matters beyond
// having data: the generator takes remainders by these counts, and a zero would divide by zero.
Size Size::Scaled(double factor) const
{
    Size s = *this;
    s.characters = std::max(1, int(characters * factor));
    s.perSection = std::max(1, int(perSection * factor));
    s.links = std::max(1, int(links * factor));
    return s;
}

namespace {

// Joins random words with spaces until the length is reached, then cuts, so the result has exactly
// the asked length and may end inside a word. The last step adds at most a space and seven letters
// to a text still shorter than length, which the 10 spare characters cover.
QString Text(std::mt19937& rng, int length)
{
    static const QString words[] = { "ember", "tide", "vault", "whisper", "crown", "hollow", "iron",
        "lantern", "moss", "oath", "quarry", "raven", "salt", "thorn", "umber", "wane" };
    QString text;
    text.reserve(length + 10);
    while (text.size() < length) {
        if (!text.isEmpty())
            text += u' ';
        // The 16 must stay equal to the number of words in the table.
        text += words[rng() % 16];
    }
    text.truncate(length);
    return text;
}

} // namespace

void GenerateFablary(const QString& path, const Size& size)
{
    // An older file at this path would otherwise bring its rows along.
    QFile::remove(path);
    auto db = std::make_shared<zf::SQLiteDatabase>(path);
    db->CreateDatabaseFile();
    zf::InitializeDatabaseSchema(db);
    std::mt19937 rng(42);
    const int n = size.perSection;
    const int t = size.textLength;

    // Without an open transaction SQLite would commit each INSERT by itself, which is far slower
    // over this many rows.
    db->ExecuteSQL("BEGIN TRANSACTION");
    db->ExecuteSQL("INSERT INTO Story_Metadata (ID, Genre, Tone_Voice) VALUES (1, 'Fantasy', "
                   "'Tone: Epic/Grand; Mood: Ominous; Voice Styles: Lyrical; Pacing: Balanced')");
    for (int i = 1; i <= n; ++i)
        db->ExecuteSQL("INSERT INTO Worlds (Name, System_Or_Galaxy, Lore_Summary) VALUES (?, ?, ?)",
            { QString("World %1").arg(i), Text(rng, 20), Text(rng, t) });
    // World references are drawn from 1 to n, which relies on the worlds above being numbered from
    // 1 in the order they were inserted.
    for (int i = 1; i <= n; ++i)
        db->ExecuteSQL("INSERT INTO Locations (World_ID, Name, Geography, Climate, Culture_Notes) VALUES (?, "
                       "?, ?, ?, ?)",
            { qint64(1 + rng() % n), QString("Location %1").arg(i), Text(rng, t), Text(rng, 30),
                Text(rng, t) });
    for (int i = 1; i <= size.characters; ++i)
        db->ExecuteSQL(
            "INSERT INTO Characters (Name, Role, Faction, Physical_Desc, Core_Wound, Home_World_ID) "
            "VALUES (?, ?, ?, ?, ?, ?)",
            { QString("Character %1").arg(i), Text(rng, 20), Text(rng, 20), Text(rng, t), Text(rng, t),
                qint64(1 + rng() % n) });
    for (int i = 1; i <= n; ++i)
        db->ExecuteSQL(
            "INSERT INTO Timeline (Event_Title, Event_Date, Description, Order_Index) VALUES (?, ?, ?, ?)",
            { QString("Event %1").arg(i), QString("Year %1").arg(i), Text(rng, t), qint64(i) });
    // The acts cycle through 2, 3, 1 as i grows.
    for (int i = 1; i <= n; ++i)
        db->ExecuteSQL("INSERT INTO Plot_Points (Title, Act, POV, Summary) VALUES (?, ?, ?, ?)",
            { QString("Plot %1").arg(i), QString::number(1 + i % 3), Text(rng, 15), Text(rng, t) });
    for (int i = 1; i <= n; ++i)
        db->ExecuteSQL(
            "INSERT INTO World_Rules (Category, Rule_Name, Effect, Limitations) VALUES (?, ?, ?, ?)",
            { Text(rng, 12), QString("Rule %1").arg(i), Text(rng, t), Text(rng, t) });
    const int chars = size.characters;
    // The two characters are drawn independently, so a row may pair a character with itself.
    for (int i = 1; i <= n; ++i)
        db->ExecuteSQL(
            "INSERT INTO Interactions (Char1_ID, Char2_ID, Relationship_Type, Status) VALUES (?, ?, ?, ?)",
            { qint64(1 + rng() % chars), qint64(1 + rng() % chars), Text(rng, 20), Text(rng, t) });
    for (int i = 1; i <= n; ++i)
        db->ExecuteSQL("INSERT INTO Inventory (Item_Name, Owner, Location, Notes) VALUES (?, ?, ?, ?)",
            { QString("Item %1").arg(i), Text(rng, 15), Text(rng, 15), Text(rng, t) });
    for (zf::Section section : zf::AllSections()) {
        if (!zf::IsStructured(section))
            continue;
        // A table name can not be bound as a parameter, so it is joined into the text; the values
        // are still bound.
        const QString sql = "INSERT INTO " + FablarySupport::TableNameForSection(section)
            + " (Title, Subcategory, Focus, Summary, Details) VALUES (?, ?, ?, ?, ?)";
        for (int i = 1; i <= n; ++i)
            db->ExecuteSQL(sql,
                { QString("Entry %1").arg(i), Text(rng, 15), Text(rng, 15), Text(rng, t), Text(rng, t) });
    }
    for (int i = 1; i <= n; ++i)
        db->ExecuteSQL("INSERT INTO Other_Files (File_Name, File_Path, Description) VALUES (?, ?, ?)",
            { QString("File %1").arg(i), QString("/home/author/notes/file%1.txt").arg(i), Text(rng, t) });
    // Record numbers stay within 1 to n whatever the section, so at scale 1 links to characters
    // reach only the first 10,000 of the 100,000.
    for (int i = 1; i <= size.links; ++i)
        db->ExecuteSQL(
            "INSERT INTO Entry_Links (Source_Section, Source_Record_ID, Target_Section, Target_Record_ID, "
            "Link_Label, Notes) VALUES (?, ?, ?, ?, ?, ?)",
            { qint64(rng() % 16), qint64(1 + rng() % n), qint64(rng() % 13), qint64(1 + rng() % n),
                Text(rng, 12), Text(rng, 40) });
    db->CommitTransaction();
}

// Names step through the numbers by 7919, wrapping at the count: with 1,000,000 characters the
// first is 7920, the second 15839 and the 127th 5714. They stay distinct unless the count is a
// multiple of 7919, which is prime. The product is taken in 64 bits because it passes the range of
// int well before the last row. No home world is set, as this fablary has no worlds.
void GenerateOneSectionFablary(const QString& path, int characters)
{
    QFile::remove(path);
    auto db = std::make_shared<zf::SQLiteDatabase>(path);
    db->CreateDatabaseFile();
    zf::InitializeDatabaseSchema(db);
    std::mt19937 rng(7);
    const int t = Size().textLength;
    db->ExecuteSQL("BEGIN TRANSACTION");
    db->ExecuteSQL("INSERT INTO Story_Metadata (ID, Genre, Tone_Voice) VALUES (1, 'Fantasy', "
                   "'Tone: Epic/Grand; Mood: Ominous; Voice Styles: Lyrical; Pacing: Balanced')");
    // The names are not written in their sorted order, so that listing them
    // by name has work to do.
    for (int i = 1; i <= characters; ++i)
        db->ExecuteSQL(
            "INSERT INTO Characters (Name, Role, Faction, Physical_Desc, Core_Wound) VALUES (?, ?, ?, ?, ?)",
            { QString("Character %1").arg(1 + (qint64(i) * 7919) % characters), Text(rng, 20), Text(rng, 20),
                Text(rng, t), Text(rng, t) });
    db->CommitTransaction();
}

} // namespace bench
