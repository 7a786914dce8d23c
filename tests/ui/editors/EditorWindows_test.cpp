/*
 * Builds each editor window without showing it and checks its starting state against a list of
 * expected controls. A test constructs one window and passes it to ExpectWindow with a title, a
 * size and one ControlCase per direct child. ExpectWindow checks the frame and flags first, then
 * each listed control through ShownText, then the geometry through ExpectLaidOut, and last the
 * default button and the Tab order. The tests are plain TESTs, not EditorTest fixtures, so no
 * database is opened here and the popup menus are expected to hold only their placeholder row.
 */
#include "ui/editors/EditorTestSupport.h"
#include "ui/editors/winCharacterEditor.h"
#include "ui/editors/winInteractionEditor.h"
#include "ui/editors/winInventoryEditor.h"
#include "ui/editors/winLocationEditor.h"
#include "ui/editors/winOtherFileEditor.h"
#include "ui/editors/winPlotPointEditor.h"
#include "ui/editors/winStructuredEntryEditor.h"
#include "ui/editors/winTimelineEditor.h"
#include "ui/editors/winWorldEditor.h"
#include "ui/editors/winWorldRuleEditor.h"

using namespace zf;
using namespace zf::test;

namespace {

// One expected control of a window. ExpectWindow reaches the control through its pointer and then
// compares name and text with what the control itself reports.
struct ControlCase {
    QWidget* control;
    // Must equal the objectName. ShownText finds text controls by that name and both Tab lists are
    // made of such names, so a wrong name breaks more than its own check.
    const char* name;
    // Text fields and text areas use "", since they start blank.
    const char* text; // caption, or the popup menu's placeholder row
};

// Reduces the different kinds of control to one string that can be compared with
// ControlCase::text. It reads the control as it stands and changes nothing.
QString ShownText(QWidget* control)
{
    // A label's caption is compared as stored, so a mnemonic ampersand in it would count as part
    // of the text.
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    if (auto* button = qobject_cast<QPushButton*>(control))
        return button->text();
    // A menu answers with its row text only while it has exactly one row. With no rows, or with
    // two or more, it gives "<rows>", which matches no expected caption, so a menu that is empty
    // or already filled fails the comparison.
    if (auto* menu = qobject_cast<PopupMenu*>(control))
        return menu->RowCount() == 1 ? menu->RowTextAt(0) : QStringLiteral("<rows>");
    // What is left should be a text field or text area. TextOf looks it up again by name from the
    // top-level window, and records a test failure and returns an empty string if it is neither
    // kind.
    return TextOf(control->window(), control->objectName());
}

// A control's name and where it lies, for a failure message.
std::string Placed(const QWidget* control)
{
    // The geometry is relative to the parent, here the window's client area, so the numbers can be
    // held against the window's size directly. The result reads like "btnSave at (10, 20) 80x24".
    const QRect r = control->geometry();
    return QStringLiteral("%1 at (%2, %3) %4x%5")
        .arg(control->objectName())
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

// The window's controls in the order its table lists them: the kit creates
// them in that order, and creation order is the order of a widget's children.
std::vector<QWidget*> ControlsInTableOrder(QWidget* window)
{
    std::vector<QWidget*> controls;
    // children() also returns objects that are not widgets, so the cast filters them out. It goes
    // one level deep, which keeps the inner parts of a text area out of the list. Calling raise()
    // or lower() on a control would move it in this order.
    for (QObject* child : window->children())
        if (auto* control = qobject_cast<QWidget*>(child))
            controls.push_back(control);
    return controls;
}

// The controls Tab should visit: those of the table that take the focus, in
// the table's order.
QStringList TableTabStops(QWidget* window)
{
    QStringList names;
    // TabFocus is a single bit that StrongFocus also contains, hence the mask rather than an
    // equality test. TabOrder applies the same mask and also keeps direct children only, so the
    // two lists can be compared name by name.
    for (QWidget* control : ControlsInTableOrder(window))
        if (control->focusPolicy() & Qt::TabFocus)
            names << control->objectName();
    return names;
}

// Every control lies wholly within the window's client area, and no two
// controls that show when the window does overlap, not even a label and the
// field it names: a control covered by another can not be read or clicked.
// The windows here place every control directly on the window, so no control
// lies inside another.
void ExpectLaidOut(QWidget* window)
{
    // The rectangle starts at (0, 0) because child geometry does not count the title bar or frame.
    // A control may touch the edge: in a window 520 wide, one at x 420 with width 100 ends on the
    // last column and still fits.
    const QRect client(QPoint(0, 0), window->size());
    const std::vector<QWidget*> controls = ControlsInTableOrder(window);
    for (size_t i = 0; i < controls.size(); ++i) {
        QWidget* a = controls[i];
        EXPECT_TRUE(client.contains(a->geometry()))
            << Placed(a) << " lies outside the window's " << client.width() << "x" << client.height();
        // isVisibleTo asks whether the control would show along with the window. isVisible would
        // be false for every control, as the window is never shown, and the overlap check would
        // then test nothing. A hidden control still has to lie inside the window, but may share
        // its place with another.
        if (!a->isVisibleTo(window))
            continue;
        // Starting after i compares each pair once and no control with itself; eight visible
        // controls make 28 pairs. Neighbours that merely touch do not intersect: a control at x 0
        // with width 10 covers columns 0 to 9, so the next may start at 10.
        for (size_t j = i + 1; j < controls.size(); ++j) {
            QWidget* b = controls[j];
            if (b->isVisibleTo(window)) {
                EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                    << Placed(a) << " overlaps " << Placed(b);
            }
        }
    }
}

// What every editor window shares as built, before its entry operation: a
// hidden fixed-size dialog with a title bar and no boxes, its controls laid
// out inside it without overlapping, Tab visiting them in the table's order,
// Save answering Return and Cancel not.
void ExpectWindow(
    RecordEditor& editor, const char* title, QSize size, const std::vector<ControlCase>& controls)
{
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(editor.windowTitle(), title);
    EXPECT_EQ(editor.size(), size);
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(editor.minimumSize(), size);
    EXPECT_EQ(editor.maximumSize(), size);
    const Qt::WindowFlags flags = editor.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    // The mask fails if even one of the three box hints is set.
    EXPECT_FALSE(
        flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(editor.isModal());

    // The count is what catches a control the list leaves out, since the loop below only looks at
    // listed ones. A mismatch ends this helper at once, before the individual checks.
    ASSERT_EQ(size_t(editor.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size()), controls.size())
        << title;
    // Entries are matched by pointer, not by position. The order used for Tab is taken from the
    // window's own children further down.
    for (const ControlCase& c : controls) {
        // Has to be fatal, because the lines after it dereference the pointer.
        ASSERT_NE(c.control, nullptr) << c.name;
        EXPECT_EQ(c.control->objectName(), c.name);
        EXPECT_EQ(ShownText(c.control), c.text) << c.name;
        if (auto* label = qobject_cast<QLabel*>(c.control)) {
            EXPECT_EQ(label->focusPolicy(), Qt::NoFocus) << c.name;
            EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black)) << c.name;
        }
        // The colours are pinned for text controls too, so an editor that merely inherited a dark
        // desktop palette would fail here.
        if (qobject_cast<TextField*>(c.control) || qobject_cast<TextArea*>(c.control)) {
            EXPECT_EQ(c.control->palette().color(QPalette::Base), QColor(Qt::white)) << c.name;
            EXPECT_EQ(c.control->palette().color(QPalette::Text), QColor(Qt::black)) << c.name;
        }
        // The placeholder row is shown but does not count as a choice: the index stays -1 although
        // the menu has a row 0.
        if (auto* menu = qobject_cast<PopupMenu*>(c.control)) {
            EXPECT_EQ(menu->SelectedRowIndex(), -1) << c.name;
        }
    }
    ExpectLaidOut(&editor);
    EXPECT_TRUE(editor.btnSave()->isDefault());
    // In a dialog, an autoDefault button becomes the default while it has the focus. With it off
    // on both buttons, tabbing to Cancel does not take Return away from Save.
    EXPECT_FALSE(editor.btnSave()->autoDefault());
    EXPECT_FALSE(editor.btnCancel()->isDefault());
    EXPECT_FALSE(editor.btnCancel()->autoDefault());
    // The left side follows the real focus chain and the right side the creation order, so a
    // control created out of place or a changed tab order shows up as differing lists.
    EXPECT_EQ(TabOrder(&editor), TableTabStops(&editor));
}

TEST(EditorWindows, WorldEditorAsBuilt)
{
    winWorldEditor e;
    ExpectWindow(e, "World", { 520, 360 },
        {
            { e.lblName(), "lblName", "Name" },
            { e.txtName(), "txtName", "" },
            { e.lblSystem(), "lblSystem", "System / Galaxy" },
            { e.txtSystem(), "txtSystem", "" },
            { e.lblSummary(), "lblSummary", "Lore Summary" },
            { e.txtSummary(), "txtSummary", "" },
            { e.btnSave(), "btnSave", "Save" },
            { e.btnCancel(), "btnCancel", "Cancel" },
        });
}

// The world menu is expected to show "Unspecified", its single row before anything fills it.
TEST(EditorWindows, LocationEditorAsBuiltAtItsFullHeight)
{
    winLocationEditor e;
    ExpectWindow(e, "Location", { 600, 462 },
        {
            { e.lblLocationName(), "lblLocationName", "Location Name" },
            { e.txtLocationName(), "txtLocationName", "" },
            { e.lblWorld(), "lblWorld", "World" },
            { e.popupWorld(), "popupWorld", "Unspecified" },
            { e.lblGeography(), "lblGeography", "Geography" },
            { e.txtGeography(), "txtGeography", "" },
            { e.lblClimate(), "lblClimate", "Climate" },
            { e.txtClimate(), "txtClimate", "" },
            { e.lblCultureNotes(), "lblCultureNotes", "Culture Notes" },
            { e.txtCulture(), "txtCulture", "" },
            { e.btnSave(), "btnSave", "Save" },
            { e.btnCancel(), "btnCancel", "Cancel" },
        });
}

// The control names and captions do not always agree: lblCoreWound is captioned "Profile". Both
// are checked, so changing either means changing this list.
TEST(EditorWindows, CharacterEditorAsBuiltAtItsFullHeight)
{
    winCharacterEditor e;
    ExpectWindow(e, "Character", { 640, 566 },
        {
            { e.lblCharacterName(), "lblCharacterName", "Character Name" },
            { e.txtCharacterName(), "txtCharacterName", "" },
            { e.lblRole(), "lblRole", "Role" },
            { e.txtRole(), "txtRole", "" },
            { e.lblFaction(), "lblFaction", "Faction" },
            { e.txtFaction(), "txtFaction", "" },
            { e.lblHomeWorld(), "lblHomeWorld", "Home World" },
            { e.popupHomeWorld(), "popupHomeWorld", "Unspecified" },
            { e.lblPhysical(), "lblPhysical", "Physical Description" },
            { e.txtPhysical(), "txtPhysical", "" },
            { e.lblCoreWound(), "lblCoreWound", "Profile" },
            { e.txtCoreWound(), "txtCoreWound", "" },
            { e.btnSave(), "btnSave", "Save" },
            { e.btnCancel(), "btnCancel", "Cancel" },
        });
}

// Its captions and hints are the built ones until EditEntry configures the
// window for a section.
TEST(EditorWindows, StructuredEntryEditorAsBuilt)
{
    winStructuredEntryEditor e;
    ExpectWindow(e, "Structured Entry", { 640, 560 },
        {
            { e.lblCategory(), "lblCategory", "Subcategory" },
            { e.txtCategory(), "txtCategory", "" },
            { e.lblTitle(), "lblTitle", "Title" },
            { e.txtTitle(), "txtTitle", "" },
            { e.lblFocus(), "lblFocus", "Focus" },
            { e.txtFocus(), "txtFocus", "" },
            { e.lblSummary(), "lblSummary", "Summary" },
            { e.txtSummary(), "txtSummary", "" },
            { e.lblDetails(), "lblDetails", "Details" },
            { e.txtDetails(), "txtDetails", "" },
            { e.btnSave(), "btnSave", "Save" },
            { e.btnCancel(), "btnCancel", "Cancel" },
        });
    // ExpectWindow compares the text of a field but not its hint, so the hints of the three
    // single-line fields are checked here.
    for (TextField* field : { e.txtCategory(), e.txtTitle(), e.txtFocus() })
        EXPECT_EQ(field->Hint(), "") << field->objectName().toStdString();
}

// 442 high, as stored, rather than 420: at 420 the buttons would overlap the
// description.
TEST(EditorWindows, TimelineEditorAsBuiltAtItsFullHeight)
{
    winTimelineEditor e;
    // The order index starts as blank text, not as 0.
    ExpectWindow(e, "Timeline", { 560, 442 },
        {
            { e.lblTitle(), "lblTitle", "Event Title" },
            { e.txtTitle(), "txtTitle", "" },
            { e.lblDate(), "lblDate", "Event Date" },
            { e.txtDate(), "txtDate", "" },
            { e.lblOrder(), "lblOrder", "Order Index" },
            { e.txtOrder(), "txtOrder", "" },
            { e.lblDescription(), "lblDescription", "Description" },
            { e.txtDescription(), "txtDescription", "" },
            { e.btnSave(), "btnSave", "Save" },
            { e.btnCancel(), "btnCancel", "Cancel" },
        });
}

TEST(EditorWindows, PlotPointEditorAsBuilt)
{
    winPlotPointEditor e;
    ExpectWindow(e, "Plot Point", { 560, 460 },
        {
            { e.lblTitle(), "lblTitle", "Title" },
            { e.txtTitle(), "txtTitle", "" },
            { e.lblAct(), "lblAct", "Act" },
            { e.txtAct(), "txtAct", "" },
            { e.lblPOV(), "lblPOV", "POV" },
            { e.txtPOV(), "txtPOV", "" },
            { e.lblSummary(), "lblSummary", "Summary" },
            { e.txtSummary(), "txtSummary", "" },
            { e.btnSave(), "btnSave", "Save" },
            { e.btnCancel(), "btnCancel", "Cancel" },
        });
}

// The window is as tall as its controls are placed for (500): at 460 the
// buttons would cover the limitations.
TEST(EditorWindows, WorldRuleEditorAsBuiltAtItsFullHeight)
{
    winWorldRuleEditor e;
    ExpectWindow(e, "World Rule", { 560, 500 },
        {
            { e.lblCategory(), "lblCategory", "Category" },
            { e.txtCategory(), "txtCategory", "" },
            { e.lblRuleName(), "lblRuleName", "Rule Name" },
            { e.txtRuleName(), "txtRuleName", "" },
            { e.lblEffect(), "lblEffect", "Effect" },
            { e.txtEffect(), "txtEffect", "" },
            { e.lblLimitations(), "lblLimitations", "Limitations" },
            { e.txtLimitations(), "txtLimitations", "" },
            { e.btnSave(), "btnSave", "Save" },
            { e.btnCancel(), "btnCancel", "Cancel" },
        });
}

TEST(EditorWindows, InventoryEditorAsBuilt)
{
    winInventoryEditor e;
    // Owner and location are expected as blank text controls, where the location and character
    // editors have a menu for the world.
    ExpectWindow(e, "Inventory Item", { 560, 420 },
        {
            { e.lblItem(), "lblItem", "Item Name" },
            { e.txtItem(), "txtItem", "" },
            { e.lblOwner(), "lblOwner", "Owner" },
            { e.txtOwner(), "txtOwner", "" },
            { e.lblLocation(), "lblLocation", "Location" },
            { e.txtLocation(), "txtLocation", "" },
            { e.lblNotes(), "lblNotes", "Notes" },
            { e.txtNotes(), "txtNotes", "" },
            { e.btnSave(), "btnSave", "Save" },
            { e.btnCancel(), "btnCancel", "Cancel" },
        });
}

// Both character menus prompt with "Select a character" instead of the "Unspecified" used for
// worlds, and neither may start with a selection.
TEST(EditorWindows, InteractionEditorAsBuilt)
{
    winInteractionEditor e;
    ExpectWindow(e, "Interaction", { 520, 360 },
        {
            { e.lblCharacterA(), "lblCharacterA", "Character A" },
            { e.popupCharacterA(), "popupCharacterA", "Select a character" },
            { e.lblCharacterB(), "lblCharacterB", "Character B" },
            { e.popupCharacterB(), "popupCharacterB", "Select a character" },
            { e.lblRelationship(), "lblRelationship", "Relationship" },
            { e.txtRelationship(), "txtRelationship", "" },
            { e.lblStatus(), "lblStatus", "Status" },
            { e.txtStatus(), "txtStatus", "" },
            { e.btnSave(), "btnSave", "Save" },
            { e.btnCancel(), "btnCancel", "Cancel" },
        });
}

// The only window here with a third button, which is why the default-button checks in ExpectWindow
// need the two extra ones at the end.
TEST(EditorWindows, OtherFileEditorAsBuilt)
{
    winOtherFileEditor e;
    ExpectWindow(e, "Other File", { 600, 360 },
        {
            { e.lblFileName(), "lblFileName", "File Name" },
            { e.txtFileName(), "txtFileName", "" },
            { e.lblFilePath(), "lblFilePath", "File Location" },
            { e.txtFilePath(), "txtFilePath", "" },
            { e.btnBrowse(), "btnBrowse", "Browse..." },
            { e.lblDescription(), "lblDescription", "Description" },
            { e.txtDescription(), "txtDescription", "" },
            { e.btnSave(), "btnSave", "Save" },
            { e.btnCancel(), "btnCancel", "Cancel" },
        });
    // Return and Escape belong to Save and Cancel, never to Browse.
    EXPECT_FALSE(e.btnBrowse()->isDefault());
    // Not being the default at first is not enough: with autoDefault on, Browse would take over
    // Return as soon as it got the focus.
    EXPECT_FALSE(e.btnBrowse()->autoDefault());
}

} // namespace
