/*
 * Lets the user choose the tone, mood, pacing, voice styles and genre of a story in one modal
 * window and writes them back as a genre and one tone/voice text. EditStoryProfile fills the
 * menus, loads the stored row into the controls and shows the window; pressing Save validates the
 * controls, builds the text and writes it. Menu rows and check boxes are tied to the StoryProfile
 * tables by position, so a selected row index is also an index into its table. The flag
 * mIsUpdatingToneVoiceUI is raised around check box changes made in code, so that only the user's
 * clicks meet the voice-style limit.
 */
#include "ui/profile/winStoryProfileEditor.h"

#include "data/StoryProfile.h"
#include "platform/Anchors.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"

using namespace zf;
using namespace StoryProfile;

namespace {

// Five cards stacked in one column; each card is a rounded rectangle with a
// title, a prompt and its input lying over it.
const ControlLook kCard { .borderColour = QColor(0xD9D9D9), .fillColour = QColor(0xF6F7F9) };
const ControlLook kCardTitle { .fontSize = 15, .bold = true, .textColour = QColor(0x1C1C1C) };
const ControlLook kCardPrompt { .fontSize = 12, .textColour = QColor(0x4A4A4A), .wraps = true };
const ControlLook kInput { .fontSize = 12 };

// The voice-style status: dark amber below the limit, dark red from the limit on.
const QColor kStatusBelowLimit(0x7A5C00);
const QColor kStatusAtLimit(0x7A0B0B);
// Amber matches the table's starting text of 0 selected; UpdateVoiceStyleStatus sets both text and
// colour from then on.
const ControlLook kVoiceStyleStatus { .fontSize = 12, .bold = true, .textColour = kStatusBelowLimit };

// Titles and check boxes use kLT, the cards with their prompts, inputs and the status line use
// kLTR, and the two buttons use kRB.
constexpr unsigned kLT = LockLeft | LockTop;
constexpr unsigned kLTR = LockLeft | LockTop | LockRight;
constexpr unsigned kRB = LockRight | LockBottom;

const WindowTable& Window()
{
    // Cards span 20 to 740 of the 760 width. Inputs start 16 further in and end at 36 + 684 = 720,
    // which is also the right edge of Save (570 + 150). The check box names are spelled out here
    // but looked up through kVoiceStyles, so each must equal the checkBoxName of the entry whose
    // caption its row takes.
    static const WindowTable window { "Genre and Tone/Voice", { 760, 820 },
        {
            { "rctPrimaryTone", ControlKind::RoundedRectangle, { 20, 20, 720, 118 }, kLTR, "", kCard },
            { "lblPrimaryToneTitle", ControlKind::Caption, { 36, 32, 260, 24 }, kLT, "Primary Narrative Tone",
                kCardTitle },
            { "lblPrimaryTonePrompt", ControlKind::Label, { 36, 60, 684, 34 }, kLTR,
                "Choose the dominant emotional feel of the book.", kCardPrompt },
            { "pmPrimaryTone", ControlKind::PopupMenu, { 36, 96, 684, 28 }, kLTR, "", kInput },

            { "rctEnvironmentalMood", ControlKind::RoundedRectangle, { 20, 148, 720, 118 }, kLTR, "", kCard },
            { "lblEnvironmentalMoodTitle", ControlKind::Caption, { 36, 160, 260, 24 }, kLT,
                "Environmental Mood", kCardTitle },
            { "lblEnvironmentalMoodPrompt", ControlKind::Label, { 36, 188, 684, 34 }, kLTR,
                "Set the atmospheric 'vibe' of the setting.", kCardPrompt },
            { "pmEnvironmentalMood", ControlKind::PopupMenu, { 36, 224, 684, 28 }, kLTR, "", kInput },

            { "rctVoiceStyle", ControlKind::RoundedRectangle, { 20, 276, 720, 196 }, kLTR, "", kCard },
            { "lblVoiceStyleStatus", ControlKind::Label, { 40, 441, 300, 20 }, kLTR,
                "0 of 3 voice styles selected", kVoiceStyleStatus, "rctVoiceStyle" },
            { "lblVoiceStyleTitle", ControlKind::Label, { 36, 288, 260, 24 }, kLT, "Voice Style",
                kCardTitle },
            { "lblVoiceStylePrompt", ControlKind::Label, { 36, 316, 684, 34 }, kLTR,
                "Define the writing 'DNA' and texture. Select up to 3 layered modifiers.", kCardPrompt },
            // Both columns are 332 wide, so that the longest caption on the
            // left is not cut off; 20 separate them.
            { "ckbVoiceConversational", ControlKind::CheckBox, { 36, 356, 332, 20 }, kLT,
                kVoiceStyles[0].caption, kInput },
            { "ckbVoiceFormalAcademic", ControlKind::CheckBox, { 388, 356, 332, 20 }, kLT,
                kVoiceStyles[1].caption, kInput },
            { "ckbVoiceDescriptivePoetic", ControlKind::CheckBox, { 36, 386, 332, 20 }, kLT,
                kVoiceStyles[2].caption, kInput },
            { "ckbVoiceMinimalist", ControlKind::CheckBox, { 388, 386, 332, 20 }, kLT,
                kVoiceStyles[3].caption, kInput },
            { "ckbVoiceIrreverentSnarky", ControlKind::CheckBox, { 36, 416, 332, 20 }, kLT,
                kVoiceStyles[4].caption, kInput },
            { "ckbVoiceAtmospheric", ControlKind::CheckBox, { 388, 416, 332, 20 }, kLT,
                kVoiceStyles[5].caption, kInput },

            { "rctNarrativePacing", ControlKind::RoundedRectangle, { 20, 484, 720, 118 }, kLTR, "", kCard },
            { "lblNarrativePacingTitle", ControlKind::Caption, { 36, 496, 260, 24 }, kLT, "Narrative Pacing",
                kCardTitle },
            { "lblNarrativePacingPrompt", ControlKind::Label, { 36, 524, 684, 34 }, kLTR,
                "Set the 'Clock Speed' of the story progression.", kCardPrompt },
            { "pmNarrativePacing", ControlKind::PopupMenu, { 36, 560, 684, 28 }, kLTR, "", kInput },

            { "rctGenre", ControlKind::RoundedRectangle, { 20, 612, 720, 118 }, kLTR, "", kCard },
            { "lblGenreTitle", ControlKind::Caption, { 36, 624, 260, 24 }, kLT, "Genre", kCardTitle },
            { "lblGenrePrompt", ControlKind::Label, { 36, 652, 684, 34 }, kLTR,
                "Choose a genre from the list or type your own.", kCardPrompt },
            { "cmbGenre", ControlKind::ComboBox, { 36, 688, 684, 28 }, kLTR, "", kInput },

            { "btnCancel", ControlKind::CancelButton, { 404, 760, 150, 32 }, kRB, "Cancel",
                { .fontSize = 12 } },
            { "btnSave", ControlKind::SaveButton, { 570, 760, 150, 32 }, kRB, "Save",
                { .fontSize = 12, .bold = true } },
        } };
    return window;
}

// The stored values by the control that shows them, so that one the table
// would keep otherwise is named by that control's caption. Tone_Voice has no
// control of its own, and needs none here: its text starts "Tone: ", which a
// column of any type keeps as given.
const std::vector<FieldRow>& ProfileFields()
{
    // The first text is the column, the second the name of a control in the window table;
    // SaveStoryProfile passes the list to WriteErrorMessage.
    static const std::vector<FieldRow> fields { { "Genre", "cmbGenre" } };
    return fields;
}

} // namespace

