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

struct ControlCase {
    QWidget* control;
    const char* name;
    QRect rect;
    const char* text; // caption, or the popup menu's designer row
};

QString ShownText(QWidget* control)
{
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    if (auto* button = qobject_cast<QPushButton*>(control))
        return button->text();
    if (auto* menu = qobject_cast<PopupMenu*>(control))
        return menu->RowCount() == 1 ? menu->RowTextAt(0) : QStringLiteral("<rows>");
    return TextOf(control->window(), control->objectName());
}

// What every editor window shares as built, before its entry operation: a
// hidden fixed-size dialog with a title bar and no boxes, its controls where
// the table puts them, Save answering Return and Cancel not.
void ExpectWindow(RecordEditor& editor, const char* title, QSize size,
    const std::vector<ControlCase>& controls, const QStringList& tabOrder)
{
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(editor.windowTitle(), title);
    EXPECT_EQ(editor.size(), size);
    EXPECT_EQ(editor.minimumSize(), size);
    EXPECT_EQ(editor.maximumSize(), size);
    const Qt::WindowFlags flags = editor.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_FALSE(
        flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(editor.isModal());

    ASSERT_EQ(size_t(editor.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size()), controls.size())
        << title;
    for (const ControlCase& c : controls) {
        ASSERT_NE(c.control, nullptr) << c.name;
        EXPECT_EQ(c.control->objectName(), c.name);
        EXPECT_EQ(c.control->geometry(), c.rect) << c.name;
        EXPECT_EQ(ShownText(c.control), c.text) << c.name;
        if (auto* label = qobject_cast<QLabel*>(c.control)) {
            EXPECT_EQ(label->focusPolicy(), Qt::NoFocus) << c.name;
            EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black)) << c.name;
        }
        if (qobject_cast<TextField*>(c.control) || qobject_cast<TextArea*>(c.control)) {
            EXPECT_EQ(c.control->palette().color(QPalette::Base), QColor(Qt::white)) << c.name;
            EXPECT_EQ(c.control->palette().color(QPalette::Text), QColor(Qt::black)) << c.name;
        }
        if (auto* menu = qobject_cast<PopupMenu*>(c.control)) {
            EXPECT_EQ(menu->SelectedRowIndex(), -1) << c.name;
        }
    }
    EXPECT_TRUE(editor.btnSave()->isDefault());
    EXPECT_FALSE(editor.btnSave()->autoDefault());
    EXPECT_FALSE(editor.btnCancel()->isDefault());
    EXPECT_FALSE(editor.btnCancel()->autoDefault());
    EXPECT_EQ(TabOrder(&editor), tabOrder);
}

TEST(EditorWindows, WorldEditorAsBuilt)
{
    winWorldEditor e;
    ExpectWindow(e, "World", { 520, 360 },
        {
            { e.lblName(), "lblName", { 20, 20, 120, 20 }, "Name" },
            { e.txtName(), "txtName", { 20, 42, 480, 24 }, "" },
            { e.lblSystem(), "lblSystem", { 20, 80, 200, 20 }, "System / Galaxy" },
            { e.txtSystem(), "txtSystem", { 20, 102, 480, 24 }, "" },
            { e.lblSummary(), "lblSummary", { 20, 140, 200, 20 }, "Lore Summary" },
            { e.txtSummary(), "txtSummary", { 20, 162, 480, 140 }, "" },
            { e.btnSave(), "btnSave", { 320, 310, 80, 30 }, "Save" },
            { e.btnCancel(), "btnCancel", { 420, 310, 80, 30 }, "Cancel" },
        },
        { "txtName", "txtSystem", "txtSummary", "btnSave", "btnCancel" });
}

