/*
 * Shows and stores one relationship row with two references to the same section, Characters. The
 * load reads both character IDs in one pass and hands them back through reference arguments. Each
 * ID then goes to the filling of its own menu before the window opens modally. Saving enters
 * through the SaveInput override and ends in the base's SaveRecordRow, which works from the column
 * table given to the constructor.
 */
#include "ui/editors/winInteractionEditor.h"

#include "platform/Anchors.h"

using namespace zf;

namespace {

const WindowTable& Window()
{
    // The fields span 20 to 500 of a width of 520 and are locked left and right, so they follow
    // the window's width; the buttons are locked to the lower right corner.
    static const WindowTable window { "Interaction", { 520, 360 },
        {
            { "lblCharacterA", ControlKind::Caption, { 20, 20, 200, 20 }, LockLeft | LockTop, "Character A" },
            { "popupCharacterA", ControlKind::PopupMenu, { 20, 42, 480, 24 }, LockLeft | LockTop | LockRight,
                "Select a character" },
            { "lblCharacterB", ControlKind::Caption, { 20, 80, 200, 20 }, LockLeft | LockTop, "Character B" },
            { "popupCharacterB", ControlKind::PopupMenu, { 20, 102, 480, 24 }, LockLeft | LockTop | LockRight,
                "Select a character" },
            { "lblRelationship", ControlKind::Caption, { 20, 140, 200, 20 }, LockLeft | LockTop,
                "Relationship" },
            { "txtRelationship", ControlKind::TextField, { 20, 162, 480, 24 },
                LockLeft | LockTop | LockRight },
            { "lblStatus", ControlKind::Caption, { 20, 200, 200, 20 }, LockLeft | LockTop, "Status" },
            { "txtStatus", ControlKind::TextField, { 20, 222, 480, 24 }, LockLeft | LockTop | LockRight },
            { "btnSave", ControlKind::SaveButton, { 320, 300, 90, 30 }, LockRight | LockBottom, "Save" },
            { "btnCancel", ControlKind::CancelButton, { 420, 300, 80, 30 }, LockRight | LockBottom,
                "Cancel" },
        } };
    return window;
}

// The two characters are bound first, ahead of the relationship and status;
// the relationship is still the first value checked.
RecordTable Record()
{
    // The character rows carry no message, so either menu may stay unassigned; the relationship is
    // the only required value.
    return SectionRecord(Section::Interactions,
        {
            { "Char1_ID", "popupCharacterA", FieldKind::Reference },
            { "Char2_ID", "popupCharacterB", FieldKind::Reference },
            { "Relationship_Type", "txtRelationship", FieldKind::Text,
                "Relationship description is required." },
            { "Status", "txtStatus" },
        });
}

} // namespace

winInteractionEditor::winInteractionEditor()
    : RecordEditor(Window(), Record())
{
}

bool winInteractionEditor::EditInteraction(const StoryDatabase& db, qint64 recordID)
{
    // Both start at 0, no character, because a new record never sets them and a load that finds
    // nothing leaves them as they are.
    qint64 firstCharacterID = 0;
    qint64 secondCharacterID = 0;
    BeginRequest(db, recordID);
    if (mRecordID != 0)
        LoadInteraction(firstCharacterID, secondCharacterID);
    else
        ClearFields();
    // Each menu gets its own full set of rows, so a choice in one does not narrow the other.
    PopulateCharacters(popupCharacterA(), firstCharacterID);
    PopulateCharacters(popupCharacterB(), secondCharacterID);
    return ShowModal();
}

void winInteractionEditor::LoadInteraction(qint64& firstCharacterID, qint64& secondCharacterID)
{
    // Keyed by column name; the keys below must be spelled as in Record().
    const QHash<QString, qint64> characters = LoadRecordRow();
    if (characters.isEmpty())
        return;
    firstCharacterID = characters.value(QStringLiteral("Char1_ID"));
    secondCharacterID = characters.value(QStringLiteral("Char2_ID"));
}

void winInteractionEditor::PopulateCharacters(PopupMenu* menu, qint64 characterID)
{
    PopulateReferenceMenu(menu, Section::Characters, characterID);
}

bool winInteractionEditor::SaveInteraction()
{
    return SaveRecordRow();
}
