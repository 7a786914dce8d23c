#include "platform/Controls.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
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

QString LiteralCaption(const QString& caption)
{
    QString literal = caption;
    return literal.replace(QLatin1Char('&'), QLatin1String("&&"));
}

void CentreOnMainScreen(QWidget* window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The content area is centred: the frame is only known once the window
    // manager has framed the shown window.
    QRect area(QPoint(0, 0), window->size());
    area.moveCenter(screen->availableGeometry().center());
    window->setGeometry(area);
}

QString TextStart(const QString& text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    qsizetype end = std::max<qsizetype>(0, length);
    if (end > 0 && text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
        --end;
    return text.left(end);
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

namespace {

// True for a paste key while the clipboard it reads holds no text. Ctrl+Shift+
// Insert reads the X11 selection, as Qt's line edit has it.
bool PastesNothing(const QKeyEvent* event)
{
    if (!event->matches(QKeySequence::Paste))
        return false;
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const bool selection = clipboard->supportsSelection() && event->key() == Qt::Key_Insert
        && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
    return clipboard->text(selection ? QClipboard::Selection : QClipboard::Clipboard).isEmpty();
}

} // namespace

// ---- TextField ----

TextField::TextField(QWidget* parent)
    : QLineEdit(parent)
{
    setMaxLength(std::numeric_limits<int>::max());
    setFrame(true);
    setFocusPolicy(Qt::StrongFocus);
}

void TextField::keyPressEvent(QKeyEvent* event)
{
    if (!isReadOnly() && PastesNothing(event)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// ---- TextArea ----

namespace {

// Whether a text holds more than TextArea::kLongestUnbrokenRun characters in
// a row with no space, tab or line break among them. Other places where Qt
// may break a line (after a hyphen, between ideographs) are not counted: such
// a text wraps anywhere, which for ideographs looks the same.
bool HasLongUnbrokenRun(QStringView text)
{
    qsizetype run = 0;
    for (const QChar c : text) {
        const bool breaks = c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'
            || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
        run = breaks ? 0 : run + 1;
        if (run > TextArea::kLongestUnbrokenRun)
            return true;
    }
    return false;
}

} // namespace

TextArea::TextArea(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setTabChangesFocus(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // Typing, pasting, dropping and undoing can make a long unbroken run too;
    // the text around each change is looked at before it is laid out.
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
        if (mSettingText || added <= 0 || wordWrapMode() == QTextOption::WrapAnywhere)
            return;
        QTextCursor around(document());
        const int last = document()->characterCount() - 1;
        around.setPosition(std::clamp(position - int(kLongestUnbrokenRun), 0, last));
        around.setPosition(
            std::clamp(position + added + int(kLongestUnbrokenRun), 0, last), QTextCursor::KeepAnchor);
        if (HasLongUnbrokenRun(around.selectedText()))
            setWordWrapMode(QTextOption::WrapAnywhere);
    });
}

QString TextArea::Text() const
{
    // toPlainText() would give a no-break space as a blank and a line
    // separator as a line feed: saved, a text would change under the user.
    return document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
}

void TextArea::SetText(const QString& value)
{
    // The wrapping is chosen before the text is laid out with it.
    setWordWrapMode(
        HasLongUnbrokenRun(value) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    mSettingText = true;
    setPlainText(value);
    mSettingText = false;
}

void TextArea::keyPressEvent(QKeyEvent* event)
{
    // The keypad's Enter carries the keypad modifier, and some layouts the
    // group switch one; neither makes it another key.
    const Qt::KeyboardModifiers held = event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || held != Qt::ShiftModifier) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    // The same key without Shift: Qt's own Enter, undo step and read-only
    // refusal included.
    QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier,
        event->nativeScanCode(), event->nativeVirtualKey(), event->nativeModifiers(), event->text(),
        event->isAutoRepeat(), event->count(), event->device());
    QPlainTextEdit::keyPressEvent(&plain);
    event->setAccepted(plain.isAccepted());
}

void TextArea::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText() || source->text().isEmpty())
        return;
    QPlainTextEdit::insertFromMimeData(source);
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
    // A row shows the start of a long text: the menu measures every row to
    // size its popup. The tag, not the text, says what the row stands for.
    addItem(TextStart(text), QVariant::fromValue(tag));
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

// ---- ComboBox ----

ComboBox::ComboBox(QWidget* parent)
    : QComboBox(parent)
{
    setEditable(true);
    setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
    setFocusPolicy(Qt::StrongFocus);
}

void ComboBox::keyPressEvent(QKeyEvent* event)
{
    if (PastesNothing(event)) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

namespace {

// Keeps a combo box's text and selection as they were around a change of its rows.
class KeepComboText {
public:
    explicit KeepComboText(QComboBox* combo)
        : mCombo(combo)
        , mQuiet(combo)
        , mText(combo->currentText())
        , mRow(combo->currentIndex())
    {
    }
    ~KeepComboText()
    {
        if (mCombo->currentIndex() != mRow)
            mCombo->setCurrentIndex(mRow < mCombo->count() ? mRow : -1);
        if (mCombo->currentText() != mText)
            mCombo->setEditText(mText);
    }
    KeepComboText(const KeepComboText&) = delete;
    KeepComboText& operator=(const KeepComboText&) = delete;

private:
    QComboBox* mCombo;
    const QSignalBlocker mQuiet;
    QString mText;
    int mRow;
};

} // namespace

void ComboBox::AddRow(const QString& text)
{
    const KeepComboText keep(this);
    addItem(text);
}

void ComboBox::RemoveAllRows()
{
    const KeepComboText keep(this);
    clear();
}

// ---- RoundedRectangle ----

RoundedRectangle::RoundedRectangle(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void RoundedRectangle::SetBorderColor(const QColor& colour)
{
    mBorder = colour;
    update();
}

void RoundedRectangle::SetFillColor(const QColor& colour)
{
    mFill = colour;
    update();
}

void RoundedRectangle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border's line is centred on the path: inset it by half its width
    // so that all of it lies inside the control.
    const qreal inset = mThickness / 2.0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const qreal radius = mCornerSize / 2.0;
    if (mThickness > 0)
        painter.setPen(QPen(mBorder, mThickness));
    else
        painter.setPen(Qt::NoPen);
    painter.setBrush(mFill);
    painter.drawRoundedRect(box, radius, radius);
}

} // namespace zf
