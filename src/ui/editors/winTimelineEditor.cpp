/*
 * Builds the modal window in which one timeline event is created or changed. The constructor gives
 * the RecordEditor base a layout table and a record table, and the two are joined by control
 * names. EditTimelineEvent starts the request, then loads the stored row or clears the fields, and
 * returns the result of the modal run. A save arrives through the SaveInput override and is passed
 * on to the base.
 */
#include "ui/editors/winTimelineEditor.h"

#include "platform/Anchors.h"

using namespace zf;

namespace {

// The window is as tall as its controls need (442): the buttons end 20 above
// its bottom edge and overlap nothing.
const WindowTable& Window()
{
    // The description ends at 222 + 150 = 372, and the buttons start 20 below it at 392.
    static const WindowTable window { "Timeline", { 560, 442 },
        {
            { "lblTitle", ControlKind::Caption, { 20, 20, 200, 20 }, LockLeft | LockTop, "Event Title" },
            { "txtTitle", ControlKind::TextField, { 20, 42, 520, 24 }, LockLeft | LockTop | LockRight },
            { "lblDate", ControlKind::Caption, { 20, 80, 200, 20 }, LockLeft | LockTop, "Event Date" },
            { "txtDate", ControlKind::TextField, { 20, 102, 520, 24 }, LockLeft | LockTop | LockRight },
            { "lblOrder", ControlKind::Caption, { 20, 140, 200, 20 }, LockLeft | LockTop, "Order Index" },
            { "txtOrder", ControlKind::TextField, { 20, 162, 150, 24 }, LockLeft | LockTop },
            { "lblDescription", ControlKind::Caption, { 20, 200, 200, 20 }, LockLeft | LockTop,
                "Description" },
            { "txtDescription", ControlKind::TextArea, { 20, 222, 520, 150 },
                LockLeft | LockTop | LockRight },
            { "btnSave", ControlKind::SaveButton, { 360, 392, 90, 30 }, LockRight | LockBottom, "Save" },
            { "btnCancel", ControlKind::CancelButton, { 460, 392, 80, 30 }, LockRight | LockBottom,
                "Cancel" },
        } };
    return window;
}

// The description is bound ahead of the order.
RecordTable Record()
{
    // Only the order is bound as a number. Its null stands where the title has its "required"
    // message, so the order carries none; the text after it is the message for input that is not a
    // number.
    return SectionRecord(Section::Timeline,
        {
            { "Event_Title", "txtTitle", FieldKind::Text, "Event title is required." },
            { "Event_Date", "txtDate" },
            { "Description", "txtDescription" },
            { "Order_Index", "txtOrder", FieldKind::Number, nullptr, "Order must be a number." },
        });
}

} // namespace

winTimelineEditor::winTimelineEditor()
    : RecordEditor(Window(), Record())
{
}

bool winTimelineEditor::EditTimelineEvent(const StoryDatabase& db, qint64 recordID)
{
    // Has to precede the branch, which picks loading or clearing by the base's mRecordID.
    BeginRequest(db, recordID);
    if (mRecordID != 0)
        LoadTimelineEvent();
    else
        ClearFields();
    return ShowModal();
}

void winTimelineEditor::LoadTimelineEvent()
{
    LoadRecordRow();
}

bool winTimelineEditor::SaveTimelineEvent()
{
    return SaveRecordRow();
}
