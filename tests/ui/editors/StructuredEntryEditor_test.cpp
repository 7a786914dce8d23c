// The structured entry editor, configured for each of the seven sections it serves.
#include "data/FablarySupport.h"
#include "ui/editors/EditorTestSupport.h"
#include "ui/editors/winStructuredEntryEditor.h"

using namespace zf;
using namespace zf::test;

namespace {

// What the editor should show for one section: singular goes into the window title and the title's
// hint, fieldThree is the caption of the focus field, and example is the hint of the subcategory.
struct SectionCase {
    int section;
    const char* table;
    const char* singular;
    const char* fieldThree;
    const char* example;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SectionCase. Without it a failure would print the raw bytes of the struct, pointers included.
void PrintTo(const SectionCase& c, std::ostream* os)
{
    *os << "section " << c.section;
}

const SectionCase kSections[] = {
    { 8, "Goals", "Goal Entry", "Owner / Scope",
        "Examples: character goals, faction goals, story goals, scene goals" },
    { 9, "Themes", "Theme Entry", "Question / Lens",
        "Examples: moral questions, recurring ideas, symbolic arguments" },
    { 10, "Constants", "Constant Entry", "Anchor / Usage",
        "Examples: continuity anchors, recurring symbols, immutable facts" },
    { 11, "Culture_Society", "Culture & Society Entry", "Power / Influence",
        "Examples: factions, organizations, religions, customs, folklore" },
    { 12, "Lore_History", "Lore & History Entry", "Era / Source",
        "Examples: historical lore, legends, glossary, naming conventions" },
    { 13, "Magic_Science_Tech", "Magic, Science & Tech Entry", "Mechanic / Scope",
        "Examples: power systems, science rules, technology, bestiary" },
    { 14, "Meta_Production", "Meta & Production Entry", "Story Role",
        "Examples: scenes, chapters, themes, motifs, draft notes, cut content" },
};

// EditorTest brings the database and the message log, WithParamInterface brings GetParam, so the
// TEST_P below runs once per section.
class StructuredSections : public EditorTest, public ::testing::WithParamInterface<SectionCase> {
protected:
    // Valid only inside a TEST_P, since GetParam has no value elsewhere.
    const SectionCase& S() const { return GetParam(); }

    // Opens the editor for the section under test. Record ID 0 means a new entry; the result is
    // true once the entry is saved.
    bool Run(qint64 recordID, const std::function<void(winStructuredEntryEditor&)>& action)
    {
        winStructuredEntryEditor editor;
        return RunModal(
            [&](QWidget*) { action(editor); }, [&] { return editor.EditEntry(db, S().section, recordID); });
    }

    // Called for a new entry and again for a stored one, as both have to be set up alike. Four
    // captions are the same in each section; the focus caption and the first two hints depend on
    // it.
    void ExpectConfigured(winStructuredEntryEditor& e)
    {
        EXPECT_EQ(e.lblCategory()->text(), "Subcategory");
        EXPECT_EQ(e.lblTitle()->text(), "Title");
        EXPECT_EQ(e.lblFocus()->text(), S().fieldThree);
        EXPECT_EQ(e.lblSummary()->text(), "Summary");
        EXPECT_EQ(e.lblDetails()->text(), "Details");
        EXPECT_EQ(e.txtCategory()->Hint(), S().example);
        EXPECT_EQ(e.txtTitle()->Hint(), S().singular);
        EXPECT_EQ(e.txtFocus()->Hint(), "");
    }

