// The story profile window: its choices, the voice-style limit, and the load
// and save of row 1 of Story_Metadata.
#include "support/HeldLock.h"
#include "ui/editors/EditorTestSupport.h"
#include "ui/profile/ProfileTestSupport.h"
#include "ui/profile/winStoryProfileEditor.h"

using namespace zf;
using namespace zf::test;
using namespace StoryProfile;

namespace {

// The status text is amber while the count is below the limit and red from three up, so a loaded
// profile showing 4 or 6 of 3 is red as well.
const QColor kAmber(0x7A5C00);
const QColor kRed(0x7A0B0B);

// Each Run builds a new window, so whatever a second Run shows at the start of a test step has
// come from the database and not from controls left over by the first.
class StoryProfileTest : public EditorTest {
protected:
    // A fresh window for one request, acting on it while it is shown.
    bool Run(const std::function<void(winStoryProfileEditor&)>& action, const StoryDatabase& database)
    {
        // The window lives on this stack frame, which lets both lambdas capture it by reference.
        // The second lambda opens it and supplies the result, true after a save and false after a
        // cancel; the first acts while it is shown. The QWidget argument is ignored because the
        // typed editor is at hand.
        winStoryProfileEditor editor;
        return RunModal([&](QWidget*) { action(editor); }, [&] { return editor.EditStoryProfile(database); });
    }
    // Reads db at the time of the call, so a test that has replaced db with another database opens
    // its window on the new one.
    bool Run(const std::function<void(winStoryProfileEditor&)>& action) { return Run(action, db); }

    // A plain insert with a fixed ID, not a replace: a test that stores several profiles in turn
    // has to delete the old row first. Values are bound, so SqlNull can be passed for either
    // column.
    void StoreProfile(const SqlValue& genre, const SqlValue& toneVoice)
    {
        db->ExecuteSQL(
            "INSERT INTO Story_Metadata (ID, Genre, Tone_Voice) VALUES (1, ?, ?)", { genre, toneVoice });
    }
    // The column is spliced into the text because SQL cannot bind a column name as a parameter.
    // There is no WHERE clause, so the result is only meaningful while the table holds a single
    // row.
    QString Stored(const char* column) { return Value(QString("SELECT %1 FROM Story_Metadata").arg(column)); }
};

// Sets a whole choice through the controls, as a user would, so the limit on voice styles applies
// here too. Boxes are visited from index 0 up: swapping three checked high boxes for three low
// ones would have the first click refused, because the old ones are not yet cleared.
void Choose(winStoryProfileEditor& e, const ToneVoiceSelections& choice)
{
    e.pmPrimaryTone()->SetSelectedRowIndex(choice.primaryTone);
    e.pmEnvironmentalMood()->SetSelectedRowIndex(choice.environmentalMood);
    e.pmNarrativePacing()->SetSelectedRowIndex(choice.narrativePacing);
    // Index i stands for the same style in this array, in voiceStyles and in kVoiceStyles, which
    // is what lets Choice name styles by stored value.
    const auto boxes = e.VoiceStyleCheckBoxes();
    for (int i = 0; i < kVoiceStyleCount; ++i) {
        // A click toggles, so a box that is already right must be left alone. click() emits
        // clicked as a user's click does, which setChecked() would not.
        if (boxes[i]->isChecked() != choice.voiceStyles[i])
            boxes[i]->click();
    }
}

// The colour failure carries the label's text, since a colour by itself would not tell which count
// was being shown.
void ExpectStatus(winStoryProfileEditor& e, const QString& text, const QColor& colour)
{
    EXPECT_EQ(e.lblVoiceStyleStatus()->text(), text);
    EXPECT_EQ(e.lblVoiceStyleStatus()->palette().color(QPalette::WindowText), colour) << text.toStdString();
}

// ---------------------------------------------------------------- the window as built

struct LayoutCase {
    // Held as the common base; the test finds out with qobject_cast which further checks apply to
    // the control.
    QWidget* control;
    const char* name;
    QRect rect; // in the window's content area
    const char* text; // caption; "" for menus, the combo box and cards
    int fontSize; // 0: no font of its own
    bool bold;
    QColor colour; // a label's text colour
};

// Only constructs the window, without a database and without showing it, so it pins what the
// constructor alone produces. Opening changes some of this: the title gains "Story" in front and
// the menus receive their rows.
TEST(StoryProfileWindow, AsBuilt)
{
    winStoryProfileEditor e;
    EXPECT_FALSE(e.isVisible());
    EXPECT_EQ(e.windowTitle(), "Genre and Tone/Voice");
    EXPECT_EQ(e.size(), QSize(760, 820));
    // Minimum and maximum equal to the size keep the window from being resized, which the fixed
    // rectangles in the table below rely on.
    EXPECT_EQ(e.minimumSize(), QSize(760, 820));
    EXPECT_EQ(e.maximumSize(), QSize(760, 820));
    EXPECT_TRUE(e.isModal());
    EXPECT_TRUE(e.windowFlags() & Qt::WindowTitleHint);
    // The flags are tested together: a single one of these bits being set makes the masked value
    // non-zero and fails the check.
    EXPECT_FALSE(e.windowFlags()
        & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
            | Qt::WindowFullscreenButtonHint));

