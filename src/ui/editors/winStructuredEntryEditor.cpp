/*
 * Runs one modal window for several sections that share the same five columns but differ in table,
 * captions and hints. The constructor can supply only the layout, because the section is not known
 * until EditEntry is called. EditEntry therefore stores the section, rebuilds the record for it,
 * relabels the controls, and only then starts the request and fills or clears the fields. Loading
 * and saving both go through the base's row methods, guarded by the table name that EditEntry took
 * from the record.
 */
#include "ui/editors/winStructuredEntryEditor.h"

#include "data/FablarySupport.h"
#include "platform/Anchors.h"

using namespace zf;

namespace {

const WindowTable& Window()
{
    // Only the starting texts are given here; ConfigureForSection sets the five captions and the
    // window title again before each showing. The details end at 356 + 130 = 486, which leaves 14
    // above the buttons at 500.
    static const WindowTable window { "Structured Entry", { 640, 560 },
        {
            { "lblCategory", ControlKind::Caption, { 20, 20, 200, 20 }, LockLeft | LockTop, "Subcategory" },
            { "txtCategory", ControlKind::TextField, { 20, 42, 600, 24 }, LockLeft | LockTop | LockRight },
            { "lblTitle", ControlKind::Caption, { 20, 80, 200, 20 }, LockLeft | LockTop, "Title" },
            { "txtTitle", ControlKind::TextField, { 20, 102, 600, 24 }, LockLeft | LockTop | LockRight },
            { "lblFocus", ControlKind::Caption, { 20, 140, 200, 20 }, LockLeft | LockTop, "Focus" },
            { "txtFocus", ControlKind::TextField, { 20, 162, 600, 24 }, LockLeft | LockTop | LockRight },
            { "lblSummary", ControlKind::Caption, { 20, 200, 200, 20 }, LockLeft | LockTop, "Summary" },
            { "txtSummary", ControlKind::TextArea, { 20, 222, 600, 100 }, LockLeft | LockTop | LockRight },
            { "lblDetails", ControlKind::Caption, { 20, 334, 200, 20 }, LockLeft | LockTop, "Details" },
            { "txtDetails", ControlKind::TextArea, { 20, 356, 600, 130 }, LockLeft | LockTop | LockRight },
            { "btnSave", ControlKind::SaveButton, { 440, 500, 90, 30 }, LockRight | LockBottom, "Save" },
            { "btnCancel", ControlKind::CancelButton, { 540, 500, 80, 30 }, LockRight | LockBottom,
                "Cancel" },
        } };
    return window;
}

// The section's record, with the fields every structured section shares.
RecordTable Record(int section)
{
    // The section is the only part that varies; the columns and control names stay the same, so
    // each table served here needs these five columns.
    return SectionRecord(section,
        {
            { "Title", "txtTitle", FieldKind::Text, "A title is required." },
            { "Subcategory", "txtCategory" },
            { "Focus", "txtFocus" },
            { "Summary", "txtSummary" },
            { "Details", "txtDetails" },
        });
}

} // namespace

winStructuredEntryEditor::winStructuredEntryEditor()
    : RecordEditor(Window(), Record(-1)) // EditEntry names the section
{
}

bool winStructuredEntryEditor::EditEntry(const StoryDatabase& db, int sectionID, qint64 recordID)
{
    mSectionID = sectionID;
    // Replaces the record that the constructor built with -1. It has to happen before loading or
    // saving, and mTableName must be taken from the new record, since the guards in LoadEntry and
    // SaveEntry test that name.
    mRecord = Record(sectionID);
    mTableName = mRecord.table;
    ConfigureForSection();
    BeginRequest(db, recordID);
    if (mRecordID != 0)
        LoadEntry();
    else
        ClearFields();
    return ShowModal();
}

// Reads mSectionID, so it may run only after EditEntry has stored it. Texts that do not depend on
// the section are set as well, which leaves no caption from an earlier showing.
void winStructuredEntryEditor::ConfigureForSection()
{
    lblCategory()->setText(FablarySupport::StructuredSubcategoryLabel(mSectionID));
    lblTitle()->setText(QStringLiteral("Title"));
    lblFocus()->setText(FablarySupport::StructuredFieldThreeLabel(mSectionID));
    lblSummary()->setText(QStringLiteral("Summary"));
    lblDetails()->setText(QStringLiteral("Details"));
    txtCategory()->SetHint(FablarySupport::StructuredExampleText(mSectionID));
    txtTitle()->SetHint(FablarySupport::SectionSingularName(mSectionID));
    setWindowTitle(FablarySupport::SectionSingularName(mSectionID));
}

// A section without a table has no row to read or write.
void winStructuredEntryEditor::LoadEntry()
{
    if (mTableName.isEmpty())
        return;
    LoadRecordRow();
}

bool winStructuredEntryEditor::SaveEntry()
{
    // EditEntry shows the window even when the section has no table, so a save without a table or
    // a database is turned down here, before the base's row method is reached.
    if (!mDB || mTableName.isEmpty())
        return false;
    return SaveRecordRow();
}
