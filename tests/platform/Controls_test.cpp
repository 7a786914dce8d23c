#include "platform/Controls.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace zf;

namespace {

TEST(PopupMenuTest, AddingRowsNeverSelectsOne)
{
    PopupMenu menu;
    QSignalSpy changed(&menu, &QComboBox::currentIndexChanged);
    menu.AddRow("Unspecified");
    EXPECT_EQ(menu.RowCount(), 1);
    EXPECT_EQ(menu.SelectedRowIndex(), -1);
    menu.AddRow("Far", 5000000000LL);
    EXPECT_EQ(menu.SelectedRowIndex(), -1);
    EXPECT_EQ(changed.count(), 0);

    menu.SetSelectedRowIndex(1);
    menu.AddRow("Near", -7);
    EXPECT_EQ(menu.SelectedRowIndex(), 1);
    EXPECT_EQ(changed.count(), 1);

    EXPECT_EQ(menu.RowTextAt(1), "Far");
    EXPECT_EQ(menu.RowTagAt(1), 5000000000LL);
    EXPECT_EQ(menu.RowTagAt(2), -7);
    EXPECT_EQ(menu.RowTagAt(0), 0); // a row added without a tag
    EXPECT_EQ(menu.RowTagAt(9), 0);
    menu.SetRowTagAt(0, 42);
    EXPECT_EQ(menu.RowTagAt(0), 42);

    menu.SetSelectedRowIndex(-1);
    EXPECT_EQ(menu.SelectedRowIndex(), -1);
    menu.SetSelectedRowIndex(2);
    menu.RemoveAllRows();
    EXPECT_EQ(menu.RowCount(), 0);
    EXPECT_EQ(menu.SelectedRowIndex(), -1);
    menu.AddRow("again");
    EXPECT_EQ(menu.SelectedRowIndex(), -1);
}

TEST(TextFieldTest, HoldsLongTextAndAHint)
{
    TextField field;
    const QString text(100000, QChar(u'x'));
    field.SetText(text);
    EXPECT_EQ(field.Text().size(), 100000);
    field.clear();
    field.insert(text); // as a paste would
    EXPECT_EQ(field.Text().size(), 100000);

    EXPECT_EQ(field.Hint(), "");
    field.SetHint("e.g. Northern tribes");
    EXPECT_EQ(field.Hint(), "e.g. Northern tribes");
    EXPECT_EQ(field.Text(), text);
}

TEST(TextAreaTest, PlainTextTabsAndScrollBars)
{
    TextArea area;
    area.show();
    area.setFocus();
    QTest::keyClicks(&area, "a");
    QTest::keyClick(&area, Qt::Key_Tab);
    QTest::keyClicks(&area, "b");
    QTest::keyClick(&area, Qt::Key_Return);
    QTest::keyClicks(&area, "c");
    EXPECT_EQ(area.Text(), "a\tb\nc");

    // Pasted rich text arrives as its plain text.
    auto* rich = new QMimeData;
    rich->setHtml("<b>bold</b> <i>text</i>");
    rich->setText("bold text");
    QApplication::clipboard()->setMimeData(rich);
    area.SetText(QString());
    area.paste();
    EXPECT_EQ(area.Text(), "bold text");

    const QString text(70000, QChar(u'y'));
    area.SetText(text);
    EXPECT_EQ(area.Text(), text);

    EXPECT_EQ(area.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(area.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// Shift+Enter breaks the line as Enter does, so that the text holds "\n"
// where Qt would type a line separator (U+2028). Enter with other modifiers
// still types nothing.
TEST(TextAreaTest, ShiftEnterBreaksTheLineAsEnterDoes)
{
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* typed;
    } cases[] = {
        { "Enter", Qt::Key_Return, Qt::NoModifier, "a\nb" },
        { "Shift+Return", Qt::Key_Return, Qt::ShiftModifier, "a\nb" },
        { "Shift+Enter", Qt::Key_Enter, Qt::ShiftModifier, "a\nb" },
        { "Shift+Enter on the keypad", Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier, "a\nb" },
        { "Ctrl+Shift+Return", Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, "ab" },
        { "Alt+Shift+Enter", Qt::Key_Enter, Qt::AltModifier | Qt::ShiftModifier, "ab" },
    };
    TextArea area;
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    area.setFocus();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        area.SetText(QString());
        QTest::keyClicks(&area, "a");
        QTest::keyClick(&area, c.key, c.modifiers);
        QTest::keyClicks(&area, "b");
        EXPECT_EQ(area.Text(), QString::fromUtf8(c.typed));
    }

    // Separators that came with the text stay as Text() gives them; only the
    // break typed is a new "\n".
    area.SetText(QStringLiteral("x\u2028y\u2029z"));
    area.moveCursor(QTextCursor::End);
    QTest::keyClick(&area, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&area, "w");
    EXPECT_EQ(area.Text(), QStringLiteral("x\u2028y\nz\nw"));

    // A read-only area takes no line break either way.
    area.setReadOnly(true);
    QTest::keyClick(&area, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(area.Text(), QStringLiteral("x\u2028y\nz\nw"));
}

// Ctrl+V with nothing on the clipboard leaves each text control as it was,
// its selection included; with text it pastes as usual. Qt 6.4's plain text
// edit crashes on an empty clipboard, which the X11 platform gives after login
// or once the program that copied has quit: CTest also runs this test on xcb.
TEST(PasteTest, NothingToPasteChangesNothing)
{
    QWidget window;
    auto* area = new TextArea(&window);
    auto* field = new TextField(&window);
    auto* combo = new ComboBox(&window);
    field->move(0, 120);
    combo->move(0, 160);
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const struct {
        const char* name;
        QWidget* control;
        std::function<void(const QString&)> setText;
        std::function<QString()> text;
        std::function<void()> selectAll;
    } controls[] = {
        { "text area", area, [&](const QString& t) { area->SetText(t); }, [&] { return area->Text(); },
            [&] { area->selectAll(); } },
        { "text field", field, [&](const QString& t) { field->SetText(t); }, [&] { return field->Text(); },
            [&] { field->selectAll(); } },
        { "combo box", combo, [&](const QString& t) { combo->SetText(t); }, [&] { return combo->Text(); },
            [&] { combo->lineEdit()->selectAll(); } },
    };
    const struct {
        const char* name;
        std::function<void(QClipboard*)> fill;
    } clipboards[] = {
        { "cleared", [](QClipboard* c) { c->clear(); } },
        { "data without formats", [](QClipboard* c) { c->setMimeData(new QMimeData); } },
        { "empty text", [](QClipboard* c) { c->setText(QString()); } },
        { "a picture only",
            [](QClipboard* c) {
                QImage picture(4, 4, QImage::Format_RGB32);
                picture.fill(Qt::red);
                c->setImage(picture);
            } },
    };

    QClipboard* clipboard = QApplication::clipboard();
    for (const auto& control : controls) {
        SCOPED_TRACE(control.name);
        control.control->setFocus();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        for (const auto& state : clipboards) {
            SCOPED_TRACE(state.name);
            control.setText("keep me");
            control.selectAll();
            state.fill(clipboard);
            QTest::keyClick(focused, Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(control.text(), "keep me");
        }
        control.selectAll();
        clipboard->setText("pasted");
        QTest::keyClick(focused, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(control.text(), "pasted");
    }
    clipboard->clear();
}

// A menu row shows the start of a long text; its tag still says what it is.
TEST(PopupMenuTest, ARowShowsTheStartOfALongText)
{
    PopupMenu menu;
    const QString shown(kShownTextLength, u'n');
    menu.AddRow(shown, 1);
    menu.AddRow(shown + QString(5'000'000, u'x'), 5000000000LL);
    EXPECT_EQ(menu.RowTextAt(0), shown);
    EXPECT_EQ(menu.RowTextAt(1), shown);
    EXPECT_EQ(menu.RowTagAt(1), 5000000000LL);
    EXPECT_EQ(menu.SelectedRowIndex(), -1);
}

// A text with a long run that has no place to break a line wraps anywhere;
// one of words, however long, still wraps between words. The text is held
// as given either way.
TEST(TextAreaTest, ALongUnbrokenRunWrapsAnywhereAndIsHeldExactly)
{
    const qsizetype run = TextArea::kLongestUnbrokenRun;
    const QString pair = QString::fromUtf8("\xF0\x9F\x90\x89");
    const struct {
        const char* name;
        QString text;
        bool anywhere;
    } cases[] = {
        { "runs at the longest", (QString(run, u'a') + u' ').repeated(50), false },
        { "one beyond", QString(run + 1, u'a'), true },
        { "words on one line", QStringLiteral("ember tide ").repeated(20000), false },
        { "a long line of letters and pairs", (QStringLiteral("abc\u00e9") + pair).repeated(40000), true },
        { "a long run after short lines", QStringLiteral("a\nb\n") + QString(3 * run, u'z'), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextArea area;
        area.SetText(c.text);
        area.resize(300, 200);
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
        EXPECT_EQ(area.wordWrapMode(),
            c.anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
        EXPECT_EQ(area.Text(), c.text);
    }

    // Typing or pasting a long run into a text of words does the same, and
    // the next text set chooses again.
    TextArea area;
    area.SetText(QStringLiteral("ember tide"));
    area.moveCursor(QTextCursor::End);
    area.insertPlainText(QString(run / 2, u'x'));
    EXPECT_EQ(area.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    area.insertPlainText(QString(run / 2 + 10, u'y')); // joins the run before it
    EXPECT_EQ(area.wordWrapMode(), QTextOption::WrapAnywhere);
    EXPECT_EQ(
        area.Text(), QStringLiteral("ember tide") + QString(run / 2, u'x') + QString(run / 2 + 10, u'y'));
    area.SetText(QStringLiteral("ember tide"));
    EXPECT_EQ(area.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

TEST(ComboBoxTest, RowsNeverChangeTheTextOrTheSelection)
{
    ComboBox combo;
    QSignalSpy indexChanged(&combo, &QComboBox::currentIndexChanged);
    QSignalSpy textChanged(&combo, &QComboBox::editTextChanged);
    combo.AddRow("Adventure");
    combo.AddRow("Biopunk");
    EXPECT_EQ(combo.RowCount(), 2);
    EXPECT_EQ(combo.SelectedRowIndex(), -1);
    EXPECT_EQ(combo.Text(), "");

    combo.SetText(" my own ");
    combo.AddRow("Cyberpunk");
    EXPECT_EQ(combo.Text(), " my own ");
    combo.RemoveAllRows();
    EXPECT_EQ(combo.RowCount(), 0);
    EXPECT_EQ(combo.Text(), " my own ");

    combo.AddRow("Drama");
    combo.setCurrentIndex(0); // as the user's choice from the list
    EXPECT_EQ(combo.Text(), "Drama");
    combo.AddRow("Fantasy");
    EXPECT_EQ(combo.SelectedRowIndex(), 0);
    EXPECT_EQ(combo.Text(), "Drama");
    EXPECT_EQ(combo.RowTextAt(1), "Fantasy");
    EXPECT_EQ(indexChanged.count(), 1);
    EXPECT_EQ(textChanged.count(), 2); // " my own " and "Drama"
}

TEST(ComboBoxTest, TypedTextIsNeitherCompletedNorAdded)
{
    ComboBox combo;
    for (const char* genre : { "Science Fiction", "Sci-Fi Space", "Space Opera" })
        combo.AddRow(genre);
    combo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&combo));
    combo.setFocus();
    QTest::keyClicks(&combo, "Sci");
    EXPECT_EQ(combo.Text(), "Sci");
    QTest::keyClick(&combo, Qt::Key_Return);
    QTest::keyClicks(&combo, "ence Fiction");
    QTest::keyClick(&combo, Qt::Key_Return);
    EXPECT_EQ(combo.RowCount(), 3);
    EXPECT_EQ(combo.Text(), "Science Fiction");
    combo.SetText("Cozy");
    QTest::keyClick(&combo, Qt::Key_Enter);
    EXPECT_EQ(combo.RowCount(), 3);
    EXPECT_EQ(combo.Text(), "Cozy");
}

TEST(RoundedRectangleTest, PaintsItsFillInsideItsBorderWithRoundCorners)
{
    QWidget back;
    back.setAutoFillBackground(true);
    QPalette palette = back.palette();
    palette.setColor(QPalette::Window, QColor(0x102030));
    back.setPalette(palette);
    back.resize(200, 100);
    auto* card = new RoundedRectangle(&back);
    card->SetBorderColor(QColor(0xD9D9D9));
    card->SetFillColor(QColor(0xF6F7F9));
    card->setGeometry(10, 10, 180, 80);
    EXPECT_EQ(card->BorderThickness(), 1);
    EXPECT_EQ(card->CornerSize(), 10);
    EXPECT_EQ(card->focusPolicy(), Qt::NoFocus);

    const QImage image = back.grab().toImage();
    EXPECT_EQ(QColor(image.pixel(100, 50)), QColor(0xF6F7F9)); // inside
    EXPECT_EQ(QColor(image.pixel(10, 50)), QColor(0xD9D9D9)); // left edge
    EXPECT_EQ(QColor(image.pixel(189, 50)), QColor(0xD9D9D9)); // right edge
    EXPECT_EQ(QColor(image.pixel(100, 10)), QColor(0xD9D9D9)); // top edge
    EXPECT_EQ(QColor(image.pixel(100, 89)), QColor(0xD9D9D9)); // bottom edge
    EXPECT_EQ(QColor(image.pixel(10, 10)), QColor(0x102030)); // a corner is cut off
    EXPECT_EQ(QColor(image.pixel(5, 50)), QColor(0x102030)); // outside
}

} // namespace
