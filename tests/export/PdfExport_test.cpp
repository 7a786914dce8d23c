/*
 * Exports a story database to PDF and checks the result from outside, with the pdfinfo, pdffonts
 * and pdftotext tools. Most tests compare the page text line by line through Lines; where the
 * layout matters, PdfWords gives the position and page of each word. The same fixture records as
 * in the Excel tests are used, but here each field is a labelled line and empty fields are left
 * out. The last tests cover a database error inside a section and a path that cannot be written.
 */
#include "data/Schema.h"
#include "export/ExportFixtures.h"
#include "export/PdfExport.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfTextLayout.h"
#include "support/PdfReader.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

using namespace zf;
using namespace zf::test;

namespace {

// These are all the headings in document order. They appear even when their sections are empty, so
// an empty database yields this list directly after the title.
const QStringList kHeadings = {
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
    "Culture & Society",
    "Lore & History",
    "Magic, Science & Tech",
    "Meta & Production",
    "Other",
    "Entry Links",
};

class PdfExportTest : public TempDirTest {
protected:
    void SetUp() override
    {
        db = NewDatabase(PathFor("story.Fablary"));
        InitializeDatabaseSchema(db);
    }

    // Writes to the same path on each call and returns it for the tools to read. The display name
    // is the line below the title; a null one leaves that line out.
    QString Export(const QString& displayName = QStringLiteral("story.Fablary"))
    {
        PdfExport exporter(db, displayName, StoryMetadataOf(db));
        const QString path = PathFor("story.pdf");
        exporter.WriteDocument(path);
        return path;
    }

    // Lines as pdftotext reads them, with the blanks at their ends removed.
    static QStringList Lines(const QString& pdf)
    {
        QStringList lines;
        // Dropping empty lines makes the lists independent of the spacing between records, but it
        // also hides a title that is empty: only the fields below it remain.
        for (const QString& line : PdfTextLines(pdf))
            if (!line.trimmed().isEmpty())
                lines << line.trimmed();
        return lines;
    }