    // Rows in every section's table: only the request's table may change.
    QMap<QString, int> RowsPerTable()
    {
        QMap<QString, int> rows;
        for (int section = 0; section < FablarySupport::kSectionCount; ++section) {
            const QString table = FablarySupport::TableNameForSection(section);
            rows[table] = Count(table);
        }
        return rows;
    }
};

TEST_P(StructuredSections, NewAndEditUseTheSectionsCaptionsAndTable)
{
    // Taken before the first save, so that one comparison of the maps shows both the row that was
    // added and a stray row in another section's table.
    QMap<QString, int> expected = RowsPerTable();
    const bool added = Run(0, [&](winStructuredEntryEditor& e) {
        EXPECT_EQ(e.windowTitle(), QString("New ") + S().singular);
        ExpectConfigured(e);
        e.txtCategory()->SetText(" sub ");
        e.txtTitle()->SetText("  First  ");
        e.txtFocus()->SetText("focus ");
        // Trimming works on the ends of the whole text, not line by line: the break and the blank
        // before "two" are inside it and survive, giving "one\n two".
        e.txtSummary()->SetText("\n one\n two \n");
        e.txtDetails()->SetText("");
        e.btnSave()->click();
    });
    ASSERT_TRUE(added);
    expected[S().table] = 1;
    EXPECT_EQ(RowsPerTable(), expected);
    const QString table = S().table;
    const qint64 id = Value("SELECT MAX(ID) FROM " + table).toLongLong();
    // An empty Details must be stored as an empty text. NULL would make the whole concatenation
    // NULL, while '' adds nothing after its type, so the string ends in "text".
    EXPECT_EQ(Value("SELECT Title || '|' || Subcategory || '|' || Focus || '|' || Summary || '|' || "
                    "typeof(Details) || Details FROM "
                  + table),
        "First|sub|focus|one\n two|text");

    const bool edited = Run(id, [&](winStructuredEntryEditor& e) {
        EXPECT_EQ(e.windowTitle(), QString("Edit ") + S().singular);
        ExpectConfigured(e);
        EXPECT_EQ(e.txtTitle()->Text(), "First");
        EXPECT_EQ(e.txtCategory()->Text(), "sub");
        EXPECT_EQ(e.txtFocus()->Text(), "focus");
        EXPECT_EQ(e.txtSummary()->Text(), "one\n two");
        EXPECT_EQ(e.txtDetails()->Text(), "");
        e.txtFocus()->SetText(" changed ");
        e.btnSave()->click();
    });
    ASSERT_TRUE(edited);
    // The same counts as after the first save: the edit updated its row and did not add a second.
    EXPECT_EQ(RowsPerTable(), expected);
    EXPECT_EQ(Value("SELECT Title || '|' || Focus FROM " + table + " WHERE ID = ?", { id }), "First|changed");
    EXPECT_TRUE(Messages().isEmpty());
}

// Uses the section number as the suffix of the test name, which has to be unique and free of
// blanks and punctuation; the table captions would not do.
INSTANTIATE_TEST_SUITE_P(Editors, StructuredSections, ::testing::ValuesIn(kSections),
    [](const ::testing::TestParamInfo<SectionCase>& info) { return std::to_string(info.param.section); });

// The callers never pass another section; if one did, the window would show
// the vocabulary's fallbacks and touch no table.
TEST_F(EditorTest, StructuredEditorForASectionWithoutATableWritesNothing)
{
    // SQLite's count of rows inserted, updated or deleted over this connection, so one number
    // covers a write to any table.
    const auto before = Value("SELECT total_changes()");
    // 0 takes the path of a new entry, 1 that of an existing one.
    for (const qint64 recordID : { qint64(0), qint64(1) }) {
        winStructuredEntryEditor editor;
        const bool saved = RunModal(
            [&](QWidget*) {
                EXPECT_EQ(editor.windowTitle(), recordID ? "Edit Entry" : "New Entry");
                EXPECT_EQ(editor.lblCategory()->text(), "Category");
                EXPECT_EQ(editor.lblFocus()->text(), "Focus");
                EXPECT_EQ(editor.txtCategory()->Hint(), "");
                EXPECT_EQ(editor.txtTitle()->Hint(), "Entry");
                // With a title typed, an empty one can not be the reason that nothing is saved.
                editor.txtTitle()->SetText("Nowhere");
                editor.btnSave()->click();
                // Save does nothing visible here, not even a message, so Cancel has to close the
                // window.
                EXPECT_TRUE(editor.isVisible());
                editor.btnCancel()->click();
            },
            [&] { return editor.EditEntry(db, 99, recordID); });
        EXPECT_FALSE(saved);
    }
    EXPECT_EQ(Value("SELECT total_changes()"), before);
    EXPECT_TRUE(Messages().isEmpty());
}

// The field a value of is refused is named by the caption the editor shows
// for the section, not the one it was built with.
TEST_F(EditorTest, ARefusedValueIsNamedByTheSectionsCaption)
{
    // The Goals table is made by hand before the schema is initialized, so that its Focus column
    // is an INTEGER when the editor writes to it. The other order would not give the test its
    // column.
    db = NewDatabase(PathFor("made.Fablary"));
    ExecRaw(db,
        "CREATE TABLE Goals (ID INTEGER PRIMARY KEY AUTOINCREMENT, Title TEXT NOT NULL, Subcategory TEXT, "
        "Focus INTEGER, Summary TEXT, Details TEXT);");
    InitializeDatabaseSchema(db);
    winStructuredEntryEditor editor;
    const bool saved = RunModal(
        [&](QWidget*) {
            editor.txtTitle()->SetText("Escape");
            // A column of INTEGER affinity turns the text "007" into the number 7. What is stored
            // then differs from what was typed, which the editor reports instead of losing the
            // zeros.
            editor.txtFocus()->SetText("007");
            Press(&editor, "btnSave");
            // Section 8 shows "Owner / Scope" over the focus field, so the message has to use that
            // and not "Focus".
            EXPECT_EQ(Messages(),
                QStringList { "Unable to save entry: The value of \"Owner / Scope\" could not be stored as "
                              "entered." });
            EXPECT_TRUE(editor.isVisible());
            Press(&editor, "btnCancel");
        },
        [&] { return editor.EditEntry(db, 8, 0); });
    EXPECT_FALSE(saved);
    // The refused row must not stay behind in the table.
    EXPECT_EQ(Count("Goals"), 0);
}

} // namespace
