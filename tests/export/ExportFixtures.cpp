/*
 * Supplies the exporters' tests with their data: a lookup for the story profile, a database filled
 * with normal and awkward records, and an inventory that fails halfway through being read. The two
 * database functions expect the schema to be in place and change the given database directly. The
 * expected lists in the Excel and PDF tests follow these rows value by value, so a change here has
 * to be carried over to both.
 */
#include "export/ExportFixtures.h"

#include "data/StoryProfile.h"
#include "support/TestSupport.h"

namespace zf::test {

SectionReader::MetadataLookup StoryMetadataOf(const StoryDatabase& db)
{
    // The handle is captured by value, so the returned function does not depend on the caller's
    // variable. A null database is allowed and makes every lookup return an empty string.
    return [db](const QString& column) { return StoryMetadataValue(db, column); };
}

void FillEverySection(const StoryDatabase& db)
{
    // Foreign keys are switched off first because some rows point at records that do not exist,
    // such as world 999 and character 999, and they stay off on this connection. IDs are given
    // explicitly since the links refer to them. In Entry_Links, sections 0, 1, 2, 6 and 8 read as
    // Worlds, Locations, Characters, Interactions and Goal, while 99 and -1 match none. 4294967296
    // is 2^32: cut to 32 bits it would become 0 and wrongly read as Worlds.
    ExecRaw(db, R"sql(
        PRAGMA foreign_keys = OFF;
        INSERT INTO Story_Metadata (ID, Genre, Tone_Voice) VALUES (1, 'Fantasy', 'Primary Tone: Dark');
        INSERT INTO Worlds (ID, Name, System_Or_Galaxy, Lore_Summary) VALUES
            (1, 'Zenith', 'Andromeda', 'Old lore'), (2, 'Avalon', '', NULL), (3, 'alpha', '   ', 'x');
        INSERT INTO Locations (ID, World_ID, Name, Geography, Climate, Culture_Notes) VALUES
            (1, 1, 'Harbor', 'Coast', '', 'Fishers'), (2, NULL, 'Nowhere', 'Void', NULL, NULL),
            (3, 999, 'Orphan', '', '', '');
        INSERT INTO Characters (ID, Name, Role, Faction, Physical_Desc, Core_Wound, Home_World_ID) VALUES
            (1, 'Mira', 'Pilot', 'Guild', 'Tall', 'Lost home', 1), (2, 'Old Timer', 'Sage', NULL, NULL, NULL, NULL);
        INSERT INTO Timeline (ID, Event_Title, Event_Date, Description, Order_Index) VALUES
            (1, 'Dawn', 'Year 1', 'Begin', 2), (2, 'Unordered', '', '', NULL), (3, 'Late', 'Y10', NULL, 10),
            (4, 'Far future', '', '', 5000000000);
        INSERT INTO Plot_Points (ID, Title, Act, POV, Summary) VALUES
            (1, 'Climax', '10', '', 'Peak'), (2, 'Opening', '2', 'Mira', 'Start'), (3, '', '3', '', '');
        INSERT INTO World_Rules (ID, Category, Rule_Name, Effect, Limitations) VALUES
            (1, 'Magic', 'Rule of Three', 'Triples', 'Once a day'), (2, NULL, 'Gravity', '', NULL);
        INSERT INTO Interactions (ID, Char1_ID, Char2_ID, Relationship_Type, Status) VALUES
            (1, 1, 2, 'Mentor', 'Active'), (2, NULL, NULL, 'Strangers', ''), (3, 1, NULL, 'Solo', ''),
            (4, 2, 999, 'Ghost', 'Gone');
        INSERT INTO Inventory (ID, Item_Name, Owner, Location, Notes) VALUES
            (1, 'Sword', 'Mira', 'Harbor', 'Sharp'), (2, 'Coin', '', '', '');
        INSERT INTO Goals (ID, Title, Subcategory, Focus, Summary, Details) VALUES
            (1, 'Win', 'Story', 'Mira', 'Beat the storm', 'Act 3');
        INSERT INTO Themes (ID, Title, Subcategory, Focus, Summary, Details) VALUES (1, 'Loss', '', '  ', '', NULL);
        INSERT INTO Meta_Production (ID, Title, Subcategory, Focus, Summary, Details) VALUES
            (1, 'Draft', 'Notes', 'Chapter 1', '', 'Cut scene');
        INSERT INTO Other_Files (ID, File_Name, File_Path, Description) VALUES
            (1, 'Map', '/home/u/map.png', 'World map');
        INSERT INTO Entry_Links (Source_Section, Source_Record_ID, Target_Section, Target_Record_ID, Link_Label, Notes)
        VALUES (0, 1, 2, 1, 'Home of', 'Since birth'), (8, 1, 6, 1, '', ''), (2, 1, 0, 999, 'Ghost', NULL),
               (99, 1, -1, 1, '', ''), (0, 0, 1, 1, '', 'orphan end'), (4294967296, 1, 0, 1, '', '');
    )sql");
}

void BreakInventoryAtItsSecondRow(const StoryDatabase& db)
{
    // SQLite's abs raises "integer overflow" for the smallest 64-bit integer, which has no
    // positive counterpart. It is written as a subtraction because 9223372036854775808 alone is
    // too large for an integer literal and would become a floating-point value. The index lets
    // SQLite deliver rows in name order as it reads them; a separate sort would have to read all
    // three first and could fail before A came out.
    ExecRaw(db, R"sql(
        DROP TABLE Inventory;
        CREATE TABLE Inventory_Data (Item_Name TEXT, Owner TEXT, Location TEXT, Notes TEXT);
        CREATE INDEX Inventory_Names ON Inventory_Data (Item_Name);
        INSERT INTO Inventory_Data VALUES ('A', 'Ann', '', ''), ('B', 'Bob', '', ''), ('C', 'Cy', '', '');
        CREATE VIEW Inventory AS SELECT Item_Name,
            CASE WHEN Item_Name = 'B' THEN abs(-9223372036854775807 - 1) ELSE Owner END AS Owner,
            Location, Notes FROM Inventory_Data;
    )sql");
}

} // namespace zf::test
