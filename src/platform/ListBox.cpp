/*
 * Shows rows of text cells in a table view that selects one whole row at a time. ListBox hands its
 * content to a ListModel, which keeps the rows and tells the view of each change, and its headings
 * are drawn by a ListHeader, where a hook may paint them instead. Column widths are kept as text
 * and worked out again from the viewport's width on every resize, show, and change of the widths
 * or the column count. The last selected row is remembered, so that SelectionChanged tells of a
 * different row and not of every signal from Qt.
 */
#include "platform/ListBox.h"

#include "platform/Controls.h"

#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

namespace zf {

// ---- ListModel ----

int ListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and the cells of a table have no rows below them.
    return parent.isValid() ? 0 : int(mRows.size());
}

int ListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : mColumns;
}

QVariant ListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const QStringList& cells = mRows[size_t(index.row())].cells;
    // A row may hold fewer cells than the list has columns; the missing ones read as empty, and
    // the index below stays in range.
    if (index.column() >= cells.size())
        return QString();
    if (role == Qt::ToolTipRole)
        return {};
    // The cell shows the start of a long text; the row keeps all of it.
    return TextStart(cells[index.column()]);
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return Header(section);
}

void ListModel::SetColumnCount(int count)
{
    beginResetModel();
    // The list keeps at least one column, even when asked for 0 or fewer.
    mColumns = std::max(1, count);
    endResetModel();
}

void ListModel::SetHeader(int column, const QString& text)
{
    // Headings may be set in any order and before the columns exist: setting column 2 first makes
    // three entries, two of them empty.
    while (mHeaders.size() <= column)
        mHeaders << QString();
    mHeaders[column] = text;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

QString ListModel::Header(int column) const
{
    return column >= 0 && column < mHeaders.size() ? mHeaders[column] : QString();
}

void ListModel::Append(std::vector<ListRow>&& rows)
{
    // An empty batch must not reach beginInsertRows, whose last row would then lie before its
    // first.
    if (rows.empty())
        return;
    const int first = int(mRows.size());
    // Both ends are inclusive: 3 rows added to 10 are announced as 10 to 12. The rows may change
    // only between this call and endInsertRows.
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    if (mRows.empty()) {
        // An empty list takes over the whole vector without moving the rows one by one.
        mRows = std::move(rows);
    } else {
        mRows.reserve(mRows.size() + rows.size());
        std::move(rows.begin(), rows.end(), std::back_inserter(mRows));
    }
    endInsertRows();
}

void ListModel::Clear()
{
    beginResetModel();
    mRows.clear();
    // Clearing alone keeps the vector's capacity; this asks for the memory of a long list to be
    // given back.
    mRows.shrink_to_fit();
    endResetModel();
}

// ---- ListHeader ----

ListHeader::ListHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{
}

void ListHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!PaintHeaderContent) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    painter->save();
    // The hook paints in the section's own coordinates, with its top left corner at 0,0, and the
    // clip keeps it out of the neighbouring sections.
    painter->translate(rect.topLeft());
    painter->setClipRect(QRect(QPoint(0, 0), rect.size()), Qt::IntersectClip);
    const bool done = PaintHeaderContent(*painter, QRect(QPoint(0, 0), rect.size()), logicalIndex);
    // Read before restore, which brings back the painter's earlier font.
    const QFont surfaceFont = painter->font();
    painter->restore();
    // True from the hook means that it drew the whole section; after false the heading text and
    // the dividing lines are still drawn on top.
    if (done)
        return;

    // The heading text over the owner's background, in the font the hook left.
    painter->save();
    painter->setFont(surfaceFont);
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    option.text = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    style()->drawControl(QStyle::CE_HeaderLabel, &option, painter, this);
    painter->setPen(QColor(192, 192, 192));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->restore();
}

// ---- ListBox ----

ListBox::ListBox(QWidget* parent)
    : QTableView(parent)
    , mModel(new ListModel(this))
    , mHeader(new ListHeader(this))
{
    setHorizontalHeader(mHeader);
    setModel(mModel);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab and Shift+Tab move the focus to the next control, as everywhere
    // else in a window; the arrow keys move the selection inside the list.
    setTabKeyNavigation(false);
    setDragEnabled(false);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalHeader()->hide();
    // Fixed row heights let the view skip measuring every row of a long list.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    mHeader->setSectionResizeMode(QHeaderView::Interactive);
    mHeader->setHighlightSections(false);
    mHeader->setSectionsClickable(false);
    mHeader->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // Connected after setModel, which gives the view its selection model. Qt may signal a change
    // that leaves the same row selected, and the comparison drops those.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const int row = SelectedRowIndex();
        if (row != mLastSelected) {
            mLastSelected = row;
            Q_EMIT SelectionChanged();
        }
    });
}

void ListBox::SetColumnCount(int count)
{
    mModel->SetColumnCount(count);
    ApplyColumnWidths();
}

int ListBox::ColumnCount() const
{
    return mModel->columnCount();
}

void ListBox::SetColumnWidths(const QString& widths)
{
    mColumnWidths = widths;
    ApplyColumnWidths();
}

void ListBox::SetHasHeader(bool hasHeader)
{
    mHeader->setVisible(hasHeader);
}

bool ListBox::HasHeader() const
{
    // Asks whether the header was hidden explicitly: isVisible would also be false while the
    // window itself is not yet shown.
    return !mHeader->isHidden();
}