winStoryProfileEditor::winStoryProfileEditor()
    : EditorWindow(Window())
{
    using Handler = void (winStoryProfileEditor::*)(QCheckBox*);
    // Same order as kVoiceStyles, because the loop below pairs handler i with box i.
    const Handler handlers[kVoiceStyleCount] = {
        &winStoryProfileEditor::ckbVoiceConversational_ValueChanged,
        &winStoryProfileEditor::ckbVoiceFormalAcademic_ValueChanged,
        &winStoryProfileEditor::ckbVoiceDescriptivePoetic_ValueChanged,
        &winStoryProfileEditor::ckbVoiceMinimalist_ValueChanged,
        &winStoryProfileEditor::ckbVoiceIrreverentSnarky_ValueChanged,
        &winStoryProfileEditor::ckbVoiceAtmospheric_ValueChanged,
    };
    const auto boxes = VoiceStyleCheckBoxes();
    for (int i = 0; i < kVoiceStyleCount; ++i) {
        QCheckBox* box = boxes[i];
        // The lambda copies box and handler, since both locals are gone by the time a click
        // arrives.
        const Handler handler = handlers[i];
        // Qt also reports a change made in code, from inside the setting
        // call; mIsUpdatingToneVoiceUI tells those apart.
        connect(box, &QCheckBox::toggled, this, Guarded([this, box, handler] { (this->*handler)(box); }));
    }
}

