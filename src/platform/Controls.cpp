#include "platform/Controls.h"

#include <QApplication>
#include <QSignalBlocker>

#include <limits>

namespace zf {

QFont SystemFont(int pixelSize, bool bold)
{
    QFont font = QApplication::font();
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void SetTextColour(QWidget* control, const QColor& text)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    control->setPalette(palette);
}

void SetFieldColours(QWidget* control, const QColor& background, const QColor& text)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Text, text);
    QColor hint = text;
    hint.setAlpha(128);
    palette.setColor(QPalette::PlaceholderText, hint);
    control->setPalette(palette);
}

// ---- TextField ----

TextField::TextField(QWidget* parent)
    : QLineEdit(parent)
{
    setMaxLength(std::numeric_limits<int>::max());
    setFrame(true);
    setFocusPolicy(Qt::StrongFocus);
}

// ---- TextArea ----

TextArea::TextArea(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setTabChangesFocus(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
}

// ---- PopupMenu ----

PopupMenu::PopupMenu(QWidget* parent)
    : QComboBox(parent)
{
    setEditable(false);
    setFocusPolicy(Qt::StrongFocus);
}

void PopupMenu::AddRow(const QString& text, qint64 tag)
{
    const int selected = currentIndex();
    // The row is added, not chosen: nobody should hear of a selection that
    // is undone at once.
    const QSignalBlocker quiet(this);
    addItem(text, QVariant::fromValue(tag));
    if (currentIndex() != selected)
        setCurrentIndex(selected);
}

void PopupMenu::RemoveAllRows()
{
    clear();
}

qint64 PopupMenu::RowTagAt(int row) const
{
    return itemData(row).toLongLong();
}

void PopupMenu::SetRowTagAt(int row, qint64 tag)
{
    setItemData(row, QVariant::fromValue(tag));
}

} // namespace zf
