// The interaction editor's two character menus: what they list, what they
// select, and what an unassigned or vanished character stores.
#include "ui/editors/EditorTestSupport.h"
#include "ui/editors/winInteractionEditor.h"

using namespace zf;
using namespace zf::test;

namespace {

// Drives the editor window against a database and compares what its menus show with what a save
// writes. A test first inserts characters and interactions by SQL, then opens an editor through
// Run, whose action sets the controls and clicks a button, and last reads the row back through
// Column and TypeOf. The database and the message list outlive each editor, so a test that expects
// messages from two runs clears the list in between.
class InteractionEditor : public EditorTest {
protected:
    // Runs a fresh editor's entry operation, acting on its window.
    bool Run(qint64 recordID, const std::function<void(winInteractionEditor&)>& action)
    {
        // A new editor for each call means that no selection or typed text carries over; whatever
        // a later Run shows was loaded from the database.
        winInteractionEditor editor;
        // Each action ends by clicking Save or Cancel, which lets EditInteraction return: true
        // after a save, false after a cancel.
        return RunModal(
            [&](QWidget*) { action(editor); }, [&] { return editor.EditInteraction(db, recordID); });
    }
    qint64 AddCharacter(const QString& name)
    {
        db->ExecuteSQL("INSERT INTO Characters (Name) VALUES (?)", { name });
        return db->LastRowID();
    }
    qint64 AddInteraction(const SqlValue& first, const SqlValue& second, const QString& relationship)
    {
        db->ExecuteSQL("INSERT INTO Interactions (Char1_ID, Char2_ID, Relationship_Type, Status) "
                       "VALUES (?, ?, ?, 'open')",
            { first, second, relationship });
        return db->LastRowID();
    }
    QString Column(qint64 id, const char* column)
    {
        // A column name can not be bound as a parameter, so it is put into the SQL text; callers
        // pass literals. The ID is bound.
        return Value(QString("SELECT %1 FROM Interactions WHERE ID = ?").arg(column), { id });
    }
    QString TypeOf(qint64 id, const char* column)
    {
        // Tells NULL from a stored 0, which Column followed by toLongLong() would both give as 0.
        return Value(QString("SELECT typeof(%1) FROM Interactions WHERE ID = ?").arg(column), { id });
    }
    // Compares by character ID instead of row, so a check holds wherever the name sorts;
    // "Unassigned" has tag 0.
    static qint64 SelectedTag(PopupMenu* menu) { return menu->RowTagAt(menu->SelectedRowIndex()); }
};

TEST_F(InteractionEditor, BothMenusListTheCharactersByNameWithTheirIDs)
{
    // The IDs do not follow the names' order, two names differ by case alone, two are equal, and
    // one ID needs more than 32 bits.
    const struct {
        qint64 id;
        const char* name;
    } characters[] = { { 3, "bram" }, { 4, "Ilse" }, { 5, "ilse" }, { 6, "Zoe" }, { 7, "Zoe" },
        { 5000000000, "Ansel" } };
    for (const auto& c : characters)
        db->ExecuteSQL("INSERT INTO Characters (ID, Name) VALUES (?, ?)", { c.id, c.name });
    // Both stored IDs are hard to find again: 7 shares its name with 6, and 5000000000 cut to 32
    // bits would be 705032704, which no row has.
    const qint64 id = AddInteraction(qint64(7), qint64(5000000000), "Rivals");

    const bool saved = Run(id, [&](winInteractionEditor& e) {
        EXPECT_EQ(e.windowTitle(), "Edit Interaction");
        for (PopupMenu* menu : { e.popupCharacterA(), e.popupCharacterB() }) {
            QStringList rows;
            QList<qint64> tags;
            for (int row = 0; row < menu->RowCount(); ++row) {
                rows << menu->RowTextAt(row);
                tags << menu->RowTagAt(row);
            }
            // SQLite's own comparison: capitals before small letters; equal
            // names each keep their own row.
            EXPECT_EQ(rows, (QStringList { "Unassigned", "Ansel", "Ilse", "Zoe", "Zoe", "bram", "ilse" }));
            EXPECT_EQ(tags, (QList<qint64> { 0, 5000000000, 4, 6, 7, 3, 5 }));
        }
        // The second "Zoe", the one whose ID is stored.
        EXPECT_EQ(e.popupCharacterA()->SelectedRowIndex(), 4);
        EXPECT_EQ(e.popupCharacterB()->SelectedRowIndex(), 1);
        EXPECT_EQ(e.txtRelationship()->Text(), "Rivals");
        EXPECT_EQ(e.txtStatus()->Text(), "open");

        e.popupCharacterA()->SetSelectedRowIndex(6); // ilse
        e.popupCharacterB()->SetSelectedRowIndex(0); // Unassigned
        e.btnSave()->click();
    });
    EXPECT_TRUE(saved);
    // Row 6 has tag 5, and that is stored. Row 0 has tag 0 but is stored as NULL, hence the check
    // by type.
    EXPECT_EQ(Column(id, "Char1_ID"), "5");
    EXPECT_EQ(TypeOf(id, "Char2_ID"), "null");
}

TEST_F(InteractionEditor, WhatTheMenusStore)
{
    // Ilse gets the lower ID but the later row, so storing a row index in place of the row's tag
    // would fail the cases below.
    const qint64 ilse = AddCharacter("Ilse");
    const qint64 bram = AddCharacter("Bram");
    const struct {
        const char* what;
        int rowA, rowB; // rows: 0 Unassigned, 1 Bram, 2 Ilse
        const char* typeA;
        const char* typeB;
        qint64 storedA, storedB;
    } cases[] = {
        { "both unassigned", 0, 0, "null", "null", 0, 0 },
        { "two characters", 2, 1, "integer", "integer", ilse, bram },
        { "the same character twice", 1, 1, "integer", "integer", bram, bram },
        { "only the second", 0, 2, "null", "integer", 0, ilse },
    };
    for (const auto& c : cases) {
        // Record ID 0 asks for a new interaction: the title says so and Save inserts a row.
        const bool saved = Run(0, [&](winInteractionEditor& e) {
            EXPECT_EQ(e.windowTitle(), "New Interaction");
            EXPECT_EQ(SelectedTag(e.popupCharacterA()), 0) << c.what;
            EXPECT_EQ(SelectedTag(e.popupCharacterB()), 0) << c.what;
            // The relationship must not be blank or Save would refuse it, so the case's label
            // serves as its text.
            e.txtRelationship()->SetText(c.what);
            e.popupCharacterA()->SetSelectedRowIndex(c.rowA);
            e.popupCharacterB()->SetSelectedRowIndex(c.rowB);
            e.btnSave()->click();
        });
        // Without a save, MAX(ID) below would find the row of the case before, so the test stops
        // here.
        ASSERT_TRUE(saved) << c.what;
        const qint64 id = Value("SELECT MAX(ID) FROM Interactions").toLongLong();
        EXPECT_EQ(TypeOf(id, "Char1_ID"), c.typeA) << c.what;
        EXPECT_EQ(TypeOf(id, "Char2_ID"), c.typeB) << c.what;
        EXPECT_EQ(Column(id, "Char1_ID").toLongLong(), c.storedA) << c.what;
        EXPECT_EQ(Column(id, "Char2_ID").toLongLong(), c.storedB) << c.what;

        // Opened again, the stored characters are the ones selected.
        Run(id, [&](winInteractionEditor& e) {
            EXPECT_EQ(e.popupCharacterA()->SelectedRowIndex(), c.rowA) << c.what;
            EXPECT_EQ(e.popupCharacterB()->SelectedRowIndex(), c.rowB) << c.what;
            e.btnCancel()->click();
        });
    }
    EXPECT_TRUE(Messages().isEmpty());
}

// A character that is gone shows as "Unassigned"; the stored ID stays until
// the user chooses a row there.
TEST_F(InteractionEditor, ACharacterThatIsGoneShowsAsUnassignedAndStaysUntilChosen)
{
    const qint64 ilse = AddCharacter("Ilse");
    // With foreign keys enforced, a row naming the missing character 777 would be refused. They
    // are on again before the editor saves.
    db->ExecuteSQL("PRAGMA foreign_keys = OFF");
    const qint64 id = AddInteraction(qint64(777), ilse, "Haunted by");
    db->ExecuteSQL("PRAGMA foreign_keys = ON");

    EXPECT_TRUE(Run(id, [&](winInteractionEditor& e) {
        EXPECT_EQ(e.popupCharacterA()->SelectedRowIndex(), 0);
        EXPECT_EQ(SelectedTag(e.popupCharacterB()), ilse);
        e.btnSave()->click();
    }));
    // Row 0 was selected during the save and yet 777 stays, so the selected row alone does not
    // decide what is stored.
    EXPECT_EQ(Column(id, "Char1_ID"), "777");
    EXPECT_EQ(Column(id, "Char2_ID").toLongLong(), ilse);

    EXPECT_TRUE(Run(id, [&](winInteractionEditor& e) {
        // Down and back up: the user's own choice of "Unassigned".
        QTest::keyClick(e.popupCharacterA(), Qt::Key_Down);
        // The menu ends on the row it started from; the key presses are the one difference from
        // the run before, and they turn 777 into NULL.
        QTest::keyClick(e.popupCharacterA(), Qt::Key_Up);
        EXPECT_EQ(e.popupCharacterA()->SelectedRowIndex(), 0);
        e.btnSave()->click();
    }));
    EXPECT_EQ(TypeOf(id, "Char1_ID"), "null");
    EXPECT_EQ(Column(id, "Char2_ID").toLongLong(), ilse);
}

// Deleting a character removes its interactions with it; a list that still
// shows one hands its ID to the editor.
TEST_F(InteractionEditor, AnInteractionRemovedWithItsCharacter)
{
    const qint64 ilse = AddCharacter("Ilse");
    const qint64 bram = AddCharacter("Bram");
    const qint64 cato = AddCharacter("Cato");
    const qint64 stale = AddInteraction(ilse, bram, "Siblings");
    const qint64 open = AddInteraction(bram, cato, "Rivals");
    db->ExecuteSQL("DELETE FROM Characters WHERE ID = ?", { ilse });
    // The delete took "Siblings" with Ilse and left "Rivals", which the second half needs.
    ASSERT_EQ(Count("Interactions"), 1);

    // Gone before the editor opened: empty fields, Unassigned, no message.
    EXPECT_FALSE(Run(stale, [&](winInteractionEditor& e) {
        EXPECT_EQ(e.windowTitle(), "Edit Interaction");
        EXPECT_EQ(e.txtRelationship()->Text(), "");
        EXPECT_EQ(e.popupCharacterA()->SelectedRowIndex(), 0);
        EXPECT_EQ(e.popupCharacterB()->SelectedRowIndex(), 0);
        EXPECT_TRUE(Messages().isEmpty());
        // The field loaded empty; left so, the blank check would refuse before the missing record
        // is noticed.
        e.txtRelationship()->SetText("Siblings");
        e.btnSave()->click();
        EXPECT_EQ(Messages(), QStringList { "Unable to save interaction: The record no longer exists." });
        EXPECT_TRUE(e.isVisible());
        e.btnCancel()->click();
    }));
    // A save of a vanished record must not insert it anew.
    EXPECT_EQ(Count("Interactions"), 1);

    // Gone while the editor is open.
    Messages().clear();
    EXPECT_FALSE(Run(open, [&](winInteractionEditor& e) {
        EXPECT_EQ(SelectedTag(e.popupCharacterA()), bram);
        // Takes "Rivals" away while the window still holds the values it loaded.
        db->ExecuteSQL("DELETE FROM Characters WHERE ID = ?", { bram });
        e.btnSave()->click();
        EXPECT_EQ(Messages(), QStringList { "Unable to save interaction: The record no longer exists." });
        e.btnCancel()->click();
    }));
    EXPECT_EQ(Count("Interactions"), 0);
}

TEST_F(InteractionEditor, LoadAndMenuErrorsAreShownInTurnAndNoWindowOpens)
{
    AddCharacter("Ilse");
    const qint64 id = AddInteraction(qint64(1), qint64(1), "Self");
    // One rename breaks loading the interaction, the other loading each menu. The first error does
    // not stop the menus, so three messages follow.
    db->ExecuteSQL("ALTER TABLE Interactions RENAME COLUMN Status TO Mood");
    db->ExecuteSQL("ALTER TABLE Characters RENAME TO People");

    winInteractionEditor editor;
    EXPECT_FALSE(ExpectNoModal([&] { return editor.EditInteraction(db, id); }));
    EXPECT_EQ(Messages(),
        (QStringList { "Unable to load interaction: no such column: Status",
            "Unable to load characters: no such table: Characters",
            "Unable to load characters: no such table: Characters" }));
    // These columns kept their names, so the row can still be read to show that nothing was
    // written.
    EXPECT_EQ(Column(id, "Char1_ID"), "1");
    EXPECT_EQ(Column(id, "Char2_ID"), "1");
    EXPECT_EQ(Column(id, "Relationship_Type"), "Self");
}

TEST_F(InteractionEditor, ABlankRelationshipIsRefusedBeforeTheMenusAreRead)
{
    AddCharacter("Ilse");
    EXPECT_TRUE(Run(0, [&](winInteractionEditor& e) {
        e.txtRelationship()->SetText(" \n ");
        e.txtStatus()->SetText("  cold  ");
        // Chosen before the refused save and not again, so the ID 1 stored at the end shows that
        // the refusal left the menu alone.
        e.popupCharacterA()->SetSelectedRowIndex(1);
        e.btnSave()->click();
        EXPECT_EQ(Messages(), QStringList { "Relationship description is required." });
        EXPECT_EQ(e.focusWidget(), e.txtRelationship());
        EXPECT_EQ(Count("Interactions"), 0);
        e.txtRelationship()->SetText("  Allies ");
        e.btnSave()->click();
    }));
    const qint64 id = Value("SELECT MAX(ID) FROM Interactions").toLongLong();
    // Both texts are stored without their outer blanks: "  Allies " becomes "Allies".
    EXPECT_EQ(Column(id, "Relationship_Type"), "Allies");
    EXPECT_EQ(Column(id, "Status"), "cold");
    EXPECT_EQ(Column(id, "Char1_ID"), "1");
}

} // namespace
