// Captions of the kit's buttons and check boxes show as written: an "&" in
// them is text, never a keyboard-shortcut marker.
#include "platform/Anchors.h"
#include "support/TestSupport.h"
#include "ui/editors/EditorKit.h"

#include <QAbstractButton>
#include <QKeySequence>

#include <gtest/gtest.h>

using namespace zf;
using namespace zf::test;

namespace {

// Its captions put the ampersand between blanks, in front of a letter, doubled and at the end,
// with one caption that has none. Control is made public so that the test can look the widgets up
// by name.
class CaptionWindow : public EditorWindow {
public:
    CaptionWindow()
        : EditorWindow(Table())
    {
    }
    using EditorWindow::Control;

    // Static, because the constructor hands the table to the base class before the derived object
    // exists.
    static const WindowTable& Table()
    {
        static const WindowTable window { "Captions", { 400, 240 },
            {
                { "btnSave", ControlKind::DefaultButton, { 10, 10, 180, 30 }, LockLeft | LockTop,
                    "Save & Close" },
                { "btnCancel", ControlKind::CancelButton, { 200, 10, 180, 30 }, LockLeft | LockTop,
                    "&Cancel" },
                { "btnOther", ControlKind::Button, { 10, 50, 180, 30 }, LockLeft | LockTop, "A && B &" },
                { "ckbGenre", ControlKind::CheckBox, { 10, 90, 380, 20 }, LockLeft | LockTop,
                    "Sword & Sorcery" },
                { "ckbPlain", ControlKind::CheckBox, { 10, 120, 380, 20 }, LockLeft | LockTop,
                    "Conversational (Natural phrasing)" },
            } };
        return window;
    }

protected:
    void DefaultButtonPressed() override { }
    void CancelButtonPressed() override { }
};

TEST(EditorCaptions, ButtonsAndCheckBoxesShowTheirAmpersands)
{
    CaptionWindow window;
    for (const ControlRow& row : CaptionWindow::Table().controls) {
        SCOPED_TRACE(row.name);
        auto* button = window.Control<QAbstractButton>(row.name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(ShownCaption(button), row.text);
        // Qt reads a single "&" in a button's text as a shortcut marker: "&Cancel" set as it
        // stands would give Alt+C. The caption must therefore look the same as the row's text
        // while neither the shortcut nor the text itself yields a key.
        EXPECT_TRUE(button->shortcut().isEmpty());
        EXPECT_TRUE(QKeySequence::mnemonic(button->text()).isEmpty());
    }
}

} // namespace
