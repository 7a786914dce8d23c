/*
 * Edits one inventory row made of plain text alone, the simplest use of the RecordEditor base
 * among these editors. The request either loads the stored row into the controls or clears them,
 * then opens the modal window. With no reference menu to fill, nothing has to happen between those
 * two steps.
 */
#include "ui/editors/winInventoryEditor.h"

#include "platform/Anchors.h"

using namespace zf;

namespace {

const WindowTable& Window()
{
    // The notes end at 222 + 140 = 362, only 8 above the buttons at 370, so they can not grow much
    // without moving the buttons and the window's height.
    static const WindowTable window { "Inventory Item", { 560, 420 },
        {
            { "lblItem", ControlKind::Caption, { 20, 20, 200, 20 }, LockLeft | LockTop, "Item Name" },
            { "txtItem", ControlKind::TextField, { 20, 42, 520, 24 }, LockLeft | LockTop | LockRight },
            { "lblOwner", ControlKind::Caption, { 20, 80, 200, 20 }, LockLeft | LockTop, "Owner" },
            { "txtOwner", ControlKind::TextField, { 20, 102, 520, 24 }, LockLeft | LockTop | LockRight },
            { "lblLocation", ControlKind::Caption, { 20, 140, 200, 20 }, LockLeft | LockTop, "Location" },
            { "txtLocation", ControlKind::TextField, { 20, 162, 520, 24 }, LockLeft | LockTop | LockRight },
            { "lblNotes", ControlKind::Caption, { 20, 200, 200, 20 }, LockLeft | LockTop, "Notes" },
            { "txtNotes", ControlKind::TextArea, { 20, 222, 520, 140 }, LockLeft | LockTop | LockRight },
            { "btnSave", ControlKind::SaveButton, { 360, 370, 90, 30 }, LockRight | LockBottom, "Save" },
            { "btnCancel", ControlKind::CancelButton, { 460, 370, 80, 30 }, LockRight | LockBottom,
                "Cancel" },
        } };
    return window;
}

RecordTable Record()
{
    // Only the item name has a message and is required; the other three may be left blank.
    return SectionRecord(Section::Inventory,
        {
            { "Item_Name", "txtItem", FieldKind::Text, "Item name is required." },
            { "Owner", "txtOwner" },
            { "Location", "txtLocation" },
            { "Notes", "txtNotes" },
        });
}

} // namespace

winInventoryEditor::winInventoryEditor()
    : RecordEditor(Window(), Record())
{
}

bool winInventoryEditor::EditInventoryItem(const StoryDatabase& db, qint64 recordID)
{
    BeginRequest(db, recordID);
    if (mRecordID != 0)
        LoadInventoryItem();
    else
        ClearFields();
    return ShowModal();
}

void winInventoryEditor::LoadInventoryItem()
{
    // The returned reference IDs are dropped, as no column of this record is a reference.
    LoadRecordRow();
}

bool winInventoryEditor::SaveInventoryItem()
{
    return SaveRecordRow();
}
