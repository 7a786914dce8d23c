/*
 * Exports a story database to an xlsx file, reads the file back as JSON and compares sheets,
 * cells, styles and column widths with what was stored. Export does the round trip, Sheet picks
 * one sheet by name, and Grid turns its cells into rows that can be compared as plain lists. The
 * remaining tests cover failures: a broken table spoils its own sheet only, while a missing
 * database or an unwritable path fails the export as a whole. Records come from ExportFixtures or
 * from SQL in the test itself.
 */
#include "data/Schema.h"
#include "export/ExcelExport.h"
#include "export/ExportFixtures.h"
#include "support/TestSupport.h"
#include "support/XlsxReader.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace zf;
using namespace zf::test;

namespace {

using Rows = QList<QStringList>;

// Compared as a whole with the workbook's names, so the order counts as well as the spelling. The
// PDF headings differ in places, such as "Culture & Society" and "Other".
const QStringList kSheetNames = {
    "Story Profile",
    "Worlds",
    "Locations",
    "Characters",
    "Timeline",
    "Plot Points",
    "World Rules",
    "Interactions",
    "Inventory",
    "Goal",
    "Theme",
    "Constant",
    "Culture and Society",
    "Lore and History",
    "Magic, Science and Tech",
    "Meta and Production",
    "Other Files",
    "Entry Links",
};

// An unknown name gives an empty object, which Grid turns into no rows. A missing sheet therefore
// fails a comparison with its header row instead of stopping the test program.
QJsonObject Sheet(const QJsonObject& book, const QString& name)
{
    for (const QJsonValue& sheet : book["sheets"].toArray())
        if (sheet["name"].toString() == name)
            return sheet.toObject();
    return {};
}

// (row, column) from a reference such as "C12", counting from 0.
std::pair<int, int> RowColumn(const QString& ref)
{
    int column = 0;
    qsizetype i = 0;
    // Letters are digits in base 26 that run from A = 1, with no zero. "C12" gives column 3 and
    // row 12, returned as (11, 2); "AA1" gives 1 * 26 + 1 = 27, returned as (0, 26).
    for (; i < ref.size() && ref[i].isLetter(); ++i)
        column = column * 26 + (ref[i].unicode() - u'A' + 1);
    return { ref.mid(i).toInt() - 1, column - 1 };
}

// The sheet's cells row by row, without the empty cells at a row's end: a
// text as it reads in Excel, a number as "#" and its value.
Rows Grid(const QJsonObject& sheet)
{
    Rows rows;
    const QJsonObject cells = sheet["cells"].toObject();
    // The cells come in the order of their keys, where "A10" stands before "A2". Rows and columns
    // are therefore filled by index and grown when needed, not appended as they arrive.
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        const auto [row, column] = RowColumn(it.key());
        const QJsonObject cell = it.value().toObject();
        // Rows and columns skipped by the sheet become empty entries, so a gap before a filled
        // cell keeps its place in the comparison.
        while (rows.size() <= row)
            rows.append(QStringList());
        QStringList& line = rows[row];
        while (line.size() <= column)
            line.append(QString());
        // The "#" lets a test tell the number 10 from the text "10". With 17 digits a large order
        // such as 5000000000 is printed in full and not with an exponent.
        line[column] = cell["type"].toString() == "n"
            ? QStringLiteral("#") + QString::number(cell["value"].toDouble(), 'g', 17)
            : cell["text"].toString();
    }
    return rows;
}

class ExcelExportTest : public TempDirTest {
protected:
    void SetUp() override
    {
        db = NewDatabase(PathFor("story.Fablary"));
        InitializeDatabaseSchema(db);
    }

    // Writes to a fixed path in the test's directory and reads that file back. A false result is
    // recorded as a failure, but the reading still goes on.
    QJsonObject Export()
    {
        ExcelExport exporter(db, StoryMetadataOf(db));
        EXPECT_TRUE(exporter.WriteWorkbook(PathFor("story.xlsx")));
        return ReadWorkbook(PathFor("story.xlsx"));
    }

    StoryDatabase db;
};