TEST(EditorWindows, LocationEditorAsBuiltAtItsFullHeight)
{
    winLocationEditor e;
    ExpectWindow(e, "Location", { 600, 462 },
        {
            { e.lblLocationName(), "lblLocationName", { 20, 20, 200, 20 }, "Location Name" },
            { e.txtLocationName(), "txtLocationName", { 20, 42, 560, 24 }, "" },
            { e.lblWorld(), "lblWorld", { 20, 80, 120, 20 }, "World" },
            { e.popupWorld(), "popupWorld", { 20, 102, 560, 24 }, "Unspecified" },
            { e.lblGeography(), "lblGeography", { 20, 140, 120, 20 }, "Geography" },
            { e.txtGeography(), "txtGeography", { 20, 162, 560, 24 }, "" },
            { e.lblClimate(), "lblClimate", { 20, 200, 120, 20 }, "Climate" },
            { e.txtClimate(), "txtClimate", { 20, 222, 560, 24 }, "" },
            { e.lblCultureNotes(), "lblCultureNotes", { 20, 260, 200, 20 }, "Culture Notes" },
            { e.txtCulture(), "txtCulture", { 20, 282, 560, 110 }, "" },
            { e.btnSave(), "btnSave", { 400, 412, 90, 30 }, "Save" },
            { e.btnCancel(), "btnCancel", { 500, 412, 90, 30 }, "Cancel" },
        },
        { "txtLocationName", "popupWorld", "txtGeography", "txtClimate", "txtCulture", "btnSave",
            "btnCancel" });
}

TEST(EditorWindows, CharacterEditorAsBuiltAtItsFullHeight)
{
    winCharacterEditor e;
    ExpectWindow(e, "Character", { 640, 566 },
        {
            { e.lblCharacterName(), "lblCharacterName", { 20, 20, 200, 20 }, "Character Name" },
            { e.txtCharacterName(), "txtCharacterName", { 20, 42, 600, 24 }, "" },
            { e.lblRole(), "lblRole", { 20, 80, 120, 20 }, "Role" },
            { e.txtRole(), "txtRole", { 20, 102, 600, 24 }, "" },
            { e.lblFaction(), "lblFaction", { 20, 140, 120, 20 }, "Faction" },
            { e.txtFaction(), "txtFaction", { 20, 162, 600, 24 }, "" },
            { e.lblHomeWorld(), "lblHomeWorld", { 20, 200, 200, 20 }, "Home World" },
            { e.popupHomeWorld(), "popupHomeWorld", { 20, 222, 600, 24 }, "Unspecified" },
            { e.lblPhysical(), "lblPhysical", { 20, 260, 200, 20 }, "Physical Description" },
            { e.txtPhysical(), "txtPhysical", { 20, 282, 600, 100 }, "" },
            { e.lblCoreWound(), "lblCoreWound", { 20, 392, 200, 20 }, "Profile" },
            { e.txtCoreWound(), "txtCoreWound", { 20, 414, 600, 80 }, "" },
            { e.btnSave(), "btnSave", { 430, 516, 100, 30 }, "Save" },
            { e.btnCancel(), "btnCancel", { 540, 516, 80, 30 }, "Cancel" },
        },
        { "txtCharacterName", "txtRole", "txtFaction", "popupHomeWorld", "txtPhysical", "txtCoreWound",
            "btnSave", "btnCancel" });
}

// Its captions and hints are the designer's until EditEntry configures the
// window for a section.
TEST(EditorWindows, StructuredEntryEditorAsBuilt)
{
    winStructuredEntryEditor e;
    ExpectWindow(e, "Structured Entry", { 640, 560 },
        {
            { e.lblCategory(), "lblCategory", { 20, 20, 200, 20 }, "Subcategory" },
            { e.txtCategory(), "txtCategory", { 20, 42, 600, 24 }, "" },
            { e.lblTitle(), "lblTitle", { 20, 80, 200, 20 }, "Title" },
            { e.txtTitle(), "txtTitle", { 20, 102, 600, 24 }, "" },
            { e.lblFocus(), "lblFocus", { 20, 140, 200, 20 }, "Focus" },
            { e.txtFocus(), "txtFocus", { 20, 162, 600, 24 }, "" },
            { e.lblSummary(), "lblSummary", { 20, 200, 200, 20 }, "Summary" },
            { e.txtSummary(), "txtSummary", { 20, 222, 600, 100 }, "" },
            { e.lblDetails(), "lblDetails", { 20, 334, 200, 20 }, "Details" },
            { e.txtDetails(), "txtDetails", { 20, 356, 600, 130 }, "" },
            { e.btnSave(), "btnSave", { 440, 500, 90, 30 }, "Save" },
            { e.btnCancel(), "btnCancel", { 540, 500, 80, 30 }, "Cancel" },
        },
        { "txtCategory", "txtTitle", "txtFocus", "txtSummary", "txtDetails", "btnSave", "btnCancel" });
    for (TextField* field : { e.txtCategory(), e.txtTitle(), e.txtFocus() })
        EXPECT_EQ(field->Hint(), "") << field->objectName().toStdString();
}