    // A default-constructed QColor is invalid and marks rows whose colour is not compared. The
    // prompt colour has a second use: the loop takes it as the sign that a label should wrap, so
    // giving a title this colour would change what is expected of it.
    const QColor title(0x1C1C1C), prompt(0x4A4A4A), none;
    // In creation order, which is the stacking order too.
    const LayoutCase controls[] = {
        { e.rctPrimaryTone(), "rctPrimaryTone", { 20, 20, 720, 118 }, "", 0, false, none },
        { e.lblPrimaryToneTitle(), "lblPrimaryToneTitle", { 36, 32, 260, 24 }, "Primary Narrative Tone", 15,
            true, title },
        { e.lblPrimaryTonePrompt(), "lblPrimaryTonePrompt", { 36, 60, 684, 34 },
            "Choose the dominant emotional feel of the book.", 12, false, prompt },
        { e.pmPrimaryTone(), "pmPrimaryTone", { 36, 96, 684, 28 }, "", 12, false, none },
        { e.rctEnvironmentalMood(), "rctEnvironmentalMood", { 20, 148, 720, 118 }, "", 0, false, none },
        { e.lblEnvironmentalMoodTitle(), "lblEnvironmentalMoodTitle", { 36, 160, 260, 24 },
            "Environmental Mood", 15, true, title },
        { e.lblEnvironmentalMoodPrompt(), "lblEnvironmentalMoodPrompt", { 36, 188, 684, 34 },
            "Set the atmospheric 'vibe' of the setting.", 12, false, prompt },
        { e.pmEnvironmentalMood(), "pmEnvironmentalMood", { 36, 224, 684, 28 }, "", 12, false, none },
        { e.rctVoiceStyle(), "rctVoiceStyle", { 20, 276, 720, 196 }, "", 0, false, none },
        { e.lblVoiceStyleStatus(), "lblVoiceStyleStatus", { 40, 441, 300, 20 },
            "0 of 3 voice styles selected", 12, true, kAmber },
        { e.lblVoiceStyleTitle(), "lblVoiceStyleTitle", { 36, 288, 260, 24 }, "Voice Style", 15, true,
            title },
        { e.lblVoiceStylePrompt(), "lblVoiceStylePrompt", { 36, 316, 684, 34 },
            "Define the writing 'DNA' and texture. Select up to 3 layered modifiers.", 12, false, prompt },
        { e.ckbVoiceConversational(), "ckbVoiceConversational", { 36, 356, 332, 20 },
            "Conversational (Natural phrasing, easy to read)", 12, false, none },
        { e.ckbVoiceFormalAcademic(), "ckbVoiceFormalAcademic", { 388, 356, 332, 20 },
            "Formal/Academic (Precise, high-level vocabulary)", 12, false, none },
        { e.ckbVoiceDescriptivePoetic(), "ckbVoiceDescriptivePoetic", { 36, 386, 332, 20 },
            "Descriptive/Poetic (Heavy imagery and metaphors)", 12, false, none },
        { e.ckbVoiceMinimalist(), "ckbVoiceMinimalist", { 388, 386, 332, 20 },
            "Minimalist (Short, punchy, direct sentences)", 12, false, none },
        { e.ckbVoiceIrreverentSnarky(), "ckbVoiceIrreverentSnarky", { 36, 416, 332, 20 },
            "Irreverent/Snarky (Narrator with an attitude)", 12, false, none },
        { e.ckbVoiceAtmospheric(), "ckbVoiceAtmospheric", { 388, 416, 332, 20 },
            "Atmospheric (Focuses heavily on the five senses)", 12, false, none },
        { e.rctNarrativePacing(), "rctNarrativePacing", { 20, 484, 720, 118 }, "", 0, false, none },
        { e.lblNarrativePacingTitle(), "lblNarrativePacingTitle", { 36, 496, 260, 24 }, "Narrative Pacing",
            15, true, title },
        { e.lblNarrativePacingPrompt(), "lblNarrativePacingPrompt", { 36, 524, 684, 34 },
            "Set the 'Clock Speed' of the story progression.", 12, false, prompt },
        { e.pmNarrativePacing(), "pmNarrativePacing", { 36, 560, 684, 28 }, "", 12, false, none },
        { e.rctGenre(), "rctGenre", { 20, 612, 720, 118 }, "", 0, false, none },
        { e.lblGenreTitle(), "lblGenreTitle", { 36, 624, 260, 24 }, "Genre", 15, true, title },
        { e.lblGenrePrompt(), "lblGenrePrompt", { 36, 652, 684, 34 },
            "Choose a genre from the list or type your own.", 12, false, prompt },
        { e.cmbGenre(), "cmbGenre", { 36, 688, 684, 28 }, "", 12, false, none },
        { e.btnCancel(), "btnCancel", { 404, 760, 150, 32 }, "Cancel", 12, false, none },
        { e.btnSave(), "btnSave", { 570, 760, 150, 32 }, "Save", 12, true, none },
    };

