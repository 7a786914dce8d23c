#include "data/Records.h"
#include "data/Schema.h"
#include "data/Sections.h"
#include "export/SectionReader.h"
#include "support/TestSupport.h"

#include <set>

using namespace zf;
using namespace zf::test;

namespace {

// The table is read by number everywhere: row i must be the section stored
// as i, and each section's facts must agree with one another.
TEST(SectionTable, EveryRowIsItsSectionAndComplete)
{
    ASSERT_EQ(AllSections().size(), size_t(kSectionCount));
    for (int index = 0; index < kSectionCount; ++index) {
        SCOPED_TRACE(index);
        const Section section = AllSections()[size_t(index)];
        EXPECT_EQ(SectionIndex(section), index);
        const SectionFacts& facts = Facts(section);
        EXPECT_EQ(facts.section, section);
        EXPECT_EQ(FactsForIndex(index), &facts);
        for (const char* text :
            { facts.table, facts.displayColumn, facts.plural, facts.singular, facts.messageNoun })
            EXPECT_TRUE(text && *text);
        // One width per column heading.
        ASSERT_TRUE(facts.listWidths);
        EXPECT_EQ(
            QString::fromLatin1(facts.listWidths).split(u',').size(), qsizetype(facts.listHeaders.size()));
        // The structured sections, and only they, have the texts of the
        // structured editor.
        EXPECT_EQ(IsStructured(section), facts.fieldThree != nullptr);
        EXPECT_EQ(IsStructured(section), facts.example != nullptr);
        for (Section named : SectionsShowingNamesOf(section))
            EXPECT_NE(named, section);
    }
    for (int index : { -1, kSectionCount, 100 })
        EXPECT_EQ(FactsForIndex(index), nullptr) << index;
}

TEST(SectionTable, ExportOrderHoldsEverySectionOnce)
{
    const std::vector<Section>& order = ExportOrder();
    EXPECT_EQ(order.size(), size_t(kSectionCount));
    EXPECT_EQ(std::set<Section>(order.begin(), order.end()).size(), size_t(kSectionCount));
}

// Each section's list and export queries run on a fablary of this release,
// and a list row has a cell per column heading.
class SectionQueriesTest : public TempDirTest {
protected:
    void SetUp() override
    {
        db = NewDatabase(PathFor("q.Fablary"));
        InitializeDatabaseSchema(db);
        ExecRaw(db,
            "INSERT INTO Worlds (ID, Name) VALUES (1, 'w');"
            "INSERT INTO Locations (ID, Name, World_ID) VALUES (1, 'l', 1);"
            "INSERT INTO Characters (ID, Name, Home_World_ID) VALUES (1, 'c', 1);"
            "INSERT INTO Timeline (ID, Event_Title) VALUES (1, 't');"
            "INSERT INTO Plot_Points (ID, Title) VALUES (1, 'p');"
            "INSERT INTO World_Rules (ID, Rule_Name) VALUES (1, 'r');"
            "INSERT INTO Interactions (ID, Char1_ID, Char2_ID) VALUES (1, 1, 1);"
            "INSERT INTO Inventory (ID, Item_Name) VALUES (1, 'i');"
            "INSERT INTO Goals (ID, Title) VALUES (1, 'g');"
            "INSERT INTO Themes (ID, Title) VALUES (1, 'g');"
            "INSERT INTO Constants (ID, Title) VALUES (1, 'g');"
            "INSERT INTO Culture_Society (ID, Title) VALUES (1, 'g');"
            "INSERT INTO Lore_History (ID, Title) VALUES (1, 'g');"
            "INSERT INTO Magic_Science_Tech (ID, Title) VALUES (1, 'g');"
            "INSERT INTO Meta_Production (ID, Title) VALUES (1, 'g');"
            "INSERT INTO Other_Files (ID, File_Name, File_Path) VALUES (1, 'f', '/tmp/f');");
    }
    StoryDatabase db;
};

TEST_F(SectionQueriesTest, ListAndExportQueriesReadTheSectionsRecord)
{
    for (Section section : AllSections()) {
        SCOPED_TRACE(SectionIndex(section));
        const SectionListQuery list = ListQuery(db, section);
        EXPECT_FALSE(list.errorPrefix.isEmpty());
        try {
            auto rs = db->SelectSQL(list.sql);
            ASSERT_TRUE(rs && !rs->AfterLastRow());
            EXPECT_EQ(rs->Column(QStringLiteral("ID")).IntegerValue(), 1);
            EXPECT_EQ(list.cells(*rs).size(), qsizetype(Facts(section).listHeaders.size()));

            const SectionExportLayout layout = ExportLayout(SectionIndex(section));
            auto rows = db->SelectSQL(layout.query);
            ASSERT_TRUE(rows && !rows->AfterLastRow());
            rows->Column(layout.titleColumn);
            for (const ExportField& field : layout.fields)
                rows->Column(field.column);
        } catch (const DatabaseException& e) {
            ADD_FAILURE() << e.Message().toStdString();
        }
    }
}

} // namespace