// 442 high, as stored, rather than 420: at 420 the buttons would overlap the
// description.
TEST(EditorWindows, TimelineEditorAsBuiltAtItsFullHeight)
{
    winTimelineEditor e;
    ExpectWindow(e, "Timeline", { 560, 442 },
        {
            { e.lblTitle(), "lblTitle", { 20, 20, 200, 20 }, "Event Title" },
            { e.txtTitle(), "txtTitle", { 20, 42, 520, 24 }, "" },
            { e.lblDate(), "lblDate", { 20, 80, 200, 20 }, "Event Date" },
            { e.txtDate(), "txtDate", { 20, 102, 520, 24 }, "" },
            { e.lblOrder(), "lblOrder", { 20, 140, 200, 20 }, "Order Index" },
            { e.txtOrder(), "txtOrder", { 20, 162, 150, 24 }, "" },
            { e.lblDescription(), "lblDescription", { 20, 200, 200, 20 }, "Description" },
            { e.txtDescription(), "txtDescription", { 20, 222, 520, 150 }, "" },
            { e.btnSave(), "btnSave", { 360, 392, 90, 30 }, "Save" },
            { e.btnCancel(), "btnCancel", { 460, 392, 80, 30 }, "Cancel" },
        },
        { "txtTitle", "txtDate", "txtOrder", "txtDescription", "btnSave", "btnCancel" });
}

TEST(EditorWindows, PlotPointEditorAsBuilt)
{
    winPlotPointEditor e;
    ExpectWindow(e, "Plot Point", { 560, 460 },
        {
            { e.lblTitle(), "lblTitle", { 20, 20, 200, 20 }, "Title" },
            { e.txtTitle(), "txtTitle", { 20, 42, 520, 24 }, "" },
            { e.lblAct(), "lblAct", { 20, 80, 200, 20 }, "Act" },
            { e.txtAct(), "txtAct", { 20, 102, 200, 24 }, "" },
            { e.lblPOV(), "lblPOV", { 240, 80, 140, 20 }, "POV" },
            { e.txtPOV(), "txtPOV", { 240, 102, 300, 24 }, "" },
            { e.lblSummary(), "lblSummary", { 20, 140, 200, 20 }, "Summary" },
            { e.txtSummary(), "txtSummary", { 20, 162, 520, 220 }, "" },
            { e.btnSave(), "btnSave", { 360, 410, 90, 30 }, "Save" },
            { e.btnCancel(), "btnCancel", { 460, 410, 80, 30 }, "Cancel" },
        },
        { "txtTitle", "txtAct", "txtPOV", "txtSummary", "btnSave", "btnCancel" });
}

// The window is as tall as its controls are placed for (500): at 460 the
// buttons would cover the limitations.
TEST(EditorWindows, WorldRuleEditorAsBuiltAtItsFullHeight)
{
    winWorldRuleEditor e;
    ExpectWindow(e, "World Rule", { 560, 500 },
        {
            { e.lblCategory(), "lblCategory", { 20, 20, 200, 20 }, "Category" },
            { e.txtCategory(), "txtCategory", { 20, 42, 520, 24 }, "" },
            { e.lblRuleName(), "lblRuleName", { 20, 80, 200, 20 }, "Rule Name" },
            { e.txtRuleName(), "txtRuleName", { 20, 102, 520, 24 }, "" },
            { e.lblEffect(), "lblEffect", { 20, 140, 200, 20 }, "Effect" },
            { e.txtEffect(), "txtEffect", { 20, 162, 520, 120 }, "" },
            { e.lblLimitations(), "lblLimitations", { 20, 300, 200, 20 }, "Limitations" },
            { e.txtLimitations(), "txtLimitations", { 20, 322, 520, 110 }, "" },
            { e.btnSave(), "btnSave", { 360, 450, 90, 30 }, "Save" },
            { e.btnCancel(), "btnCancel", { 460, 450, 80, 30 }, "Cancel" },
        },
        { "txtCategory", "txtRuleName", "txtEffect", "txtLimitations", "btnSave", "btnCancel" });
}