std::array<QCheckBox*, kVoiceStyleCount> winStoryProfileEditor::VoiceStyleCheckBoxes() const
{
    // The boxes are found by name on each call, and callers use the pointers unchecked, so every
    // checkBoxName in kVoiceStyles needs a row in the window table.
    std::array<QCheckBox*, kVoiceStyleCount> boxes {};
    for (int i = 0; i < kVoiceStyleCount; ++i)
        boxes[i] = Control<QCheckBox>(kVoiceStyles[i].checkBoxName);
    return boxes;
}

// ---- the menus and the genre list ----

void winStoryProfileEditor::showEvent(QShowEvent* event)
{
    EditorWindow::showEvent(event);
    // EditStoryProfile has normally filled the lists before the window is shown, so this finds
    // both flags set and changes nothing.
    Event_Opening();
}

void winStoryProfileEditor::Event_Opening()
{
    InitializePopupMenus();
    PopulateGenres();
}

void winStoryProfileEditor::AddPopupOption(PopupMenu* menu, const PopupOption& option)
{
    // The row shows the caption only. Its stored value is the one of the
    // option at the same place in the table, where the writer and the
    // validation look it up by the selected row; a menu holds exactly its
    // table's rows, in order.
    menu->AddRow(QString::fromUtf8(option.caption));
}

void winStoryProfileEditor::InitializePopupMenus()
{
    // A second fill would remove the rows under a selection that LoadStoryProfile has already
    // made.
    if (mHasInitializedPopupMenus)
        return;
    const std::pair<PopupMenu*, const PopupOptions*> menus[] = {
        { pmPrimaryTone(), &kPrimaryToneOptions },
        { pmEnvironmentalMood(), &kEnvironmentalMoodOptions },
        { pmNarrativePacing(), &kNarrativePacingOptions },
    };
    for (const auto& [menu, options] : menus) {
        menu->RemoveAllRows();
        for (const PopupOption& option : *options)
            AddPopupOption(menu, option);
    }
    mHasInitializedPopupMenus = true;
}

void winStoryProfileEditor::PopulateGenres()
{
    if (mHasInitializedGenres)
        return;
    ComboBox* genres = cmbGenre();
    genres->RemoveAllRows();
    for (const char* genre : kBuiltInGenres)
        genres->AddRow(QString::fromUtf8(genre));
    mHasInitializedGenres = true;
}

QString winStoryProfileEditor::ComboText(const ComboBox* combo)
{
    // A missing combo box and one holding only blanks both give empty text, which SaveStoryProfile
    // refuses.
    return combo ? combo->Text().trimmed() : QString();
}

