/*
 * Lists, adds and deletes the links that start at one source entry, writing to the database as
 * soon as a button is pressed. EditLinks stores the source in members first, since the loading,
 * adding and deleting methods read them from there. Choosing a target section refills the entry
 * menu; the rows of both menus and of the list carry their IDs as tags, which the actions read
 * back. After each successful change the list is loaded again from the database and the delete
 * button is set anew.
 */
#include "ui/editors/winLinkManager.h"

#include "data/EntryLinks.h"
#include "data/FablarySupport.h"
#include "data/Records.h"
#include "data/Sections.h"
#include "platform/Anchors.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"

#include <QSignalBlocker>

using namespace zf;

namespace {

const WindowTable& Window()
{
    // The list's text gives its column widths, 20 + 28 + 22 + 30 = 100 percent, one for each of
    // the four headers that LoadLinks sets; a new column needs a change in both places and in the
    // rows added.
    static const WindowTable window { "Manage Links", { 760, 620 },
        {
            { "lblSourceTitle", ControlKind::Label, { 20, 20, 160, 20 }, LockLeft | LockTop, "Selected Entry",
                { .fontSize = 14, .bold = true } },
            { "lblSourceValue", ControlKind::Label, { 20, 46, 720, 40 }, LockLeft | LockTop | LockRight, "",
                { .fontSize = 12, .wraps = true } },
            { "lblTargetSection", ControlKind::Caption, { 20, 100, 160, 20 }, LockLeft | LockTop,
                "Target Section" },
            { "popupTargetSection", ControlKind::PopupMenu, { 20, 122, 300, 24 }, LockLeft | LockTop },
            { "lblTargetRecord", ControlKind::Caption, { 340, 100, 160, 20 }, LockLeft | LockTop,
                "Target Entry" },
            { "popupTargetRecord", ControlKind::PopupMenu, { 340, 122, 400, 24 },
                LockLeft | LockTop | LockRight },
            { "lblRelationship", ControlKind::Caption, { 20, 160, 200, 20 }, LockLeft | LockTop,
                "Relationship Label" },
            { "txtRelationship", ControlKind::TextField, { 20, 182, 720, 24 }, LockLeft | LockTop | LockRight,
                "ally, origin, appears in, belongs to..." },
            { "lblNotes", ControlKind::Caption, { 20, 220, 200, 20 }, LockLeft | LockTop, "Notes" },
            { "txtNotes", ControlKind::TextArea, { 20, 242, 720, 70 }, LockLeft | LockTop | LockRight },
            { "btnAddLink", ControlKind::DefaultButton, { 650, 322, 90, 30 }, LockTop | LockRight,
                "Add Link" },
            // Notes often run over several lines; each row shows all of them.
            { "lstLinks", ControlKind::ListBox, { 20, 370, 620, 220 }, LockAll, "20%,28%,22%,30%",
                { .automaticRowHeight = true } },
            { "btnDeleteLink", ControlKind::Button, { 650, 370, 90, 30 }, LockTop | LockRight | LockBottom,
                "Delete Link" },
            { "btnClose", ControlKind::CancelButton, { 660, 580, 80, 30 }, LockRight | LockBottom, "Close" },
        } };
    return window;
}

// The columns of a link that take what the user typed, by their controls.
const std::vector<FieldRow>& TypedFields()
{
    // Used by AddLink only when a write fails, to let the error message relate a column to the
    // control it came from.
    static const std::vector<FieldRow> fields {
        { "Link_Label", "txtRelationship" },
        { "Notes", "txtNotes" },
    };
    return fields;
}

} // namespace

winLinkManager::winLinkManager()
    : EditorWindow(Window())
{
    // Connected once the window is built, so that building it runs no handler.
    connect(popupTargetSection(), &QComboBox::currentIndexChanged, this,
        Guarded([this] { popupTargetSection_SelectionChanged(popupTargetSection()); }));
    connect(lstLinks(), &ListBox::SelectionChanged, this,
        Guarded([this] { lstLinks_SelectionChanged(lstLinks()); }));
    // Add Link and Close are not connected here: as the default and cancel buttons they arrive
    // through the DefaultButtonPressed and CancelButtonPressed overrides, and a second connection
    // would run them twice.
    connect(btnDeleteLink(), &QPushButton::clicked, this, Guarded([this] { btnDeleteLink_Pressed(); }));
}

winLinkManager::~winLinkManager() = default;

bool winLinkManager::EditLinks(const StoryDatabase& db, int section, qint64 recordID, const QString& title)
{
    // The members must be set before the loads below, which take the database and the source from
    // them.
    mDB = db;
    mSourceSection = section;
    mSourceRecordID = recordID;
    mSourceDisplayName = title;
    lblSourceValue()->setText(FablarySupport::SectionPluralName(section) + QStringLiteral(": ") + title);
    LoadTargetSections();
    LoadLinks();
    // The fresh list has no selected row, so Delete Link starts out disabled.
    UpdateButtons();
    ShowModal();
    return true;
}

void winLinkManager::btnClose_Pressed()
{
    CloseWindow(true);
}

void winLinkManager::LoadTargetSections()
{
    PopupMenu* sections = popupTargetSection();
    {
        // The entries are loaded once below, not again for each change the
        // filling makes: a failing load would report itself twice.
        const QSignalBlocker quiet(sections);
        sections->RemoveAllRows();
        // The section's index goes in as the row tag, and LoadTargetRecords and AddLink turn it
        // back into a section, so the order of the rows does not matter.
        for (const Section section : LinkTargetSections())
            sections->AddRow(FablarySupport::SectionPluralName(section), SectionIndex(section));
        if (sections->RowCount() > 0)
            sections->SetSelectedRowIndex(0);
    }
    // The blocked signal did not run the handler, so the entries of the first section are loaded
    // here.
    LoadTargetRecords();
}

