// Add and edit: a fresh editor window of the current section's kind per request.
#include "ui/main/winMain.h"

#include "data/Sections.h"
#include "platform/Dialogs.h"
#include "ui/editors/winCharacterEditor.h"
#include "ui/editors/winInteractionEditor.h"
#include "ui/editors/winInventoryEditor.h"
#include "ui/editors/winLocationEditor.h"
#include "ui/editors/winOtherFileEditor.h"
#include "ui/editors/winPlotPointEditor.h"
#include "ui/editors/winStructuredEntryEditor.h"
#include "ui/editors/winTimelineEditor.h"
#include "ui/editors/winWorldEditor.h"
#include "ui/editors/winWorldRuleEditor.h"

using namespace zf;

namespace {

// One editor request: builds the section's editor, runs its entry operation
// and drops the editor when it returns; true when the user saved.
using OpenEditor = bool (*)(const StoryDatabase& db, int section, qint64 recordID);

template <typename Editor, bool (Editor::*Entry)(const StoryDatabase&, qint64)>
bool Open(const StoryDatabase& db, int, qint64 recordID)
{
    Editor editor;
    return (editor.*Entry)(db, recordID);
}

// The structured sections share one editor, told which section it serves.
bool OpenEntry(const StoryDatabase& db, int section, qint64 recordID)
{
    winStructuredEntryEditor editor;
    return editor.EditEntry(db, section, recordID);
}

// The editor window of each kind, as the section table names it.
OpenEditor EditorOfKind(EditorKind kind)
{
    switch (kind) {
    case EditorKind::World:
        return &Open<winWorldEditor, &winWorldEditor::EditWorld>;
    case EditorKind::Location:
        return &Open<winLocationEditor, &winLocationEditor::EditLocation>;
    case EditorKind::Character:
        return &Open<winCharacterEditor, &winCharacterEditor::EditCharacter>;
    case EditorKind::TimelineEvent:
        return &Open<winTimelineEditor, &winTimelineEditor::EditTimelineEvent>;
    case EditorKind::PlotPoint:
        return &Open<winPlotPointEditor, &winPlotPointEditor::EditPlotPoint>;
    case EditorKind::WorldRule:
        return &Open<winWorldRuleEditor, &winWorldRuleEditor::EditWorldRule>;
    case EditorKind::Interaction:
        return &Open<winInteractionEditor, &winInteractionEditor::EditInteraction>;
    case EditorKind::InventoryItem:
        return &Open<winInventoryEditor, &winInventoryEditor::EditInventoryItem>;
    case EditorKind::StructuredEntry:
        return &OpenEntry;
    case EditorKind::OtherFile:
        return &Open<winOtherFileEditor, &winOtherFileEditor::EditOtherFile>;
    }
    return nullptr;
}

// Opens the section's editor and, after a save, reloads that section's list
// alone (RefreshSection runs the section's own loader). A number that names
// no section opens nothing.
void RunEditorRequest(winMain& window, const StoryDatabase& db, int section, qint64 recordID)
{
    const SectionFacts* facts = FactsForIndex(section);
    const OpenEditor open = facts ? EditorOfKind(facts->editor) : nullptr;
    if (open && open(db, section, recordID))
        window.RefreshSection(section);
}

} // namespace

void winMain::HandleAddAction()
{
    if (!mDB) {
        Dialogs::MessageBox(QStringLiteral("Create or load a fablary first."));
        return;
    }
    const int section = CurrentSection();
    RunEditorRequest(*this, mDB, section, 0);
    UpdateButtons();
}

void winMain::HandleEditAction()
{
    if (!mDB)
        return;
    ListBox* list = CurrentDataList();
    if (!list)
        return;
    const int row = list->SelectedRowIndex();
    if (row < 0) {
        Dialogs::MessageBox(QStringLiteral("Select a record to edit."));
        return;
    }
    const qint64 recordID = list->RowTagAt(row);
    // The editors take 0 for a new record: such a row must not open one.
    if (RefuseRowWithoutID(recordID))
        return;
    const int section = CurrentSection();
    RunEditorRequest(*this, mDB, section, recordID);
    UpdateButtons();
}