ToneVoiceSelections winStoryProfileEditor::CurrentSelections() const
{
    ToneVoiceSelections selections;
    // The row index can be stored as it is because each menu holds its table's rows in order; -1
    // stands for no selection.
    selections.primaryTone = pmPrimaryTone()->SelectedRowIndex();
    selections.environmentalMood = pmEnvironmentalMood()->SelectedRowIndex();
    selections.narrativePacing = pmNarrativePacing()->SelectedRowIndex();
    const auto boxes = VoiceStyleCheckBoxes();
    for (int i = 0; i < kVoiceStyleCount; ++i)
        selections.voiceStyles[i] = boxes[i]->isChecked();
    return selections;
}

// ---- voice styles ----

QStringList winStoryProfileEditor::SelectedVoiceStyles() const
{
    // The namespace must be written out: the bare name would find this member, which takes no
    // argument.
    return StoryProfile::SelectedVoiceStyles(CurrentSelections());
}

int winStoryProfileEditor::SelectedVoiceStyleCount() const
{
    return int(SelectedVoiceStyles().size());
}

void winStoryProfileEditor::HandleVoiceStyleChanged(QCheckBox* box)
{
    if (mIsUpdatingToneVoiceUI)
        return;
    // Unchecking is never refused, and the limit itself is accepted.
    if (box && box->isChecked() && SelectedVoiceStyleCount() > kVoiceStyleLimit) {
        // setChecked reports the change before it returns, so without the flag this handler would
        // be entered again from inside itself.
        mIsUpdatingToneVoiceUI = true;
        box->setChecked(false);
        mIsUpdatingToneVoiceUI = false;
        Dialogs::MessageBox(QStringLiteral("Select up to 3 voice styles."));
    }
    // Also reached after a refused click, when the count is back to what it was before.
    UpdateVoiceStyleStatus();
}

void winStoryProfileEditor::UpdateVoiceStyleStatus()
{
    const int count = SelectedVoiceStyleCount();
    QLabel* status = lblVoiceStyleStatus();
    status->setText(QString::number(count) + QStringLiteral(" of 3 voice styles selected"));
    // A loaded text may exceed the limit, so the test is >= and not ==: 2 is amber, 3 is red, and
    // a loaded 5 is red as well.
    SetTextColour(status, count >= kVoiceStyleLimit ? kStatusAtLimit : kStatusBelowLimit);
}

// ---- load and save ----

void winStoryProfileEditor::btnSave_Pressed()
{
    // SaveStoryProfile has already told the user about a missing choice or a failed write, so the
    // window just stays open.
    if (!SaveStoryProfile())
        return;
    CloseWindow(true);
}

void winStoryProfileEditor::btnCancel_Pressed()
{
    CloseWindow(false);
}

bool winStoryProfileEditor::EditStoryProfile(const StoryDatabase& db)
{
    mDB = db;
    mSaved = false;
    // Must be cleared before LoadStoryProfile, which sets it when reading fails.
    mLoadFailed = false;
    setWindowTitle(QStringLiteral("Story Genre and Tone/Voice"));
    // The menus need their rows before loading, as ApplySelections selects by row index.
    InitializePopupMenus();
    PopulateGenres();
    LoadStoryProfile();
    return ShowModal();
}

void winStoryProfileEditor::ApplySelections(const ToneVoiceSelections& selections)
{
    const std::pair<PopupMenu*, int> menus[] = {
        { pmPrimaryTone(), selections.primaryTone },
        { pmEnvironmentalMood(), selections.environmentalMood },
        { pmNarrativePacing(), selections.narrativePacing },
    };
    for (const auto& [menu, row] : menus) {
        // A row of -1 is skipped and leaves the menu as it was, so callers reset the controls
        // first.
        if (row >= 0)
            menu->SetSelectedRowIndex(row);
    }
    const auto boxes = VoiceStyleCheckBoxes();
    for (int i = 0; i < kVoiceStyleCount; ++i) {
        // Callers hold mIsUpdatingToneVoiceUI here; otherwise a stored text naming four styles
        // would have its fourth box unchecked again with a message.
        if (selections.voiceStyles[i])
            boxes[i]->setChecked(true);
    }
}