void winLinkManager::LoadTargetRecords()
{
    PopupMenu* records = popupTargetRecord();
    // Cleared before any early return, so that entries of the section chosen before can not stay
    // behind under the new one.
    records->RemoveAllRows();
    const PopupMenu* sections = popupTargetSection();
    const int row = sections->SelectedRowIndex();
    if (row < 0 || !mDB)
        return;
    const auto section = static_cast<Section>(sections->RowTagAt(row));
    try {
        // The record ID becomes the row tag, which AddLink stores as the link's target.
        ForEachNamedRecord(
            mDB, section, [records](qint64 id, const QString& name) { records->AddRow(name, id); });
    } catch (const DatabaseException& e) {
        Dialogs::MessageBox(QStringLiteral("Unable to load target entries: ") + e.Message());
    }
    // Also runs after a failed load: entries added before the error stay in the menu, and the
    // first is selected.
    if (records->RowCount() > 0)
        records->SetSelectedRowIndex(0);
}

void winLinkManager::LoadLinks()
{
    ListBox* list = lstLinks();
    list->RemoveAllRows();
    const char* const headers[] = { "Section", "Target", "Relationship", "Notes" };
    // The headers are set before the database check, so they show even when no link can be listed.
    for (int column = 0; column < 4; ++column)
        list->SetHeaderAt(column, QString::fromLatin1(headers[column]));
    if (!mDB)
        return;

    try {
        // The range is checked on the stored number before it is narrowed to int. Narrowed first,
        // 4294967296 would become 0 and pass for the first section.
        ForEachLinkFrom(
            mDB, static_cast<Section>(mSourceSection), mSourceRecordID, [&](const EntryLink& link) {
                // A stored section beyond the int range is no section at all.
                const int known
                    = link.targetSection >= 0 && link.targetSection < FablarySupport::kSectionCount
                    ? int(link.targetSection)
                    : -1;
                // The link's own ID is the row tag; RemoveSelectedLink deletes by it, not by the
                // row's position.
                list->AddRow(
                    {
                        FablarySupport::SectionPluralName(known),
                        FablarySupport::DisplayNameForRecord(mDB, known, link.targetRecordID),
                        link.label,
                        link.notes,
                    },
                    link.id);
            });
    } catch (const DatabaseException& e) {
        Dialogs::MessageBox(QStringLiteral("Unable to load links: ") + e.Message());
    }
}

void winLinkManager::AddLink()
{
    if (!mDB)
        return;
    const PopupMenu* sections = popupTargetSection();
    const PopupMenu* records = popupTargetRecord();
    // Either menu may lack a selection, for instance when the chosen section has no entries; the
    // row index must not be negative when the tags are read below.
    if (sections->SelectedRowIndex() < 0 || records->SelectedRowIndex() < 0) {
        Dialogs::MessageBox(QStringLiteral("Choose a target section and target entry."));
        return;
    }
    const int targetSection = int(sections->RowTagAt(sections->SelectedRowIndex()));
    const qint64 targetRecordID = records->RowTagAt(records->SelectedRowIndex());
    const QString label = txtRelationship()->Text().trimmed();
    const QString notes = txtNotes()->Text().trimmed();
    // Record IDs start at 1 here, so a tag of 0 or less names no entry that could be linked.
    if (targetRecordID < 1) {
        Dialogs::MessageBox(QStringLiteral("Choose a valid target entry."));
        return;
    }
    // Both parts must match, as record IDs are told apart only within a section: entry 5 of
    // section 2 may link to entry 5 of section 3, but not to itself.
    if (targetSection == mSourceSection && targetRecordID == mSourceRecordID) {
        Dialogs::MessageBox(QStringLiteral("An entry can not link to itself."));
        return;
    }

    try {
        AddEntryLink(mDB, static_cast<Section>(mSourceSection), mSourceRecordID,
            static_cast<Section>(targetSection), targetRecordID, label, notes);
    } catch (const DatabaseException& e) {
        // Returning here keeps the typed label and notes, so the user can correct them and try
        // again.
        Dialogs::MessageBox(QStringLiteral("Unable to add link: ") + WriteErrorMessage(e, TypedFields()));
        return;
    }
    // Emptied only once the link is stored; the target menus keep their choice for a further link.
    txtRelationship()->SetText(QString());
    txtNotes()->SetText(QString());
    LoadLinks();
    // The reload leaves no row selected; Delete Link must say so whether or
    // not clearing the list reported a selection change.
    UpdateButtons();
}

void winLinkManager::RemoveSelectedLink()
{
    const ListBox* list = lstLinks();
    const int row = list->SelectedRowIndex();
    if (!mDB || row < 0)
        return;
    // A link whose stored ID is no integer, or is shared, carries the tag 0:
    // deleting by a number read out of it would remove another link, or two.
    const qint64 linkID = list->RowTagAt(row);
    if (linkID == 0) {
        Dialogs::MessageBox(QStringLiteral("This link has no valid ID and can not be deleted."));
        return;
    }
    try {
        // Deletes at once, without asking; on failure the list is left as it was.
        DeleteEntryLink(mDB, linkID);
    } catch (const DatabaseException& e) {
        Dialogs::MessageBox(QStringLiteral("Unable to delete link: ") + e.Message());
        return;
    }
    // Read again instead of removing the one row, so the list shows what the database holds.
    LoadLinks();
    UpdateButtons();
}

void winLinkManager::UpdateButtons()
{
    // A negative index means no selection. Loading and selection changes both end up here, so the
    // button follows the list.
    btnDeleteLink()->setEnabled(lstLinks()->SelectedRowIndex() >= 0);
}