void ListBox::SetAutomaticRowHeight(bool automatic)
{
    // Measuring each row costs a pass over the rows, so only lists of a few
    // rows ask for it; the section lists keep their fixed height.
    verticalHeader()->setSectionResizeMode(automatic ? QHeaderView::ResizeToContents : QHeaderView::Fixed);
}

void ListBox::SetHeaderAt(int column, const QString& text)
{
    mModel->SetHeader(column, text);
}

QString ListBox::HeaderAt(int column) const
{
    return mModel->Header(column);
}

void ListBox::AddRow(const QStringList& cells, qint64 tag)
{
    // Each call announces an insertion of its own, so many rows are better passed to AddRows in
    // one batch.
    std::vector<ListRow> rows;
    rows.push_back({ cells, tag });
    mModel->Append(std::move(rows));
}

void ListBox::AddRows(std::vector<ListRow>&& rows)
{
    mModel->Append(std::move(rows));
}

void ListBox::RemoveAllRows()
{
    // A model reset drops the selection without a signal from the selection model, so it is looked
    // up before the rows go and the change is announced here.
    const bool hadSelection = SelectedRowIndex() >= 0;
    mModel->Clear();
    // Reset before the signal: otherwise choosing the same row number in a refilled list would
    // count as no change and go unannounced.
    mLastSelected = -1;
    if (hadSelection)
        Q_EMIT SelectionChanged();
}

int ListBox::RowCount() const
{
    return mModel->rowCount();
}

QString ListBox::CellTextAt(int row, int column) const
{
    if (row < 0 || row >= RowCount())
        return QString();
    const QStringList& cells = mModel->Row(row).cells;
    return column >= 0 && column < cells.size() ? cells[column] : QString();
}

qint64 ListBox::RowTagAt(int row) const
{
    // A row out of range gives 0, which a caller can not tell from a row whose tag is 0.
    return row >= 0 && row < RowCount() ? mModel->Row(row).tag : 0;
}

int ListBox::SelectedRowIndex() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ListBox::SetSelectedRowIndex(int row)
{
    if (row < 0 || row >= RowCount()) {
        clearSelection();
        // The current cell goes too, since keyPressEvent would otherwise start the next selection
        // from the old row.
        setCurrentIndex(QModelIndex());
        return;
    }
    selectRow(row);
}

void ListBox::SetPaintHeaderContent(ListHeader::PaintHook hook)
{
    mHeader->PaintHeaderContent = std::move(hook);
    mHeader->viewport()->update();
}

bool ListBox::event(QEvent* event)
{
    // The base class paints first, so that the ring lies over the style's own frame.
    const bool handled = QTableView::event(event);
    // The focus ring: the style marks only the current cell, which a
    // selected row hides, so a list with the focus draws its frame in the
    // highlight colour.
    if (event->type() == QEvent::Paint && hasFocus() && frameWidth() > 0) {
        QPainter painter(this);
        const int width = frameWidth();
        painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), width));
        // The pen is centred on the line, so the rectangle moves in by half its width, and an odd
        // width takes one more pixel off the right and bottom. Width 1 adjusts by 0, 0, -1, -1 and
        // width 2 by 1, 1, -1, -1; both keep the ring inside the widget.
        const int inset = width / 2;
        painter.drawRect(rect().adjusted(inset, inset, -inset - (width % 2), -inset - (width % 2)));
    }
    return handled;
}

void ListBox::keyPressEvent(QKeyEvent* event)
{
    // An arrow on the keypad is the same arrow.
    const bool plainArrow = (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Only an arrow pressed while nothing is selected is handled below. The base class would step
    // on from the outlined row, so that Down would select the second row and pass over the first.
    if (!plainArrow || SelectedRowIndex() >= 0 || RowCount() == 0) {
        QTableView::keyPressEvent(event);
        return;
    }
    // Taking the focus, Qt outlines the first row when none is current.
    const QModelIndex outlined = currentIndex().isValid() ? currentIndex() : mModel->index(0, 0);
    // The Rows flag selects the full row, which SelectedRowIndex depends on: it finds only rows
    // selected in all their columns.
    selectionModel()->setCurrentIndex(
        outlined, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(outlined);
    event->accept();
}

void ListBox::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    ApplyColumnWidths();
}

void ListBox::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    ApplyColumnWidths();
}

void ListBox::ApplyColumnWidths()
{
    const int columns = ColumnCount();
    const int total = viewport()->width();
    // Without widths, or with a lone "*", the header stretches the last column; a single column is
    // also set to the full width at once.
    if (mColumnWidths.trimmed() == QLatin1String("*") || mColumnWidths.isEmpty()) {
        mHeader->setStretchLastSection(true);
        if (columns == 1)
            setColumnWidth(0, total);
        return;
    }
    // Stretching must be off here, or the header would override the width worked out for the last
    // column.
    mHeader->setStretchLastSection(false);
    const QStringList parts = mColumnWidths.split(u',');
    int used = 0;
    // With "30%,100,*" and three columns in 400 pixels, the widths are 120, 100 and the remaining
    // 180. The last column's own entry is not read, and it gets 0 when the others already fill the
    // viewport. An earlier column without an entry, or with one that is no number, gets 0.
    for (int c = 0; c < columns; ++c) {
        int width = 0;
        if (c == columns - 1) {
            width = std::max(0, total - used); // the last column takes what rounding left
        } else if (c < parts.size()) {
            QString part = parts[c].trimmed();
            if (part.endsWith(u'%'))
                width = int(total * part.chopped(1).toDouble() / 100.0);
            else
                width = part.toInt();
        }
        setColumnWidth(c, width);
        used += width;
    }
}

} // namespace zf
