/*
 * Builds the character form from two tables, one placing the controls and one binding columns of
 * the record to them, and hands both to the RecordEditor base. A request runs in a fixed order:
 * the base takes the database and record ID, the fields are loaded or cleared, the world menu is
 * filled and the modal window opens. The home world takes its own path on the way in, as the ID
 * that the load returns and the menu filling receives.
 */
#include "ui/editors/winCharacterEditor.h"

#include "platform/Anchors.h"

using namespace zf;

namespace {

// The window is as tall as its controls need (566): no control is cut off.
const WindowTable& Window()
{
    // Built on the first call and shared afterwards. The buttons end at 516 + 30 = 546, which
    // leaves a margin of 20 below them; a taller text area means moving everything under it and
    // the window height too.
    static const WindowTable window { "Character", { 640, 566 },
        {
            { "lblCharacterName", ControlKind::Caption, { 20, 20, 200, 20 }, LockLeft | LockTop,
                "Character Name" },
            { "txtCharacterName", ControlKind::TextField, { 20, 42, 600, 24 },
                LockLeft | LockTop | LockRight },
            { "lblRole", ControlKind::Caption, { 20, 80, 120, 20 }, LockLeft | LockTop, "Role" },
            { "txtRole", ControlKind::TextField, { 20, 102, 600, 24 }, LockLeft | LockTop | LockRight },
            { "lblFaction", ControlKind::Caption, { 20, 140, 120, 20 }, LockLeft | LockTop, "Faction" },
            { "txtFaction", ControlKind::TextField, { 20, 162, 600, 24 }, LockLeft | LockTop | LockRight },
            { "lblHomeWorld", ControlKind::Caption, { 20, 200, 200, 20 }, LockLeft | LockTop, "Home World" },
            { "popupHomeWorld", ControlKind::PopupMenu, { 20, 222, 600, 24 }, LockLeft | LockTop | LockRight,
                "Unspecified" },
            { "lblPhysical", ControlKind::Caption, { 20, 260, 200, 20 }, LockLeft | LockTop,
                "Physical Description" },
            { "txtPhysical", ControlKind::TextArea, { 20, 282, 600, 100 }, LockLeft | LockTop | LockRight },
            { "lblCoreWound", ControlKind::Caption, { 20, 392, 200, 20 }, LockLeft | LockTop, "Profile" },
            { "txtCoreWound", ControlKind::TextArea, { 20, 414, 600, 80 }, LockLeft | LockTop | LockRight },
            { "btnSave", ControlKind::SaveButton, { 430, 516, 100, 30 }, LockRight | LockBottom, "Save" },
            { "btnCancel", ControlKind::CancelButton, { 540, 516, 80, 30 }, LockRight | LockBottom,
                "Cancel" },
        } };
    return window;
}

RecordTable Record()
{
    // Each control name here must match one in the window table. Only the name carries a message,
    // so it is the one required field.
    return SectionRecord(Section::Characters,
        {
            { "Name", "txtCharacterName", FieldKind::Text, "Character name is required." },
            { "Role", "txtRole" },
            { "Faction", "txtFaction" },
            { "Physical_Desc", "txtPhysical" },
            { "Core_Wound", "txtCoreWound" },
            { "Home_World_ID", "popupHomeWorld", FieldKind::Reference },
        });
}

} // namespace

winCharacterEditor::winCharacterEditor()
    : RecordEditor(Window(), Record())
{
}

bool winCharacterEditor::EditCharacter(const StoryDatabase& db, qint64 recordID)
{
    // Must come first: the branch below goes by mRecordID, not by the argument.
    BeginRequest(db, recordID);
    qint64 worldID = 0;
    if (mRecordID != 0)
        worldID = LoadCharacter();
    else
        ClearFields();
    // Filled after the load, since the world to pass is known only then; a new character passes 0.
    PopulateWorlds(worldID);
    return ShowModal();
}

qint64 winCharacterEditor::LoadCharacter()
{
    // A missing key gives 0, so a row that yields no home world reads as none.
    return LoadRecordRow().value(QStringLiteral("Home_World_ID"));
}

void winCharacterEditor::PopulateWorlds(qint64 worldID)
{
    PopulateReferenceMenu(popupHomeWorld(), Section::Worlds, worldID);
}

bool winCharacterEditor::SaveCharacter()
{
    return SaveRecordRow();
}
