#pragma once

#include "ui/editors/EditorKit.h"
#include "ui/profile/ToneVoiceText.h"

#include <QCheckBox>
#include <QLabel>

#include <array>

// The story profile window: the genre and the tone and voice of the story,
// kept in row 1 of Story_Metadata. The controls are the only record of the
// user's choices; every query reads them afresh.
class winStoryProfileEditor : public zf::EditorWindow {
    Q_OBJECT
public:
    winStoryProfileEditor();

    zf::RoundedRectangle* rctPrimaryTone() const { return Control<zf::RoundedRectangle>("rctPrimaryTone"); }
    QLabel* lblPrimaryToneTitle() const { return Control<QLabel>("lblPrimaryToneTitle"); }
    QLabel* lblPrimaryTonePrompt() const { return Control<QLabel>("lblPrimaryTonePrompt"); }
    zf::PopupMenu* pmPrimaryTone() const { return Control<zf::PopupMenu>("pmPrimaryTone"); }
    zf::RoundedRectangle* rctEnvironmentalMood() const
    {
        return Control<zf::RoundedRectangle>("rctEnvironmentalMood");
    }
    QLabel* lblEnvironmentalMoodTitle() const { return Control<QLabel>("lblEnvironmentalMoodTitle"); }
    QLabel* lblEnvironmentalMoodPrompt() const { return Control<QLabel>("lblEnvironmentalMoodPrompt"); }
    zf::PopupMenu* pmEnvironmentalMood() const { return Control<zf::PopupMenu>("pmEnvironmentalMood"); }
    zf::RoundedRectangle* rctVoiceStyle() const { return Control<zf::RoundedRectangle>("rctVoiceStyle"); }
    QLabel* lblVoiceStyleStatus() const { return Control<QLabel>("lblVoiceStyleStatus"); }
    QLabel* lblVoiceStyleTitle() const { return Control<QLabel>("lblVoiceStyleTitle"); }
    QLabel* lblVoiceStylePrompt() const { return Control<QLabel>("lblVoiceStylePrompt"); }
    QCheckBox* ckbVoiceConversational() const { return Control<QCheckBox>("ckbVoiceConversational"); }
    QCheckBox* ckbVoiceFormalAcademic() const { return Control<QCheckBox>("ckbVoiceFormalAcademic"); }
    QCheckBox* ckbVoiceDescriptivePoetic() const { return Control<QCheckBox>("ckbVoiceDescriptivePoetic"); }
    QCheckBox* ckbVoiceMinimalist() const { return Control<QCheckBox>("ckbVoiceMinimalist"); }
    QCheckBox* ckbVoiceIrreverentSnarky() const { return Control<QCheckBox>("ckbVoiceIrreverentSnarky"); }
    QCheckBox* ckbVoiceAtmospheric() const { return Control<QCheckBox>("ckbVoiceAtmospheric"); }
    zf::RoundedRectangle* rctNarrativePacing() const
    {
        return Control<zf::RoundedRectangle>("rctNarrativePacing");
    }
    QLabel* lblNarrativePacingTitle() const { return Control<QLabel>("lblNarrativePacingTitle"); }
    QLabel* lblNarrativePacingPrompt() const { return Control<QLabel>("lblNarrativePacingPrompt"); }
    zf::PopupMenu* pmNarrativePacing() const { return Control<zf::PopupMenu>("pmNarrativePacing"); }
    zf::RoundedRectangle* rctGenre() const { return Control<zf::RoundedRectangle>("rctGenre"); }
    QLabel* lblGenreTitle() const { return Control<QLabel>("lblGenreTitle"); }
    QLabel* lblGenrePrompt() const { return Control<QLabel>("lblGenrePrompt"); }
    zf::ComboBox* cmbGenre() const { return Control<zf::ComboBox>("cmbGenre"); }
    QPushButton* btnCancel() const { return Control<QPushButton>("btnCancel"); }
    QPushButton* btnSave() const { return Control<QPushButton>("btnSave"); }

    // Each passes its box on to the shared handling of the limit.
    void ckbVoiceConversational_ValueChanged(QCheckBox* box) { HandleVoiceStyleChanged(box); }
    void ckbVoiceFormalAcademic_ValueChanged(QCheckBox* box) { HandleVoiceStyleChanged(box); }
    void ckbVoiceDescriptivePoetic_ValueChanged(QCheckBox* box) { HandleVoiceStyleChanged(box); }
    void ckbVoiceMinimalist_ValueChanged(QCheckBox* box) { HandleVoiceStyleChanged(box); }
    void ckbVoiceIrreverentSnarky_ValueChanged(QCheckBox* box) { HandleVoiceStyleChanged(box); }
    void ckbVoiceAtmospheric_ValueChanged(QCheckBox* box) { HandleVoiceStyleChanged(box); }
    // Save writes the profile and closes the window, or leaves the window
    // open with the user's choices when nothing was written.
    void btnSave_Pressed();
    // Cancel closes the window; nothing is written.
    void btnCancel_Pressed();

    // Shows the stored story profile of the fablary; true only when the user
    // saved it. A database error while loading is reported here, and the
    // window then does not open (false).
    bool EditStoryProfile(const zf::StoryDatabase& db);

    // The six voice-style boxes in box order.
    std::array<QCheckBox*, StoryProfile::kVoiceStyleCount> VoiceStyleCheckBoxes() const;
    // What the controls show: the selected menu rows and the checked boxes.
    StoryProfile::ToneVoiceSelections CurrentSelections() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Fills the menus and the genre list; each runs once per window.
    void Event_Opening();
    void InitializePopupMenus();
    void PopulateGenres();
    static void AddPopupOption(zf::PopupMenu* menu, const StoryProfile::PopupOption& option);
    // The combo box's text without white space at both ends.
    static QString ComboText(const zf::ComboBox* combo);

    QStringList SelectedVoiceStyles() const;
    int SelectedVoiceStyleCount() const;
    void HandleVoiceStyleChanged(QCheckBox* box);
    void UpdateVoiceStyleStatus();

    // Selects the menu rows and checks the boxes that the choices name;
    // clears nothing.
    void ApplySelections(const StoryProfile::ToneVoiceSelections& selections);
    void ResetSelections();
    void LoadStoryProfile();
    bool ValidateSelections();
    bool SaveStoryProfile();

    void DefaultButtonPressed() override { btnSave_Pressed(); }
    void CancelButtonPressed() override { btnCancel_Pressed(); }

    bool mIsUpdatingToneVoiceUI = false;
    bool mHasInitializedGenres = false;
    bool mHasInitializedPopupMenus = false;
};
