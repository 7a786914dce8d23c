#include "platform/Controls.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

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

} // namespace
