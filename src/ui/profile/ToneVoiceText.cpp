/*
 * Turns the tone and voice choices of a story profile into one line of text and back again.
 * Writing looks up the stored value of each chosen row and joins the values under fixed labels.
 * Reading first decides whether the text is labelled or a plain word list, then matches its values
 * against the same option tables, so tables, writer and reader have to change together. Values
 * that match nothing are passed over without an error, and the choice concerned keeps what it had.
 * The functions share no changing state: results travel in a ToneVoiceSelections that the caller
 * or reader owns.
 */
#include "ui/profile/ToneVoiceText.h"

namespace StoryProfile {

// The long text describes the choice and the short one is what gets saved. A selection is held as
// a row number, so the order here decides which option a number means. Renaming a short text makes
// fablaries saved with the old one lose that choice on reading, and the names in kLegacyKeywords
// have to follow it too.
const PopupOptions kPrimaryToneOptions = { {
    { "Epic/Grand (High stakes, sweeping scale)", "Epic/Grand" },
    { "Gritty/Hardboiled (Realistic, dark, cynical)", "Gritty/Hardboiled" },
    { "Light-hearted/Fun (Playful, low stakes)", "Light-hearted/Fun" },
    { "Serious/Cerebral (Thought-provoking, analytical)", "Serious/Cerebral" },
    { "Satirical/Parody (Mocking tropes, humorous commentary)", "Satirical/Parody" },
} };

// The short texts must stay free of semicolons, because the reader cuts the saved line at each
// one.
const PopupOptions kEnvironmentalMoodOptions = { {
    { "Whimsical (Magical, strange, playful)", "Whimsical" },
    { "Melancholic (Sad, longing, focused on loss)", "Melancholic" },
    { "Ominous (Tense, threatening, mysterious)", "Ominous" },
    { "Occult (Ritualistic, ancient, hidden knowledge)", "Occult" },
    { "Industrial (Mechanical, sooty, gritty gears)", "Industrial" },
} };

const PopupOptions kNarrativePacingOptions = { {
    { "Fast-Paced (Focuses strictly on plot beats)", "Fast-Paced" },
    { "Energetic (Focuses on action and physical movement)", "Energetic" },
    { "Balanced (Standard blend of action and dialogue)", "Balanced" },
    { "Deliberate (Slow, focused on internal monologue and detail)", "Deliberate" },
    { "Languid (Very slow, explores every corner of a scene)", "Languid" },
} };

// The position in this table is also the index into ToneVoiceSelections::voiceStyles. The short
// stored names must hold no comma, since the saved list is split at commas; the long descriptions
// do hold some, as in "Precise, high-level vocabulary", and so could not be saved in their place.
const std::array<VoiceStyleOption, kVoiceStyleCount> kVoiceStyles = { {
    { "ckbVoiceConversational", "Conversational", "Conversational (Natural phrasing, easy to read)" },
    { "ckbVoiceFormalAcademic", "Formal/Academic", "Formal/Academic (Precise, high-level vocabulary)" },
    { "ckbVoiceDescriptivePoetic", "Descriptive/Poetic", "Descriptive/Poetic (Heavy imagery and metaphors)" },
    { "ckbVoiceMinimalist", "Minimalist", "Minimalist (Short, punchy, direct sentences)" },
    { "ckbVoiceIrreverentSnarky", "Irreverent/Snarky", "Irreverent/Snarky (Narrator with an attitude)" },
    { "ckbVoiceAtmospheric", "Atmospheric", "Atmospheric (Focuses heavily on the five senses)" },
} };

// The length is fixed by kBuiltInGenreCount. One name too many does not compile, but one too few
// leaves a null pointer at the end, so the count has to change with the list.
const std::array<const char*, kBuiltInGenreCount> kBuiltInGenres = {
    "Adventure",
    "Alternate History",
    "Amateur Sleuth",
    "Biopunk",
    "Body Horror",
    "Contemporary Coming-of-Age (Bildungsroman)",
    "Contemporary Epistolary (written in letters/emails)",
    "Contemporary Metafiction",
    "Contemporary Romance",
    "Contemporary Satire",
    "Cosmic Horror (Vorthacian)",
    "Cozy Mystery",
    "Cyberpunk",
    "Dieselpunk",
    "Drama",
    "Dungeons & Dragons",
    "Dystopian",
    "Eldritch Horror",
    "Enemies-to-Lovers",
    "Erotica Romance",
    "Espionage (Spy)",
    "Fairy Tales",
    "Fake Dating",
    "Fantasy",
    "First Contact",
    "Folk Horror",
    "Gaslamp Fantasy",
    "Ghost Stories",
    "Gothic Horror",
    "Grimdark",
    "Grumpy/Sunshine",
    "Hard Sci-Fi",
    "Hardboiled Mystery",
    "High/Epic Fantasy",
    "Historical Biographical Fiction",
    "Historical Family Saga",
    "Historical Fantasy",
    "Historical Fiction",
    "Historical Nautical/Maritime",
    "Historical Romance (Regency, Victorian, etc.)",
    "Historical War Fiction",
    "Horror",
    "Inspirational/Clean Romance",
    "Legal Thriller",
    "Locked Room Mystery",
    "Low Fantasy",
    "Magical Realism",
    "Medical Thriller",
    "Military Sci-Fi",
    "Mystery",
    "Mythic Fiction",
    "Mythic Sci-Fantasy",
    "Mythological",
    "Near-Future",
    "Noir / Detective",
    "Noir Mystery",
    "Paranormal Romance",
    "Police Procedural",
    "Political Thriller",
    "Post-Apocalyptic",
    "Psychological Horror",
    "Psychological Thriller",
    "Pulp Fiction",
    "Regency Romance",
    "Romance",
    "Romantasy",
    "Science Fantasy",
    "Science Fiction",
    "Sci-Fi Space",
    "Sci-Fi Space Adventure",
    "Sci-Fi Space Thriller",
    "Slice of Life",
    "Solarpunk",
    "Space Opera",
    "Splatterpunk",
    "Steampunk",
    "Superheroes",
    "Supernatural Thriller",
    "Sword & Sorcery",
    "Techno-thriller",
    "Thriller",
    "Time Travel",
    "Urban Fantasy",
    "Western",
    "Western Romance",
};

// Maps the words of older plain lists to today's options. A nullptr means that the word says
// nothing about that aspect: "hardboiled" sets tone, voice and pacing but leaves the mood alone.
// Keywords must be in lower case, as tokens are lowered before the comparison, and the other texts
// must equal a stored value in the tables above or they have no effect.
const std::array<LegacyKeyword, kLegacyKeywordCount> kLegacyKeywords = { {
    // keyword, primary tone, environmental mood, voice style, narrative pacing
    { "epic", "Epic/Grand", nullptr, "Descriptive/Poetic", nullptr },
    { "mythic", "Epic/Grand", nullptr, "Descriptive/Poetic", nullptr },
    { "heroic", "Epic/Grand", nullptr, "Descriptive/Poetic", nullptr },
    { "gritty", "Gritty/Hardboiled", nullptr, nullptr, nullptr },
    { "hardboiled", "Gritty/Hardboiled", nullptr, "Minimalist", "Fast-Paced" },
    { "savage", "Gritty/Hardboiled", nullptr, "Irreverent/Snarky", nullptr },
    { "mercenary", "Gritty/Hardboiled", nullptr, nullptr, nullptr },
    { "humorous", "Light-hearted/Fun", nullptr, "Conversational", nullptr },
    { "witty", "Light-hearted/Fun", nullptr, "Irreverent/Snarky", nullptr },
    { "funny", "Light-hearted/Fun", nullptr, "Conversational", nullptr },
    { "satirical", "Satirical/Parody", nullptr, "Irreverent/Snarky", nullptr },
    { "cerebral", "Serious/Cerebral", nullptr, "Formal/Academic", "Deliberate" },
    { "stately", "Serious/Cerebral", nullptr, "Formal/Academic", nullptr },
    { "matter-of-fact", "Serious/Cerebral", nullptr, "Minimalist", "Fast-Paced" },
    { "pious", "Serious/Cerebral", nullptr, "Formal/Academic", nullptr },
    { "whimsical", nullptr, "Whimsical", "Descriptive/Poetic", nullptr },
    { "melancholic", nullptr, "Melancholic", "Atmospheric", "Deliberate" },
    { "ominous", nullptr, "Ominous", "Atmospheric", nullptr },
    { "grim", nullptr, "Ominous", nullptr, nullptr },
    { "suspenseful", nullptr, "Ominous", nullptr, "Energetic" },
    { "gothic", nullptr, "Ominous", "Atmospheric", nullptr },
    { "occult", nullptr, "Occult", "Atmospheric", nullptr },
    { "cynical", nullptr, nullptr, "Irreverent/Snarky", nullptr },
    { "visceral", nullptr, nullptr, nullptr, "Energetic" },
} };

namespace {

// Values are compared whole, ignoring letter case and white space at both ends.
bool SameValue(const QString& a, const QString& b)
{
    // For example " epic/grand " equals "Epic/Grand", while "Epic" alone does not.
    return a.trimmed().toLower() == b.trimmed().toLower();
}

// Only ever switches a style on, so calls for several values add up and a repeated value changes
// nothing. A value that names no style is ignored.
void CheckVoiceStyleByValue(const QString& value, ToneVoiceSelections& selections)
{
    for (int i = 0; i < kVoiceStyleCount; ++i) {
        if (SameValue(QString::fromLatin1(kVoiceStyles[i].storedValue), value)) {
            selections.voiceStyles[i] = true;
            return;
        }
    }
}

} // namespace

// A row outside the table, such as -1 for no selection, gives an empty string instead of reading
// past the array.
QString PopupStoredValue(const PopupOptions& options, int row)
{
    if (row < 0 || row >= kPopupOptionCount)
        return QString();
    return QString::fromLatin1(options[row].storedValue);
}

// The styles come out in table order, whatever order they were chosen in, so equal selections
// produce equal text.
QStringList SelectedVoiceStyles(const ToneVoiceSelections& selections)
{
    QStringList styles;
    for (int i = 0; i < kVoiceStyleCount; ++i) {
        if (selections.voiceStyles[i])
            styles.append(QString::fromLatin1(kVoiceStyles[i].storedValue));
    }
    return styles;
}

int SelectedVoiceStyleCount(const ToneVoiceSelections& selections)
{
    return int(SelectedVoiceStyles(selections).size());
}

// Builds, for example, "Tone: Epic/Grand; Mood: Ominous; Voice Styles: Minimalist, Atmospheric;
// Pacing: Balanced". ApplyStructuredSelections looks for these very labels and separators. The
// values are inserted as given, so a semicolon inside one would cut it short on reading.
QString BuildToneVoiceText(const QString& primaryTone, const QString& environmentalMood,
    const QStringList& voiceStyles, const QString& narrativePacing)
{
    QStringList parts;
    parts.append(QStringLiteral("Tone: ") + primaryTone);
    parts.append(QStringLiteral("Mood: ") + environmentalMood);
    // An empty choice is written out in words, which ApplyVoiceStyleSelections recognises as no
    // styles.
    if (voiceStyles.size() < 1)
        parts.append(QStringLiteral("Voice Styles: None selected"));
    else
        parts.append(QStringLiteral("Voice Styles: ") + voiceStyles.join(QStringLiteral(", ")));
    parts.append(QStringLiteral("Pacing: ") + narrativePacing);
    return parts.join(QStringLiteral("; "));
}

// Looks up the texts behind the selected rows and passes them to the overload above. A row out of
// range leaves its label with nothing after it, and reading that back matches no option.
QString BuildToneVoiceText(const ToneVoiceSelections& selections)
{
    return BuildToneVoiceText(PopupStoredValue(kPrimaryToneOptions, selections.primaryTone),
        PopupStoredValue(kEnvironmentalMoodOptions, selections.environmentalMood),
        SelectedVoiceStyles(selections),
        PopupStoredValue(kNarrativePacingOptions, selections.narrativePacing));
}

// Starts from a default ToneVoiceSelections and changes only what the text names, so an empty or
// unknown text yields the defaults.
ToneVoiceSelections ReadToneVoiceText(const QString& storedToneVoice)
{
    ToneVoiceSelections selections;
    const QString text = storedToneVoice.trimmed();
    if (text.isEmpty())
        return selections;
    // Only texts with both labels are labelled text; older fablaries hold a
    // plain word list, which may well mention one of them.
    if (text.contains(QLatin1String("Tone:"), Qt::CaseInsensitive)
        && text.contains(QLatin1String("Mood:"), Qt::CaseInsensitive))
        ApplyStructuredSelections(text, selections);
    else
        ApplyLegacySelections(text, selections);
    return selections;
}

// Parts are recognised by label, so their order does not matter and unknown labels are skipped. If
// a label occurs twice, the later valid value wins for tone, mood and pacing, whereas voice styles
// accumulate.
void ApplyStructuredSelections(const QString& text, ToneVoiceSelections& selections)
{
    const QStringList parts = text.split(QLatin1Char(';'));
    for (const QString& rawPart : parts) {
        const QString part = rawPart.trimmed();
        if (part.isEmpty())
            continue;
        QStringList pieces = part.split(QLatin1Char(':'));
        // A part without a colon has no label and is dropped.
        if (pieces.size() < 2)
            continue;
        // takeFirst also removes the label from the pieces, so that just the value is left to be
        // joined again. "Tone: Epic/Grand" gives the key "tone" and the value "Epic/Grand".
        const QString key = pieces.takeFirst().trimmed().toLower();
        // A value may itself hold colons; only the first one ends the key.
        const QString value = pieces.join(QLatin1Char(':')).trimmed();
        if (key == QLatin1String("tone"))
            SetPopupSelectionByValue(kPrimaryToneOptions, selections.primaryTone, value);
        else if (key == QLatin1String("mood"))
            SetPopupSelectionByValue(kEnvironmentalMoodOptions, selections.environmentalMood, value);
        else if (key == QLatin1String("voice styles"))
            ApplyVoiceStyleSelections(value, selections);
        else if (key == QLatin1String("pacing"))
            SetPopupSelectionByValue(kNarrativePacingOptions, selections.narrativePacing, value);
    }
}

void ApplyVoiceStyleSelections(const QString& text, ToneVoiceSelections& selections)
{
    const QString list = text.trimmed();
    // Returning here leaves the styles as they are; it does not clear ones that are already set.
    if (list.isEmpty() || list.toLower() == QLatin1String("none selected"))
        return;
    const QStringList items = list.split(QLatin1Char(','));
    for (const QString& item : items)
        CheckVoiceStyleByValue(item, selections);
}

// When no option matches, selectedRow is left untouched, so the default or an earlier choice
// survives a value this table does not know.
void SetPopupSelectionByValue(const PopupOptions& options, int& selectedRow, const QString& value)
{
    for (int row = 0; row < kPopupOptionCount; ++row) {
        if (SameValue(QString::fromLatin1(options[row].storedValue), value)) {
            selectedRow = row;
            return;
        }
    }
}

// Each known word is applied in turn. "Grim, witty" sets the mood to Ominous, then the tone to
// Light-hearted/Fun and the voice style Irreverent/Snarky. Where two words set the same popup the
// later one wins: "gritty, funny" ends with Light-hearted/Fun. Voice styles from several words are
// all kept.
void ApplyLegacySelections(const QString& text, ToneVoiceSelections& selections)
{
    // Commas alone separate the words, so "dark and gritty" is a single token and matches no
    // keyword.
    const QStringList tokens = text.split(QLatin1Char(','));
    for (const QString& rawToken : tokens) {
        const QString token = rawToken.trimmed().toLower();
        if (token.isEmpty())
            continue;
        for (const LegacyKeyword& keyword : kLegacyKeywords) {
            if (token != QLatin1String(keyword.keyword))
                continue;
            // The null tests are needed because a keyword may leave an aspect open; without them
            // an earlier word's choice would be compared against a missing text.
            if (keyword.primaryTone)
                SetPopupSelectionByValue(
                    kPrimaryToneOptions, selections.primaryTone, QString::fromLatin1(keyword.primaryTone));
            if (keyword.environmentalMood)
                SetPopupSelectionByValue(kEnvironmentalMoodOptions, selections.environmentalMood,
                    QString::fromLatin1(keyword.environmentalMood));
            if (keyword.voiceStyle)
                CheckVoiceStyleByValue(QString::fromLatin1(keyword.voiceStyle), selections);
            if (keyword.narrativePacing)
                SetPopupSelectionByValue(kNarrativePacingOptions, selections.narrativePacing,
                    QString::fromLatin1(keyword.narrativePacing));
            // Each keyword stands in the table once, so the search can end at the first match.
            break;
        }
    }
}

} // namespace StoryProfile
