#pragma once

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QStringList>
#include <QTableView>

#include <functional>
#include <vector>

namespace zf {

struct ListRow {
    QStringList cells;
    qint64 tag = 0;
};

// The rows of one list: a plain vector behind a light model, so that a list
// of 100,000 records costs one allocation per row, not one object per cell.
class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetColumnCount(int count);
    void SetHeader(int column, const QString& text);
    QString Header(int column) const;
    void Append(std::vector<ListRow>&& rows);
    void Clear();
    const ListRow& Row(int row) const { return mRows[size_t(row)]; }

private:
    int mColumns = 1;
    QStringList mHeaders;
    std::vector<ListRow> mRows;
};

// Header whose cell background can be painted by the list's owner.
class ListHeader : public QHeaderView {
    Q_OBJECT
public:
    // Paints a header cell; returns true when it painted the whole cell,
    // false to have the heading text drawn over what it painted.
    using PaintHook = std::function<bool(QPainter& painter, const QRect& rect, int column)>;

    explicit ListHeader(QWidget* parent);
    PaintHook PaintHeaderContent;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

// A list box: columns with widths in percent, a header row, rows of texts
// with a 64-bit tag, and at most one selected row.
class ListBox : public QTableView {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent = nullptr);

    void SetColumnCount(int count);
    int ColumnCount() const;
    // "25%,25%,50%" or "*" (one column taking the whole width).
    void SetColumnWidths(const QString& widths);
    QString ColumnWidths() const { return mColumnWidths; }
    void SetHasHeader(bool hasHeader);
    bool HasHeader() const;
    // Off (the default): every row is one line high. On: each row is as tall
    // as the cell with the most lines needs, a text with line breaks showing
    // every line.
    void SetAutomaticRowHeight(bool automatic);
    void SetHeaderAt(int column, const QString& text);
    QString HeaderAt(int column) const;

    void AddRow(const QStringList& cells, qint64 tag = 0);
    void AddRows(std::vector<ListRow>&& rows);
    void RemoveAllRows();
    int RowCount() const;
    QString CellTextAt(int row, int column) const;
    qint64 RowTagAt(int row) const;

    int SelectedRowIndex() const; // below 0 when no row is selected
    void SetSelectedRowIndex(int row);

    ListHeader* Header() const { return mHeader; }
    void SetPaintHeaderContent(ListHeader::PaintHook hook);

Q_SIGNALS:
    void SelectionChanged();

protected:
    bool event(QEvent* event) override;
    // With no row selected, the first Up or Down selects the row the list
    // outlines (the first row when none is): Qt would move on from it and
    // select its neighbour, a row the user never saw marked.
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ApplyColumnWidths();

    ListModel* mModel;
    ListHeader* mHeader;
    QString mColumnWidths;
    int mLastSelected = -1;
};

} // namespace zf