    // Gathers, in table order, the names that should be direct children of the window, for
    // comparison with the real child list after the loop.
    QStringList created;
    for (const LayoutCase& c : controls) {
        SCOPED_TRACE(c.name);
        // Must be an ASSERT, as the lines below dereference the pointer.
        ASSERT_NE(c.control, nullptr);
        EXPECT_EQ(c.control->objectName(), c.name);
        // Mapping to the window lets a nested control be compared in the same coordinates as the
        // rest. The status label is at (40, 441) here, although inside its card, which starts at
        // (20, 276), its own position is (20, 165).
        EXPECT_EQ(QRect(c.control->mapTo(&e, QPoint(0, 0)), c.control->size()), c.rect);
        // pixelSize() gives -1 for a font set in points, so this also requires the sizes to be set
        // in pixels. Cards have 0 and skip the check.
        if (c.fontSize) {
            EXPECT_EQ(c.control->font().pixelSize(), c.fontSize);
            EXPECT_EQ(c.control->font().bold(), c.bold);
            EXPECT_FALSE(c.control->font().italic() || c.control->font().underline());
        }
        // qobject_cast gives null for other types, so a control matching none of the three
        // branches is checked for name, place and font alone.
        if (auto* label = qobject_cast<QLabel*>(c.control)) {
            EXPECT_EQ(label->text(), c.text);
            EXPECT_EQ(label->palette().color(QPalette::WindowText), c.colour);
            EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
            // Prompts wrap within their two lines; titles and the status keep to one.
            EXPECT_EQ(label->wordWrap(), c.colour == prompt);
        } else if (auto* button = qobject_cast<QAbstractButton*>(c.control)) {
            EXPECT_EQ(button->text(), c.text);
        } else if (auto* card = qobject_cast<RoundedRectangle*>(c.control)) {
            EXPECT_EQ(card->BorderColor(), QColor(0xD9D9D9));
            EXPECT_EQ(card->FillColor(), QColor(0xF6F7F9));
            EXPECT_EQ(card->BorderThickness(), 1);
            EXPECT_EQ(card->CornerSize(), 10);
            EXPECT_EQ(card->focusPolicy(), Qt::NoFocus);
        }
        // The status label is a child of its card and would not turn up among the window's own
        // children.
        if (c.control != e.lblVoiceStyleStatus())
            created << c.name;
    }

    // The status label lies inside its card; everything else on the window,
    // each control above those created before it.
    EXPECT_EQ(e.lblVoiceStyleStatus()->parentWidget(), e.rctVoiceStyle());
    // children() may also hold objects that are not widgets, such as layouts or actions, and these
    // have no place in the stacking order.
    QStringList children;
    for (QObject* child : e.children()) {
        if (child->isWidgetType())
            children << child->objectName();
    }
    // Comparing whole lists catches a wrong order and also a control added to the window without a
    // row in the table.
    EXPECT_EQ(children, created);

    // Created empty, with nothing chosen.
    for (PopupMenu* menu : { e.pmPrimaryTone(), e.pmEnvironmentalMood(), e.pmNarrativePacing() }) {
        // The rows arrive when EditStoryProfile runs, so a window that was never opened has none.
        EXPECT_EQ(menu->RowCount(), 0);
        EXPECT_EQ(menu->SelectedRowIndex(), -1);
    }
    EXPECT_EQ(e.cmbGenre()->RowCount(), 0);
    EXPECT_EQ(e.cmbGenre()->SelectedRowIndex(), -1);
    EXPECT_EQ(e.cmbGenre()->Text(), "");
    EXPECT_TRUE(e.cmbGenre()->isEditable());
    // An editable QComboBox has a completer by default. With one left in place, a typed genre that
    // begins like a listed one could be completed to it.
    EXPECT_EQ(e.cmbGenre()->completer(), nullptr);
    for (QCheckBox* box : e.VoiceStyleCheckBoxes())
        EXPECT_FALSE(box->isChecked());

    // Return in a dialog presses its default button, which is how typing a genre and pressing
    // Return saves the profile.
    EXPECT_TRUE(e.btnSave()->isDefault());
    EXPECT_FALSE(e.btnCancel()->isDefault());
    // The order follows the cards down the window, with the voice boxes taken row by row, left
    // before right, and Cancel before Save.
    EXPECT_EQ(TabOrder(&e),
        QStringList(
            { "pmPrimaryTone", "pmEnvironmentalMood", "ckbVoiceConversational", "ckbVoiceFormalAcademic",
                "ckbVoiceDescriptivePoetic", "ckbVoiceMinimalist", "ckbVoiceIrreverentSnarky",
                "ckbVoiceAtmospheric", "pmNarrativePacing", "cmbGenre", "btnCancel", "btnSave" }));
}

TEST(StoryProfileWindow, CardsAreDrawnWithTheirColours)
{
    winStoryProfileEditor e;
    // grab() paints the window without showing it. The tone card covers y 20 to 138 and its menu
    // ends at 124, so y 131 is bare card; the next card starts at 148, so y 143 lies in the gap.
    // Image pixels match window coordinates at a device pixel ratio of 1.
    const QImage image = e.grab().toImage();
    // Inside the tone card, below its menu; on its left edge; the window
    // keeps the desktop's background between the cards.
    EXPECT_EQ(QColor(image.pixel(400, 131)), QColor(0xF6F7F9));
    // Halfway down the edge, well away from the corners: with a corner size of 10, a point near
    // the top or bottom of x 20 would lie outside the rounded outline.
    EXPECT_EQ(QColor(image.pixel(20, 80)), QColor(0xD9D9D9));
    EXPECT_EQ(QColor(image.pixel(400, 143)), e.palette().color(QPalette::Window));
}

// ---------------------------------------------------------------- choices

TEST_F(StoryProfileTest, OpensWithTheFilledMenusAndNothingChosen)
{
    // Leaving by Cancel makes EditStoryProfile give false, even though nothing had been changed.
    EXPECT_FALSE(Run([&](winStoryProfileEditor& e) {
        EXPECT_EQ(e.windowTitle(), "Story Genre and Tone/Voice");
        // Pairs each menu with the table it should show, so that two menus filled from each
        // other's options would be noticed.
        const std::pair<PopupMenu*, const PopupOptions*> menus[] = {
            { e.pmPrimaryTone(), &kPrimaryToneOptions },
            { e.pmEnvironmentalMood(), &kEnvironmentalMoodOptions },
            { e.pmNarrativePacing(), &kNarrativePacingOptions },
        };
        for (const auto& [menu, options] : menus) {
            QStringList rows, captions;
            for (int row = 0; row < menu->RowCount(); ++row)
                rows << menu->RowTextAt(row);
            for (const PopupOption& option : *options)
                captions << option.caption;
            // The rows show captions, which are separate from the stored values that RowOf
            // searches and that go into the saved text.
            EXPECT_EQ(rows, captions);
            EXPECT_EQ(menu->SelectedRowIndex(), -1);
        }
        ASSERT_EQ(e.cmbGenre()->RowCount(), kBuiltInGenreCount);
        for (int row = 0; row < kBuiltInGenreCount; ++row)
            EXPECT_EQ(e.cmbGenre()->RowTextAt(row), kBuiltInGenres[row]);
        // A QComboBox can select its first row when rows are added to an empty one, which would
        // show a genre nobody chose. The text has to be still empty after filling.
        EXPECT_EQ(e.cmbGenre()->Text(), "");
        EXPECT_EQ(e.CurrentSelections(), ToneVoiceSelections {});
        ExpectStatus(e, "0 of 3 voice styles selected", kAmber);
        Press(&e, "btnCancel");
    }));
    EXPECT_TRUE(Messages().isEmpty());
}

