/*
 * Builds the modal window in which one plot point is created or changed. Two tables drive it: one
 * places the controls, the other pairs each column with the control that holds its text, and the
 * constructor hands both to the RecordEditor base. EditPlotPoint starts the request, loads or
 * clears the fields and then shows the window. The class's SaveInput override leads to
 * SavePlotPoint, which leaves the writing to the base.
 */
#include "ui/editors/winPlotPointEditor.h"

#include "platform/Anchors.h"

using namespace zf;

namespace {

// The act stays at the left; the POV keeps to the right edge.
const WindowTable& Window()
{
    // At the starting width the act field ends at 20 + 200 = 220 and the POV begins at 240, so 20
    // stay free between them.
    static const WindowTable window { "Plot Point", { 560, 460 },
        {
            { "lblTitle", ControlKind::Caption, { 20, 20, 200, 20 }, LockLeft | LockTop, "Title" },
            { "txtTitle", ControlKind::TextField, { 20, 42, 520, 24 }, LockLeft | LockTop | LockRight },
            { "lblAct", ControlKind::Caption, { 20, 80, 200, 20 }, LockLeft | LockTop, "Act" },
            { "txtAct", ControlKind::TextField, { 20, 102, 200, 24 }, LockLeft | LockTop },
            { "lblPOV", ControlKind::Caption, { 240, 80, 140, 20 }, LockTop | LockRight, "POV" },
            { "txtPOV", ControlKind::TextField, { 240, 102, 300, 24 }, LockTop | LockRight },
            { "lblSummary", ControlKind::Caption, { 20, 140, 200, 20 }, LockLeft | LockTop, "Summary" },
            { "txtSummary", ControlKind::TextArea, { 20, 162, 520, 220 }, LockLeft | LockTop | LockRight },
            { "btnSave", ControlKind::SaveButton, { 360, 410, 90, 30 }, LockRight | LockBottom, "Save" },
            { "btnCancel", ControlKind::CancelButton, { 460, 410, 80, 30 }, LockRight | LockBottom,
                "Cancel" },
        } };
    return window;
}

// The second entry of each row is a control name from Window(), so a control renamed there must be
// renamed here too.
RecordTable Record()
{
    return SectionRecord(Section::PlotPoints,
        {
            { "Title", "txtTitle", FieldKind::Text, "Title is required." },
            { "Act", "txtAct" },
            { "POV", "txtPOV" },
            { "Summary", "txtSummary" },
        });
}

} // namespace

winPlotPointEditor::winPlotPointEditor()
    : RecordEditor(Window(), Record())
{
}

bool winPlotPointEditor::EditPlotPoint(const StoryDatabase& db, qint64 recordID)
{
    // Comes before the test below, which reads the base's mRecordID and not the argument.
    BeginRequest(db, recordID);
    if (mRecordID != 0)
        LoadPlotPoint();
    else
        ClearFields();
    return ShowModal();
}

void winPlotPointEditor::LoadPlotPoint()
{
    LoadRecordRow();
}

bool winPlotPointEditor::SavePlotPoint()
{
    return SaveRecordRow();
}
