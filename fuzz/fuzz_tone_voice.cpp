// The stored tone/voice text comes from any fablary: reading it must never
// crash, and what it reads must write back to a text that reads the same.
#include "ui/profile/ToneVoiceText.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const StoryProfile::ToneVoiceSelections first = StoryProfile::ReadToneVoiceText(text);
    if (first.primaryTone < 0 || first.environmentalMood < 0 || first.narrativePacing < 0)
        return 0; // only a complete profile can be saved, so only that one must round-trip
    const QString stored = StoryProfile::BuildToneVoiceText(first);
    const StoryProfile::ToneVoiceSelections second = StoryProfile::ReadToneVoiceText(stored);
    if (!(second == first))
        std::abort();
    return 0;
}
