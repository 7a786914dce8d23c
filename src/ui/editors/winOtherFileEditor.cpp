/*
 * Edits a reference to a file on disk: its name, its location and a description, not its contents.
 * The base loads and saves the row by the column table, while the Browse button is wired up here
 * and only writes into the text fields. A chosen file therefore reaches the database only when the
 * user saves.
 */
#include "ui/editors/winOtherFileEditor.h"

#include "platform/Anchors.h"
#include "platform/Dialogs.h"
#include "platform/FileItem.h"
#include "platform/Guard.h"

#include <QDir>

using namespace zf;

namespace {

const WindowTable& Window()
{
    // The location field ends at 20 + 470 = 490, 10 before Browse; both are locked to the right,
    // so the gap stays when the window is widened.
    static const WindowTable window { "Other File", { 600, 360 },
        {
            { "lblFileName", ControlKind::Caption, { 20, 20, 120, 20 }, LockLeft | LockTop, "File Name" },
            { "txtFileName", ControlKind::TextField, { 20, 42, 560, 24 }, LockLeft | LockTop | LockRight },
            { "lblFilePath", ControlKind::Caption, { 20, 80, 200, 20 }, LockLeft | LockTop, "File Location" },
            { "txtFilePath", ControlKind::TextField, { 20, 102, 470, 24 }, LockLeft | LockTop | LockRight },
            { "btnBrowse", ControlKind::Button, { 500, 102, 80, 24 }, LockTop | LockRight, "Browse..." },
            { "lblDescription", ControlKind::Caption, { 20, 140, 200, 20 }, LockLeft | LockTop,
                "Description" },
            { "txtDescription", ControlKind::TextArea, { 20, 162, 560, 130 },
                LockLeft | LockTop | LockRight },
            { "btnSave", ControlKind::SaveButton, { 400, 310, 80, 30 }, LockRight | LockBottom, "Save" },
            { "btnCancel", ControlKind::CancelButton, { 500, 310, 80, 30 }, LockRight | LockBottom,
                "Cancel" },
        } };
    return window;
}

// Both the name and the location are required, the name checked first.
RecordTable Record()
{
    // Only presence is asked for here; a typed location is not compared with the disk, unlike one
    // chosen through Browse.
    return SectionRecord(Section::OtherFiles,
        {
            { "File_Name", "txtFileName", FieldKind::Text, "File name is required." },
            { "File_Path", "txtFilePath", FieldKind::Text, "File location is required." },
            { "Description", "txtDescription" },
        });
}

} // namespace

winOtherFileEditor::winOtherFileEditor()
    : RecordEditor(Window(), Record())
{
    // Connected in the body, since the button exists only after the base has built the window.
    connect(btnBrowse(), &QPushButton::clicked, this, Guarded([this] { btnBrowse_Pressed(); }));
}

bool winOtherFileEditor::EditOtherFile(const StoryDatabase& db, qint64 recordID)
{
    BeginRequest(db, recordID);
    if (mRecordID != 0)
        LoadOtherFile();
    else
        ClearFields();
    return ShowModal();
}

void winOtherFileEditor::LoadOtherFile()
{
    // The record has no reference columns, so the returned IDs are not needed.
    LoadRecordRow();
}

bool winOtherFileEditor::SaveOtherFile()
{
    return SaveRecordRow();
}

void winOtherFileEditor::btnBrowse_Pressed()
{
    // No file type: every file may be referenced.
    const QString chosen = Dialogs::OpenFile(QStringLiteral("Select a File"), nullptr);
    // Without a chosen path both fields keep what they hold.
    if (chosen.isEmpty())
        return;
    // On Windows the dialog's C:/Maps/a.txt becomes C:\Maps\a.txt; elsewhere the path stays as it
    // is.
    const FileItem file(QDir::toNativeSeparators(chosen));
    if (!file.Exists())
        return;
    // The location is replaced on each choice, but the name only when blank: a typed "Old map"
    // stays, while spaces alone give way to the file's name.
    txtFilePath()->SetText(file.NativePath());
    if (txtFileName()->Text().trimmed().isEmpty())
        txtFileName()->SetText(file.Name());
}