void winStoryProfileEditor::ResetSelections()
{
    // Keeps the handler quiet for each box; the status is brought up to date once, after the flag
    // is lowered.
    mIsUpdatingToneVoiceUI = true;
    cmbGenre()->SetText(QString());
    pmPrimaryTone()->SetSelectedRowIndex(-1);
    pmEnvironmentalMood()->SetSelectedRowIndex(-1);
    pmNarrativePacing()->SetSelectedRowIndex(-1);
    for (QCheckBox* box : VoiceStyleCheckBoxes())
        box->setChecked(false);
    mIsUpdatingToneVoiceUI = false;
    UpdateVoiceStyleStatus();
}

void winStoryProfileEditor::LoadStoryProfile()
{
    // Comes first so that without a database or a stored profile the window shows no choices, not
    // those of an earlier use.
    ResetSelections();
    if (!mDB)
        return;
    try {
        if (const std::optional<StoryProfileRow> profile = ReadStoryProfile(mDB)) {
            cmbGenre()->SetText(profile->genre);
            // The reader tells labelled text from an older keyword list.
            mIsUpdatingToneVoiceUI = true;
            ApplySelections(ReadToneVoiceText(profile->toneVoice));
            mIsUpdatingToneVoiceUI = false;
        }
    } catch (const DatabaseException& e) {
        // An exception can skip the line that lowers the flag; left raised, it would make the
        // handler ignore later clicks.
        mIsUpdatingToneVoiceUI = false;
        // Save writes the whole profile: one saved over a profile that could
        // not be read would replace it unseen, so the window does not open.
        mLoadFailed = true;
        Dialogs::MessageBox(QStringLiteral("Unable to load story profile: ") + e.Message());
    }
    // The handler was silent while the boxes were set, so the count is refreshed here.
    UpdateVoiceStyleStatus();
}

bool winStoryProfileEditor::ValidateSelections()
{
    const ToneVoiceSelections selections = CurrentSelections();
    QStringList missing;
    // An unselected menu gives empty text. All gaps go into one message, such as "Choose
    // selections for: Primary Narrative Tone, Narrative Pacing."
    if (PopupStoredValue(kPrimaryToneOptions, selections.primaryTone).isEmpty())
        missing << QStringLiteral("Primary Narrative Tone");
    if (PopupStoredValue(kEnvironmentalMoodOptions, selections.environmentalMood).isEmpty())
        missing << QStringLiteral("Environmental Mood");
    if (PopupStoredValue(kNarrativePacingOptions, selections.narrativePacing).isEmpty())
        missing << QStringLiteral("Narrative Pacing");
    // Voice styles are not examined: none at all is accepted, and so is a loaded set above the
    // limit.
    if (missing.isEmpty())
        return true;
    Dialogs::MessageBox(
        QStringLiteral("Choose selections for: ") + missing.join(QStringLiteral(", ")) + QStringLiteral("."));
    return false;
}

bool winStoryProfileEditor::SaveStoryProfile()
{
    if (!mDB)
        return false;
    if (!ValidateSelections())
        return false;
    // The trimmed text is both tested and written, so blanks around a typed genre are not stored.
    const QString genre = ComboText(cmbGenre());
    if (genre.isEmpty()) {
        Dialogs::MessageBox(QStringLiteral("Choose or type a genre."));
        cmbGenre()->setFocus();
        return false;
    }
    // Built only after validation, so the tone, mood and pacing in the text are not empty.
    const QString toneVoice = BuildToneVoiceText(CurrentSelections());
    try {
        WriteStoryProfile(mDB, genre, toneVoice);
    } catch (const DatabaseException& e) {
        Dialogs::MessageBox(
            QStringLiteral("Unable to save story profile: ") + WriteErrorMessage(e, ProfileFields()));
        // False keeps the window open with the controls untouched, so the user can try again.
        return false;
    }
    return true;
}
