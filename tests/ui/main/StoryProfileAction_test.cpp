/*
 * Runs the story profile action of the main window in three situations: with no fablary, with the
 * editor cancelled and with it saved. The last two share one session, so the saved profile is
 * checked against the state that the cancel left behind.
 */
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "ui/profile/winStoryProfileEditor.h"

using namespace zf;
using namespace zf::test;

namespace {

class StoryProfileActionTest : public MainWindowTest {
protected:
    // The profile is read from the row with ID 1. A column name cannot be bound as a parameter, so
    // it is put into the text.
    QString Stored(const char* column)
    {
        return Scalar(window->Database(), QString("SELECT %1 FROM Story_Metadata WHERE ID = 1").arg(column));
    }
};

TEST_F(StoryProfileActionTest, WithoutAFablaryItAsksForOne)
{
    ExpectNoModal([&] { window->btnStoryProfile_Pressed(); });
    EXPECT_EQ(Dialogs().messages, QStringList { "Create or load a fablary first." });
}

TEST_F(StoryProfileActionTest, ASavedProfileIsReportedInTheStatusLine)
{
    OpenFablary();
    const QString status = window->lblStatus()->text();

    // Cancel: the status line keeps its text, the buttons are still updated.
    window->btnDelete()->setEnabled(true);
    RunModal(
        [](QWidget* w) {
            EXPECT_EQ(w->windowTitle(), "Story Genre and Tone/Voice");
            w->findChild<QPushButton*>("btnCancel")->click();
        },
        [&] { window->btnStoryProfile_Pressed(); });
    EXPECT_EQ(window->lblStatus()->text(), status);
    // Delete was enabled by hand with nothing selected; finding it disabled proves that the
    // buttons were updated.
    EXPECT_FALSE(window->btnDelete()->isEnabled());
    EXPECT_EQ(Stored("Genre"), "<none>");

    window->btnDelete()->setEnabled(true);
    RunModal(
        [](QWidget* w) {
            auto* profile = qobject_cast<winStoryProfileEditor*>(w);
            ASSERT_NE(profile, nullptr);
            profile->pmPrimaryTone()->SetSelectedRowIndex(0);
            profile->pmEnvironmentalMood()->SetSelectedRowIndex(2);
            profile->pmNarrativePacing()->SetSelectedRowIndex(2);
            profile->ckbVoiceAtmospheric()->click();
            profile->cmbGenre()->SetText("Fantasy");
            profile->btnSave()->click();
        },
        [&] { window->btnStoryProfile_Pressed(); });
    EXPECT_EQ(window->lblStatus()->text(), "Story profile updated.");
    EXPECT_FALSE(window->btnDelete()->isEnabled());
    EXPECT_EQ(Stored("Genre"), "Fantasy");
    // The text has a fixed order, not the order of input: pacing was set before the voice style
    // but comes last.
    EXPECT_EQ(
        Stored("Tone_Voice"), "Tone: Epic/Grand; Mood: Ominous; Voice Styles: Atmospheric; Pacing: Balanced");
    EXPECT_TRUE(Dialogs().messages.isEmpty());
}

} // namespace
