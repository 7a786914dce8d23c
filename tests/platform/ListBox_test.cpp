#include "platform/ListBox.h"

#include "platform/Controls.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace zf;

namespace {

TEST(ListBoxTest, RowsTagsAndSelection)
{
    ListBox list;
    list.SetColumnCount(3);
    list.SetColumnWidths("25%,25%,50%");
    list.AddRow({ "a", "b", "<b>not bold</b>" }, 5000000000LL);
    std::vector<ListRow> more;
    for (int i = 0; i < 1000; ++i)
        more.push_back({ { QString::number(i) }, i });
    list.AddRows(std::move(more));
    EXPECT_EQ(list.RowCount(), 1001);
    EXPECT_EQ(list.RowTagAt(0), 5000000000LL);
    EXPECT_EQ(list.CellTextAt(0, 2), "<b>not bold</b>");
    EXPECT_EQ(list.CellTextAt(5, 1), ""); // a short row reads as empty cells
    EXPECT_EQ(list.CellTextAt(-1, 0), "");
    EXPECT_EQ(list.SelectedRowIndex(), -1);

    QSignalSpy changed(&list, &ListBox::SelectionChanged);
    list.SetSelectedRowIndex(3);
    EXPECT_EQ(list.SelectedRowIndex(), 3);
    list.SetSelectedRowIndex(3);
    list.SetSelectedRowIndex(-1);
    EXPECT_EQ(list.SelectedRowIndex(), -1);
    EXPECT_EQ(changed.count(), 2);

    list.SetSelectedRowIndex(1);
    list.RemoveAllRows();
    EXPECT_EQ(list.RowCount(), 0);
    EXPECT_EQ(list.SelectedRowIndex(), -1);
    EXPECT_EQ(changed.count(), 4);
}

TEST(ListBoxTest, PercentWidthsFollowTheWidth)
{
    ListBox list;
    list.SetColumnCount(3);
    list.SetColumnWidths("25%,25%,50%");
    list.resize(400, 200);
    list.show();
    QTest::qWait(10);
    const int total = list.viewport()->width();
    EXPECT_EQ(list.columnWidth(0), total / 4);
    EXPECT_EQ(list.columnWidth(0) + list.columnWidth(1) + list.columnWidth(2), total);
    list.resize(800, 200);
    QTest::qWait(10);
    EXPECT_EQ(list.columnWidth(0), list.viewport()->width() / 4);
}

// A list with automatic row height gives each row the lines its cells hold;
// every other list (the main window's) keeps one line a row, however many
// line breaks a cell has.
TEST(ListBoxTest, RowsGrowWithTheirLinesOnlyWithAutomaticRowHeight)
{
    for (const bool automatic : { false, true }) {
        SCOPED_TRACE(automatic ? "automatic" : "fixed");
        ListBox list;
        list.SetColumnCount(2);
        list.SetColumnWidths("50%,50%");
        list.SetAutomaticRowHeight(automatic);
        list.AddRow({ "one line", "" });
        list.AddRow({ "", "first\nsecond" });
        list.AddRow({ "a\nb\nc", "one" });
        list.resize(400, 300);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        const int line = list.fontMetrics().lineSpacing();
        const int one = list.visualRect(list.model()->index(0, 0)).height();
        const int two = list.visualRect(list.model()->index(1, 1)).height();
        const int three = list.visualRect(list.model()->index(2, 0)).height();
        EXPECT_GE(one, line);
        if (automatic) {
            EXPECT_GT(two, one);
            EXPECT_GE(two, 2 * line);
            EXPECT_GT(three, two);
            EXPECT_GE(three, 3 * line);
        } else {
            EXPECT_EQ(two, one);
            EXPECT_EQ(three, one);
        }
    }
}

// A cell shows only the start of a long text, cut before any layout sees it;
// the row keeps the whole text for whoever reads it.
TEST(ListBoxTest, ACellShowsTheStartOfALongTextAndTheRowKeepsAllOfIt)
{
    const qsizetype limit = kShownTextLength;
    const QString pair = QString::fromUtf8("\xF0\x9F\x90\x89"); // one character, two code units
    const struct {
        const char* name;
        QString text;
        QString shown;
    } cases[] = {
        { "just at the limit", QString(limit, u'a'), QString(limit, u'a') },
        { "one beyond", QString(limit, u'a') + u'b', QString(limit, u'a') },
        { "a pair across the cut", QString(limit - 1, u'a') + pair + u'c', QString(limit - 1, u'a') },
        { "a pair just inside", QString(limit - 2, u'a') + pair + u'c', QString(limit - 2, u'a') + pair },
        { "ten megabytes", QString(limit, u'w') + QString(10'000'000, u'x'), QString(limit, u'w') },
    };
    ListBox list;
    list.SetColumnCount(2);
    for (const auto& c : cases)
        list.AddRow({ QStringLiteral("name"), c.text }, 7);
    list.resize(400, 300);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    for (int row = 0; row < int(std::size(cases)); ++row) {
        SCOPED_TRACE(cases[row].name);
        const QModelIndex cell = list.model()->index(row, 1);
        EXPECT_EQ(cell.data(Qt::DisplayRole).toString(), cases[row].shown);
        EXPECT_FALSE(cell.data(Qt::ToolTipRole).isValid());
        EXPECT_EQ(list.CellTextAt(row, 1), cases[row].text);
    }
}

// Reached by Tab with no row selected, a list outlines a row (the first,
// unless one was current before its selection was cleared): the first Up or
// Down selects that row, and the next arrow moves on from it. Other keys do
// as Qt does.
TEST(ListBoxTest, TheFirstArrowSelectsTheOutlinedRow)
{
    const struct {
        const char* name;
        int rows;
        int current; // -1: no current row; -2: the list never had one
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int selected; // after the key
        int next; // after a Down that follows
    } cases[] = {
        { "Down, row 0 outlined", 5, -2, Qt::Key_Down, Qt::NoModifier, 0, 1 },
        { "Up, row 0 outlined", 5, -2, Qt::Key_Up, Qt::NoModifier, 0, 1 },
        { "Down on the keypad", 5, -2, Qt::Key_Down, Qt::KeypadModifier, 0, 1 },
        { "Down, row 2 outlined", 5, 2, Qt::Key_Down, Qt::NoModifier, 2, 3 },
        { "Up, row 2 outlined", 5, 2, Qt::Key_Up, Qt::NoModifier, 2, 3 },
        { "Down, the last row outlined", 5, 4, Qt::Key_Down, Qt::NoModifier, 4, 4 },
        { "Down, no row current", 5, -1, Qt::Key_Down, Qt::NoModifier, 0, 1 },
        { "Up, no row current", 5, -1, Qt::Key_Up, Qt::NoModifier, 0, 1 },
        { "Ctrl+End, row 2 outlined", 5, 2, Qt::Key_End, Qt::ControlModifier, 4, 4 },
        { "PageDown, row 0 outlined", 3, -2, Qt::Key_PageDown, Qt::NoModifier, 2, 2 },
        { "Down, an empty list", 0, -2, Qt::Key_Down, Qt::NoModifier, -1, -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* before = new QPushButton(QStringLiteral("before"), &window);
        auto* list = new ListBox(&window);
        before->setGeometry(10, 10, 80, 30);
        list->setGeometry(10, 50, 200, 300);
        list->SetColumnCount(2);
        for (int row = 0; row < c.rows; ++row)
            list->AddRow({ QString::number(row), QStringLiteral("x") }, row);
        if (c.current >= 0) {
            // Selected, then deselected as Ctrl+Space does: the row stays current.
            list->SetSelectedRowIndex(c.current);
            list->clearSelection();
        } else if (c.current == -1) {
            list->SetSelectedRowIndex(-1);
        }
        window.resize(220, 360);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        ASSERT_EQ(list->SelectedRowIndex(), -1);

        before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_TRUE(list->hasFocus());
        if (c.rows > 0 && c.current != -1) {
            EXPECT_EQ(list->currentIndex().row(), std::max(c.current, 0)); // the row outlined
        }
        QSignalSpy changed(list, &ListBox::SelectionChanged);
        QTest::keyClick(list, c.key, c.modifiers);
        EXPECT_EQ(list->SelectedRowIndex(), c.selected);
        EXPECT_EQ(changed.count(), c.selected >= 0 ? 1 : 0);
        if (c.selected >= 0) {
            EXPECT_EQ(list->currentIndex().row(), c.selected);
        }
        QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(list->SelectedRowIndex(), c.next);
        EXPECT_EQ(changed.count(), (c.selected >= 0 ? 1 : 0) + (c.next != c.selected ? 1 : 0));
    }
}

// A list with the focus shows it by its frame, whether or not a row is
// selected: the style's own mark of the current cell hides under a selection.
TEST(ListBoxTest, TheFrameShowsTheFocus)
{
    QWidget window;
    auto* list = new ListBox(&window);
    auto* other = new QPushButton(QStringLiteral("other"), &window);
    list->SetColumnCount(1);
    list->AddRow({ "one" });
    list->setGeometry(10, 10, 200, 120);
    other->setGeometry(10, 140, 80, 30);
    window.resize(220, 180);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QString ring = list->palette().color(QPalette::Active, QPalette::Highlight).name();
    const auto frameColour = [list] {
        const QImage image = list->grab().toImage();
        return QColor(image.pixel(0, image.height() / 2)).name();
    };

    for (const int selected : { -1, 0 }) {
        SCOPED_TRACE(selected);
        list->SetSelectedRowIndex(selected);
        list->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(list->hasFocus());
        EXPECT_EQ(frameColour(), ring);
        other->setFocus(Qt::TabFocusReason);
        ASSERT_FALSE(list->hasFocus());
        EXPECT_NE(frameColour(), ring);
    }
}

} // namespace
