#pragma once

#include <QString>
#include <QStringList>

#include <array>

// The story profile's choices and the text that stores them in Tone_Voice of
// Story_Metadata. The text is a file format read back by later versions and
// printed unchanged by the exports, so every literal here is fixed byte for
// byte. Nothing in this unit touches a widget or the database: the story
// profile window fills its controls from the tables and hands its choices to
// the writer, and shows what the reader gives.
namespace StoryProfile {

// A row of the tone, mood or pacing menu: the caption the user sees and the
// stored value kept in the row's tag. The caption starts with the stored value,
// but the two are separate constants and nothing is derived from the caption.
struct PopupOption {
    const char* caption;
    const char* storedValue;
};

// A voice-style check box: its control name, its stored value and its caption.
struct VoiceStyleOption {
    const char* checkBoxName;
    const char* storedValue;
    const char* caption;
};

inline constexpr int kPopupOptionCount = 5;
inline constexpr int kVoiceStyleCount = 6;
// The user's clicks may check at most this many voice styles; a loaded text may name more.
inline constexpr int kVoiceStyleLimit = 3;
inline constexpr int kBuiltInGenreCount = 85;
inline constexpr int kLegacyKeywordCount = 24;

using PopupOptions = std::array<PopupOption, kPopupOptionCount>;

// Menu rows, in row order.
extern const PopupOptions kPrimaryToneOptions;
extern const PopupOptions kEnvironmentalMoodOptions;
extern const PopupOptions kNarrativePacingOptions;
// The six voice styles in box order, which every list of styles follows.
extern const std::array<VoiceStyleOption, kVoiceStyleCount> kVoiceStyles;
// The genre combo box's rows, in the order they are added.
extern const std::array<const char*, kBuiltInGenreCount> kBuiltInGenres;

// One word of the older comma-separated tone/voice texts and the choices it
// stands for; nullptr where the word sets nothing of that kind. Targets are
// stored values of the tables above.
struct LegacyKeyword {
    const char* keyword; // lower case
    const char* primaryTone;
    const char* environmentalMood;
    const char* voiceStyle;
    const char* narrativePacing;
};

// In the order in which each word is tested.
extern const std::array<LegacyKeyword, kLegacyKeywordCount> kLegacyKeywords;

// What a tone/voice text stands for: the selected row of each menu (-1 for no
// selected row) and the checked state of each voice-style box, in box order.
// Default-constructed it is the reset window: nothing selected or checked.
struct ToneVoiceSelections {
    int primaryTone = -1;
    int environmentalMood = -1;
    int narrativePacing = -1;
    std::array<bool, kVoiceStyleCount> voiceStyles {};

    bool operator==(const ToneVoiceSelections&) const = default;
};

// The stored value of a menu row; empty text for -1 or any other row outside the menu.
QString PopupStoredValue(const PopupOptions& options, int row);

// The stored values of the checked boxes, in box order (not in the order they were checked).
QStringList SelectedVoiceStyles(const ToneVoiceSelections& selections);
int SelectedVoiceStyleCount(const ToneVoiceSelections& selections);

// The labelled tone/voice text, e.g.
//   Tone: Epic/Grand; Mood: Ominous; Voice Styles: Conversational, Atmospheric; Pacing: Balanced
// The values are written as given: neither trimmed nor checked.
QString BuildToneVoiceText(const QString& primaryTone, const QString& environmentalMood,
    const QStringList& voiceStyles, const QString& narrativePacing);
QString BuildToneVoiceText(const ToneVoiceSelections& selections);

// Reads a stored Tone_Voice (NULL read as empty text) into the choices it stands
// for. The text is trimmed; an empty one selects nothing. A text holding both
// "Tone:" and "Mood:" (anywhere, any letter case) is read as labelled text,
// every other one as the older keyword list.
ToneVoiceSelections ReadToneVoiceText(const QString& storedToneVoice);

// The readers below only ever select rows and check boxes, never clear them, so
// they are meant to start from a reset ToneVoiceSelections. Nothing is reported:
// whatever they can not use is skipped.

// Reads labelled text: "key: value" parts separated by ";", keys "tone", "mood",
// "voice styles" and "pacing" in any letter case and order.
void ApplyStructuredSelections(const QString& text, ToneVoiceSelections& selections);

// Checks the boxes named in a comma-separated list of stored values; the whole
// list "None selected" names none.
void ApplyVoiceStyleSelections(const QString& text, ToneVoiceSelections& selections);

// Selects the first row whose stored value equals value, ignoring letter case and
// white space at both ends; when no row matches, selectedRow keeps what it had.
void SetPopupSelectionByValue(const PopupOptions& options, int& selectedRow, const QString& value);

// Reads the older keyword list: comma-separated words looked up whole in
// kLegacyKeywords. For each menu the last word that sets it wins; box checks add up.
void ApplyLegacySelections(const QString& text, ToneVoiceSelections& selections);

} // namespace StoryProfile
