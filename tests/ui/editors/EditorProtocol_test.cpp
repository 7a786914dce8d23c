// The record editor protocol, run through each of the editors that share it.
#include "support/HeldLock.h"
#include "ui/editors/EditorTestSupport.h"
#include "ui/editors/winCharacterEditor.h"
#include "ui/editors/winInteractionEditor.h"
#include "ui/editors/winInventoryEditor.h"
#include "ui/editors/winLocationEditor.h"
#include "ui/editors/winOtherFileEditor.h"
#include "ui/editors/winPlotPointEditor.h"
#include "ui/editors/winStructuredEntryEditor.h"
#include "ui/editors/winTimelineEditor.h"
#include "ui/editors/winWorldEditor.h"
#include "ui/editors/winWorldRuleEditor.h"

#include <QRegularExpression>

#include <cctype>

using namespace zf;
using namespace zf::test;

namespace {

using ModalAction = std::function<void(QWidget*)>;

// Ties one text control to the column it is stored in. A null control and column mean that the
// editor has no such text, which is how alsoRequired is left for most editors.
struct TextColumn {
    const char* control;
    const char* column;
    const char* caption; // as the window shows it above the control
};

// Describes one editor completely enough for the shared tests to build their SQL, find the
// controls and predict the messages without knowing the editor's type. A new editor joins the
// protocol tests by getting a row in kEditors.
struct EditorCase {
    const char* noun;
    const char* table;
    // Makes a fresh editor and runs its entry operation, acting on its window.
    bool (*run)(const StoryDatabase& db, qint64 recordID, const ModalAction& action);
    TextColumn name;
    const char* requiredMessage;
    // Needs at least one entry, since the tests call front() and back() on it. The last one has a
    // special part: InsertRecord stores NULL there, and the error tests rename its column.
    std::vector<TextColumn> texts; // the optional texts
    const char* menu; // the world menu, when the editor has one
    const char* menuColumn;
    const char* errorNoun = nullptr; // in the error prefixes, when not the noun in small letters
    const char* menuTable = "Worlds"; // the table the menu's rows come from
    TextColumn alsoRequired = { nullptr, nullptr, nullptr }; // a second required text, filled in every save
};

// GoogleTest finds this by argument lookup and prints the noun for a parameter, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const EditorCase& c, std::ostream* os)
{
    *os << c.noun << " editor";
}

// Given as the action, the entry operation must show no window at all.
const ModalAction kNoWindow = nullptr;

// An empty std::function converts to false, so kNoWindow picks the check that no modal window
// appears. Either way the caller gets the entry operation's own result.
template <typename Call> bool RunOrExpectNoWindow(const ModalAction& action, Call call)
{
    return action ? RunModal(action, call) : ExpectNoModal(call);
}

// The entry method is a template argument, so each instantiation is a plain function that fits
// EditorCase::run, whatever the editor's type. The editor is made and destroyed within the call,
// so nothing carries over from one run to the next except through the database.
template <typename Editor, bool (Editor::*Entry)(const StoryDatabase&, qint64)>
bool Run(const StoryDatabase& db, qint64 recordID, const ModalAction& action)
{
    Editor editor;
    return RunOrExpectNoWindow(action, [&] { return (editor.*Entry)(db, recordID); });
}

// The structured editor, opened for the goals section.
bool RunGoal(const StoryDatabase& db, qint64 recordID, const ModalAction& action)
{
    winStructuredEntryEditor editor;
    return RunOrExpectNoWindow(action, [&] { return editor.EditEntry(db, 8, recordID); });
}

// The order counts: the suites further down pick rows by index, for instance 8 for the interaction
// editor. A row inserted in the middle would shift those choices, so add new ones at the end or
// adjust the indices.
const EditorCase kEditors[] = {
    { "World", "Worlds", &Run<winWorldEditor, &winWorldEditor::EditWorld>, { "txtName", "Name", "Name" },
        "World name is required.",
        { { "txtSystem", "System_Or_Galaxy", "System / Galaxy" },
            { "txtSummary", "Lore_Summary", "Lore Summary" } },
        nullptr, nullptr },
    { "Location", "Locations", &Run<winLocationEditor, &winLocationEditor::EditLocation>,
        { "txtLocationName", "Name", "Location Name" }, "Location name is required.",
        { { "txtGeography", "Geography", "Geography" }, { "txtClimate", "Climate", "Climate" },
            { "txtCulture", "Culture_Notes", "Culture Notes" } },
        "popupWorld", "World_ID" },
    { "Character", "Characters", &Run<winCharacterEditor, &winCharacterEditor::EditCharacter>,
        { "txtCharacterName", "Name", "Character Name" }, "Character name is required.",
        { { "txtRole", "Role", "Role" }, { "txtFaction", "Faction", "Faction" },
            { "txtPhysical", "Physical_Desc", "Physical Description" },
            { "txtCoreWound", "Core_Wound", "Profile" } },
        "popupHomeWorld", "Home_World_ID" },
    { "Timeline Event", "Timeline", &Run<winTimelineEditor, &winTimelineEditor::EditTimelineEvent>,
        { "txtTitle", "Event_Title", "Event Title" }, "Event title is required.",
        { { "txtDate", "Event_Date", "Event Date" }, { "txtDescription", "Description", "Description" } },
        nullptr, nullptr },
    { "Plot Point", "Plot_Points", &Run<winPlotPointEditor, &winPlotPointEditor::EditPlotPoint>,
        { "txtTitle", "Title", "Title" }, "Title is required.",
        { { "txtAct", "Act", "Act" }, { "txtPOV", "POV", "POV" }, { "txtSummary", "Summary", "Summary" } },
        nullptr, nullptr },
    { "Goal Entry", "Goals", &RunGoal, { "txtTitle", "Title", "Title" }, "A title is required.",
        { { "txtCategory", "Subcategory", "Subcategory" }, { "txtFocus", "Focus", "Owner / Scope" },
            { "txtSummary", "Summary", "Summary" }, { "txtDetails", "Details", "Details" } },
        nullptr, nullptr, "entry" },
    { "World Rule", "World_Rules", &Run<winWorldRuleEditor, &winWorldRuleEditor::EditWorldRule>,
        { "txtRuleName", "Rule_Name", "Rule Name" }, "Rule name is required.",
        { { "txtCategory", "Category", "Category" }, { "txtEffect", "Effect", "Effect" },
            { "txtLimitations", "Limitations", "Limitations" } },
        nullptr, nullptr },
    { "Inventory Item", "Inventory", &Run<winInventoryEditor, &winInventoryEditor::EditInventoryItem>,
        { "txtItem", "Item_Name", "Item Name" }, "Item name is required.",
        { { "txtOwner", "Owner", "Owner" }, { "txtLocation", "Location", "Location" },
            { "txtNotes", "Notes", "Notes" } },
        nullptr, nullptr },
    { "Interaction", "Interactions", &Run<winInteractionEditor, &winInteractionEditor::EditInteraction>,
        { "txtRelationship", "Relationship_Type", "Relationship" }, "Relationship description is required.",
        { { "txtStatus", "Status", "Status" } }, "popupCharacterA", "Char1_ID", nullptr, "Characters" },
    { "Other File", "Other_Files", &Run<winOtherFileEditor, &winOtherFileEditor::EditOtherFile>,
        { "txtFileName", "File_Name", "File Name" }, "File name is required.",
        { { "txtDescription", "Description", "Description" } }, nullptr, nullptr, "file entry", "Worlds",
        { "txtFilePath", "File_Path", "File Location" } },
};

// GoogleTest allows no blanks in a test name, so "Timeline Event" becomes "TimelineEvent". The
// results must differ from row to row, as duplicate names within a suite are rejected.
std::string CaseName(const ::testing::TestParamInfo<EditorCase>& info)
{
    std::string name;
    // The cast matters for characters outside ASCII: passing a negative char to isalnum is
    // undefined.
    for (const char* c = info.param.noun; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
}

// A control that does not exist gives false as well, because qobject_cast passes null through.
bool IsArea(QWidget* editor, const char* control)
{
    return qobject_cast<TextArea*>(editor->findChild<QWidget*>(control)) != nullptr;
}

// Joins the database fixture with one row of kEditors, and its helpers turn that row into SQL and
// expected texts. Suites derived from it run their own tests on a chosen subset of the rows.
class EditorProtocol : public EditorTest, public ::testing::WithParamInterface<EditorCase> {
protected:
    const EditorCase& E() const { return GetParam(); }
    QString Table() const { return E().table; }
    // For "save", the plot point editor gives "Unable to save plot point: ", while the goals row,
    // which has an errorNoun, gives "Unable to save entry: ".
    QString Prefix(const char* verb) const
    {
        const QString noun = E().errorNoun ? QString(E().errorNoun) : QString(E().noun).toLower();
        return QString("Unable to %1 %2: ").arg(verb, noun);
    }

    // A stored record: the name and each optional text with blanks around
    // them, the last optional text NULL.
    qint64 InsertRecord(const QString& name)
    {
        // Columns, marks and values grow in step, so that each "?" meets its own value. For the
        // world editor the result is INSERT INTO Worlds (Name, System_Or_Galaxy, Lore_Summary)
        // VALUES (?, ?, ?), with the name, " stored 0 " and NULL.
        QStringList columns { E().name.column }, marks { "?" };
        SqlParams values { name };
        if (E().alsoRequired.column) {
            columns << E().alsoRequired.column;
            marks << "?";
            values.emplace_back(QString(" stored required "));
        }
        for (size_t i = 0; i < E().texts.size(); ++i) {
            columns << E().texts[i].column;
            marks << "?";
            // An editor with a single optional text, such as the interaction editor, therefore
            // gets just the NULL and no " stored 0 ".
            if (i + 1 == E().texts.size())
                values.emplace_back(SqlNull);
            else
                values.emplace_back(QString(" stored %1 ").arg(i));
        }
        db->ExecuteSQL(
            QString("INSERT INTO %1 (%2) VALUES (%3)").arg(Table(), columns.join(", "), marks.join(", ")),
            values);
        return db->LastRowID();
    }
    // The column is pasted into the statement as SQL, so callers may pass a whole expression, as
    // StoredRow does. The ID is bound as a parameter.
    QString Column(qint64 id, const QString& column)
    {
        return Value(QString("SELECT %1 FROM %2 WHERE ID = ?").arg(column, Table()), { id });
    }
    // Asks SQLite for the storage class, which keeps NULL, an empty text and a number apart where
    // their values read as strings might look alike.
    QString TypeOf(qint64 id, const QString& column)
    {
        return Value(QString("SELECT typeof(%1) FROM %2 WHERE ID = ?").arg(column, Table()), { id });
    }
    // The highest ID belongs to the record just saved as long as SQLite numbers the rows upwards,
    // which it does for the small IDs used here.
    qint64 LastID() { return Value("SELECT MAX(ID) FROM " + Table()).toLongLong(); }
    // Every column the editor writes, quoted, so that NULL and '' differ.
    QString StoredRow(qint64 id)
    {
        // In SQLite, joining anything to NULL with || gives NULL, so one unquoted NULL would blank
        // out the whole row. quote() turns it into the word NULL and puts texts in quotes.
        QStringList columns { QString("quote(%1)").arg(E().name.column) };
        if (E().alsoRequired.column)
            columns << QString("quote(%1)").arg(E().alsoRequired.column);
        for (const TextColumn& t : E().texts)
            columns << QString("quote(%1)").arg(t.column);
        if (E().menuColumn)
            columns << QString("quote(%1)").arg(E().menuColumn);
        return Column(id, columns.join(" || '|' || "));
    }
    // Gives the second required text, where the editor has one, a value to save.
    void FillAlsoRequired(QWidget* w)
    {
        if (E().alsoRequired.control)
            SetTextOf(w, E().alsoRequired.control, " also required ");
    }
};

// An ID of 0 asks for a new record. Cancel must then return false and leave the table empty.
TEST_P(EditorProtocol, NewRecordOpensEmptyUnderItsTitle)
{
    const bool saved = E().run(db, 0, [&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), QString("New ") + E().noun);
        EXPECT_EQ(TextOf(w, E().name.control), "");
        for (const TextColumn& t : E().texts)
            EXPECT_EQ(TextOf(w, t.control), "") << t.control;
        if (E().menu) {
            PopupMenu* menu = MenuOf(w, E().menu);
            // The table behind the menu has no rows in this test, so the one row left is
            // "Unassigned", whose tag 0 stands for no reference.
            ASSERT_EQ(menu->RowCount(), 1);
            EXPECT_EQ(menu->RowTextAt(0), "Unassigned");
            EXPECT_EQ(menu->RowTagAt(0), 0);
            EXPECT_EQ(menu->SelectedRowIndex(), 0);
        }
        Press(w, "btnCancel");
    });
    EXPECT_FALSE(saved);
    EXPECT_EQ(Count(Table()), 0);
    EXPECT_TRUE(Messages().isEmpty());
}