TEST(EditorWindows, InventoryEditorAsBuilt)
{
    winInventoryEditor e;
    ExpectWindow(e, "Inventory Item", { 560, 420 },
        {
            { e.lblItem(), "lblItem", { 20, 20, 200, 20 }, "Item Name" },
            { e.txtItem(), "txtItem", { 20, 42, 520, 24 }, "" },
            { e.lblOwner(), "lblOwner", { 20, 80, 200, 20 }, "Owner" },
            { e.txtOwner(), "txtOwner", { 20, 102, 520, 24 }, "" },
            { e.lblLocation(), "lblLocation", { 20, 140, 200, 20 }, "Location" },
            { e.txtLocation(), "txtLocation", { 20, 162, 520, 24 }, "" },
            { e.lblNotes(), "lblNotes", { 20, 200, 200, 20 }, "Notes" },
            { e.txtNotes(), "txtNotes", { 20, 222, 520, 140 }, "" },
            { e.btnSave(), "btnSave", { 360, 370, 90, 30 }, "Save" },
            { e.btnCancel(), "btnCancel", { 460, 370, 80, 30 }, "Cancel" },
        },
        { "txtItem", "txtOwner", "txtLocation", "txtNotes", "btnSave", "btnCancel" });
}

TEST(EditorWindows, InteractionEditorAsBuilt)
{
    winInteractionEditor e;
    ExpectWindow(e, "Interaction", { 520, 360 },
        {
            { e.lblCharacterA(), "lblCharacterA", { 20, 20, 200, 20 }, "Character A" },
            { e.popupCharacterA(), "popupCharacterA", { 20, 42, 480, 24 }, "Select a character" },
            { e.lblCharacterB(), "lblCharacterB", { 20, 80, 200, 20 }, "Character B" },
            { e.popupCharacterB(), "popupCharacterB", { 20, 102, 480, 24 }, "Select a character" },
            { e.lblRelationship(), "lblRelationship", { 20, 140, 200, 20 }, "Relationship" },
            { e.txtRelationship(), "txtRelationship", { 20, 162, 480, 24 }, "" },
            { e.lblStatus(), "lblStatus", { 20, 200, 200, 20 }, "Status" },
            { e.txtStatus(), "txtStatus", { 20, 222, 480, 24 }, "" },
            { e.btnSave(), "btnSave", { 320, 300, 90, 30 }, "Save" },
            { e.btnCancel(), "btnCancel", { 420, 300, 80, 30 }, "Cancel" },
        },
        { "popupCharacterA", "popupCharacterB", "txtRelationship", "txtStatus", "btnSave", "btnCancel" });
}

TEST(EditorWindows, OtherFileEditorAsBuilt)
{
    winOtherFileEditor e;
    ExpectWindow(e, "Other File", { 600, 360 },
        {
            { e.lblFileName(), "lblFileName", { 20, 20, 120, 20 }, "File Name" },
            { e.txtFileName(), "txtFileName", { 20, 42, 560, 24 }, "" },
            { e.lblFilePath(), "lblFilePath", { 20, 80, 200, 20 }, "File Location" },
            { e.txtFilePath(), "txtFilePath", { 20, 102, 470, 24 }, "" },
            { e.btnBrowse(), "btnBrowse", { 500, 102, 80, 24 }, "Browse..." },
            { e.lblDescription(), "lblDescription", { 20, 140, 200, 20 }, "Description" },
            { e.txtDescription(), "txtDescription", { 20, 162, 560, 130 }, "" },
            { e.btnSave(), "btnSave", { 400, 310, 80, 30 }, "Save" },
            { e.btnCancel(), "btnCancel", { 500, 310, 80, 30 }, "Cancel" },
        },
        { "txtFileName", "txtFilePath", "btnBrowse", "txtDescription", "btnSave", "btnCancel" });
    // Return and Escape belong to Save and Cancel, never to Browse.
    EXPECT_FALSE(e.btnBrowse()->isDefault());
    EXPECT_FALSE(e.btnBrowse()->autoDefault());
}

} // namespace
