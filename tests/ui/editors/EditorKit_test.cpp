// What the kit gives every editor beyond the save protocol: the keys, long
// texts, record IDs of any value, and the lent database.
#include "ui/editors/EditorTestSupport.h"
#include "ui/editors/winLocationEditor.h"
#include "ui/editors/winWorldEditor.h"

using namespace zf;
using namespace zf::test;

namespace {

using EditorKit = EditorTest;

// Each case fills in the name, so that Save can succeed, then presses Return in one control. The
// record count is read anew for each case because the saving cases leave their rows behind.
TEST_F(EditorKit, ReturnPressesSaveOnlyOutsideTextAreas)
{
    const struct {
        const char* focus;
        bool saves;
    } cases[] = {
        { "txtName", true }, { "txtSystem", true },
        { "btnCancel", true }, // a focused Cancel does not take Return for itself
        { "btnSave", true }, { "txtSummary", false }, // a new line instead
    };
    for (const auto& c : cases) {
        const int before = Count("Worlds");
        winWorldEditor editor;
        // The first callable acts on the open window and the second opens it; the result is what
        // EditWorld returned.
        const bool saved = RunModal(
            [&](QWidget* w) {
                editor.txtName()->SetText("Return");
                QWidget* target = w->findChild<QWidget*>(c.focus);
                target->setFocus();
                QTest::keyClick(target, Qt::Key_Return);
                if (!c.saves) {
                    EXPECT_TRUE(w->isVisible()) << c.focus;
                    EXPECT_EQ(editor.txtSummary()->Text(), "\n");
                    // Return left the window open here, so the action has to close it itself for
                    // the modal call to return.
                    Press(w, "btnCancel");
                }
            },
            [&] { return editor.EditWorld(db, 0); });
        EXPECT_EQ(saved, c.saves) << c.focus;
        EXPECT_EQ(Count("Worlds"), before + (c.saves ? 1 : 0)) << c.focus;
    }

    // The same from the world menu of a location.
    winLocationEditor editor;
    EXPECT_TRUE(RunModal(
        [&](QWidget*) {
            editor.txtLocationName()->SetText("Harbour");
            // Return on the focused menu has to save the location too, with no world chosen.
            editor.popupWorld()->setFocus();
            QTest::keyClick(editor.popupWorld(), Qt::Key_Return);
        },
        [&] { return editor.EditLocation(db, 0); }));
    EXPECT_EQ(Count("Locations"), 1);
}

TEST_F(EditorKit, TabTypesATabOnlyInTextAreas)
{
    winWorldEditor editor;
    RunModal(
        [&](QWidget* w) {
            w->activateWindow();
            // QApplication::focusWidget() reports a widget of the active window, so the focus
            // checks below need the window to be active first.
            ASSERT_TRUE(QTest::qWaitForWindowActive(w));
            editor.txtSummary()->setFocus();
            QTest::keyClick(editor.txtSummary(), Qt::Key_Tab);
            EXPECT_EQ(editor.txtSummary()->Text(), "\t");
            EXPECT_EQ(QApplication::focusWidget(), editor.txtSummary());

            editor.txtName()->setFocus();
            QTest::keyClick(editor.txtName(), Qt::Key_Tab);
            EXPECT_EQ(editor.txtName()->Text(), "");
            EXPECT_EQ(QApplication::focusWidget(), editor.txtSystem());
            Press(w, "btnCancel");
        },
        [&] { return editor.EditWorld(db, 0); });
}

TEST_F(EditorKit, LongTextsAreStoredWhole)
{
    // 40000 characters exceed the 32767 that a QLineEdit accepts by default. The name goes in
    // through insert(), where such a limit would cut it short.
    const QString name(40000, QChar(u'n'));
    const QString summary = QString(100000, QChar(u's'));
    winWorldEditor editor;
    EXPECT_TRUE(RunModal(
        [&](QWidget* w) {
            editor.txtName()->setFocus();
            editor.txtName()->insert(name); // as typed or pasted
            editor.txtSummary()->SetText(summary);
            Press(w, "btnSave");
        },
        [&] { return editor.EditWorld(db, 0); }));
    // SQLite counts the characters itself, so a text cut on its way to the table shows up as a
    // smaller number.
    EXPECT_EQ(Value("SELECT length(Name) FROM Worlds"), "40000");
    EXPECT_EQ(Value("SELECT length(Lore_Summary) FROM Worlds"), "100000");
}

// A long line without a place to break it opens wrapping anywhere, and Save
// stores exactly what was loaded plus what the user typed.
TEST_F(EditorKit, ALongLineWithoutBreaksIsSavedAsLoaded)
{
    // Each repeat is five characters but six UTF-16 units, since the last one needs a surrogate
    // pair. The whole line is 300000 units without a blank, and cutting or wrapping it must not
    // split a pair.
    const QString line
        = (QStringLiteral("abc\u00e9") + QString::fromUtf8("\xF0\x9F\x90\x89")).repeated(50000);
    db->ExecuteSQL("INSERT INTO Worlds (ID, Name, Lore_Summary) VALUES (3, 'Reach', ?)", { line });
    winWorldEditor editor;
    EXPECT_TRUE(RunModal(
        [&](QWidget* w) {
            EXPECT_EQ(editor.txtSummary()->wordWrapMode(), QTextOption::WrapAnywhere);
            EXPECT_EQ(editor.txtSummary()->Text(), line);
            editor.txtSummary()->setFocus();
            // The cursor goes to the end first, so that the typed "!" follows the loaded text and
            // the stored value can be compared with line + "!".
            editor.txtSummary()->moveCursor(QTextCursor::End);
            QTest::keyClicks(editor.txtSummary(), "!");
            Press(w, "btnSave");
        },
        [&] { return editor.EditWorld(db, 3); }));
    EXPECT_EQ(Value("SELECT Lore_Summary FROM Worlds WHERE ID = 3"), line + u'!');
}

TEST_F(EditorKit, AnyRecordIDOtherThanZeroEditsThatRow)
{
    // Zero stands for a new record, so a negative ID must still mean an existing row. The second
    // value does not fit in 32 bits: cut to them, 5000000000 would become 705032704 and miss its
    // row.
    for (const qint64 id : { qint64(-5), qint64(5000000000) }) {
        db->ExecuteSQL("INSERT INTO Worlds (ID, Name) VALUES (?, 'Before')", { id });
        winWorldEditor editor;
        EXPECT_TRUE(RunModal(
            [&](QWidget* w) {
                EXPECT_EQ(w->windowTitle(), "Edit World");
                EXPECT_EQ(editor.txtName()->Text(), "Before");
                editor.txtName()->SetText("After");
                Press(w, "btnSave");
            },
            [&] { return editor.EditWorld(db, id); }));
        EXPECT_EQ(Value("SELECT Name FROM Worlds WHERE ID = ?", { id }), "After");
    }
    // Two rows were inserted by hand and both saves were updates, so there are still two.
    EXPECT_EQ(Count("Worlds"), 2);
}

TEST_F(EditorKit, ANewRowIDBeyond32BitsIsKept)
{
    // SQLite gives a new row the highest ID plus one, so this row pushes the next ID past 32 bits,
    // to 5000000001.
    db->ExecuteSQL("INSERT INTO Worlds (ID, Name) VALUES (5000000000, 'High')");
    winWorldEditor editor;
    EXPECT_TRUE(RunModal(
        [&](QWidget* w) {
            editor.txtName()->SetText("Next");
            Press(w, "btnSave");
        },
        [&] { return editor.EditWorld(db, 0); }));
    EXPECT_EQ(Value("SELECT ID FROM Worlds WHERE Name = 'Next'"), "5000000001");
}

TEST_F(EditorKit, TheLentDatabaseStaysOpenAfterTheEditorGoes)
{
    {
        // The inner scope ends the editor's life before the last checks. While it lives there are
        // two owners of the database, this test and the editor, even after EditWorld has returned;
        // afterwards the test's own share is left and the connection must still work.
        winWorldEditor editor;
        RunModal([&](QWidget* w) { Press(w, "btnCancel"); }, [&] { return editor.EditWorld(db, 0); });
        EXPECT_EQ(db.use_count(), 2);
    }
    EXPECT_EQ(db.use_count(), 1);
    EXPECT_TRUE(db->IsConnected());
    EXPECT_EQ(Count("Worlds"), 0);
}

// An editor's table, the noun of its titles and the noun of its load and
// save messages come from its section's row.
TEST(SectionRecordTest, TakesTheSectionsTableAndNouns)
{
    // The noun in the titles and the one in the messages are separate: section 8 has "Goal Entry"
    // in the first and plain "entry" in the second. The values -1 and 16 lie just outside the
    // sections at either end.
    const struct {
        int section;
        const char* table;
        const char* noun;
        const char* messageNoun;
    } cases[] = {
        { 0, "Worlds", "World", "world" },
        { 1, "Locations", "Location", "location" },
        { 2, "Characters", "Character", "character" },
        { 3, "Timeline", "Timeline Event", "timeline event" },
        { 4, "Plot_Points", "Plot Point", "plot point" },
        { 5, "World_Rules", "World Rule", "world rule" },
        { 6, "Interactions", "Interaction", "interaction" },
        { 7, "Inventory", "Inventory Item", "inventory item" },
        { 8, "Goals", "Goal Entry", "entry" },
        { 11, "Culture_Society", "Culture & Society Entry", "entry" },
        { 14, "Meta_Production", "Meta & Production Entry", "entry" },
        { 15, "Other_Files", "Other File", "file entry" },
        // No section: no table to read or write, and the words of an entry.
        { -1, "", "Entry", "entry" },
        { 16, "", "Entry", "entry" },
    };
    const std::vector<FieldRow> fields { { "Title", "txtTitle" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        const RecordTable record = SectionRecord(c.section, fields);
        EXPECT_EQ(record.table, c.table);
        EXPECT_EQ(record.noun, c.noun);
        EXPECT_EQ(record.loadErrorPrefix, QString("Unable to load %1: ").arg(c.messageNoun));
        EXPECT_EQ(record.saveErrorPrefix, QString("Unable to save %1: ").arg(c.messageNoun));
        // Asserted rather than expected, because the next line indexes the first field.
        ASSERT_EQ(record.fields.size(), size_t(1));
        EXPECT_STREQ(record.fields[0].column, "Title");
    }
    // The named section must lead to the same record as its number, 2, does in the table above.
    EXPECT_EQ(SectionRecord(Section::Characters, fields).table, "Characters");
}

} // namespace