// Covers three outcomes in one save: texts lose the blanks at their ends, a text left empty
// becomes an empty string, and a menu left on "Unassigned" becomes NULL.
TEST_P(EditorProtocol, SaveStoresTrimmedTextsEmptyStringsAndNull)
{
    const QString typedName = "  Ash  Vale \t";
    QStringList typed;
    const bool saved = E().run(db, 0, [&](QWidget* w) {
        SetTextOf(w, E().name.control, typedName);
        FillAlsoRequired(w);
        for (size_t i = 0; i < E().texts.size(); ++i) {
            const char* control = E().texts[i].control;
            QString value;
            if (i > 0) // the first optional text stays empty
                value = IsArea(w, control) ? QString("\n  line %1\n\tinner  \n ").arg(i)
                                           : QString("  v%1 ").arg(i);
            typed << value;
            SetTextOf(w, control, value);
        }
        Press(w, "btnSave");
        EXPECT_FALSE(w->isVisible());
        // The controls keep what was typed; only the stored values are trimmed.
        EXPECT_EQ(TextOf(w, E().name.control), typedName);
    });
    ASSERT_TRUE(saved);
    ASSERT_EQ(Count(Table()), 1);
    const qint64 id = LastID();
    // The two blanks inside the name stay; those at its ends and the tab are gone.
    EXPECT_EQ(Column(id, E().name.column), "Ash  Vale");
    if (E().alsoRequired.column) {
        EXPECT_EQ(Column(id, E().alsoRequired.column), "also required");
    }
    for (size_t i = 0; i < E().texts.size(); ++i) {
        const char* column = E().texts[i].column;
        // The first optional text was left empty, so this is where an empty string is told from
        // NULL.
        EXPECT_EQ(TypeOf(id, column), "text") << column;
        EXPECT_EQ(Column(id, column), typed[int(i)].trimmed()) << column;
    }
    if (E().menuColumn) {
        EXPECT_EQ(TypeOf(id, E().menuColumn), "null");
    }
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_P(EditorProtocol, EditShowsTheStoredRecordAndSavesOverIt)
{
    db->ExecuteSQL(QString("INSERT INTO %1 (Name) VALUES ('Orrin')").arg(E().menuTable));
    const qint64 world = db->LastRowID();
    const qint64 id = InsertRecord("  Kestrel ");
    // Counted rather than taken as 1, because the world editor's own table is also the one that
    // received "Orrin" above and so holds two rows.
    const int rows = Count(Table());

    const bool saved = E().run(db, id, [&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), QString("Edit ") + E().noun);
        EXPECT_EQ(TextOf(w, E().name.control), "  Kestrel "); // as stored
        // Stops before the last text, which InsertRecord stored as NULL and which is checked on
        // its own below.
        for (size_t i = 0; i + 1 < E().texts.size(); ++i)
            EXPECT_EQ(TextOf(w, E().texts[i].control), QString(" stored %1 ").arg(i));
        EXPECT_EQ(TextOf(w, E().texts.back().control), ""); // NULL
        if (E().alsoRequired.control) {
            EXPECT_EQ(TextOf(w, E().alsoRequired.control), " stored required ");
        }
        SetTextOf(w, E().name.control, " Kestrel Two ");
        if (E().menu) {
            PopupMenu* menu = MenuOf(w, E().menu);
            // "Unassigned" and "Orrin". The stored reference is still NULL, so row 0 is selected
            // until the test picks row 1.
            ASSERT_EQ(menu->RowCount(), 2);
            EXPECT_EQ(menu->SelectedRowIndex(), 0);
            menu->SetSelectedRowIndex(1);
        }
        Press(w, "btnSave");
    });
    ASSERT_TRUE(saved);
    EXPECT_EQ(Count(Table()), rows);
    EXPECT_EQ(Column(id, E().name.column), "Kestrel Two");
    // The texts left alone keep their blanks, and NULL stays NULL.
    if (E().texts.size() > 1) {
        // With a single optional text the first is also the last, which is NULL, so there are no
        // blanks to check.
        EXPECT_EQ(Column(id, E().texts.front().column), " stored 0 ");
    }
    EXPECT_EQ(TypeOf(id, E().texts.back().column), "null");
    if (!E().menuColumn)
        return;
    // The reference must be stored as a number, not as its digits in a text.
    EXPECT_EQ(TypeOf(id, E().menuColumn), "integer");
    EXPECT_EQ(Column(id, E().menuColumn).toLongLong(), world);

    // Choosing "Unassigned" again stores NULL, not 0.
    EXPECT_TRUE(E().run(db, id, [&](QWidget* w) {
        // The reference saved by the first run has to select its row when the record is opened
        // again.
        EXPECT_EQ(MenuOf(w, E().menu)->SelectedRowIndex(), 1);
        MenuOf(w, E().menu)->SetSelectedRowIndex(0);
        Press(w, "btnSave");
    }));
    EXPECT_EQ(TypeOf(id, E().menuColumn), "null");
}

