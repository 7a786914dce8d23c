#pragma once

#include <QComboBox>
#include <QFont>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace zf {

// The system font at a size given in pixels, as the window tables give it;
// 0 keeps the system's standard size.
QFont SystemFont(int pixelSize, bool bold = false);

// Fixed colours, the same in a light and a dark appearance.
void SetTextColour(QWidget* control, const QColor& text);
void SetFieldColours(QWidget* control, const QColor& background, const QColor& text);

// A one-line text field: no limit on its length (Qt's own default would cut
// a pasted text at 32,767 characters), an optional hint shown while it is
// empty, and Tab moving the focus on.
class TextField : public QLineEdit {
    Q_OBJECT
public:
    explicit TextField(QWidget* parent = nullptr);

    QString Text() const { return text(); }
    void SetText(const QString& value) { setText(value); }
    QString Hint() const { return placeholderText(); }
    void SetHint(const QString& hint) { setPlaceholderText(hint); }
};

// A multi-line text area holding plain text only: pasted formatting is
// dropped, Tab types a tab character, and lines wrap at the area's width
// under a vertical scroll bar.
class TextArea : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextArea(QWidget* parent = nullptr);

    QString Text() const { return toPlainText(); }
    void SetText(const QString& value) { setPlainText(value); }
};

// A popup menu whose rows carry a 64-bit tag each and whose selection can be
// "none" (index -1). Adding rows never changes the selection: Qt's combo box
// selects the first row added to an empty menu by itself, which would turn an
// unselected menu into one that names a choice the user never made.
class PopupMenu : public QComboBox {
    Q_OBJECT
public:
    explicit PopupMenu(QWidget* parent = nullptr);

    void AddRow(const QString& text, qint64 tag = 0);
    void RemoveAllRows();
    int RowCount() const { return count(); }
    QString RowTextAt(int row) const { return itemText(row); }
    qint64 RowTagAt(int row) const; // 0 for a row without tag or no such row
    void SetRowTagAt(int row, qint64 tag);

    int SelectedRowIndex() const { return currentIndex(); } // -1 when none
    void SetSelectedRowIndex(int row) { setCurrentIndex(row); }
};

} // namespace zf
