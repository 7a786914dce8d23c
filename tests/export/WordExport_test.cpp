/*
 * Each test fills a story database in a temporary folder, has WordExport write it to a .docx file,
 * and reads that file back as an outline: a list with one string per paragraph. A paragraph line
 * gives the style, the text and marks such as {22,u} or {b}, so text, formatting and order are
 * checked in one comparison of string lists. Most tests go through Export(), while those that need
 * the raw file, a failing save or a null database drive the exporter themselves. A section's
 * heading is written even when the section is empty or its query fails, and the tests use these
 * headings to find their place in the outline.
 */
#include "data/Schema.h"
#include "export/ExportFixtures.h"
#include "export/WordExport.h"
#include "support/DocxReader.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

using namespace zf;
using namespace zf::test;

namespace {

// Gives each test a new database file with the full schema and no records, in a folder of its own.
class WordExportTest : public TempDirTest {
protected:
    void SetUp() override
    {
        db = NewDatabase(PathFor("story.Fablary"));
        InitializeDatabaseSchema(db);
    }

    // Writes and reads back in one step. The checks are EXPECT, since a gtest ASSERT can not be
    // used in a function that returns a value. After a failed write the caller may therefore get a
    // short list, which is why tests check sizes and positions before they index into it.
    QStringList Export(const QString& displayName = QStringLiteral("story.Fablary"))
    {
        WordExport exporter(db, displayName, StoryMetadataOf(db));
        const QString target = PathFor("story.docx");
        EXPECT_TRUE(exporter.WriteDocument(target));
        const DocxContent content = ReadDocx(target);
        EXPECT_TRUE(content.zipOk);
        return Outline(content);
    }