// What the user left alone is written back as stored, byte for byte, whatever
// the control made of it; a changed name is trimmed all the same.
TEST_P(EditorProtocol, AFieldLeftAloneKeepsWhatIsStored)
{
    // These are SQL expressions, pasted into the UPDATE below and not bound, because the blob and
    // the invalid UTF-8 could not be passed as a QString. The others hold what a text control may
    // change on the way through: blanks at the ends, no-break spaces, line and paragraph
    // separators, and mixed line ends.
    const char* const stored[] = {
        "' blanks  '",
        "'no' || char(160) || 'break'",
        "'line' || char(8232) || 'paragraph' || char(8233) || 'end'",
        "'crlf' || char(13, 10) || 'cr' || char(13) || 'lf' || char(10)",
        "X'41004201'", // a blob
        "CAST(X'41FF42' AS TEXT)", // no valid UTF-8
        "NULL",
    };
    db->ExecuteSQL(QString("INSERT INTO %1 (Name) VALUES ('Orrin')").arg(E().menuTable));
    const qint64 id = InsertRecord(QString::fromUtf8("  Kestrel\u00a0 "));
    if (E().menuColumn) {
        // A reference to a world that is gone, which the menu can not show.
        db->ExecuteSQL("PRAGMA foreign_keys = OFF");
        db->ExecuteSQL(QString("UPDATE %1 SET %2 = 999 WHERE ID = ?").arg(Table(), E().menuColumn), { id });
        db->ExecuteSQL("PRAGMA foreign_keys = ON");
    }
    QStringList columns { E().name.column };
    if (E().alsoRequired.column)
        columns << E().alsoRequired.column;
    for (const TextColumn& t : E().texts)
        columns << t.column;
    if (E().menuColumn)
        columns << E().menuColumn;
    // Compares storage class and bytes of each column the editor writes. hex() alone is not
    // enough: it gives the same digits for a blob and a text of equal bytes, and nothing for both
    // NULL and an empty text. The stored blob reads "blob:41004201" here.
    const auto bytes = [&] {
        QStringList each;
        for (const QString& column : columns)
            each << QString("typeof(%1) || ':' || hex(%1)").arg(column);
        return Column(id, each.join(" || '|' || "));
    };

    for (const char* value : stored) {
        SCOPED_TRACE(value);
        QStringList sets;
        for (const TextColumn& t : E().texts)
            sets << QString("%1 = %2").arg(t.column, value);
        // All optional texts take the same value at once, so single-line fields and text areas
        // meet each of the cases. The name and any second required text keep what InsertRecord
        // gave them.
        db->ExecuteSQL(QString("UPDATE %1 SET %2 WHERE ID = ?").arg(Table(), sets.join(", ")), { id });
        const QString before = bytes();
        // Nothing is touched before Save. It must still report success, yet leave type and bytes
        // of each column as they were.
        EXPECT_TRUE(E().run(db, id, [&](QWidget* w) { Press(w, "btnSave"); }));
        EXPECT_EQ(bytes(), before);
    }

    // A snapshot of everything but the name, which comes first in the list. By now the optional
    // texts hold NULL, the last value of the loop, and a menu column still points at the missing
    // row.
    const QString others = [&] {
        QStringList rest = columns.mid(1);
        return Column(id, "quote(" + rest.join(") || '|' || quote(") + ")");
    }();
    EXPECT_TRUE(E().run(db, id, [&](QWidget* w) {
        // The changed name loses the blank in front and the tab behind, while the no-break space
        // inside it stays.
        SetTextOf(w, E().name.control, QString::fromUtf8(" Wren\u00a0Two\t"));
        Press(w, "btnSave");
    }));
    EXPECT_EQ(Column(id, E().name.column), QString::fromUtf8("Wren\u00a0Two"));
    EXPECT_EQ(Column(id, "quote(" + columns.mid(1).join(") || '|' || quote(") + ")"), others);
    EXPECT_TRUE(Messages().isEmpty());
}

