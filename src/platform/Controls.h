#pragma once

#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

class QKeyEvent;
class QMimeData;

namespace zf {

// The system font at a size given in pixels, as the window tables give it;
// 0 keeps the system's standard size.
QFont SystemFont(int pixelSize, bool bold = false);

// A caption as a tab, button or check box must be given it to show it as
// written: Qt takes a single "&" there for the marker of a keyboard shortcut
// and hides it. The control then holds the caption with each "&" doubled.
QString LiteralCaption(const QString& caption);

// Places a top-level window that is not yet shown centred on the main screen.
void CentreOnMainScreen(QWidget* window);

// The most of a text that a list cell or a menu row shows: the start of a
// longer text is all that fits there, and laying out the whole of a text of
// megabytes would take seconds on every repaint.
constexpr qsizetype kShownTextLength = 4000;

// The start of a text, at most `length` UTF-16 code units of it, cut between
// whole characters: a surrogate pair the cut would split is left out whole.
// A text no longer than that is given back as it is.
QString TextStart(const QString& text, qsizetype length = kShownTextLength);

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

protected:
    // A paste key with no text on the clipboard does nothing: Qt's own
    // paste would replace the selection with nothing.
    void keyPressEvent(QKeyEvent* event) override;
};

// A multi-line text area holding plain text only: pasted formatting is
// dropped, Tab types a tab character, Shift+Enter breaks a line as Enter
// does, and lines wrap at the area's width under a vertical scroll bar. A
// paste, drop or middle click that brings no text does nothing. Lines wrap
// between words, but a text holding a long run of characters with no place
// to break a line wraps anywhere (see kLongestUnbrokenRun); what the area
// holds is never changed by its wrapping.
class TextArea : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextArea(QWidget* parent = nullptr);

    // Every character as it stands, a no-break space and a line separator
    // (U+2028) too; a break between paragraphs, whatever began it (a line
    // feed, a carriage return, both, or U+2029), reads as "\n".
    QString Text() const;
    void SetText(const QString& value);

    // The longest run of characters without a space, tab or line break that
    // still wraps between words. Qt's line breaking looks for the next place
    // to break a line however far away it is, so each line of a longer run
    // costs the rest of the run: a line of 5 MB took more than ten minutes to
    // lay out. Wrapping anywhere costs each line only its own characters.
    static constexpr qsizetype kLongestUnbrokenRun = 1000;

protected:
    // Shift+Enter breaks the line as Enter does. Qt types a line separator
    // (U+2028) for it, which is stored as it is and which a Word document
    // shows as no break at all.
    void keyPressEvent(QKeyEvent* event) override;
    // Every way of pasting ends here. Qt 6.4 reads the first format of the
    // data without looking whether there is one, so an empty X11 clipboard
    // (after login, or once the program that copied has quit) crashes it.
    void insertFromMimeData(const QMimeData* source) override;

private:
    bool mSettingText = false;
};

// A popup menu whose rows carry a 64-bit tag each and whose selection can be
// "none" (index -1). Adding rows never changes the selection: Qt's combo box
// selects the first row added to an empty menu by itself, which would turn an
// unselected menu into one that names a choice the user never made. A row
// holds the start of a long text (TextStart).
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

// A combo box the user can type into: its text is whatever was typed or
// chosen from the rows. Typed text is neither completed from the rows nor
// added to them, and adding or removing rows changes neither the text nor
// the selection (Qt would otherwise show the first row added as the text).
class ComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent = nullptr);

    void AddRow(const QString& text);
    void RemoveAllRows();
    int RowCount() const { return count(); }
    QString RowTextAt(int row) const { return itemText(row); }

    QString Text() const { return currentText(); }
    void SetText(const QString& value) { setEditText(value); }
    int SelectedRowIndex() const { return currentIndex(); } // -1 when none

protected:
    // As in a TextField: a paste key with no text on the clipboard does nothing.
    void keyPressEvent(QKeyEvent* event) override;
};

// A filled rectangle with rounded corners and a border, drawn behind the
// controls that lie over it. It never takes the focus.
class RoundedRectangle : public QWidget {
    Q_OBJECT
public:
    explicit RoundedRectangle(QWidget* parent = nullptr);

    QColor BorderColor() const { return mBorder; }
    void SetBorderColor(const QColor& colour);
    QColor FillColor() const { return mFill; }
    void SetFillColor(const QColor& colour);
    int BorderThickness() const { return mThickness; }
    // The diameter of the corners' arcs.
    int CornerSize() const { return mCornerSize; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor mBorder = Qt::black;
    QColor mFill = Qt::white;
    int mThickness = 1;
    int mCornerSize = 10;
};

} // namespace zf