    StoryDatabase db;
};

// The prefix ends in "1> ", so records ("Heading 2> "), field lines and error paragraphs drop out
// and only the section order is left.
QStringList Headings(const QStringList& outline)
{
    QStringList headings;
    for (const QString& line : outline)
        if (line.startsWith(QStringLiteral("Heading 1> ")))
            headings << line;
    return headings;
}

// The 17 sections after the story profile, in the order they are written. No blank paragraph
// stands between two headings: the blank belongs to a record, and an empty section has none.
const QStringList kEmptySections = {
    "Heading 1> Worlds{22,u}",
    "Heading 1> Locations{22,u}",
    "Heading 1> Characters{22,u}",
    "Heading 1> Timeline{22,u}",
    "Heading 1> Plot Points{22,u}",
    "Heading 1> World Rules{22,u}",
    "Heading 1> Interactions{22,u}",
    "Heading 1> Inventory{22,u}",
    "Heading 1> Goal{22,u}",
    "Heading 1> Theme{22,u}",
    "Heading 1> Constant{22,u}",
    "Heading 1> Culture & Society{22,u}",
    "Heading 1> Lore & History{22,u}",
    "Heading 1> Magic, Science & Tech{22,u}",
    "Heading 1> Meta & Production{22,u}",
    "Heading 1> Other{22,u}",
    "Heading 1> Entry Links{22,u}",
};

// With no records the document is the title block, the profile heading with its blank paragraph,
// and the bare section headings.
TEST_F(WordExportTest, EmptyFablaryGivesTitleBlockAndEveryHeading)
{
    WordExport exporter(db, QStringLiteral("story.Fablary"), StoryMetadataOf(db));
    ASSERT_TRUE(exporter.WriteDocument(PathFor("story.docx")));
    const DocxContent content = ReadDocx(PathFor("story.docx"));

    const QStringList expected = QStringList({
                                     "Title> Fablary{26} @center",
                                     "Subtitle> story.Fablary{26} @center",
                                     "Heading 1> Story Profile{22,u}",
                                     "",
                                 })
        + kEmptySections;
    EXPECT_EQ(Outline(content), expected);
    // 4 paragraphs up to the profile's blank one plus 17 section headings.
    EXPECT_EQ(content.paragraphs.size(), 21u);
    EXPECT_DOUBLE_EQ(content.marginLeft, 0.5);
    EXPECT_DOUBLE_EQ(content.marginRight, 0.5);
    EXPECT_DOUBLE_EQ(content.marginTop, 0.5);
    EXPECT_DOUBLE_EQ(content.marginBottom, 0.5);
}

TEST_F(WordExportTest, WithoutDisplayNameThereIsNoSubtitle)
{
    // A null name drops the whole paragraph and does not leave an empty one, so the profile
    // heading moves up to index 1.
    const QStringList outline = Export(QString());
    ASSERT_GE(outline.size(), 2);
    EXPECT_EQ(outline[0], "Title> Fablary{26} @center");
    EXPECT_EQ(outline[1], "Heading 1> Story Profile{22,u}");
}

TEST_F(WordExportTest, EveryRecordWithItsFieldsInOrder)
{
    // Fills the sections with records chosen for their edge cases: empty fields, names in mixed
    // case, references to records that do not exist, and numbers beyond 32 bits.
    FillEverySection(db);

    // A record is its heading, one line for each field that has a value, and a blank paragraph.
    // Empty fields leave no line, so Avalon is a heading alone, while a field of blanks keeps its
    // line. Text sorts by its characters: "Zenith" comes before "alpha", and act "10" before "2"
    // and "3". The timeline's order sorts as a number, so 2 comes before 10. An interaction with a
    // missing partner keeps the " & " between the names.
    const QStringList expected = {
        "Title> Fablary{26} @center",
        "Subtitle> story.Fablary{26} @center",
        "Heading 1> Story Profile{22,u}",
        "Genre: {b} + Fantasy",
        "Tone/Voice: {b} + Primary Tone: Dark",
        "",
        // Byte order: upper-case initials first; blanks alone are a value.
        "Heading 1> Worlds{22,u}",
        "Heading 2> Avalon{18}",
        "",
        "Heading 2> Zenith{18}",
        "System/Galaxy: {b} + Andromeda",
        "Lore Summary: {b} + Old lore",
        "",
        "Heading 2> alpha{18}",
        "System/Galaxy: {b} +    ",
        "Lore Summary: {b} + x",
        "",
        "Heading 1> Locations{22,u}",
        "Heading 2> Harbor{18}",
        "World: {b} + Zenith",
        "Geography: {b} + Coast",
        "Culture Notes: {b} + Fishers",
        "",
        "Heading 2> Nowhere{18}",
        "Geography: {b} + Void",
        "",
        "Heading 2> Orphan{18}",
        "",
        "Heading 1> Characters{22,u}",
        "Heading 2> Mira{18}",
        "Role: {b} + Pilot",
        "Faction: {b} + Guild",
        "Home World: {b} + Zenith",
        "Physical Description: {b} + Tall",
        "Profile: {b} + Lost home",
        "",
        "Heading 2> Old Timer{18}",
        "Role: {b} + Sage",
        "",
        // A NULL order comes first and is written as 0; the order is always written.
        "Heading 1> Timeline{22,u}",
        "Heading 2> Unordered{18}",
        "Order: {b} + 0",
        "",
        "Heading 2> Dawn{18}",
        "Date: {b} + Year 1",
        "Order: {b} + 2",
        "Description: {b} + Begin",
        "",
        "Heading 2> Late{18}",
        "Date: {b} + Y10",
        "Order: {b} + 10",
        "",
        "Heading 2> Far future{18}",
        "Order: {b} + 5000000000",
        "",
        // Acts sort as text; an empty title still has its paragraph.
        "Heading 1> Plot Points{22,u}",
        "Heading 2> Climax{18}",
        "Act: {b} + 10",
        "Summary: {b} + Peak",
        "",
        "Heading 2> Opening{18}",
        "Act: {b} + 2",
        "POV: {b} + Mira",
        "Summary: {b} + Start",
        "",
        "Heading 2> ",
        "Act: {b} + 3",
        "",
        "Heading 1> World Rules{22,u}",
        "Heading 2> Gravity{18}",
        "",
        "Heading 2> Rule of Three{18}",
        "Category: {b} + Magic",
        "Effect: {b} + Triples",
        "Limitations: {b} + Once a day",
        "",
        "Heading 1> Interactions{22,u}",
        "Heading 2>  & {18}",
        "Relationship: {b} + Strangers",
        "",
        "Heading 2> Mira & {18}",
        "Relationship: {b} + Solo",
        "",
        "Heading 2> Mira & Old Timer{18}",
        "Relationship: {b} + Mentor",
        "Status: {b} + Active",
        "",
        "Heading 2> Old Timer & {18}",
        "Relationship: {b} + Ghost",
        "Status: {b} + Gone",
        "",
        "Heading 1> Inventory{22,u}",
        "Heading 2> Coin{18}",
        "",
        "Heading 2> Sword{18}",
        "Owner: {b} + Mira",
        "Location: {b} + Harbor",
        "Notes: {b} + Sharp",
        "",
        "Heading 1> Goal{22,u}",
        "Heading 2> Win{18}",
        "Subcategory: {b} + Story",
        "Owner / Scope: {b} + Mira",
        "Summary: {b} + Beat the storm",
        "Details: {b} + Act 3",
        "",
        "Heading 1> Theme{22,u}",
        "Heading 2> Loss{18}",
        "Question / Lens: {b} +   ",
        "",
        "Heading 1> Constant{22,u}",
        "Heading 1> Culture & Society{22,u}",
        "Heading 1> Lore & History{22,u}",
        "Heading 1> Magic, Science & Tech{22,u}",
        "Heading 1> Meta & Production{22,u}",
        "Heading 2> Draft{18}",
        "Subcategory: {b} + Notes",
        "Story Role: {b} + Chapter 1",
        "Details: {b} + Cut scene",
        "",
        "Heading 1> Other{22,u}",
        "Heading 2> Map{18}",
        "Location: {b} + /home/u/map.png",
        "Description: {b} + World map",
        "",
        // By source section, source ID, target section, target ID; a missing
        // record or an unknown section leaves the caption alone.
        "Heading 1> Entry Links{22,u}",
        "Heading 2> Worlds: {18}",
        "Linked To: {b} + Locations: Harbor",
        "Notes: {b} + orphan end",
        "",
        "Heading 2> Worlds: Zenith{18}",
        "Linked To: {b} + Characters: Mira",
        "Relationship: {b} + Home of",
        "Notes: {b} + Since birth",
        "",
        "Heading 2> Characters: Mira{18}",
        "Linked To: {b} + Worlds: ",
        "Relationship: {b} + Ghost",
        "",
        "Heading 2> Goal: Win{18}",
        "Linked To: {b} + Interactions: Mentor",
        "",
        "Heading 2> Entries: {18}",
        "Linked To: {b} + Entries: ",
        "",
        "Heading 2> Entries: {18}",
        "Linked To: {b} + Worlds: Zenith",
        "",
    };
    // The lists are compared whole, so a field written twice, left out or put in another place
    // fails here even if its text is right.
    EXPECT_EQ(Export(), expected);
}

TEST_F(WordExportTest, ValuesKeepMarkupBreaksAndScripts)
{
    // The ampersand, quotes and angle brackets are markup in XML, so they have to be escaped on
    // writing to come back as the same characters.
    const QString name = QStringLiteral("Tom & \"Jerry\" <'s>");
    // The pieces test different rules: "\r\n" must become one break and not two, the tab stays,
    // and \x01 is dropped because XML 1.0 can not hold it. The emoji takes two UTF-16 units, and
    // the last word is written right to left.
    const QString lore = QStringLiteral("line one\r\nline two\ttabbed\x01 ")
        + QString::fromUtf8("\xF0\x9F\x98\x80 ") + QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D");
    // The values are bound, so the quotes in the name need no escaping in the SQL.
    db->ExecuteSQL(
        QStringLiteral("INSERT INTO Worlds (Name, System_Or_Galaxy, Lore_Summary) VALUES (?, ?, ?)"),
        { name, QStringLiteral(" "), lore });
    const QStringList outline = Export();
    const qsizetype at = outline.indexOf("Heading 1> Worlds{22,u}");
    // Without this check a missing heading (-1) would make mid() start at 0 and compare the title
    // block instead.
    ASSERT_GE(at, 0);
    // The galaxy is a single blank, so its line ends in two: one that follows the label and one
    // that is the value.
    EXPECT_EQ(outline.mid(at + 1, 4),
        QStringList({
            "Heading 2> " + name + "{18}",
            "System/Galaxy: {b} +  ",
            "Lore Summary: {b} + line one\nline two\ttabbed " + QString::fromUtf8("\xF0\x9F\x98\x80 ")
                + QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"),
            "",
        }));
}

// Line and paragraph separators in a title, a record's name and a value
// break the line as in the PDF; the document's XML holds none of them.
TEST_F(WordExportTest, SeparatorsInTitlesAndValuesBreakTheLine)
{
    const QString ls(QChar(0x2028));
    const QString ps(QChar(0x2029));
    // The lore has a separator between its words and two at its end. Each one becomes a break of
    // its own, also at the end, which gives "old\nnew\n\n".
    db->ExecuteSQL(QStringLiteral("INSERT INTO Worlds (Name, Lore_Summary) VALUES (?, ?)"),
        { "North" + ls + QString::fromUtf8("South \xE6\xBC\xA2"), "old" + ps + "new" + ls + ps });
    WordExport exporter(db, "my" + ps + "story", StoryMetadataOf(db));
    const QString target = PathFor("story.docx");
    ASSERT_TRUE(exporter.WriteDocument(target));

    // Looks at the stored bytes, because the outline shows only what the reader made of them.
    const QByteArray xml = ZipPart(target, "word/document.xml");
    // Shows that the part was found and holds the record. On an empty array the two checks below
    // would pass without testing anything.
    ASSERT_TRUE(xml.contains("Lore Summary"));
    EXPECT_FALSE(xml.contains(ls.toUtf8()));
    EXPECT_FALSE(xml.contains(ps.toUtf8()));
    const QStringList outline = Outline(ReadDocx(target));
    ASSERT_GE(outline.size(), 2);
    EXPECT_EQ(outline[1], "Subtitle> my\nstory{26} @center");
    const qsizetype at = outline.indexOf("Heading 1> Worlds{22,u}");
    ASSERT_GE(at, 0);
    EXPECT_EQ(outline.mid(at + 1, 3),
        QStringList({ "Heading 2> North\n" + QString::fromUtf8("South \xE6\xBC\xA2") + "{18}",
            "Lore Summary: {b} + old\nnew\n\n", "" }));
}

TEST_F(WordExportTest, DatabaseErrorStaysInItsSection)
{
    // Four tables go, while Worlds and Constants keep a record each. That gives failing sections
    // with whole ones before, between and after them.
    ExecRaw(db, R"sql(
        INSERT INTO Worlds (Name) VALUES ('Zenith');
        INSERT INTO Goals (Title) VALUES ('Win');
        INSERT INTO Constants (Title) VALUES ('Light speed');
        DROP TABLE World_Rules;
        DROP TABLE Goals;
        DROP TABLE Entry_Links;
        DROP TABLE Story_Metadata;
    )sql");
    const QStringList outline = Export();

    // Gives the paragraph that follows a heading. If the heading is absent or is the last line,
    // the result is a text that no expectation matches, so the check fails instead of reading past
    // the end.
    auto after = [&](const char* heading) {
        const qsizetype at = outline.indexOf(QString::fromUtf8(heading));
        return at >= 0 && at + 1 < outline.size() ? outline[at + 1] : QStringLiteral("<missing>");
    };
    // The error paragraph takes the place of the records: a wording that depends on the section,
    // then SQLite's own message.
    EXPECT_EQ(after("Heading 1> World Rules{22,u}"), "Error loading world rules: no such table: World_Rules");
    EXPECT_EQ(after("Heading 1> Goal{22,u}"), "Error loading section: no such table: Goals");
    EXPECT_EQ(after("Heading 1> Entry Links{22,u}"), "Error loading links: no such table: Entry_Links");
    // The profile lookup turns its failure into empty values.
    EXPECT_EQ(after("Heading 1> Story Profile{22,u}"), "");
    // The sections around them are whole.
    EXPECT_EQ(after("Heading 1> Worlds{22,u}"), "Heading 2> Zenith{18}");
    // Theme is empty, so the next heading follows at once. This shows that the failure in Goal
    // just before it neither stopped the export nor spilled over.
    EXPECT_EQ(after("Heading 1> Theme{22,u}"), "Heading 1> Constant{22,u}");
    EXPECT_EQ(after("Heading 1> Constant{22,u}"), "Heading 2> Light speed{18}");
    // No heading is lost or repeated, whichever sections failed.
    EXPECT_EQ(Headings(outline), QStringList({ "Heading 1> Story Profile{22,u}" }) + kEmptySections);
    // Entry Links is the last section, and its error paragraph has no blank one after it.
    EXPECT_EQ(outline.last(), "Error loading links: no such table: Entry_Links");
}

TEST_F(WordExportTest, DatabaseErrorAfterSomeRecordsKeepsThem)
{
    // A view that fails on its second row, read in index order so that the
    // first row has been written before the failure.
    BreakInventoryAtItsSecondRow(db);
    const QStringList outline = Export();
    const qsizetype at = outline.indexOf("Heading 1> Inventory{22,u}");
    ASSERT_GE(at, 0);
    // The first record is complete with its blank paragraph, the error follows where the second
    // would have been, and the next section starts as usual. What was already written is not taken
    // back.
    EXPECT_EQ(outline.mid(at, 6),
        QStringList({
            "Heading 1> Inventory{22,u}",
            "Heading 2> A{18}",
            "Owner: {b} + Ann",
            "",
            "Error loading inventory: integer overflow",
            "Heading 1> Goal{22,u}",
        }));
}

TEST_F(WordExportTest, FailedSaveRaisesAndLeavesNoFile)
{
    WordExport exporter(db, QStringLiteral("story.Fablary"), StoryMetadataOf(db));
    const QString target = PathFor("missing folder/story.docx");
    // The folder does not exist, so saving has to throw. The cast drops a result that is never
    // reached.
    EXPECT_THROW((void)exporter.WriteDocument(target), WordDoc::WordException);
    EXPECT_FALSE(QFileInfo::exists(target));
    // The pattern also matches names with something before or after ".docx", and QDir lists hidden
    // files only when asked, so a temporary file left by the failed save would be found too.
    EXPECT_TRUE(QDir(mDir.path()).entryList({ "*.docx*" }, QDir::AllEntries | QDir::Hidden).isEmpty());

    // No target at all: no document can be made, nothing is written.
    EXPECT_FALSE(exporter.WriteDocument(QString()));
}

TEST_F(WordExportTest, WithoutFablaryTheExportFailsAsAWhole)
{
    // Made before the try block: an exception from here would fail the test and not pass for the
    // expected one.
    WordExport exporter(nullptr, QStringLiteral("story.Fablary"), StoryMetadataOf(nullptr));
    // Sections turn a DatabaseException into a paragraph, so a missing database has to be reported
    // with another type to get out of WriteDocument(). The handler for DatabaseException stands
    // first to tell that type apart from other runtime errors.
    try {
        (void)exporter.WriteDocument(PathFor("story.docx"));
        FAIL() << "no error";
    } catch (const DatabaseException&) {
        FAIL() << "a database error would have been written into a section";
    } catch (const std::runtime_error&) {
    }
    // The failure leaves no document behind, not even one with headings alone.
    EXPECT_FALSE(QFileInfo::exists(PathFor("story.docx")));
}

// The lookup compares whole names with their case and returns a null pointer when nothing matches.
TEST_F(WordExportTest, ParagraphStyleByNameFindsExactNames)
{
    auto document = WordDoc::Document::Create(PathFor("x.docx"));
    for (const char* name : { "Title", "Subtitle", "Heading 1", "Heading 2" }) {
        const WordDoc::ParagraphStyle* style = WordExport::ParagraphStyleByName(document.get(), name);
        // ASSERT, because the next line uses the pointer.
        ASSERT_NE(style, nullptr) << name;
        EXPECT_EQ(style->Name(), name);
    }
    // An empty name, a level the new document has no style for, a difference in case only, and a
    // trailing blank: none of them is matched loosely.
    for (const char* name : { "", "Heading 3", "heading 1", "Heading 1 " })
        EXPECT_EQ(WordExport::ParagraphStyleByName(document.get(), name), nullptr) << name;
    EXPECT_EQ(WordExport::ParagraphStyleByName(nullptr, "Title"), nullptr);
}

} // namespace