// A text the user typed keeps every character it shows; only its ends are
// trimmed.
TEST_P(EditorProtocol, ATypedTextKeepsEveryCharacterItShows)
{
    // QTextDocument::toPlainText() gives an ordinary blank for a no-break space and a line feed
    // for U+2028, so a text area read that way would fail here. The pair of a blank and a no-break
    // space shows that neither is merged into the other.
    const QString typed = QString::fromUtf8("  a\u00a0b\u2028c \u00a0d  ");
    const QString kept = QString::fromUtf8("a\u00a0b\u2028c \u00a0d");
    EXPECT_TRUE(E().run(db, 0, [&](QWidget* w) {
        SetTextOf(w, E().name.control, typed);
        FillAlsoRequired(w);
        for (const TextColumn& t : E().texts)
            SetTextOf(w, t.control, typed);
        Press(w, "btnSave");
    }));
    const qint64 id = LastID();
    EXPECT_EQ(Column(id, E().name.column), kept);
    for (const TextColumn& t : E().texts)
        EXPECT_EQ(Column(id, t.column), kept) << t.column;
}

// Goes through a refused save and a good one in the same window, which shows that the refusal
// loses no input and does not block the next try.
TEST_P(EditorProtocol, EmptyNameIsRefusedAndTakesTheFocus)
{
    const bool saved = E().run(db, 0, [&](QWidget* w) {
        // A name of nothing but blanks and tabs is empty once trimmed, so it counts as missing.
        SetTextOf(w, E().name.control, "  \t  ");
        SetTextOf(w, E().texts.front().control, "kept");
        Press(w, "btnSave");
        EXPECT_EQ(Messages(), QStringList { E().requiredMessage });
        EXPECT_EQ(w->focusWidget(), w->findChild<QWidget*>(E().name.control));
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(Count(Table()), 0);
        EXPECT_EQ(TextOf(w, E().texts.front().control), "kept");

        SetTextOf(w, E().name.control, "Bo");
        // Comes after the refusal was checked, because an editor with a second required text would
        // otherwise still have that one empty when Return saves.
        FillAlsoRequired(w);
        Key(w, Qt::Key_Return); // the name field has the focus
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(Count(Table()), 1);
    // Still the message of the first try: the successful save must not add another.
    EXPECT_EQ(Messages().size(), 1);
}

// Leaves each editor in three ways, with a new and with a stored record. The single row and its
// name must be the same after all of these runs.
TEST_P(EditorProtocol, CancelEscapeAndClosingWriteNothing)
{
    const struct {
        const char* way;
        ModalAction leave;
    } ways[] = {
        { "Cancel", [](QWidget* w) { Press(w, "btnCancel"); } },
        { "Escape", [](QWidget* w) { Key(w, Qt::Key_Escape); } },
        { "closing the window", [](QWidget* w) { w->close(); } },
    };
    const qint64 id = InsertRecord("Original");
    for (const auto& way : ways) {
        for (const qint64 recordID : { qint64(0), id }) {
            const bool saved = E().run(db, recordID, [&](QWidget* w) {
                SetTextOf(w, E().name.control, "Changed");
                way.leave(w);
                EXPECT_FALSE(w->isVisible()) << way.way;
            });
            EXPECT_FALSE(saved) << way.way;
            EXPECT_EQ(Count(Table()), 1) << way.way;
            EXPECT_EQ(Column(id, E().name.column), "Original") << way.way;
        }
    }
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_P(EditorProtocol, SaveErrorKeepsTheInputAndAnotherSaveRetries)
{
    // The insert names a column that is gone while the window is open.
    const QString lastColumn = E().texts.back().column;
    const bool saved = E().run(db, 0, [&](QWidget* w) {
        SetTextOf(w, E().name.control, " Wren ");
        FillAlsoRequired(w);
        // Done from inside the action, once the window is open, so that opening succeeds and the
        // save is what fails.
        db->ExecuteSQL(QString("ALTER TABLE %1 RENAME COLUMN %2 TO Renamed").arg(Table(), lastColumn));
        Press(w, "btnSave");
        // The whole message is compared: the editor's prefix followed by SQLite's own text for the
        // missing column.
        EXPECT_EQ(Messages(),
            QStringList {
                Prefix("save") + QString("table %1 has no column named %2").arg(Table(), lastColumn) });
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(TextOf(w, E().name.control), " Wren ");

        db->ExecuteSQL(QString("ALTER TABLE %1 RENAME COLUMN Renamed TO %2").arg(Table(), lastColumn));
        Press(w, "btnSave"); // an insert again, not an update of row 0
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(Count(Table()), 1);
    EXPECT_EQ(Column(LastID(), E().name.column), "Wren");

    // A failed update, then Cancel: false, and the row as it was. Another
    // program holds the file from after the load until the window closes.
    const qint64 id = LastID();
    EXPECT_FALSE(E().run(db, id, [&](QWidget* w) {
        // Taken inside the action, so the record has already been loaded. The lock is released
        // when the action ends, after Cancel, and the row can be read again below.
        HeldLock lock(db, PathFor("story.Fablary"));
        SetTextOf(w, E().name.control, "Changed");
        Press(w, "btnSave");
        EXPECT_TRUE(w->isVisible());
        Press(w, "btnCancel");
    }));
    // Looks at the last message because the one from the failed insert is still in the list.
    EXPECT_EQ(Messages().last(), Prefix("save") + "database is locked");
    EXPECT_EQ(Column(id, E().name.column), "Wren");
}

// A text the table would keep otherwise (its column declared INTEGER by the
// program that made it, so that "007" is kept as 7) is refused naming the
// field by the caption the window shows for it, fields that sit side by side
// too (the plot point's Act and POV); nothing is stored.
TEST_P(EditorProtocol, ARefusedValueIsNamedByItsFieldsCaption)
{
    // Takes in every text the editor stores, required ones included, since a refusal can fall on
    // any of them.
    std::vector<TextColumn> fields { E().name };
    if (E().alsoRequired.column)
        fields.push_back(E().alsoRequired);
    fields.insert(fields.end(), E().texts.begin(), E().texts.end());
    // Starts from the table's own CREATE statement, so the altered table differs from the real one
    // in a single column type.
    const QString made = Value("SELECT sql FROM sqlite_schema WHERE name = ?", { Table() });
    for (const TextColumn& field : fields) {
        SCOPED_TRACE(field.column);
        QString retyped = made;
        // The word boundaries keep the match to the whole column name: "Title TEXT" is not found
        // inside "Event_Title TEXT", because an underscore counts as a word character. For the act
        // field, "Act TEXT" becomes "Act INTEGER".
        retyped.replace(QRegularExpression(QString("\\b%1 TEXT\\b").arg(field.column)),
            QString("%1 INTEGER").arg(field.column));
        // If the pattern matched nothing, the table would keep its TEXT column and the case would
        // prove nothing about refusals.
        ASSERT_NE(retyped, made);
        // Each round builds the table anew from the original statement, so the column changed in
        // the round before is TEXT again.
        db->ExecuteSQL("DROP TABLE " + Table());
        db->ExecuteSQL(retyped);
        Messages().clear();
        EXPECT_FALSE(E().run(db, 0, [&](QWidget* w) {
            SetTextOf(w, E().name.control, "Wren");
            FillAlsoRequired(w);
            // Written last, so that it replaces the ordinary value when the field under test is
            // itself a required one. An INTEGER column turns "007" into 7, which no longer matches
            // what was entered.
            SetTextOf(w, field.control, "007");
            Press(w, "btnSave");
            EXPECT_EQ(Messages(),
                QStringList { Prefix("save") + "The value of \"" + field.caption
                    + "\" could not be stored as entered." });
            EXPECT_TRUE(w->isVisible());
            Press(w, "btnCancel");
        }));
        EXPECT_EQ(Count(Table()), 0);
    }
}

TEST_P(EditorProtocol, SavingARecordThatIsGoneKeepsTheWindowOpen)
{
    // Deleted elsewhere while the editor is open, or never there at all;
    // with a change, or with nothing to write.
    const struct {
        bool change;
        bool stored;
    } cases[] = { { true, true }, { true, false }, { false, true } };
    // The first case edits a record that is deleted while the window is open, the second opens an
    // ID that had no row to begin with, and the third presses Save without a change. Even that
    // save has to notice that the row is gone.
    for (const auto [change, stored] : cases) {
        SCOPED_TRACE(
            std::string(change ? "changed" : "unchanged") + (stored ? ", deleted" : ", never there"));
        Messages().clear();
        const qint64 id = InsertRecord("Doomed");
        const bool saved = E().run(db, stored ? id : qint64(987654), [&](QWidget* w) {
            // In the "never there" case this removes the row inserted above, which the editor did
            // not open, so the final count is 0 in each case.
            db->ExecuteSQL("DELETE FROM " + Table() + " WHERE ID = ?", { id });
            if (change) {
                SetTextOf(w, E().name.control, "Still wanted");
                // A window opened for an ID without a row has no stored value for the second
                // required text, so it is filled in to let Save get as far as the database.
                FillAlsoRequired(w);
            }
            const QString shown = TextOf(w, E().name.control);
            Press(w, "btnSave");
            EXPECT_EQ(Messages(), QStringList { Prefix("save") + "The record no longer exists." });
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(TextOf(w, E().name.control), shown);
            Press(w, "btnCancel");
        });
        EXPECT_FALSE(saved);
        EXPECT_EQ(Count(Table()), 0);
    }
}

// Save would write what the window shows in place of what it could not read
// (empty texts, NULL references) over the stored row, so a record whose load
// fails opens no editor at all.
TEST_P(EditorProtocol, ALoadErrorIsShownAndNoEditorOpens)
{
    if (E().menu) {
        // The first row of an empty table gets ID 1, which is the reference written to the record
        // below.
        db->ExecuteSQL(QString("INSERT INTO %1 (Name) VALUES ('Orrin')").arg(E().menuTable));
    }
    const qint64 id = InsertRecord("Unreadable");
    if (E().menu) {
        db->ExecuteSQL(QString("UPDATE %1 SET %2 = 1 WHERE ID = ?").arg(Table(), E().menuColumn), { id });
    }
    // Taken while the record can still be read, to be compared after each fault.
    const QString stored = StoredRow(id);
    const QString lastColumn = E().texts.back().column;

    // One way to make a record unreadable, with the step that reverses it and the text expected
    // after the editor's load prefix.
    struct Fault {
        const char* what;
        std::function<void()> fail; // makes the record unreadable until its undo
        std::function<void()> undo;
        QString message;
    };
    // Declared outside the faults because one function takes the lock and another releases it, so
    // it has to outlive both calls.
    std::unique_ptr<HeldLock> lock;
    const Fault faults[] = {
        { "the file locked by another program",
            [&] { lock = std::make_unique<HeldLock>(db, PathFor("story.Fablary")); }, [&] { lock.reset(); },
            "database is locked" },
        { "a column gone",
            [&] {
                db->ExecuteSQL(
                    QString("ALTER TABLE %1 RENAME COLUMN %2 TO Renamed").arg(Table(), lastColumn));
            },
            [&] {
                db->ExecuteSQL(
                    QString("ALTER TABLE %1 RENAME COLUMN Renamed TO %2").arg(Table(), lastColumn));
            },
            "no such column: " + lastColumn },
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        Messages().clear();
        fault.fail();
        EXPECT_FALSE(E().run(db, id, kNoWindow));
        // Undone before the checks, since StoredRow and Count read the same file and column that
        // the fault made unreadable. It also keeps a failed ASSERT from leaving the fault in
        // place.
        fault.undo();
        // The record's own message first; a menu read in the same request
        // may report after it.
        ASSERT_FALSE(Messages().isEmpty());
        EXPECT_EQ(Messages().first(), Prefix("load") + fault.message);
        EXPECT_EQ(StoredRow(id), stored);
        EXPECT_EQ(Count(Table()), 1);
    }

    // Readable again: the editor opens with the stored record.
    Messages().clear();
    // Shows that the refusals above came from the faults alone: the same record opens once they
    // are undone.
    EXPECT_FALSE(E().run(db, id, [&](QWidget* w) {
        EXPECT_EQ(TextOf(w, E().name.control), "Unreadable");
        Press(w, "btnCancel");
    }));
    EXPECT_TRUE(Messages().isEmpty());
}

// With a null database Save can neither store nor report anything, so the window has to stay open
// without a message and leave Cancel to close it.
TEST_P(EditorProtocol, WithoutADatabaseOnlyCancelCloses)
{
    const bool saved = E().run(nullptr, 0, [&](QWidget* w) {
        SetTextOf(w, E().name.control, "Nowhere");
        Press(w, "btnSave");
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(Messages().isEmpty());
        if (E().menu) {
            // No worlds or characters can be read without a database, which leaves the
            // "Unassigned" row.
            EXPECT_EQ(MenuOf(w, E().menu)->RowCount(), 1);
        }
        Press(w, "btnCancel");
    });
    EXPECT_FALSE(saved);
    EXPECT_EQ(Count(Table()), 0);
}

// Repeats each TEST_P above for each row of kEditors, so a test must hold for editors with and
// without a menu or a second required text.
INSTANTIATE_TEST_SUITE_P(Editors, EditorProtocol, ::testing::ValuesIn(kEditors), CaseName);

// ---- the text areas of every editor that has one ----

class TextAreaKeys : public EditorProtocol { };

// Shift+Enter typed in a text area is stored as the line feed Enter gives;
// a line separator that was stored in the same text stays as it was.
TEST_P(TextAreaKeys, ShiftEnterIsStoredAsALineFeed)
{
    const QString stored = QStringLiteral("line\u2028kept");
    const qint64 id = InsertRecord("Kestrel");
    // Every optional text gets the separator, single-line fields too, so that those not typed into
    // can be checked for staying unchanged.
    for (const TextColumn& t : E().texts)
        db->ExecuteSQL(QString("UPDATE %1 SET %2 = ? WHERE ID = ?").arg(Table(), t.column), { stored, id });
    // Remembers which columns were edited in a text area; the rest are expected back exactly as
    // stored.
    QStringList areas;
    EXPECT_TRUE(E().run(db, id, [&](QWidget* w) {
        for (const TextColumn& t : E().texts) {
            auto* area = w->findChild<TextArea*>(t.control);
            if (!area)
                continue;
            areas << t.column;
            EXPECT_EQ(area->Text(), stored);
            area->setFocus();
            // Typing has to start after the loaded text, or the expected value at the end would
            // not match.
            area->moveCursor(QTextCursor::End);
            QTest::keyClick(area, Qt::Key_Return, Qt::ShiftModifier);
            QTest::keyClicks(area, "more");
            // Key_Enter with the keypad modifier is the numeric pad's key, which Qt reports
            // separately from Key_Return.
            QTest::keyClick(area, Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
            QTest::keyClicks(area, "last");
        }
        EXPECT_TRUE(w->isVisible()); // neither key pressed Save
        Press(w, "btnSave");
    }));
    // Without a text area the loop would type nothing and the test would pass for no reason, so an
    // editor without one must not be listed for this suite.
    ASSERT_FALSE(areas.isEmpty());
    for (const TextColumn& t : E().texts) {
        const QString expected = areas.contains(t.column) ? stored + QStringLiteral("\nmore\nlast") : stored;
        EXPECT_EQ(Column(id, t.column), expected) << t.column;
    }
    EXPECT_TRUE(Messages().isEmpty());
}

// The interaction editor has no text area.
INSTANTIATE_TEST_SUITE_P(Editors, TextAreaKeys,
    ::testing::Values(kEditors[0], kEditors[1], kEditors[2], kEditors[3], kEditors[4], kEditors[5],
        kEditors[6], kEditors[7], kEditors[9]),
    CaseName);

// ---- the world menu of the location and character editors ----

class WorldMenu : public EditorProtocol { };

TEST_P(WorldMenu, ListsWorldsByNameWithTheirIDsAndSelectsTheStoredOne)
{
    // Inserted out of name order, with names that differ just in case, two that are equal, and an
    // ID too large for 32 bits.
    const struct {
        qint64 id;
        const char* name;
    } worlds[] = { { 3, "beta" }, { 4, "Alpha" }, { 5, "alpha" }, { 6, "Zed" }, { 7, "Zed" },
        { 5000000000, "Far" } };
    for (const auto& world : worlds)
        db->ExecuteSQL("INSERT INTO Worlds (ID, Name) VALUES (?, ?)", { world.id, world.name });
    const qint64 id = InsertRecord("Placed");
    db->ExecuteSQL(
        QString("UPDATE %1 SET %2 = ? WHERE ID = ?").arg(Table(), E().menuColumn), { 5000000000LL, id });

    const bool saved = E().run(db, id, [&](QWidget* w) {
        PopupMenu* menu = MenuOf(w, E().menu);
        QStringList rows;
        QList<qint64> tags;
        for (int row = 0; row < menu->RowCount(); ++row) {
            rows << menu->RowTextAt(row);
            tags << menu->RowTagAt(row);
        }
        // SQLite's own comparison: capitals before small letters.
        EXPECT_EQ(rows, (QStringList { "Unassigned", "Alpha", "Far", "Zed", "Zed", "alpha", "beta" }));
        // The tags follow the sorted rows, so the two worlds named "Zed" can be told apart by
        // their IDs 6 and 7.
        EXPECT_EQ(tags, (QList<qint64> { 0, 4, 5000000000, 6, 7, 5, 3 }));
        // "Unassigned" is row 0 and "Alpha" row 1, so "Far", the stored world, is row 2.
        EXPECT_EQ(menu->SelectedRowIndex(), 2);
        // The menu is left alone, so the large ID has to come through the load and the save
        // without losing digits.
        SetTextOf(w, E().name.control, "Placed again");
        Press(w, "btnSave");
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(Column(id, E().menuColumn), "5000000000");
}

// A world that is gone shows as "Unassigned"; the stored reference stays
// until the user chooses a row, "Unassigned" too.
TEST_P(WorldMenu, AWorldThatIsGoneShowsAsUnassignedAndStaysUntilTheUserChooses)
{
    db->ExecuteSQL("INSERT INTO Worlds (Name) VALUES ('Present')");
    const qint64 id = InsertRecord("Stray");
    // Needed to store a reference to world 777, which does not exist; enforcement is back on
    // before the editor saves.
    db->ExecuteSQL("PRAGMA foreign_keys = OFF");
    db->ExecuteSQL(QString("UPDATE %1 SET %2 = 777 WHERE ID = ?").arg(Table(), E().menuColumn), { id });
    db->ExecuteSQL("PRAGMA foreign_keys = ON");

    EXPECT_TRUE(E().run(db, id, [&](QWidget* w) {
        EXPECT_EQ(MenuOf(w, E().menu)->RowCount(), 2);
        EXPECT_EQ(MenuOf(w, E().menu)->SelectedRowIndex(), 0);
        // Changing another field must not make the save write the menu's "Unassigned" over the
        // stored 777.
        SetTextOf(w, E().name.control, "Stray, renamed");
        Press(w, "btnSave");
    }));
    EXPECT_EQ(Column(id, E().menuColumn), "777");

    EXPECT_TRUE(E().run(db, id, [&](QWidget* w) {
        PopupMenu* menu = MenuOf(w, E().menu);
        // Down and up again end on the row shown at the start, but the user has now chosen it, so
        // this save stores NULL. Comparing the selected row before and after would miss that
        // choice.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Up);
        EXPECT_EQ(menu->SelectedRowIndex(), 0);
        Press(w, "btnSave");
    }));
    EXPECT_EQ(TypeOf(id, E().menuColumn), "null");
    EXPECT_TRUE(Messages().isEmpty());
}

// Rows 1 and 2 are the location and character editors, whose menus list worlds. The interaction
// editor's menu lists characters, so tests that insert into Worlds would not fit it.
INSTANTIATE_TEST_SUITE_P(Editors, WorldMenu, ::testing::Values(kEditors[1], kEditors[2]), CaseName);

// ---- the reference menus of the location, character and interaction editors ----

class ReferenceMenu : public EditorProtocol { };

// A menu that failed to load would save its record's reference as NULL (or
// as nothing chosen for a new record): the editor opens only with every menu
// read, for a new record as for a stored one.
TEST_P(ReferenceMenu, AFailedMenuQueryIsShownAndNoEditorOpens)
{
    db->ExecuteSQL(QString("INSERT INTO %1 (Name) VALUES ('Orrin')").arg(E().menuTable));
    const qint64 id = InsertRecord("Placed");
    db->ExecuteSQL(QString("UPDATE %1 SET %2 = 1 WHERE ID = ?").arg(Table(), E().menuColumn), { id });
    const QString stored = StoredRow(id);
    // The record's own table stays readable, so a failure to open the editor comes from the menu's
    // query.
    db->ExecuteSQL(QString("ALTER TABLE %1 RENAME TO Elsewhere").arg(E().menuTable));

    for (const qint64 recordID : { id, qint64(0) }) {
        SCOPED_TRACE(recordID == 0 ? "new" : "stored");
        Messages().clear();
        EXPECT_FALSE(E().run(db, recordID, kNoWindow));
        ASSERT_FALSE(Messages().isEmpty());
        // More than one message may be reported, and each has to be the same. The noun here is the
        // menu's table in small letters, not the editor's: "Unable to load characters: no such
        // table: Characters".
        for (const QString& message : Messages())
            EXPECT_EQ(message,
                QString("Unable to load %1: no such table: %2")
                    .arg(QString(E().menuTable).toLower(), E().menuTable));
        // Neither the refused new record nor the refused stored one may add a row or change the
        // existing one.
        EXPECT_EQ(Count(Table()), 1);
        EXPECT_EQ(StoredRow(id), stored);
    }
}

// Row 8 is the interaction editor, whose menu is read from Characters; rows 1 and 2 read Worlds.
INSTANTIATE_TEST_SUITE_P(
    Editors, ReferenceMenu, ::testing::Values(kEditors[1], kEditors[2], kEditors[8]), CaseName);

} // namespace