// The steps share one window and build on each other, so their order matters. Three checks are
// accepted, the fourth is refused, and unchecking one makes room for the style that was refused
// before.
TEST_F(StoryProfileTest, AFourthVoiceStyleIsRefused)
{
    struct Step {
        // A pointer to the accessor, because the table is built before there is a window to take a
        // check box from.
        QCheckBox* (winStoryProfileEditor::*box)() const;
        bool checked; // afterwards
        const char* status;
        QColor colour;
        // A running total since the test began, not the number shown by this step: it stays at 1
        // over the two steps after the first refusal.
        int messages;
    };
    const Step steps[] = {
        { &winStoryProfileEditor::ckbVoiceAtmospheric, true, "1 of 3 voice styles selected", kAmber, 0 },
        { &winStoryProfileEditor::ckbVoiceConversational, true, "2 of 3 voice styles selected", kAmber, 0 },
        { &winStoryProfileEditor::ckbVoiceMinimalist, true, "3 of 3 voice styles selected", kRed, 0 },
        { &winStoryProfileEditor::ckbVoiceFormalAcademic, false, "3 of 3 voice styles selected", kRed, 1 },
        { &winStoryProfileEditor::ckbVoiceMinimalist, false, "2 of 3 voice styles selected", kAmber, 1 },
        { &winStoryProfileEditor::ckbVoiceFormalAcademic, true, "3 of 3 voice styles selected", kRed, 1 },
        { &winStoryProfileEditor::ckbVoiceIrreverentSnarky, false, "3 of 3 voice styles selected", kRed, 2 },
    };
    Run([&](winStoryProfileEditor& e) {
        for (const Step& step : steps) {
            QCheckBox* box = (e.*step.box)();
            SCOPED_TRACE(box->objectName().toStdString());
            // A click checks the box first of all, so a refusal has to uncheck it again; the lines
            // below verify the state that is left.
            box->click();
            EXPECT_EQ(box->isChecked(), step.checked);
            ExpectStatus(e, step.status, step.colour);
            EXPECT_EQ(Messages().size(), step.messages);
        }
        // Formal/Academic took the place of Minimalist, and the refused Irreverent/Snarky left no
        // trace in the selections.
        EXPECT_EQ(Messages().last(), "Select up to 3 voice styles.");
        // Listed in box order, not in the order they were checked.
        EXPECT_EQ(SelectedVoiceStyles(e.CurrentSelections()),
            QStringList({ "Conversational", "Formal/Academic", "Atmospheric" }));

        // The keyboard toggles a box as a click does.
        e.activateWindow();
        // The box is checked at this point, so Space clears it and the count falls from 3 to 2.
        // Key focus needs an active window, hence the activation first.
        e.ckbVoiceAtmospheric()->setFocus();
        QTest::keyClick(e.ckbVoiceAtmospheric(), Qt::Key_Space);
        ExpectStatus(e, "2 of 3 voice styles selected", kAmber);
        Press(&e, "btnCancel");
    });
}

// Two windows in a row: the first saves typed text, the second starts from that saved profile and
// picks a listed genre instead.
TEST_F(StoryProfileTest, TheGenreIsWhatWasTypedOrChosen)
{
    EXPECT_TRUE(Run([&](winStoryProfileEditor& e) {
        Choose(e, Choice("Epic/Grand", "Ominous", {}, "Balanced"));
        e.activateWindow();
        e.cmbGenre()->setFocus();
        // Typing the start of a row keeps what was typed, and Return neither
        // adds a row nor completes it: it presses Save.
        QTest::keyClicks(e.cmbGenre(), "Sci-Fi Space Op");
        EXPECT_EQ(e.cmbGenre()->Text(), "Sci-Fi Space Op");
        // Nothing else in this action closes the window, so the true result of Run proves that
        // Return reached Save. The menus were chosen beforehand because Save would otherwise have
        // refused.
        QTest::keyClick(e.cmbGenre(), Qt::Key_Return);
        EXPECT_EQ(e.cmbGenre()->RowCount(), kBuiltInGenreCount);
    }));
    EXPECT_EQ(Stored("Genre"), "Sci-Fi Space Op");

    // The three menus are filled from the profile just saved, so changing the genre alone is
    // enough for Save to accept.
    EXPECT_TRUE(Run([&](winStoryProfileEditor& e) {
        EXPECT_EQ(e.cmbGenre()->Text(), "Sci-Fi Space Op");
        // findText matches the whole text by default, so the longer typed genre does not
        // interfere. If the row were missing it would give -1, and the check of the text below
        // would fail.
        e.cmbGenre()->setCurrentIndex(e.cmbGenre()->findText("Sci-Fi Space")); // chosen from the list
        EXPECT_EQ(e.cmbGenre()->Text(), "Sci-Fi Space");
        Press(&e, "btnSave");
    }));
    EXPECT_EQ(Stored("Genre"), "Sci-Fi Space");
}

