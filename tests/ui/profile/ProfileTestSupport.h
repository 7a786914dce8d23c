#pragma once

#include "ui/profile/ToneVoiceText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <ostream>

// Readable failures: the choices as their stored values.
namespace StoryProfile {
inline void PrintTo(const ToneVoiceSelections& s, std::ostream* os)
{
    *os << "{tone \"" << PopupStoredValue(kPrimaryToneOptions, s.primaryTone).toStdString() << "\", mood \""
        << PopupStoredValue(kEnvironmentalMoodOptions, s.environmentalMood).toStdString() << "\", voices ["
        << SelectedVoiceStyles(s).join(", ").toStdString() << "], pacing \""
        << PopupStoredValue(kNarrativePacingOptions, s.narrativePacing).toStdString() << "\"}";
}
} // namespace StoryProfile

namespace zf::test {

// The row of a menu whose stored value is given exactly; -1 for "".
inline int RowOf(const StoryProfile::PopupOptions& options, const char* storedValue)
{
    if (!*storedValue)
        return -1;
    for (int i = 0; i < StoryProfile::kPopupOptionCount; ++i) {
        if (std::strcmp(options[i].storedValue, storedValue) == 0)
            return i;
    }
    ADD_FAILURE() << "no option " << storedValue;
    return -1;
}

// Choices named by their exact stored values; "" for a menu with no selected row.
inline StoryProfile::ToneVoiceSelections Choice(
    const char* tone, const char* mood, std::initializer_list<const char*> voices, const char* pacing)
{
    using namespace StoryProfile;
    ToneVoiceSelections s;
    s.primaryTone = RowOf(kPrimaryToneOptions, tone);
    s.environmentalMood = RowOf(kEnvironmentalMoodOptions, mood);
    s.narrativePacing = RowOf(kNarrativePacingOptions, pacing);
    for (const char* voice : voices) {
        bool found = false;
        for (int i = 0; i < kVoiceStyleCount; ++i) {
            if (std::strcmp(kVoiceStyles[i].storedValue, voice) == 0)
                s.voiceStyles[i] = found = true;
        }
        EXPECT_TRUE(found) << "no voice style " << voice;
    }
    return s;
}

} // namespace zf::test
