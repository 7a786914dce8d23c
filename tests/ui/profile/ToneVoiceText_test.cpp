/*
 * Checks both directions between profile selections and their stored text: the writer builds the
 * labelled line, and the reader turns labelled text or an older comma-separated keyword list back
 * into menu rows and voice style flags. Table-driven cases fix the exact wording and how odd input
 * is read. An exhaustive loop then sends generated selections through the writer and back through
 * the reader. The last tests check the option, genre and keyword tables themselves, because
 * reading back depends on their values being unique, trimmed and free of separators.
 */
#include "ui/profile/ProfileTestSupport.h"
#include "ui/profile/ToneVoiceText.h"

#include <gtest/gtest.h>

#include <QSet>

#include <bit>
#include <cstring>

using namespace StoryProfile;
using zf::test::Choice;

namespace {

// Kept in the order in which the writer lists the styles. The keyword case that ends with all of
// them set uses these entries as its expected set.
const char* const kAllVoices[] = { "Conversational", "Formal/Academic", "Descriptive/Poetic", "Minimalist",
    "Irreverent/Snarky", "Atmospheric" };

// ---------------------------------------------------------------- writing

struct WriteCase {
    // Goes into the failure trace, since all rows of the table run inside one test.
    const char* what;
    // Selections hold a flag per voice style, so the order in which a case names its voices has no
    // effect on the written text.
    ToneVoiceSelections choice;
    // The complete expected line, compared character by character, including the blank that
    // follows a label with no value.
    const char* text;
};

// Covers the writer that takes whole selections. It looks up the stored value for each chosen row
// and lists the set voice styles in box order, whatever order they were chosen in.
TEST(ToneVoiceText, WritesLabelledText)
{
    // In the first row the case names Atmospheric before Conversational, yet the text has
    // Conversational first because its box comes first. With no flag set, the voice part reads
    // "None selected", while a menu without a chosen row leaves its label followed by nothing.
    const WriteCase cases[] = {
        { "two voices, written in box order",
            Choice("Epic/Grand", "Ominous", { "Atmospheric", "Conversational" }, "Balanced"),
            "Tone: Epic/Grand; Mood: Ominous; Voice Styles: Conversational, Atmospheric; Pacing: Balanced" },
        { "no voice", Choice("Gritty/Hardboiled", "Industrial", {}, "Fast-Paced"),
            "Tone: Gritty/Hardboiled; Mood: Industrial; Voice Styles: None selected; Pacing: Fast-Paced" },
        { "three voices",
            Choice("Light-hearted/Fun", "Whimsical", { "Irreverent/Snarky", "Formal/Academic", "Minimalist" },
                "Languid"),
            "Tone: Light-hearted/Fun; Mood: Whimsical; "
            "Voice Styles: Formal/Academic, Minimalist, Irreverent/Snarky; Pacing: Languid" },
        { "six voices after a load",
            Choice("Serious/Cerebral", "Melancholic",
                { "Atmospheric", "Irreverent/Snarky", "Minimalist", "Descriptive/Poetic", "Formal/Academic",
                    "Conversational" },
                "Deliberate"),
            "Tone: Serious/Cerebral; Mood: Melancholic; Voice Styles: Conversational, Formal/Academic, "
            "Descriptive/Poetic, Minimalist, Irreverent/Snarky, Atmospheric; Pacing: Deliberate" },
        { "last rows", Choice("Satirical/Parody", "Occult", { "Atmospheric" }, "Energetic"),
            "Tone: Satirical/Parody; Mood: Occult; Voice Styles: Atmospheric; Pacing: Energetic" },
        { "nothing chosen keeps every label", ToneVoiceSelections {},
            "Tone: ; Mood: ; Voice Styles: None selected; Pacing: " },
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The left side is a std::string, so this compares contents and not pointers.
        EXPECT_EQ(BuildToneVoiceText(c.choice).toStdString(), c.text);
    }
}

// This overload gets ready-made strings instead of rows. The blanks around " Epic/Grand " survive,
// which puts two blanks after "Tone:", and Atmospheric stays ahead of Minimalist although box
// order would swap them.
TEST(ToneVoiceText, WritesValuesAsGiven)
{
    // The window hands over its menus' stored values and its checked styles;
    // the writer neither trims, checks nor reorders them.
    EXPECT_EQ(
        BuildToneVoiceText(" Epic/Grand ", "", { "Atmospheric", "Minimalist" }, "Balanced").toStdString(),
        "Tone:  Epic/Grand ; Mood: ; Voice Styles: Atmospheric, Minimalist; Pacing: Balanced");
}

// ---------------------------------------------------------------- reading

struct ReadCase {
    const char* what;
    // A QString rather than a C string, so that the table can hold a null string beside an empty
    // one.
    QString text;
    // The full expected result: a menu given as "" must stay without a row, and a voice style not
    // named must stay unset.
    ToneVoiceSelections choice;
};

// Each text is read into fresh selections, so a case also proves that nothing beyond the expected
// choices was set.
TEST(ToneVoiceText, ReadsStoredText)
{
    // Default selections have no row chosen in any menu and no voice style set. Reading must give
    // exactly this when nothing in the text is recognised.
    const ToneVoiceSelections nothing;
    // Text counts as labelled when both "tone:" and "mood:" occur anywhere in it, in any letter
    // case; otherwise it is split at commas into keywords. "Undertone: Epic/Grand; Mood: Ominous"
    // passes that test, but the key "Undertone" matches no label, so only the mood is set. As
    // keywords, "Epic, grim, visceral" gives Epic/Grand with Descriptive/Poetic, then Ominous,
    // then Energetic. In both forms a later known value replaces an earlier menu choice, while
    // voice styles add up.
    const ReadCase cases[] = {
        // Empty contents select nothing.
        { "NULL", QString(), nothing },
        { "empty", "", nothing },
        { "white space only", " \t\r\n ", nothing },

        // Labelled text.
        { "as written",
            "Tone: Epic/Grand; Mood: Ominous; Voice Styles: Conversational, Atmospheric; Pacing: Balanced",
            Choice("Epic/Grand", "Ominous", { "Conversational", "Atmospheric" }, "Balanced") },
        { "no voice",
            "Tone: Gritty/Hardboiled; Mood: Industrial; Voice Styles: None selected; Pacing: Fast-Paced",
            Choice("Gritty/Hardboiled", "Industrial", {}, "Fast-Paced") },
        { "three voices",
            "Tone: Light-hearted/Fun; Mood: Whimsical; Voice Styles: Formal/Academic, Minimalist, "
            "Irreverent/Snarky; Pacing: Languid",
            Choice("Light-hearted/Fun", "Whimsical", { "Formal/Academic", "Minimalist", "Irreverent/Snarky" },
                "Languid") },
        { "letter case", "TONE: epic/grand; MOOD: OMINOUS; voice styles: MINIMALIST; pacing: languid",
            Choice("Epic/Grand", "Ominous", { "Minimalist" }, "Languid") },
        { "other order and blanks around parts, keys, values and items",
            "  pacing:  Languid ;voice styles:minimalist ,  ATMOSPHERIC\t;  Mood:Ominous ;Tone:   Epic/Grand "
            " ",
            Choice("Epic/Grand", "Ominous", { "Minimalist", "Atmospheric" }, "Languid") },
        { "blank before the label's colon",
            "Tone : Epic/Grand; Mood : Ominous; tone: Satirical/Parody; mood: Occult",
            Choice("Satirical/Parody", "Occult", {}, "") },
        { "blanks before both colons", "Tone : Epic/Grand; Mood : Ominous", nothing },
        { "both labels among other words",
            "Notes: grim and dark; mood: Occult; Genre: Fantasy; TONE: Serious/Cerebral",
            Choice("Serious/Cerebral", "Occult", {}, "") },
        { "label inside a longer key", "Undertone: Epic/Grand; Mood: Ominous",
            Choice("", "Ominous", {}, "") },
        { "value holding a colon", "Tone: Epic/Grand: bold; Mood: Ominous", Choice("", "Ominous", {}, "") },
        { "caption instead of value",
            "Tone: Epic/Grand (High stakes, sweeping scale); Mood: Ominous (Tense, threatening, mysterious); "
            "Pacing: Balanced",
            Choice("", "", {}, "Balanced") },
        { "blanks inside a value", "Tone: Epic / Grand; Mood: Ominous", Choice("", "Ominous", {}, "") },
        { "later tone wins", "Tone: Epic/Grand; Tone: Satirical/Parody; Mood: Whimsical",
            Choice("Satirical/Parody", "Whimsical", {}, "") },
        { "unknown later tone keeps the earlier", "Tone: Satirical/Parody; Tone: Nonsense; Mood: Whimsical",
            Choice("Satirical/Parody", "Whimsical", {}, "") },
        { "two voice parts add up",
            "Tone: Epic/Grand; Mood: Ominous; Voice Styles: Minimalist; Voice Styles: Atmospheric",
            Choice("Epic/Grand", "Ominous", { "Minimalist", "Atmospheric" }, "") },
        { "voices split by a semicolon",
            "Tone: Epic/Grand; Mood: Ominous; Voice Styles: Minimalist; Atmospheric",
            Choice("Epic/Grand", "Ominous", { "Minimalist" }, "") },
        { "empty and unknown voice items",
            "Tone: Epic/Grand; Mood: Ominous; Voice Styles: Minimalist, , Brooding, atmospheric,",
            Choice("Epic/Grand", "Ominous", { "Minimalist", "Atmospheric" }, "") },
        { "None selected as one item",
            "Tone: Epic/Grand; Mood: Ominous; Voice Styles: none selected, Minimalist",
            Choice("Epic/Grand", "Ominous", { "Minimalist" }, "") },
        { "None selected in capitals", "Tone: Epic/Grand; Mood: Ominous; Voice Styles:  NONE SELECTED ",
            Choice("Epic/Grand", "Ominous", {}, "") },
        { "empty voice list",
            "Tone: Epic/Grand; Mood: Ominous; Voice Styles:", Choice("Epic/Grand", "Ominous", {}, "") },
        { "voice label with two blanks", "Tone: Epic/Grand; Mood: Ominous; Voice  Styles: Minimalist",
            Choice("Epic/Grand", "Ominous", {}, "") },
        { "four voices, beyond the limit",
            "Tone: Epic/Grand; Mood: Ominous; Voice Styles: Atmospheric, Minimalist, Conversational, "
            "Formal/Academic",
            Choice("Epic/Grand", "Ominous",
                { "Conversational", "Formal/Academic", "Minimalist", "Atmospheric" }, "") },
        { "empty value, unknown key, no colon, empty parts",
            "Tone: ; Genre: Fantasy; Epic/Grand; ;; Mood: Ominous;", Choice("", "Ominous", {}, "") },
        { "no pacing part", "Tone: Light-hearted/Fun; Mood: Whimsical; Voice Styles: None selected",
            Choice("Light-hearted/Fun", "Whimsical", {}, "") },
        { "plain keywords inside labelled text are not keywords", "epic, Tone: x, mood: y", nothing },

        // Texts without both labels are keyword lists.
        { "looks labelled but lacks Mood", "Tone: Epic/Grand; Pacing: Balanced", nothing },
        { "looks labelled but lacks Tone", "Mood: Ominous; Voice Styles: Minimalist; Pacing: Balanced",
            nothing },
        { "one label, then a keyword", "Mood: grim, epic",
            Choice("Epic/Grand", "", { "Descriptive/Poetic" }, "") },
        { "keywords", "Epic, grim, visceral",
            Choice("Epic/Grand", "Ominous", { "Descriptive/Poetic" }, "Energetic") },
        { "keywords with blanks and capitals", "  Gothic , OCCULT  ",
            Choice("", "Occult", { "Atmospheric" }, "") },
        { "humorous, cerebral", "humorous, cerebral",
            Choice("Serious/Cerebral", "", { "Conversational", "Formal/Academic" }, "Deliberate") },
        { "every voice style", "humorous, cerebral, epic, hardboiled, witty, ominous",
            Choice("Light-hearted/Fun", "Ominous",
                { kAllVoices[0], kAllVoices[1], kAllVoices[2], kAllVoices[3], kAllVoices[4], kAllVoices[5] },
                "Fast-Paced") },
        { "hardboiled", "hardboiled", Choice("Gritty/Hardboiled", "", { "Minimalist" }, "Fast-Paced") },
        { "matter-of-fact", "Matter-Of-Fact",
            Choice("Serious/Cerebral", "", { "Minimalist" }, "Fast-Paced") },
        { "last mood word wins", "grim, melancholic",
            Choice("", "Melancholic", { "Atmospheric" }, "Deliberate") },
        { "last mood word wins, other way", "melancholic, grim",
            Choice("", "Ominous", { "Atmospheric" }, "Deliberate") },
        { "last pacing word wins", "suspenseful, hardboiled",
            Choice("Gritty/Hardboiled", "Ominous", { "Minimalist" }, "Fast-Paced") },
        { "witty checks Irreverent/Snarky", "witty",
            Choice("Light-hearted/Fun", "", { "Irreverent/Snarky" }, "") },
        { "words only in the voice or pacing block", "cynical, visceral, whimsical",
            Choice("", "Whimsical", { "Irreverent/Snarky", "Descriptive/Poetic" }, "Energetic") },
        { "part of a token", "very epic", nothing },
        { "semicolon inside a token", "epic; grim", nothing },
        { "stored values are not keywords", "Industrial, Balanced, Languid, Epic/Grand", nothing },
        { "unknown words", "dark, brooding, noir", nothing },
        { "empty tokens", ",,epic,, ,", Choice("Epic/Grand", "", { "Descriptive/Poetic" }, "") },
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Compares whole selections, so a stray extra choice fails the case just as a missing one
        // does.
        EXPECT_EQ(ReadToneVoiceText(c.text), c.choice);
    }
}

// Calls the two readers directly on selections that are already filled, which the cases above
// cannot show because they start from nothing.
TEST(ToneVoiceText, ReadersOnlyAddToEarlierChoices)
{
    // The window resets before it reads; a reader never clears what is set.
    ToneVoiceSelections s = Choice("Epic/Grand", "Occult", { "Minimalist" }, "Languid");
    // "nothing" is no known tone, so Epic/Grand stays, and with no mood part Occult stays too.
    // Atmospheric joins Minimalist, while Energetic replaces Languid because a menu holds one row.
    ApplyStructuredSelections("Tone: nothing; Voice Styles: Atmospheric; Pacing: Energetic", s);
    EXPECT_EQ(s, Choice("Epic/Grand", "Occult", { "Minimalist", "Atmospheric" }, "Energetic"));
    // "grim" carries only a mood, so Occult becomes Ominous and the tone, voices and pacing stay
    // as they were. "unknown" matches no keyword and is skipped.
    ApplyLegacySelections("grim, unknown", s);
    EXPECT_EQ(s, Choice("Epic/Grand", "Ominous", { "Minimalist", "Atmospheric" }, "Energetic"));

    // Starts on a row other than 0, so that an unwanted reset and the later match on row 0 would
    // both show.
    int row = 3;
    // An empty value matches no option, and without a match the row is left alone.
    SetPopupSelectionByValue(kNarrativePacingOptions, row, "");
    EXPECT_EQ(row, 3);
    // Surrounding white space and letter case are ignored, so this finds Fast-Paced, the first
    // pacing row.
    SetPopupSelectionByValue(kNarrativePacingOptions, row, "  fast-paced\t");
    EXPECT_EQ(row, 0);
}

// ---------------------------------------------------------------- round trip

TEST(ToneVoiceText, EveryChoiceReadsBackAsWritten)
{
    // Every tone, mood and pacing row (and none), with every set of voice styles.
    for (int tone = -1; tone < kPopupOptionCount; ++tone) {
        // Row -1 stands for no choice, which is why each menu loop starts there and not at 0.
        for (int mood = -1; mood < kPopupOptionCount; ++mood) {
            for (int pacing = -1; pacing < kPopupOptionCount; ++pacing) {
                // Each number is a bit set of voice styles, with bit i for box i. For example, 5
                // is binary 101 and sets boxes 0 and 2, Conversational and Descriptive/Poetic. The
                // loop runs from no style up to all of them, beyond what the case named "beyond
                // the limit" covers.
                for (int voices = 0; voices < (1 << kVoiceStyleCount); ++voices) {
                    ToneVoiceSelections chosen;
                    chosen.primaryTone = tone;
                    chosen.environmentalMood = mood;
                    chosen.narrativePacing = pacing;
                    for (int i = 0; i < kVoiceStyleCount; ++i)
                        chosen.voiceStyles[i] = (voices >> i) & 1;

                    const QString text = BuildToneVoiceText(chosen);
                    const ToneVoiceSelections read = ReadToneVoiceText(text);
                    // ASSERT leaves the test at the first mismatch; with this many combinations,
                    // one broken value would otherwise report a failure for each combination that
                    // uses it.
                    ASSERT_EQ(read, chosen) << text.toStdString();
                    // Writing the result again must give the same string, so loading and saving
                    // unchanged selections does not alter the stored text.
                    ASSERT_EQ(BuildToneVoiceText(read), text);
                    // The count must equal the number of set bits, 2 for the value 5.
                    // std::popcount accepts only unsigned types, hence the cast.
                    ASSERT_EQ(SelectedVoiceStyleCount(read), std::popcount(unsigned(voices)));
                }
            }
        }
    }
}

// ---------------------------------------------------------------- choice lists

TEST(ToneVoiceText, ChoiceListsAreConsistent)
{
    // Shared by all the lists below, so a value must be unique across tones, moods, pacings and
    // voice styles together, not just within its own list.
    QSet<QString> storedValues;
    auto checkValue = [&](const char* value, const char* caption) {
        SCOPED_TRACE(value);
        const QString v = QString::fromLatin1(value);
        // The format has no escaping: a value must not hold its separators.
        EXPECT_FALSE(v.contains(';') || v.contains(':') || v.contains(','));
        // The reader drops blanks around a value before matching, so a stored value with outer
        // blanks could not be found again.
        EXPECT_EQ(v, v.trimmed());
        // Compared in lower case because the reader ignores case: two values differing only in
        // case could not be told apart.
        EXPECT_FALSE(storedValues.contains(v.toLower()));
        storedValues.insert(v.toLower());
        const QString c = QString::fromLatin1(caption);
        // A caption is the stored value followed by a description in brackets, as in "Epic/Grand
        // (High stakes, sweeping scale)". The reader accepts the bare value only, so the two must
        // not be mixed up.
        EXPECT_TRUE(c.startsWith(v + " (") && c.endsWith(")")) << caption;
    };
    // The three menus share one table type and can be walked together; voice styles have their own
    // type with a check box name and follow in a separate loop.
    for (const PopupOptions* options :
        { &kPrimaryToneOptions, &kEnvironmentalMoodOptions, &kNarrativePacingOptions }) {
        for (const PopupOption& o : *options)
            checkValue(o.storedValue, o.caption);
    }
    for (const VoiceStyleOption& v : kVoiceStyles) {
        checkValue(v.storedValue, v.caption);
        // The check box name is derived from the value by dropping the slash: "Formal/Academic"
        // gives "ckbVoiceFormalAcademic". Renaming a style therefore means renaming its box too.
        EXPECT_EQ(
            QString::fromLatin1(v.checkBoxName), "ckbVoice" + QString::fromLatin1(v.storedValue).remove('/'));
    }
}

TEST(ToneVoiceText, GenresKeepTheirOrder)
{
    QStringList genres;
    for (const char* g : kBuiltInGenres)
        genres.append(QString::fromLatin1(g));
    // Equal names collapse in the set, so a duplicate would make it smaller than the declared
    // count.
    EXPECT_EQ(QSet<QString>(genres.begin(), genres.end()).size(), kBuiltInGenreCount);
    EXPECT_EQ(genres.first(), "Adventure");
    EXPECT_EQ(genres.last(), "Western Romance");
    // Not sorted by code point: the list's own order stands.
    EXPECT_LT(genres.indexOf("Science Fiction"), genres.indexOf("Sci-Fi Space"));
    // Unlike the pair above, this one agrees with code point order, since a blank sorts before
    // "b".
    EXPECT_LT(genres.indexOf("Hard Sci-Fi"), genres.indexOf("Hardboiled Mystery"));
    for (const QString& g : genres)
        EXPECT_EQ(g, g.trimmed());
}

TEST(ToneVoiceText, KeywordTableNamesExactStoredValues)
{
    // Matching ignores case, so a misspelt target would still seem to work;
    // the table itself must hold the exact stored values.
    QSet<QString> keywords, tones, moods, voices, pacings;
    // Generic over the iterator because menu options and voice styles are different types that
    // both have a storedValue. strcmp makes the match exact, including case.
    auto exactIn = [](const char* value, auto begin, auto end) {
        for (auto it = begin; it != end; ++it) {
            if (std::strcmp(it->storedValue, value) == 0)
                return true;
        }
        return false;
    };
    for (const LegacyKeyword& k : kLegacyKeywords) {
        SCOPED_TRACE(k.keyword);
        const QString word = QString::fromLatin1(k.keyword);
        // Tokens are matched without regard to case or outer blanks, and the table keeps its
        // keywords in that plain form. This also makes the duplicate check below reliable.
        EXPECT_EQ(word, word.trimmed().toLower());
        // The reader splits at commas, so a keyword containing one could never equal a token.
        EXPECT_FALSE(word.contains(','));
        EXPECT_FALSE(keywords.contains(word));
        keywords.insert(word);
        // A null target means that the keyword leaves that group alone; "witty", for example, sets
        // a tone and a voice style but no mood or pacing. Only targets that are present are
        // checked and collected.
        if (k.primaryTone) {
            EXPECT_TRUE(exactIn(k.primaryTone, kPrimaryToneOptions.begin(), kPrimaryToneOptions.end()));
            tones.insert(k.primaryTone);
        }
        if (k.environmentalMood) {
            EXPECT_TRUE(exactIn(
                k.environmentalMood, kEnvironmentalMoodOptions.begin(), kEnvironmentalMoodOptions.end()));
            moods.insert(k.environmentalMood);
        }
        if (k.voiceStyle) {
            EXPECT_TRUE(exactIn(k.voiceStyle, kVoiceStyles.begin(), kVoiceStyles.end()));
            voices.insert(k.voiceStyle);
        }
        if (k.narrativePacing) {
            EXPECT_TRUE(
                exactIn(k.narrativePacing, kNarrativePacingOptions.begin(), kNarrativePacingOptions.end()));
            pacings.insert(k.narrativePacing);
        }
    }
    // The collected sets show which values keywords can reach. Every voice style counted here has
    // one, but moods such as Industrial and the pacings Balanced and Languid have none and can
    // come only from labelled text.
    EXPECT_EQ(tones.size(), 5);
    EXPECT_EQ(moods, (QSet<QString> { "Whimsical", "Melancholic", "Ominous", "Occult" }));
    EXPECT_EQ(voices.size(), 6);
    EXPECT_EQ(pacings, (QSet<QString> { "Fast-Paced", "Energetic", "Deliberate" }));
}

} // namespace