namespace {

// Whether a table's rows can share an ID is read from its schema: the look
// for shared IDs costs a list of a fablary made by this program nothing.
TEST_F(SectionQueriesTest, SharedIdsAreLookedForOnlyWhereTheIdIsNoKey)
{
    const struct {
        const char* columns;
        bool key;
    } cases[] = {
        { "ID INTEGER PRIMARY KEY AUTOINCREMENT, Title TEXT", true },
        { "id integer primary key, Title TEXT", true },
        { "ID INT PRIMARY KEY, Title TEXT", true }, // no rowid alias, but unique
        { "ID INTEGER PRIMARY KEY DESC, Title TEXT", true },
        { "ID PRIMARY KEY, Title TEXT", false }, // unique, but 7 and '7' are two keys
        { "ID TEXT PRIMARY KEY, Title TEXT", false }, // '7' and '07' too
        { "ID, Title TEXT", false },
        { "ID INTEGER, Title TEXT", false },
        { "ID INTEGER, Title TEXT, PRIMARY KEY (ID, Title)", false },
        { "ID INTEGER, Title TEXT PRIMARY KEY", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        ExecRaw(db, "DROP TABLE IF EXISTS Shaped");
        ExecRaw(db, QString("CREATE TABLE Shaped (%1)").arg(c.columns).toUtf8().constData());
        EXPECT_EQ(IdIsTableKey(db, "Shaped"), c.key);
    }
    EXPECT_FALSE(IdIsTableKey(db, "NoSuchTable"));

    const auto plan = [&](const QString& sql) {
        QStringList steps;
        auto rs = db->SelectSQL("EXPLAIN QUERY PLAN " + sql);
        while (rs && !rs->AfterLastRow()) {
            steps << rs->Column("detail").StringValue();
            rs->MoveToNextRow();
        }
        return steps.join(" / ");
    };
    const auto list = [&](Section section) { return plan(ListQuery(db, section).sql); };
    const auto exported
        = [&](Section section) { return plan(ExportLayout(db, SectionIndex(section)).query); };
    for (Section section : AllSections()) {
        EXPECT_FALSE(list(section).contains("SUBQUERY"))
            << SectionIndex(section) << ": " << list(section).toStdString();
        EXPECT_FALSE(exported(section).contains("SUBQUERY"))
            << SectionIndex(section) << ": " << exported(section).toStdString();
    }

    // The same list over a table made elsewhere: a shared ID names no row.
    ExecRaw(db,
        "DROP TABLE Goals;"
        "CREATE TABLE Goals (ID, Title TEXT NOT NULL, Subcategory TEXT, Focus TEXT, Summary TEXT, Details "
        "TEXT);"
        "INSERT INTO Goals (ID, Title) VALUES (7, 'a'), (7, 'b'), (8, 'c'), (NULL, 'd'), (NULL, 'e');");
    EXPECT_TRUE(list(Section::Goals).contains("SUBQUERY"));
    EXPECT_EQ(
        Scalar(db,
            "SELECT group_concat(coalesce(ID, '-'), ' ') FROM (" + ListQuery(db, Section::Goals).sql + ")"),
        "- - 8 - -");

    // Worlds and characters made elsewhere: the joins on their IDs look for
    // shared ones, in the lists and the exports of the sections that show
    // their names, and only there.
    ExecRaw(db,
        "PRAGMA foreign_keys = OFF;"
        "DROP TABLE Worlds;"
        "CREATE TABLE Worlds (ID, Name TEXT NOT NULL, System_Or_Galaxy TEXT, Lore_Summary TEXT);"
        "DROP TABLE Characters;"
        "CREATE TABLE Characters (ID, Name TEXT NOT NULL, Role TEXT, Faction TEXT, Physical_Desc TEXT, "
        "Core_Wound TEXT, Home_World_ID INTEGER);");
    for (Section section : AllSections()) {
        SCOPED_TRACE(SectionIndex(section));
        const bool joined = section == Section::Locations || section == Section::Characters
            || section == Section::Interactions;
        const bool own
            = section == Section::Worlds || section == Section::Characters || section == Section::Goals;
        EXPECT_EQ(list(section).contains("SUBQUERY"), joined || own) << list(section).toStdString();
        EXPECT_EQ(exported(section).contains("SUBQUERY"), joined) << exported(section).toStdString();
    }

    // A key of the joined table spares that look where it tells apart all
    // the join does: a rowid alias always, another key where the reference
    // compares texts by the key's collation.
    const struct {
        const char* worlds; // the columns of Worlds and what follows them
        const char* reference; // Locations.World_ID
        bool looked;
    } joins[] = {
        { "ID INTEGER PRIMARY KEY, Name TEXT)", "INTEGER COLLATE NOCASE", false },
        { "ID INT PRIMARY KEY, Name TEXT)", "INTEGER", false },
        { "ID INT PRIMARY KEY, Name TEXT)", "INTEGER COLLATE NOCASE", true },
        { "ID INT COLLATE NOCASE PRIMARY KEY, Name TEXT)", "INTEGER COLLATE nocase", false },
        { "ID INT COLLATE NOCASE, Name TEXT, PRIMARY KEY (ID COLLATE BINARY))", "INTEGER COLLATE NOCASE",
            true },
        { "ID INT, Name TEXT, PRIMARY KEY (ID COLLATE NOCASE))", "INTEGER COLLATE NOCASE", false },
        { "ID INTEGER PRIMARY KEY, Name TEXT) WITHOUT ROWID", "INTEGER", false },
        { "ID INTEGER PRIMARY KEY, Name TEXT) WITHOUT ROWID", "INTEGER COLLATE RTRIM", true },
    };
    for (const auto& j : joins) {
        SCOPED_TRACE(QString("%1 / %2").arg(j.worlds, j.reference).toStdString());
        ExecRaw(db,
            QString("DROP TABLE Worlds; CREATE TABLE Worlds (%1;"
                    "DROP TABLE Locations; CREATE TABLE Locations (ID INTEGER PRIMARY KEY, World_ID %2, "
                    "Name TEXT NOT NULL, Geography TEXT, Climate TEXT, Culture_Notes TEXT);")
                .arg(j.worlds, j.reference)
                .toUtf8()
                .constData());
        EXPECT_EQ(list(Section::Locations).contains("SUBQUERY"), j.looked);
        EXPECT_EQ(exported(Section::Locations).contains("SUBQUERY"), j.looked);
    }
}

} // namespace

namespace {

// A section as the exports read it: a line per record, its title and the
// fields that are written.
class RecordLines : public SectionSink {
public:
    void Heading(const QString&) override { }
    void RecordTitle(const QString& title) override { lines << title; }
    void Field(const QString& label, const QString& value) override { lines.last() += " | " + label + value; }
    void EndRecord() override { }
    void SectionError(const QString& text) override { lines << "error: " + text; }
    QStringList lines;
};

// Worlds and characters in tables made elsewhere, whose ID column may keep
// the number 7 in more than one row and type, or texts that a collation of
// either column takes for one. A location, a character and an interaction
// are each listed and exported once: with the name of the one row their
// reference's comparison takes, where no other row holds its ID in any type
// or letter case a join would take for it, or with none. The editors' menus
// offer such a row only where its ID is an integer.
class JoinedIdsTest : public TempDirTest { };

QStringList Sorted(QStringList lines)
{
    lines.sort();
    return lines;
}

TEST_F(JoinedIdsTest, EachRowIsReadOnceWithTheRecordItsIdNames)
{
    const struct {
        const char* idType; // of Worlds.ID and Characters.ID
        std::vector<const char*> ids; // of the rows named W7a and W7b, Ann and Ann too
        bool named; // the reference names the first row in the lists and exports
        bool offered; // and the menus offer that row: its ID is an integer
        const char* reference = "7"; // of the location, the home worlds and the interaction
        const char* referenceType = "INTEGER"; // of the columns holding those references
        // Closes the column lists of Worlds and Characters: a key clause of
        // the table's own, or a table option.
        const char* tableEnd = ")";
        // Of the interaction's second character reference, where it is
        // declared apart from the others, and whether that one names Ann.
        const char* secondReferenceType = nullptr;
        bool secondNamed = false;
    } cases[] = {
        { "", { "7" }, true, true },
        { "", { "7", "'7'" }, false, false },
        { "", { "'7'", "7.0" }, false, false },
        { "", { "7", "7.0" }, false, false },
        { "", { "7", "' 7'" }, false, false },
        { "", { "'7'" }, true, false }, // the INTEGER reference takes it for 7
        { "", { "7.0" }, true, false },
        { "", { "7", "'7abc'" }, true, true }, // taken for 7 by no comparison
        { "", { "7", "x'37'" }, true, true },
        { "", { "'abc'" }, true, false, "'abc'" },
        { "", { "'abc'", "'abc'" }, false, false, "'abc'" }, // no number, but held twice
        { "", { "x'37'", "x'37'" }, false, false, "x'37'" },
        { "BLOB", { "7", "'7'" }, false, false },
        { "REAL", { "7" }, true, false }, // stored as 7.0
        { "REAL", { "7.0", "7" }, false, false },
        { "TEXT", { "7" }, true, false }, // stored as '7'
        { "TEXT", { "'7'", "7" }, false, false },
        { "TEXT", { "7", "'07'" }, false, false },
        { "TEXT", { "'7'", "'7.0'" }, false, false },
        { "NUMERIC", { "'7'" }, true, true }, // stored as 7
        { "NUMERIC", { "7", "'7'" }, false, false },
        { "PRIMARY KEY", { "7" }, true, true },
        { "PRIMARY KEY", { "7", "'7'" }, false, false }, // two keys, one ID
        { "TEXT PRIMARY KEY", { "'7'", "'07'" }, false, false },
        { "INT PRIMARY KEY", { "7" }, true, true },
        // A join compares texts by the collation of the column that refers.
        { "", { "'abc'", "'ABC'" }, false, false, "'abc'", "INTEGER COLLATE NOCASE" },
        { "", { "'abc'" }, true, false, "'ABC'", "INTEGER COLLATE NOCASE" },
        { "", { "'abc'", "'abc '" }, false, false, "'abc'", "TEXT COLLATE RTRIM" },
        { "TEXT PRIMARY KEY", { "'abc'", "'ABC'" }, false, false, "'abc'", "COLLATE NOCASE" },
        { "", { "7", "'7 '" }, false, false, "'7'", "TEXT COLLATE RTRIM" }, // the join takes 7 as '7'
        // The ID column's own collation is not the join's.
        { "COLLATE NOCASE", { "'abc'", "'ABC'" }, true, false, "'abc'" },
        { "TEXT COLLATE RTRIM", { "'abc'", "'abc '" }, true, false, "'abc'" },
        { "COLLATE NOCASE", { "'abc'", "'ABC'" }, false, false, "'abc'", "COLLATE NOCASE" },
        { "COLLATE NOCASE", { "'abc'", "'ABC'" }, true, false, "'abc'", "INTEGER COLLATE RTRIM" },
        { "COLLATE NOCASE", { "'abc'", "'abc '" }, false, false, "'abc'", "INTEGER COLLATE RTRIM" },
        { "TEXT COLLATE NOCASE PRIMARY KEY", { "'abc'", "'abc '" }, false, false, "'abc'",
            "INTEGER COLLATE RTRIM" },
        { "COLLATE RTRIM", { "'abc'", "'ABC'" }, false, false, "'abc'", "INTEGER COLLATE NOCASE" },
        { "COLLATE RTRIM", { "'abc'", "'abc '" }, true, false, "'abc'", "INTEGER COLLATE NOCASE" },
        // A key keeps apart only what its own comparison tells apart: an
        // INT key is no alias of the rowid and holds texts.
        { "INT PRIMARY KEY", { "'abc'", "'ABC'" }, false, false, "'abc'", "INTEGER COLLATE NOCASE" },
        { "INT PRIMARY KEY", { "'abc'", "'abc '" }, false, false, "'abc'", "INTEGER COLLATE RTRIM" },
        { "INT PRIMARY KEY", { "'abc'", "'abc '" }, false, false, "'abc'", "TEXT COLLATE RTRIM" },
        { "INTEGER PRIMARY KEY DESC", { "'abc'", "'ABC'" }, false, false, "'abc'",
            "INTEGER COLLATE NOCASE" }, // DESC keeps it from aliasing the rowid
        { "INTEGER PRIMARY KEY", { "'abc'", "'ABC'" }, false, false, "'abc'", "INTEGER COLLATE NOCASE",
            ") WITHOUT ROWID" },
        { "INTEGER PRIMARY KEY", { "7" }, true, true, "7", "INTEGER COLLATE NOCASE", ") WITHOUT ROWID" },
        // The key's own clause, not the column, says how the key compares.
        { "INT COLLATE NOCASE", { "'abc'", "'ABC'" }, false, false, "'abc'", "INTEGER COLLATE NOCASE",
            ", PRIMARY KEY (ID COLLATE BINARY))" },
        // Each of the interaction's two references is compared by its own
        // collation: one takes 'abc' and 'ABC' for one ID, the other does not.
        { "INT PRIMARY KEY", { "'abc'", "'ABC'" }, true, false, "'abc'", "INTEGER", ")",
            "INTEGER COLLATE NOCASE", false },
        { "INT PRIMARY KEY", { "'abc'", "'ABC'" }, false, false, "'abc'", "INTEGER COLLATE NOCASE", ")",
            "INTEGER", true },
    };
    int made = 0;
    for (const auto& c : cases) {
        const QString ids = QStringList(c.ids.begin(), c.ids.end()).join(", ");
        SCOPED_TRACE(QString("%1 ... %2: %3; %4/%5 %6")
                         .arg(c.idType, c.tableEnd, ids, c.referenceType,
                             c.secondReferenceType ? c.secondReferenceType : "", c.reference)
                         .toStdString());
        StoryDatabase db = NewDatabase(PathFor(QString("joined%1.Fablary").arg(++made)));
        const QString secondReferenceType = c.secondReferenceType ? c.secondReferenceType : c.referenceType;
        const bool secondNamed = c.secondReferenceType ? c.secondNamed : c.named;
        QString sql
            = QString("CREATE TABLE Worlds (ID %1, Name TEXT NOT NULL, System_Or_Galaxy TEXT, "
                      "Lore_Summary TEXT%3;"
                      "CREATE TABLE Characters (ID %1, Name TEXT NOT NULL, Role TEXT, Faction TEXT, "
                      "Physical_Desc TEXT, Core_Wound TEXT, Home_World_ID %2%3;"
                      "CREATE TABLE Locations (ID INTEGER PRIMARY KEY, World_ID %2, Name TEXT NOT NULL, "
                      "Geography TEXT, Climate TEXT, Culture_Notes TEXT);"
                      "CREATE TABLE Interactions (ID INTEGER PRIMARY KEY, Char1_ID %2, Char2_ID %4, "
                      "Relationship_Type TEXT, Status TEXT);")
                  .arg(c.idType, c.referenceType, c.tableEnd, secondReferenceType);
        const char* const worlds[] = { "W7a", "W7b" };
        const char* const characters[] = { "Ann", "Ann too" };
        const QString world = c.named ? "W7a" : "";
        const QString homeWorld = c.named ? " | Home World: W7a" : "";
        QStringList characterRows;
        QStringList characterRecords;
        for (size_t i = 0; i < c.ids.size(); ++i) {
            sql += QString("INSERT INTO Worlds (ID, Name) VALUES (%1, '%2');"
                           "INSERT INTO Characters (ID, Name, Home_World_ID) VALUES (%1, '%3', %4);")
                       .arg(c.ids[i], worlds[i], characters[i], c.reference);
            characterRows << characters[i] + QString("/") + world;
            characterRecords << characters[i] + homeWorld;
        }
        ExecRaw(db, sql.toUtf8().constData());
        InitializeDatabaseSchema(db);
        ExecRaw(db,
            QString(
                "PRAGMA foreign_keys = OFF;"
                "INSERT INTO Locations (Name, World_ID) VALUES ('Port', %1);"
                "INSERT INTO Interactions (Char1_ID, Char2_ID, Relationship_Type) VALUES (%1, %1, 'Rivals');")
                .arg(c.reference)
                .toUtf8()
                .constData());

        const QString ann = c.named ? "Ann" : "";
        const QString secondAnn = secondNamed ? "Ann" : "";
        const struct {
            Section section;
            int nameCell; // of the list row, shown after its first cell
            QStringList listed; // in any order
            QStringList exported;
        } sections[] = {
            { Section::Locations, 1, { "Port/" + world },
                { "Port" + QString(c.named ? " | World: W7a" : "") } },
            { Section::Characters, 2, characterRows, characterRecords },
            { Section::Interactions, 1, { ann + "/" + secondAnn },
                { ann + " & " + secondAnn + " | Relationship: Rivals" } },
        };
        const auto eachListRow = [&](Section section, const auto& visit) {
            const SectionListQuery list = ListQuery(db, section);
            for (auto rs = db->SelectSQL(list.sql); rs && !rs->AfterLastRow(); rs->MoveToNextRow())
                visit(*rs, list.cells(*rs));
        };
        SectionReader reader(db, [](const QString&) { return QString(); });
        for (const auto& s : sections) {
            SCOPED_TRACE(SectionIndex(s.section));
            QStringList listed;
            eachListRow(s.section, [&](const RowSet&, const QStringList& cells) {
                listed << cells[0] + "/" + cells[s.nameCell];
            });
            EXPECT_EQ(Sorted(listed), Sorted(s.listed));
            RecordLines exported;
            reader.ReadSection(SectionIndex(s.section), exported);
            EXPECT_EQ(Sorted(exported.lines), Sorted(s.exported));
        }
        // The menus offer, and the list's actions take, only a row whose ID
        // is an integer no other row shares in any type.
        for (const Section named : { Section::Worlds, Section::Characters }) {
            SCOPED_TRACE(SectionIndex(named));
            const QString first = named == Section::Worlds ? "W7a" : "Ann";
            QStringList offered;
            ForEachNamedRecord(db, named, [&](qint64, const QString& name) { offered << name; });
            EXPECT_EQ(offered.contains(first), c.offered);
            QStringList tagged;
            eachListRow(named, [&](const RowSet& rs, const QStringList& cells) {
                if (!rs.Column("ID").IsNull())
                    tagged << cells[0];
            });
            EXPECT_EQ(tagged.contains(first), c.offered);
        }
    }
}

} // namespace