TEST_F(ExcelExportTest, EmptyFablaryGivesEverySheetWithItsHeaderRow)
{
    const QJsonObject book = Export();
    // Stops the test here if a sheet is missing, as everything below looks sheets up by name.
    ASSERT_EQ(SheetNames(book), kSheetNames);

    const std::vector<std::pair<QString, QStringList>> headers = {
        { "Story Profile", { "Genre", "Tone/Voice" } },
        { "Worlds", { "Name", "System/Galaxy", "Lore Summary" } },
        { "Locations", { "Name", "World", "Geography", "Climate", "Culture Notes" } },
        { "Characters", { "Name", "Role", "Faction", "Home World", "Physical Description", "Profile" } },
        { "Timeline", { "Event", "Date", "Order", "Description" } },
        { "Plot Points", { "Title", "Act", "POV", "Summary" } },
        { "World Rules", { "Rule", "Category", "Effect", "Limitations" } },
        { "Interactions", { "Characters", "Relationship", "Status" } },
        { "Inventory", { "Item", "Owner", "Location", "Notes" } },
        { "Goal", { "Title", "Subcategory", "Owner / Scope", "Summary", "Details" } },
        { "Theme", { "Title", "Subcategory", "Question / Lens", "Summary", "Details" } },
        { "Constant", { "Title", "Subcategory", "Anchor / Usage", "Summary", "Details" } },
        { "Culture and Society", { "Title", "Subcategory", "Power / Influence", "Summary", "Details" } },
        { "Lore and History", { "Title", "Subcategory", "Era / Source", "Summary", "Details" } },
        { "Magic, Science and Tech", { "Title", "Subcategory", "Mechanic / Scope", "Summary", "Details" } },
        { "Meta and Production", { "Title", "Subcategory", "Story Role", "Summary", "Details" } },
        { "Other Files", { "File Name", "Location", "Description" } },
        { "Entry Links", { "Source", "Linked To", "Relationship", "Notes" } },
    };
    for (const auto& [name, header] : headers) {
        SCOPED_TRACE(name.toStdString());
        const QJsonObject sheet = Sheet(book, name);
        // A profile never saved still has its one (empty) row.
        EXPECT_EQ(Grid(sheet), Rows { header });
        const QJsonObject cells = sheet["cells"].toObject();
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            EXPECT_TRUE(it.value().toObject()["bold"].toBool()) << it.key().toStdString();
            EXPECT_EQ(it.value().toObject()["fill"].toString(), "FFD9E1F2") << it.key().toStdString();
        }
    }
}

