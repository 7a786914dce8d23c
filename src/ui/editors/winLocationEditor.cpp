/*
 * Edits one location together with the world it belongs to, through the RecordEditor base. The
 * window table and the column table meet only by control name, and the base is given both at
 * construction. A request loads or clears the text fields, then fills the world menu with the ID
 * that came out of the load, and only then opens the window. Saving runs from the SaveInput
 * override to the base.
 */
#include "ui/editors/winLocationEditor.h"

#include "platform/Anchors.h"

using namespace zf;

namespace {

// The window is as tall as its controls need (462): no control is cut off.
const WindowTable& Window()
{
    // The culture notes end at 282 + 110 = 392, then come a gap of 20, buttons 30 high and a
    // margin of 20, which adds up to the height of 462.
    static const WindowTable window { "Location", { 600, 462 },
        {
            { "lblLocationName", ControlKind::Caption, { 20, 20, 200, 20 }, LockLeft | LockTop,
                "Location Name" },
            { "txtLocationName", ControlKind::TextField, { 20, 42, 560, 24 },
                LockLeft | LockTop | LockRight },
            { "lblWorld", ControlKind::Caption, { 20, 80, 120, 20 }, LockLeft | LockTop, "World" },
            { "popupWorld", ControlKind::PopupMenu, { 20, 102, 560, 24 }, LockLeft | LockTop | LockRight,
                "Unspecified" },
            { "lblGeography", ControlKind::Caption, { 20, 140, 120, 20 }, LockLeft | LockTop, "Geography" },
            { "txtGeography", ControlKind::TextField, { 20, 162, 560, 24 }, LockLeft | LockTop | LockRight },
            { "lblClimate", ControlKind::Caption, { 20, 200, 120, 20 }, LockLeft | LockTop, "Climate" },
            { "txtClimate", ControlKind::TextField, { 20, 222, 560, 24 }, LockLeft | LockTop | LockRight },
            { "lblCultureNotes", ControlKind::Caption, { 20, 260, 200, 20 }, LockLeft | LockTop,
                "Culture Notes" },
            { "txtCulture", ControlKind::TextArea, { 20, 282, 560, 110 }, LockLeft | LockTop | LockRight },
            { "btnSave", ControlKind::SaveButton, { 400, 412, 90, 30 }, LockRight | LockBottom, "Save" },
            { "btnCancel", ControlKind::CancelButton, { 500, 412, 90, 30 }, LockRight | LockBottom,
                "Cancel" },
        } };
    return window;
}

// The world is bound first, ahead of the name.
RecordTable Record()
{
    // World_ID has no message, so a location can be saved with the menu left at Unspecified; the
    // name is required.
    return SectionRecord(Section::Locations,
        {
            { "World_ID", "popupWorld", FieldKind::Reference },
            { "Name", "txtLocationName", FieldKind::Text, "Location name is required." },
            { "Geography", "txtGeography" },
            { "Climate", "txtClimate" },
            { "Culture_Notes", "txtCulture" },
        });
}

} // namespace

winLocationEditor::winLocationEditor()
    : RecordEditor(Window(), Record())
{
}

bool winLocationEditor::EditLocation(const StoryDatabase& db, qint64 recordID)
{
    // Sets up the request before mRecordID is tested; 0 there means a new location.
    BeginRequest(db, recordID);
    qint64 worldID = 0;
    if (mRecordID != 0)
        worldID = LoadLocation();
    else
        ClearFields();
    // Runs for a new location too, with 0, because clearing the fields does not offer any worlds
    // to choose from.
    PopulateWorlds(worldID);
    return ShowModal();
}

qint64 winLocationEditor::LoadLocation()
{
    // The key is the column name from Record(). When it is absent the lookup gives 0, the same
    // value as for no world.
    return LoadRecordRow().value(QStringLiteral("World_ID"));
}

void winLocationEditor::PopulateWorlds(qint64 worldID)
{
    PopulateReferenceMenu(popupWorld(), Section::Worlds, worldID);
}

bool winLocationEditor::SaveLocation()
{
    return SaveRecordRow();
}
