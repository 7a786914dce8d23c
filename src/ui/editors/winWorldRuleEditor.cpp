/*
 * Builds the modal window in which one world rule is created or changed. The RecordEditor base
 * receives the control layout and the column bindings from the constructor. EditWorldRule begins
 * the request, loads the stored row or clears the fields, and returns what the modal run gives.
 * Saving comes in through the SaveInput override and ends in the base's row method.
 */
#include "ui/editors/winWorldRuleEditor.h"

#include "platform/Anchors.h"

using namespace zf;

namespace {

// The controls are placed for a window 500 high, and the window keeps that
// height: at 460 the bottom-locked buttons would cover the limitations.
const WindowTable& Window()
{
    // The limitations end at 322 + 110 = 432, 18 above the buttons at 450. In a window 460 high
    // the buttons would sit 40 higher, at 410, and cover the last 22 of that field.
    static const WindowTable window { "World Rule", { 560, 500 },
        {
            { "lblCategory", ControlKind::Caption, { 20, 20, 200, 20 }, LockLeft | LockTop, "Category" },
            { "txtCategory", ControlKind::TextField, { 20, 42, 520, 24 }, LockLeft | LockTop | LockRight },
            { "lblRuleName", ControlKind::Caption, { 20, 80, 200, 20 }, LockLeft | LockTop, "Rule Name" },
            { "txtRuleName", ControlKind::TextField, { 20, 102, 520, 24 }, LockLeft | LockTop | LockRight },
            { "lblEffect", ControlKind::Caption, { 20, 140, 200, 20 }, LockLeft | LockTop, "Effect" },
            { "txtEffect", ControlKind::TextArea, { 20, 162, 520, 120 }, LockLeft | LockTop | LockRight },
            { "lblLimitations", ControlKind::Caption, { 20, 300, 200, 20 }, LockLeft | LockTop,
                "Limitations" },
            { "txtLimitations", ControlKind::TextArea, { 20, 322, 520, 110 },
                LockLeft | LockTop | LockRight },
            { "btnSave", ControlKind::SaveButton, { 360, 450, 90, 30 }, LockRight | LockBottom, "Save" },
            { "btnCancel", ControlKind::CancelButton, { 460, 450, 80, 30 }, LockRight | LockBottom,
                "Cancel" },
        } };
    return window;
}

RecordTable Record()
{
    // The required field is the rule name, although the category comes first both here and in the
    // window.
    return SectionRecord(Section::WorldRules,
        {
            { "Category", "txtCategory" },
            { "Rule_Name", "txtRuleName", FieldKind::Text, "Rule name is required." },
            { "Effect", "txtEffect" },
            { "Limitations", "txtLimitations" },
        });
}

} // namespace

winWorldRuleEditor::winWorldRuleEditor()
    : RecordEditor(Window(), Record())
{
}

bool winWorldRuleEditor::EditWorldRule(const StoryDatabase& db, qint64 recordID)
{
    // Goes first because the choice between loading and clearing depends on the base's mRecordID.
    BeginRequest(db, recordID);
    if (mRecordID != 0)
        LoadWorldRule();
    else
        ClearFields();
    return ShowModal();
}

void winWorldRuleEditor::LoadWorldRule()
{
    LoadRecordRow();
}

bool winWorldRuleEditor::SaveWorldRule()
{
    return SaveRecordRow();
}