TEST_F(ExcelExportTest, EveryRecordInTheWordExportsOrder)
{
    FillEverySection(db);
    const QJsonObject book = Export();
    ASSERT_EQ(SheetNames(book), kSheetNames);

    // Rows are listed without the header and, as Grid drops them, without empty cells at the end:
    // Avalon has an empty system and a NULL lore, so only its name remains. A value of blanks is
    // still a cell. Names sort by bytes, which puts "alpha" after "Zenith". The location whose
    // world is 999 gets no world name, because no such record exists.
    const std::vector<std::pair<QString, Rows>> expected = {
        { "Story Profile", { { "Fantasy", "Primary Tone: Dark" } } },
        { "Worlds", { { "Avalon" }, { "Zenith", "Andromeda", "Old lore" }, { "alpha", "   ", "x" } } },
        { "Locations",
            { { "Harbor", "Zenith", "Coast", "", "Fishers" }, { "Nowhere", "", "Void" }, { "Orphan" } } },
        { "Characters",
            { { "Mira", "Pilot", "Guild", "Zenith", "Tall", "Lost home" }, { "Old Timer", "Sage" } } },
        // The order is a number; a NULL one reads as 0.
        { "Timeline",
            { { "Unordered", "", "#0" }, { "Dawn", "Year 1", "#2", "Begin" }, { "Late", "Y10", "#10" },
                { "Far future", "", "#5000000000" } } },
        // Acts stay text, and sort as text.
        { "Plot Points",
            { { "Climax", "10", "", "Peak" }, { "Opening", "2", "Mira", "Start" }, { "", "3" } } },
        { "World Rules", { { "Gravity" }, { "Rule of Three", "Magic", "Triples", "Once a day" } } },
        { "Interactions",
            { { " & ", "Strangers" }, { "Mira & ", "Solo" }, { "Mira & Old Timer", "Mentor", "Active" },
                { "Old Timer & ", "Ghost", "Gone" } } },
        { "Inventory", { { "Coin" }, { "Sword", "Mira", "Harbor", "Sharp" } } },
        { "Goal", { { "Win", "Story", "Mira", "Beat the storm", "Act 3" } } },
        { "Theme", { { "Loss", "", "  " } } },
        { "Constant", {} },
        { "Meta and Production", { { "Draft", "Notes", "Chapter 1", "", "Cut scene" } } },
        { "Other Files", { { "Map", "/home/u/map.png", "World map" } } },
        { "Entry Links",
            { { "Worlds: ", "Locations: Harbor", "", "orphan end" },
                { "Worlds: Zenith", "Characters: Mira", "Home of", "Since birth" },
                { "Characters: Mira", "Worlds: ", "Ghost" }, { "Goal: Win", "Interactions: Mentor" },
                { "Entries: ", "Entries: " }, { "Entries: ", "Worlds: Zenith" } } },
    };
    for (const auto& [name, rows] : expected) {
        SCOPED_TRACE(name.toStdString());
        const QJsonObject sheet = Sheet(book, name);
        const Rows grid = Grid(sheet);
        // Taking mid(1) of no rows also gives no rows, so without this check a missing "Constant"
        // sheet would pass as an empty one.
        ASSERT_FALSE(grid.isEmpty());
        EXPECT_EQ(grid.mid(1), rows);
        const QJsonObject cells = sheet["cells"].toObject();
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            // Row 0 is the header, the one row that is meant to be bold.
            if (RowColumn(it.key()).first > 0) {
                EXPECT_FALSE(it.value().toObject()["bold"].toBool()) << it.key().toStdString();
            }
        }
    }
}

TEST_F(ExcelExportTest, ValuesAreTextAsWrittenWithinExcelsLimits)
{
    // The emoji takes two UTF-16 units and the Hebrew word runs from right to left, so both would
    // show a text that was split or reordered on its way.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString hebrew = QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D");
    struct Case {
        QString stored;
        QString read;
    };
    // Text that looks like a formula or a number must stay text. Control characters such as 0x01
    // cannot stand in XML 1.0 and are dropped; tab and line feed can and are kept. "_x0041_" is
    // the format's own escape for "A", so it has to be escaped itself to read back as typed. A
    // cell holds at most 32767 characters, which cuts the last value. The literal with \x01 is
    // split because a following "b" would count as another hex digit.
    const std::vector<Case> cases = {
        { "=1+1", "=1+1" },
        { "+A1", "+A1" },
        { "42", "42" },
        { "a\x01"
          "b\x1F"
          "c",
            "abc" },
        { "line\nbreak\ttab", "line\nbreak\ttab" },
        // Kept as stored: only the Word and PDF exports break the line there.
        { "one\u2028two\u2029three", "one\u2028two\u2029three" },
        { "_x0041_", "_x0041_" },
        { emoji + " " + hebrew, emoji + " " + hebrew },
        { QString(40000, u'w'), QString(32767, u'w') },
    };
    // The sheet sorts by item name, and the last loop relies on that being the order of the cases.
    // This holds for "item 0" to "item 8"; an "item 10" would sort before "item 2" and shift the
    // rows.
    for (size_t i = 0; i < cases.size(); ++i)
        db->ExecuteSQL(QStringLiteral("INSERT INTO Inventory (Item_Name, Notes) VALUES (?, ?)"),
            { QStringLiteral("item %1").arg(i), cases[i].stored });

    const QJsonObject sheet = Sheet(Export(), "Inventory");
    const QJsonObject cells = sheet["cells"].toObject();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // Notes is the fourth column, D. Sheet rows count from 1 and the header takes the first,
        // so case 0 is in D2.
        const QJsonObject notes = cells[QStringLiteral("D%1").arg(i + 2)].toObject();
        EXPECT_EQ(notes["type"].toString(), "s");
        // The length is compared first so that a wrong cut of the long value shows as two numbers,
        // beside the dump of the text itself.
        EXPECT_EQ(notes["text"].toString().size(), cases[i].read.size());
        EXPECT_EQ(notes["text"].toString(), cases[i].read);
    }
}

