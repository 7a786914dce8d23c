/*
 * Builds the modal window in which one world is created or changed. The layout table and the
 * record table are handed to the RecordEditor base on construction, and control names tie them
 * together. EditWorld begins the request, loads or clears the fields, and shows the window;
 * LoadWorld and SaveWorld pass the row work to the base.
 */
#include "ui/editors/winWorldEditor.h"

#include "platform/Anchors.h"

using namespace zf;

namespace {

const WindowTable& Window()
{
    // The summary ends at 162 + 140 = 302, only 8 above the buttons at 310, so making it taller
    // means moving the buttons and the window height as well.
    static const WindowTable window { "World", { 520, 360 },
        {
            { "lblName", ControlKind::Caption, { 20, 20, 120, 20 }, LockLeft | LockTop, "Name" },
            { "txtName", ControlKind::TextField, { 20, 42, 480, 24 }, LockLeft | LockTop | LockRight },
            { "lblSystem", ControlKind::Caption, { 20, 80, 200, 20 }, LockLeft | LockTop, "System / Galaxy" },
            { "txtSystem", ControlKind::TextField, { 20, 102, 480, 24 }, LockLeft | LockTop | LockRight },
            { "lblSummary", ControlKind::Caption, { 20, 140, 200, 20 }, LockLeft | LockTop, "Lore Summary" },
            { "txtSummary", ControlKind::TextArea, { 20, 162, 480, 140 }, LockLeft | LockTop | LockRight },
            { "btnSave", ControlKind::SaveButton, { 320, 310, 80, 30 }, LockRight | LockBottom, "Save" },
            { "btnCancel", ControlKind::CancelButton, { 420, 310, 80, 30 }, LockRight | LockBottom,
                "Cancel" },
        } };
    return window;
}

RecordTable Record()
{
    // Only the name carries a message for missing input; the other two columns have none.
    return SectionRecord(Section::Worlds,
        {
            { "Name", "txtName", FieldKind::Text, "World name is required." },
            { "System_Or_Galaxy", "txtSystem" },
            { "Lore_Summary", "txtSummary" },
        });
}

} // namespace

winWorldEditor::winWorldEditor()
    : RecordEditor(Window(), Record())
{
}

bool winWorldEditor::EditWorld(const StoryDatabase& db, qint64 recordID)
{
    BeginRequest(db, recordID);
    if (mRecordID != 0)
        LoadWorld();
    else
        ClearFields();
    return ShowModal();
}

void winWorldEditor::LoadWorld()
{
    LoadRecordRow();
}

bool winWorldEditor::SaveWorld()
{
    return SaveRecordRow();
}