// ---------------------------------------------------------------- validation

TEST_F(StoryProfileTest, SaveAsksForEveryMissingChoice)
{
    // Missing menus are named in window order and come before the genre: the first case lacks a
    // genre too, yet its message leaves it out. Voice styles are optional and are not asked for. A
    // genre of white space alone counts as missing.
    const struct {
        ToneVoiceSelections choice;
        const char* genre;
        const char* message;
    } cases[] = {
        { Choice("", "", {}, ""), "",
            "Choose selections for: Primary Narrative Tone, Environmental Mood, "
            "Narrative Pacing." },
        { Choice("Epic/Grand", "", {}, "Languid"), "Drama", "Choose selections for: Environmental Mood." },
        { Choice("", "Occult", { "Minimalist" }, "Languid"), "Drama",
            "Choose selections for: Primary Narrative Tone." },
        { Choice("", "Occult", {}, ""), "Drama",
            "Choose selections for: Primary Narrative Tone, Narrative Pacing." },
        { Choice("Epic/Grand", "Occult", {}, ""), "Drama", "Choose selections for: Narrative Pacing." },
        { Choice("Epic/Grand", "Occult", {}, "Languid"), " \t ", "Choose or type a genre." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Messages pile up over the whole test, and the list is compared as a whole below, so each
        // case starts with an empty one.
        Messages().clear();
        EXPECT_FALSE(Run([&](winStoryProfileEditor& e) {
            Choose(e, c.choice);
            e.cmbGenre()->SetText(c.genre);
            e.activateWindow();
            // Puts the focus on a box that no message concerns, so that a focus moved by Save can
            // be told from one left where it was.
            e.ckbVoiceAtmospheric()->setFocus();
            Press(&e, "btnSave");
            EXPECT_EQ(Messages(), QStringList { c.message });
            EXPECT_TRUE(e.isVisible());
            EXPECT_EQ(e.CurrentSelections(), c.choice);
            EXPECT_EQ(e.cmbGenre()->Text(), c.genre);
            // Only the genre takes the focus.
            const bool genre = QString(c.message).contains("genre");
            // The cast gives both branches of the conditional a common type; a combo box pointer
            // and a check box pointer have none of their own.
            EXPECT_EQ(e.focusWidget(), genre ? static_cast<QWidget*>(e.cmbGenre()) : e.ckbVoiceAtmospheric());
            Press(&e, "btnCancel");
        }));
        EXPECT_EQ(Count("Story_Metadata"), 0);
    }
}

// ---------------------------------------------------------------- load and save

TEST_F(StoryProfileTest, SaveInsertsRowOneThenUpdatesIt)
{
    // Built here and not through Run, because its genre text is read again after the window has
    // closed.
    winStoryProfileEditor first;
    EXPECT_TRUE(RunModal(
        [&](QWidget*) {
            // Atmospheric is named first on purpose: the stored text below lists Conversational
            // first, since styles are saved in box order.
            Choose(first,
                Choice("Gritty/Hardboiled", "Industrial", { "Atmospheric", "Conversational" }, "Fast-Paced"));
            first.cmbGenre()->SetText("  Space Opera \t");
            Press(&first, "btnSave");
            EXPECT_FALSE(first.isVisible());
        },
        [&] { return first.EditStoryProfile(db); }));
    EXPECT_EQ(first.cmbGenre()->Text(), "  Space Opera \t"); // shown as typed, stored trimmed
    EXPECT_EQ(Count("Story_Metadata"), 1);
    EXPECT_EQ(Value("SELECT ID FROM Story_Metadata"), "1");
    EXPECT_EQ(Stored("Genre"), "Space Opera");
    EXPECT_EQ(Stored("Tone_Voice"),
        "Tone: Gritty/Hardboiled; Mood: Industrial; Voice Styles: Conversational, Atmospheric; Pacing: "
        "Fast-Paced");

    // A later window shows the saved profile and saves over it.
    EXPECT_TRUE(Run([&](winStoryProfileEditor& e) {
        EXPECT_EQ(e.cmbGenre()->Text(), "Space Opera");
        EXPECT_EQ(e.CurrentSelections(),
            Choice("Gritty/Hardboiled", "Industrial", { "Conversational", "Atmospheric" }, "Fast-Paced"));
        ExpectStatus(e, "2 of 3 voice styles selected", kAmber);
        // An empty voice list makes Choose click the two loaded boxes off, so this save replaces
        // every part of the profile.
        Choose(e, Choice("Satirical/Parody", "Whimsical", {}, "Languid"));
        e.cmbGenre()->SetText("Western");
        Press(&e, "btnSave");
    }));
    // group_concat joins the IDs of all rows, so a second inserted row would show here as
    // something like "1,2". A plain "1" proves that the save updated the row.
    EXPECT_EQ(Value("SELECT group_concat(ID) FROM Story_Metadata"), "1");
    EXPECT_EQ(Stored("Genre"), "Western");
    // Having no voice style is a valid choice and is written out in words, not left as an empty
    // list.
    EXPECT_EQ(Stored("Tone_Voice"),
        "Tone: Satirical/Parody; Mood: Whimsical; Voice Styles: None selected; Pacing: Languid");
    // typeof reports SQLite's storage class, so this tells text from a blob or number that would
    // read back the same. The two answers are joined to check both columns in one query.
    EXPECT_EQ(Value("SELECT typeof(Genre) || typeof(Tone_Voice) FROM Story_Metadata"), "texttext");
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(StoryProfileTest, CancelEscapeAndClosingWriteNothing)
{
    const struct {
        const char* way;
        std::function<void(winStoryProfileEditor&)> leave;
    } ways[] = {
        { "Cancel", [](winStoryProfileEditor& e) { Press(&e, "btnCancel"); } },
        { "Escape",
            [](winStoryProfileEditor& e) {
                // The control with the focus gets the key first and might keep it for itself, so
                // Escape is tried from a menu and from the genre field.
                e.pmNarrativePacing()->setFocus();
                Key(&e, Qt::Key_Escape);
            } },
        { "Escape in the genre",
            [](winStoryProfileEditor& e) {
                e.cmbGenre()->setFocus();
                QTest::keyClick(e.cmbGenre(), Qt::Key_Escape);
            } },
        { "closing the window", [](winStoryProfileEditor& e) { e.close(); } },
    };
    // The tone text is in keyword form on purpose. A save would rewrite it as labelled text, so
    // even a save of unchanged choices would show up.
    StoreProfile("Fantasy", "epic, grim");
    for (const auto& way : ways) {
        EXPECT_FALSE(Run([&](winStoryProfileEditor& e) {
            // A complete, valid profile: if one of the ways out did save, validation would not
            // stop it and the stored values would differ.
            Choose(e, Choice("Light-hearted/Fun", "Whimsical", { "Minimalist" }, "Balanced"));
            e.cmbGenre()->SetText("Changed");
            e.activateWindow();
            way.leave(e);
            EXPECT_FALSE(e.isVisible()) << way.way;
        })) << way.way;
        EXPECT_EQ(Stored("Genre"), "Fantasy") << way.way;
        EXPECT_EQ(Stored("Tone_Voice"), "epic, grim") << way.way;
    }
    EXPECT_EQ(Count("Story_Metadata"), 1);
    EXPECT_TRUE(Messages().isEmpty());
}

struct LoadCase {
    const char* what;
    // No row and a row of NULLs are separate cases, although both must open as an empty profile.
    bool row; // false: no profile saved yet
    SqlValue genre;
    SqlValue toneVoice;
    QString shownGenre;
    ToneVoiceSelections shown;
    const char* status;
    QColor colour;
};

// Covers the two stored forms. Labels are accepted in another order and in lower case, and a
// missing pacing leaves just that menu empty. A text with a tone label but no mood label yields no
// choices at all. The limit of three is not applied on loading, so 4 or 6 styles stay checked.
TEST_F(StoryProfileTest, ShowsTheStoredProfile)
{
    const LoadCase cases[] = {
        { "no profile yet", false, SqlNull, SqlNull, "", {}, "0 of 3 voice styles selected", kAmber },
        { "NULL columns", true, SqlNull, SqlNull, "", {}, "0 of 3 voice styles selected", kAmber },
        { "white space only", true, " Grimdark ", " \t\n ", " Grimdark ", {}, "0 of 3 voice styles selected",
            kAmber },
        { "labelled text", true, "Fantasy",
            "Tone: Epic/Grand; Mood: Ominous; Voice Styles: Minimalist; Pacing: Deliberate", "Fantasy",
            Choice("Epic/Grand", "Ominous", { "Minimalist" }, "Deliberate"), "1 of 3 voice styles selected",
            kAmber },
        { "labelled text above the limit", true, "Fantasy",
            "mood: Occult; tone: Serious/Cerebral; Voice Styles: Atmospheric, Minimalist, Conversational, "
            "Formal/Academic",
            "Fantasy",
            Choice("Serious/Cerebral", "Occult",
                { "Conversational", "Formal/Academic", "Minimalist", "Atmospheric" }, ""),
            "4 of 3 voice styles selected", kRed },
        { "keywords", true, "my own genre", "humorous, cerebral, epic, hardboiled, witty, ominous",
            "my own genre",
            Choice("Light-hearted/Fun", "Ominous",
                { "Conversational", "Formal/Academic", "Descriptive/Poetic", "Minimalist",
                    "Irreverent/Snarky", "Atmospheric" },
                "Fast-Paced"),
            "6 of 3 voice styles selected", kRed },
        { "a label without the other", true, "", "Tone: Epic/Grand; Pacing: Balanced", "", {},
            "0 of 3 voice styles selected", kAmber },
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's row, both for the case that needs an empty table and because
        // StoreProfile inserts with the same ID each time.
        db->ExecuteSQL("DELETE FROM Story_Metadata");
        if (c.row)
            StoreProfile(c.genre, c.toneVoice);
        Run([&](winStoryProfileEditor& e) {
            EXPECT_EQ(e.cmbGenre()->Text(), c.shownGenre);
            // The window was shown after the load: filling the menus on
            // opening has kept the loaded choices.
            EXPECT_EQ(e.CurrentSelections(), c.shown);
            ExpectStatus(e, c.status, c.colour);
            Press(&e, "btnCancel");
        });
    }
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(StoryProfileTest, AboveTheLimitAfterALoadEveryFurtherCheckIsRefused)
{
    // Written exactly as a save would write it, with the styles in box order, so that loading and
    // saving unchanged can be checked by comparing the strings.
    const QString four
        = "Tone: Epic/Grand; Mood: Ominous; "
          "Voice Styles: Conversational, Minimalist, Irreverent/Snarky, Atmospheric; Pacing: Balanced";
    StoreProfile("Fantasy", four);
    EXPECT_TRUE(Run([&](winStoryProfileEditor& e) {
        e.ckbVoiceFormalAcademic()->click();
        EXPECT_FALSE(e.ckbVoiceFormalAcademic()->isChecked());
        ExpectStatus(e, "4 of 3 voice styles selected", kRed);
        EXPECT_EQ(Messages(), QStringList { "Select up to 3 voice styles." });
        // Save accepts four styles, because the limit is enforced when a box is checked and not
        // when the profile is saved.
        Press(&e, "btnSave");
    }));
    // All of them are saved again.
    EXPECT_EQ(Stored("Tone_Voice"), four);

    // Unchecking is allowed above the limit, but it cannot be undone by another click: from four
    // the count goes to three, which is already the limit, so checking the same box again is
    // refused.
    EXPECT_FALSE(Run([&](winStoryProfileEditor& e) {
        e.ckbVoiceMinimalist()->click();
        ExpectStatus(e, "3 of 3 voice styles selected", kRed);
        e.ckbVoiceMinimalist()->click();
        EXPECT_FALSE(e.ckbVoiceMinimalist()->isChecked());
        ExpectStatus(e, "3 of 3 voice styles selected", kRed);
        // One message is left from the first window and one comes from this one, as the list is
        // not cleared in between.
        EXPECT_EQ(Messages().size(), 2);
        Press(&e, "btnCancel");
    }));
}

TEST_F(StoryProfileTest, AKeywordProfileIsRewrittenAsLabelledTextOnlyOnSave)
{
    StoreProfile("Gothic Horror", "Epic, grim, visceral");
    // The keywords have been turned into choices on loading, but leaving by Cancel must not put
    // that reading back into the table.
    EXPECT_FALSE(Run([&](winStoryProfileEditor& e) { Press(&e, "btnCancel"); }));
    EXPECT_EQ(Stored("Tone_Voice"), "Epic, grim, visceral");

    EXPECT_TRUE(Run([&](winStoryProfileEditor& e) {
        EXPECT_EQ(
            e.CurrentSelections(), Choice("Epic/Grand", "Ominous", { "Descriptive/Poetic" }, "Energetic"));
        Press(&e, "btnSave");
    }));
    EXPECT_EQ(Stored("Genre"), "Gothic Horror");
    EXPECT_EQ(Stored("Tone_Voice"),
        "Tone: Epic/Grand; Mood: Ominous; Voice Styles: Descriptive/Poetic; Pacing: Energetic");

    // Words that set no mood leave it for the user to choose.
    db->ExecuteSQL("UPDATE Story_Metadata SET Tone_Voice = 'humorous, cerebral'");
    // The first Save is refused and leaves the window open, so the mood can be chosen and the same
    // window saved. The choices read from the keywords remain as they were.
    EXPECT_TRUE(Run([&](winStoryProfileEditor& e) {
        Press(&e, "btnSave");
        EXPECT_EQ(Messages(), QStringList { "Choose selections for: Environmental Mood." });
        // Row 4 is Industrial, as the stored text below shows.
        e.pmEnvironmentalMood()->SetSelectedRowIndex(4);
        Press(&e, "btnSave");
    }));
    EXPECT_EQ(Stored("Tone_Voice"),
        "Tone: Serious/Cerebral; Mood: Industrial; Voice Styles: Conversational, Formal/Academic; Pacing: "
        "Deliberate");
}

// ---------------------------------------------------------------- failures

// Save writes the whole profile, so a window opened over a profile it could
// not read would replace that profile unseen: it does not open.
TEST_F(StoryProfileTest, ALoadErrorIsReportedAndNoWindowOpens)
{
    StoreProfile("Fantasy", "epic");
    // Declared outside the table so that one function can create the lock and another release it;
    // the file is locked for as long as the object exists.
    std::unique_ptr<HeldLock> lock;
    // Each fault comes with its own undo. The column is renamed and not dropped, so that undoing
    // it brings back the data as well as the column.
    const struct {
        const char* what;
        std::function<void()> fail;
        std::function<void()> undo;
        const char* message;
    } faults[] = {
        { "the file locked by another program",
            [&] { lock = std::make_unique<HeldLock>(db, PathFor("story.Fablary")); }, [&] { lock.reset(); },
            "Unable to load story profile: database is locked" },
        { "a column gone",
            [&] { db->ExecuteSQL("ALTER TABLE Story_Metadata RENAME COLUMN Tone_Voice TO Renamed"); },
            [&] { db->ExecuteSQL("ALTER TABLE Story_Metadata RENAME COLUMN Renamed TO Tone_Voice"); },
            "Unable to load story profile: no such column: Tone_Voice" },
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.what);
        Messages().clear();
        // The fault is in place before the window is asked to open and is undone before the checks
        // below, because Stored reads the same table and column and would fail under the same
        // fault.
        fault.fail();
        winStoryProfileEditor editor;
        // Run does not fit here, since it acts on a shown window. The call has to return false by
        // itself, with its message already given.
        const bool saved = ExpectNoModal([&] { return editor.EditStoryProfile(db); });
        fault.undo();
        EXPECT_FALSE(saved);
        EXPECT_EQ(Messages(), QStringList { fault.message });
        EXPECT_EQ(Stored("Genre"), "Fantasy");
        EXPECT_EQ(Stored("Tone_Voice"), "epic");
    }

    // Readable again: the window opens with the stored profile.
    Messages().clear();
    // The same row loads once the faults are gone, which shows that the refusals came from the
    // faults and not from the stored profile.
    EXPECT_FALSE(Run([&](winStoryProfileEditor& e) {
        EXPECT_EQ(e.cmbGenre()->Text(), "Fantasy");
        Press(&e, "btnCancel");
    }));
    EXPECT_TRUE(Messages().isEmpty());
}

// A genre the table would keep otherwise ("007" in a column made INTEGER) is
// refused naming the field by the caption the window shows for it, here the
// same as its column's name; shown otherwise, that caption is the one named.
TEST_F(StoryProfileTest, ARefusedGenreIsNamedByItsCaption)
{
    // Replaces the fixture's database. The table is created before InitializeDatabaseSchema runs,
    // so that step meets an existing Story_Metadata, and the test depends on the INTEGER column
    // surviving it.
    db = NewDatabase(PathFor("made.Fablary"));
    ExecRaw(db, "CREATE TABLE Story_Metadata (ID INTEGER PRIMARY KEY, Genre INTEGER, Tone_Voice TEXT);");
    InitializeDatabaseSchema(db);
    EXPECT_FALSE(Run([&](winStoryProfileEditor& e) {
        Choose(e, Choice("Epic/Grand", "Occult", {}, "Languid"));
        // SQLite converts text that looks like a number when it goes into an INTEGER column, so
        // "007" would be kept as 7 and read back changed.
        e.cmbGenre()->SetText("007");
        for (const char* caption : { "Genre", "Genre of the Book" }) {
            Messages().clear();
            // The caption is changed while the window is open and the next message follows it, so
            // the name is taken from the label at the time of the save.
            e.lblGenreTitle()->setText(caption);
            Press(&e, "btnSave");
            EXPECT_EQ(Messages(),
                QStringList { QString("Unable to save story profile: The value of \"%1\" could not be stored "
                                      "as entered.")
                                  .arg(caption) });
            EXPECT_TRUE(e.isVisible());
        }
        Press(&e, "btnCancel");
    }));
    // Neither refused save has left a row behind.
    EXPECT_EQ(Count("Story_Metadata"), 0);
}

// Covers both kinds of save: the insert of a first profile, retried in the same window, and the
// update of an existing one.
TEST_F(StoryProfileTest, ASaveErrorKeepsTheWindowOpenAndAnotherSaveRetries)
{
    // The insert names a column that is gone while the window is open.
    const ToneVoiceSelections choice = Choice("Epic/Grand", "Occult", { "Minimalist" }, "Languid");
    EXPECT_TRUE(Run([&](winStoryProfileEditor& e) {
        Choose(e, choice);
        e.cmbGenre()->SetText("Folk Horror");
        // Done after the window has loaded, so the load succeeds and only the save meets the
        // missing column.
        db->ExecuteSQL("ALTER TABLE Story_Metadata RENAME COLUMN Tone_Voice TO Renamed");
        Press(&e, "btnSave");
        EXPECT_EQ(Messages(),
            QStringList {
                "Unable to save story profile: table Story_Metadata has no column named Tone_Voice" });
        EXPECT_TRUE(e.isVisible());
        EXPECT_EQ(e.CurrentSelections(), choice);
        EXPECT_EQ(e.cmbGenre()->Text(), "Folk Horror");
        EXPECT_EQ(Count("Story_Metadata"), 0);

        // With the column back, the second Save needs nothing entered again, because the failed
        // one kept the choices and the genre.
        db->ExecuteSQL("ALTER TABLE Story_Metadata RENAME COLUMN Renamed TO Tone_Voice");
        Press(&e, "btnSave");
    }));
    EXPECT_EQ(Stored("Genre"), "Folk Horror");

    // The update of a saved profile fails too, here because another program
    // holds the file from after the load; Cancel then gives false.
    EXPECT_FALSE(Run([&](winStoryProfileEditor& e) {
        // Taken inside the action, so the load came before it, and released when the action ends.
        // Cancel thus runs with the file still locked, while the check of the genre afterwards can
        // read it.
        HeldLock lock(db, PathFor("story.Fablary"));
        e.cmbGenre()->SetText("Changed");
        Press(&e, "btnSave");
        EXPECT_TRUE(e.isVisible());
        Press(&e, "btnCancel");
    }));
    // Only the last message is compared, since the one from the failed insert is still in the
    // list.
    EXPECT_EQ(Messages().last(), "Unable to save story profile: database is locked");
    EXPECT_EQ(Stored("Genre"), "Folk Horror");
}

TEST_F(StoryProfileTest, WithoutADatabaseOnlyCancelCloses)
{
    EXPECT_FALSE(Run(
        [&](winStoryProfileEditor& e) {
            // The menus are filled from the built-in tables, so they have their rows even without
            // a database.
            EXPECT_EQ(e.pmPrimaryTone()->RowCount(), kPopupOptionCount);
            // Completes the profile so that missing choices are not the reason the window stays
            // open after Save.
            Choose(e, Choice("Epic/Grand", "Occult", {}, "Languid"));
            e.cmbGenre()->SetText("Drama");
            Press(&e, "btnSave");
            EXPECT_TRUE(e.isVisible());
            Press(&e, "btnCancel");
        },
        nullptr));
    // Save without a database does nothing and says nothing. The count below reads the fixture's
    // own database, which this window was never given.
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_EQ(Count("Story_Metadata"), 0);
}

TEST_F(StoryProfileTest, TheLentDatabaseStaysOpenAfterTheWindowGoes)
{
    {
        winStoryProfileEditor editor;
        RunModal([&](QWidget* w) { Press(w, "btnCancel"); }, [&] { return editor.EditStoryProfile(db); });
        // The two owners are the fixture and the window: the window keeps its share after it has
        // closed and gives it up only when destroyed at the end of this block.
        EXPECT_EQ(db.use_count(), 2);
    }
    EXPECT_EQ(db.use_count(), 1);
    // Checked apart from the count, because the window could close the connection through its
    // pointer while the object itself lived on.
    EXPECT_TRUE(db->IsConnected());
}

} // namespace