TEST_F(ExcelExportTest, ColumnWidthsFollowTheirContent)
{
    ExecRaw(db, R"sql(
        INSERT INTO Worlds (Name, System_Or_Galaxy, Lore_Summary) VALUES
            ('A world with a rather long name', 'Sol', 'short' || char(10) || 'lines only');
    )sql");
    // Supplies the 500-character value that reaches the cap. Its one-letter name leaves the width
    // of column A to the other record.
    db->ExecuteSQL(
        QStringLiteral("INSERT INTO Worlds (Name, Lore_Summary) VALUES ('B', ?)"), { QString(500, u'z') });
    const QJsonObject widths = Sheet(Export(), "Worlds")["widths"].toObject();
    // The name has 31 characters and the margin is about 2. In the same way the 13 characters of
    // "System/Galaxy" lead to 15 in column B, where the value "Sol" is shorter than the header.
    EXPECT_NEAR(widths["A"].toDouble(), 33, 1); // the longest name and a margin
    EXPECT_NEAR(widths["B"].toDouble(), 15, 1); // the header's width, "System/Galaxy"
    EXPECT_NEAR(widths["C"].toDouble(), 80, 1); // a long text is capped
}

TEST_F(ExcelExportTest, DatabaseErrorStaysInItsSheet)
{
    // The dropped tables belong to three different sheets, with filled and empty sheets between
    // them, which shows that the export carries on after each error.
    ExecRaw(db, R"sql(
        INSERT INTO Worlds (Name) VALUES ('Zenith');
        INSERT INTO Constants (Title) VALUES ('Light speed');
        DROP TABLE World_Rules;
        DROP TABLE Goals;
        DROP TABLE Entry_Links;
    )sql");
    // A failure after a written record: the row stays and the error follows.
    BreakInventoryAtItsSecondRow(db);
    const QJsonObject book = Export();
    ASSERT_EQ(SheetNames(book), kSheetNames);

    // The sheet's rows below the header.
    auto body = [&](const char* name) { return Grid(Sheet(book, name)).mid(1); };
    EXPECT_EQ(body("World Rules"), Rows { { "Error loading world rules: no such table: World_Rules" } });
    EXPECT_EQ(body("Goal"), Rows { { "Error loading section: no such table: Goals" } });
    EXPECT_EQ(body("Entry Links"), Rows { { "Error loading links: no such table: Entry_Links" } });
    // Item A was written before B failed, and C is never reached. The parentheses around the
    // braces keep the commas inside one macro argument.
    EXPECT_EQ(body("Inventory"), Rows({ { "A", "Ann" }, { "Error loading inventory: integer overflow" } }));
    EXPECT_EQ(body("Worlds"), Rows { { "Zenith" } });
    EXPECT_EQ(body("Theme"), Rows {});
    EXPECT_EQ(body("Constant"), Rows { { "Light speed" } });
}

TEST_F(ExcelExportTest, FailedWriteRaisesAndLeavesNoFile)
{
    ExcelExport exporter(db, StoryMetadataOf(db));
    const QString target = PathFor("missing folder/story.xlsx");
    // The folder does not exist, so no file can be created there. The cast drops the result, which
    // is of no interest when the call is expected to throw.
    EXPECT_THROW((void)exporter.WriteWorkbook(target), IOException);
    EXPECT_FALSE(QFileInfo::exists(target));

    // Without a fablary the export fails as a whole, not as sheets of errors.
    ExcelExport without(nullptr, StoryMetadataOf(nullptr));
    // The kind of exception matters: a DatabaseException is what the sheets turn into an error
    // row, so a missing database must raise something else. Handlers are tried in order, which is
    // why that type is named before std::runtime_error.
    try {
        (void)without.WriteWorkbook(PathFor("story.xlsx"));
        FAIL() << "no error";
    } catch (const DatabaseException&) {
        FAIL() << "a database error would have been written into a sheet";
    } catch (const std::runtime_error&) {
    }
    // Hidden files are listed too, so a temporary file left by either failed export would show up
    // beside the database.
    EXPECT_EQ(QDir(mDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "story.Fablary" });
}

} // namespace