    StoryDatabase db;
};

TEST_F(PdfExportTest, EmptyFablaryGivesTitleAndEveryHeadingOnOneLetterPage)
{
    const QString pdf = Export();
    QString errors;
    // The tool reports a damaged file in its error output while it may still print the fields, so
    // that output has to be empty as well.
    const QString info = RunTool("pdfinfo", { "-enc", "UTF-8", pdf }, &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    // Letter paper, 8.5 by 11 inches at 72 points to the inch.
    EXPECT_EQ(PdfInfoField(info, "Page size"), "612 x 792 pts (letter)");
    EXPECT_EQ(PdfInfoField(info, "Pages"), "1");
    EXPECT_EQ(PdfInfoField(info, "Title"), "Fablary");

    EXPECT_EQ(Lines(pdf), QStringList({ "Fablary", "story.Fablary" }) + kHeadings);

    // The title block is centred; the rest starts at the left margin.
    for (const PdfWord& w : PdfWords(pdf)) {
        // The middle of a centred word lies at half the page width, 612 / 2 = 306. "Story" is the
        // first word of the heading "Story Profile", as words are split at blanks.
        if (w.text == "Fablary" || w.text == "story.Fablary") {
            EXPECT_NEAR((w.xMin + w.xMax) / 2, PdfDocument::kPageWidth / 2, 2) << w.text.toStdString();
        } else if (w.text == "Story") {
            EXPECT_NEAR(w.xMin, PdfTextLayout::kMargin, 2);
        }
    }
    EXPECT_TRUE(RunTool("pdffonts", { pdf }).contains("Bold"));
}

TEST_F(PdfExportTest, WithoutDisplayNameThereIsNoSecondLine)
{
    const QStringList lines = Lines(Export(QString()));
    // Guards the slice below: with fewer than two lines there is nothing to compare.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.mid(0, 2), QStringList({ "Fablary", "Story Profile" }));
}

TEST_F(PdfExportTest, EveryRecordWithItsFieldsInOrder)
{
    FillEverySection(db);
    // A field appears only if its value is not empty, so Avalon is a name alone. A value of blanks
    // is not empty: its label stays, and Lines trims the rest, as in "System/Galaxy:" under alpha.
    // Order is a number and is always printed, with NULL as 0. A link whose record is missing
    // keeps the section name, as in "Linked To: Worlds:".
    const QStringList expected = {
        "Fablary",
        "story.Fablary",
        "Story Profile",
        "Genre: Fantasy",
        "Tone/Voice: Primary Tone: Dark",
        "Worlds",
        "Avalon",
        "Zenith",
        "System/Galaxy: Andromeda",
        "Lore Summary: Old lore",
        "alpha",
        "System/Galaxy:",
        "Lore Summary: x",
        "Locations",
        "Harbor",
        "World: Zenith",
        "Geography: Coast",
        "Culture Notes: Fishers",
        "Nowhere",
        "Geography: Void",
        "Orphan",
        "Characters",
        "Mira",
        "Role: Pilot",
        "Faction: Guild",
        "Home World: Zenith",
        "Physical Description: Tall",
        "Profile: Lost home",
        "Old Timer",
        "Role: Sage",
        "Timeline",
        "Unordered",
        "Order: 0",
        "Dawn",
        "Date: Year 1",
        "Order: 2",
        "Description: Begin",
        "Late",
        "Date: Y10",
        "Order: 10",
        "Far future",
        "Order: 5000000000",
        "Plot Points",
        "Climax",
        "Act: 10",
        "Summary: Peak",
        "Opening",
        "Act: 2",
        "POV: Mira",
        "Summary: Start",
        "Act: 3", // under an empty title
        "World Rules",
        "Gravity",
        "Rule of Three",
        "Category: Magic",
        "Effect: Triples",
        "Limitations: Once a day",
        "Interactions",
        "&",
        "Relationship: Strangers",
        "Mira &",
        "Relationship: Solo",
        "Mira & Old Timer",
        "Relationship: Mentor",
        "Status: Active",
        "Old Timer &",
        "Relationship: Ghost",
        "Status: Gone",
        "Inventory",
        "Coin",
        "Sword",
        "Owner: Mira",
        "Location: Harbor",
        "Notes: Sharp",
        "Goal",
        "Win",
        "Subcategory: Story",
        "Owner / Scope: Mira",
        "Summary: Beat the storm",
        "Details: Act 3",
        "Theme",
        "Loss",
        "Question / Lens:",
        "Constant",
        "Culture & Society",
        "Lore & History",
        "Magic, Science & Tech",
        "Meta & Production",
        "Draft",
        "Subcategory: Notes",
        "Story Role: Chapter 1",
        "Details: Cut scene",
        "Other",
        "Map",
        "Location: /home/u/map.png",
        "Description: World map",
        "Entry Links",
        "Worlds:",
        "Linked To: Locations: Harbor",
        "Notes: orphan end",
        "Worlds: Zenith",
        "Linked To: Characters: Mira",
        "Relationship: Home of",
        "Notes: Since birth",
        "Characters: Mira",
        "Linked To: Worlds:",
        "Relationship: Ghost",
        "Goal: Win",
        "Linked To: Interactions: Mentor",
        "Entries:",
        "Linked To: Entries:",
        "Entries:",
        "Linked To: Worlds: Zenith",
    };
    EXPECT_EQ(Lines(Export()), expected);
}

TEST_F(PdfExportTest, LongFablarySpansPagesWithoutLosingALine)
{
    // Records with several lines each, a word too long for one line and a
    // line break inside a value.
    db->ExecuteSQL(QStringLiteral("BEGIN"));
    for (int i = 0; i < 150; ++i) {
        // Padding to three digits makes the order by name equal the order by number: "010" sorts
        // after "002", whereas "10" would sort before "2".
        const QString n = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        db->ExecuteSQL(
            QStringLiteral("INSERT INTO Worlds (Name, System_Or_Galaxy, Lore_Summary) VALUES (?, ?, ?)"),
            { "World " + n, "System " + n, "first " + n + "\nsecond " + n });
    }
    // All 150 inserts share one transaction, so the database commits once and not for each row.
    db->ExecuteSQL(QStringLiteral("COMMIT"));
    const QString longWord(300, u'q');
    db->ExecuteSQL(QStringLiteral("INSERT INTO Goals (Title, Summary) VALUES ('Long', ?)"), { longWord });

    const QString pdf = Export();
    // Each world gives four lines, because the line break in its lore starts a new one: for 7 they
    // are "World 007", "System/Galaxy: System 007", "Lore Summary: first 007" and "second 007".
    QStringList expected = QStringList({ "Fablary", "story.Fablary", "Story Profile", "Worlds" });
    for (int i = 0; i < 150; ++i) {
        const QString n = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        expected << "World " + n << "System/Galaxy: System " + n << "Lore Summary: first " + n
                 << "second " + n;
    }
    const QStringList lines = Lines(pdf);
    // The other headings and the goal follow the worlds, so there are more lines than expected
    // here; only the first part is compared.
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(lines.mid(0, expected.size()), expected);

    // The long word is broken over lines within the margins, none of it lost.
    const qsizetype goal = lines.indexOf("Goal");
    ASSERT_GE(goal, 0);
    ASSERT_EQ(lines.value(goal + 1), "Long");
    EXPECT_EQ(lines.value(goal + 2), "Summary:"); // the line breaks at the blank
    // The pieces are joined with nothing between them, so a lost, doubled or added character, such
    // as a hyphen at a break, makes the result differ from the word. "Theme" is the next heading
    // and ends the value.
    QString summary;
    for (qsizetype i = goal + 3; i < lines.size() && lines[i] != "Theme"; ++i)
        summary += lines[i];
    EXPECT_EQ(summary, longWord);

    const std::vector<PdfWord> words = PdfWords(pdf);
    int pages = 0;
    // Checks each word on every page against all four margins, with 1.5 points of tolerance, and
    // notes the highest page that has a word.
    for (const PdfWord& w : words) {
        pages = std::max(pages, w.page);
        EXPECT_GE(w.xMin, PdfTextLayout::kMargin - 1.5) << w.text.toStdString();
        EXPECT_LE(w.xMax, PdfDocument::kPageWidth - PdfTextLayout::kMargin + 1.5) << w.text.toStdString();
        EXPECT_GE(w.yMin, PdfTextLayout::kMargin - 1.5) << w.text.toStdString();
        EXPECT_LE(w.yMax, PdfDocument::kPageHeight - PdfTextLayout::kMargin + 1.5) << w.text.toStdString();
    }
    EXPECT_GE(pages, 5);
    // The two counts agree only if the last page has text on it, so a blank page at the end would
    // be noticed.
    EXPECT_EQ(PdfInfoField(RunTool("pdfinfo", { pdf }), "Pages"), QString::number(pages));
}

TEST_F(PdfExportTest, SeparatorsInTitlesAndValuesBreakTheLineAndLoseNothing)
{
    // The name contains U+2028 and the lore U+2029, which must both end a line in the PDF; the
    // Excel export keeps them as characters. The Chinese character after "South " checks that text
    // beyond the Latin letters comes through on the broken line too.
    db->ExecuteSQL(QStringLiteral("INSERT INTO Worlds (Name, Lore_Summary) VALUES (?, ?)"),
        { QString::fromUtf8("North\xE2\x80\xA8South \xE6\xBC\xA2"),
            QString::fromUtf8("old\xE2\x80\xA9new") });
    const QStringList lines = Lines(Export());
    const qsizetype worlds = lines.indexOf("Worlds");
    ASSERT_GE(worlds, 0);
    // Four lines come from one record: two for the name and two for the value, with the label on
    // the first line of the value only.
    EXPECT_EQ(lines.mid(worlds + 1, 4),
        QStringList({ "North", QString::fromUtf8("South \xE6\xBC\xA2"), "Lore Summary: old", "new" }));
}

TEST_F(PdfExportTest, DatabaseErrorStaysInItsSection)
{
    ExecRaw(db, R"sql(
        INSERT INTO Worlds (Name) VALUES ('Zenith');
        INSERT INTO Constants (Title) VALUES ('Light speed');
        DROP TABLE World_Rules;
        DROP TABLE Goals;
        DROP TABLE Entry_Links;
    )sql");
    const QStringList lines = Lines(Export());
    // Returns the line that follows the first line equal to the heading, or "<missing>" if the
    // heading is absent or stands last. For a section without records that is the next heading,
    // which is why "Theme" gives "Constant".
    auto after = [&](const char* heading) {
        const qsizetype at = lines.indexOf(QString::fromUtf8(heading));
        return at >= 0 && at + 1 < lines.size() ? lines[at + 1] : QStringLiteral("<missing>");
    };
    EXPECT_EQ(after("World Rules"), "Error loading world rules: no such table: World_Rules");
    EXPECT_EQ(after("Goal"), "Error loading section: no such table: Goals");
    EXPECT_EQ(after("Worlds"), "Zenith");
    EXPECT_EQ(after("Theme"), "Constant");
    EXPECT_EQ(after("Constant"), "Light speed");
    // Entry Links is the last section, so its error is the document's last line.
    EXPECT_EQ(lines.last(), "Error loading links: no such table: Entry_Links");
    // One error for each dropped table, so no other section was affected.
    EXPECT_EQ(lines.filter("Error loading").size(), 3);
}

TEST_F(PdfExportTest, FailedSaveRaisesAndLeavesNoFile)
{
    PdfExport exporter(db, QStringLiteral("story.Fablary"), StoryMetadataOf(db));
    const QString target = PathFor("missing folder/story.pdf");
    // The folder is missing, so the document cannot be saved; the caller must learn this through
    // an exception, as WriteDocument's result is not looked at here.
    EXPECT_THROW(exporter.WriteDocument(target), IOException);
    EXPECT_FALSE(QFileInfo::exists(target));
    // The list includes hidden files, so an unfinished temporary file would be found as well.
    EXPECT_EQ(QDir(mDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "story.Fablary" });
}

} // namespace
