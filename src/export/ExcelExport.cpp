#include "export/ExcelExport.h"

#include "platform/excel/ExcelWorkbook.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zf {

namespace {

// Column widths in Excel's character units: wide enough for the longest line
// of a column, within bounds that keep a sheet of long texts readable.
constexpr double kMinColumnWidth = 8;
constexpr double kMaxColumnWidth = 80;
constexpr double kColumnPadding = 2;

const QColor kHeaderFill(0xD9, 0xE1, 0xF2);

// The label without the ": " that ends it in the document exports.
QString HeaderText(const QString& label)
{
    return label.endsWith(QStringLiteral(": ")) ? label.chopped(2) : label;
}

qsizetype LongestLine(const QString& text)
{
    qsizetype longest = 0;
    for (const QStringView line : QStringView(text).split(u'\n'))
        longest = std::max(longest, line.size());
    return longest;
}

// Lays one part out on its worksheet: row 0 the header, then a row per
// record with the title in the first column (when records have one) and each
// field in its own column, and after a database failure the error line in
// the first column of the next row.
class ExcelSectionWriter final : public SectionSink {
public:
    // cutValues counts the cells whose text was longer than a cell holds.
    ExcelSectionWriter(
        ExcelWorksheet& sheet, const SectionColumns& columns, const ExcelFormat& header, qint64& cutValues)
        : mSheet(sheet)
        , mColumns(columns)
        , mCutValues(cutValues)
    {
        QStringList headers;
        if (HasTitle())
            headers << mColumns.titleLabel;
        for (const FieldColumn& field : mColumns.fields)
            headers << HeaderText(field.label);
        mWidths.assign(size_t(headers.size()), 0);
        for (int c = 0; c < int(headers.size()); ++c)
            WriteText(c, headers[c], header);
    }

    // The heading names the worksheet already.
    void Heading(const QString&) override { }

    void RecordTitle(const QString& title) override
    {
        StartRecord();
        if (HasTitle())
            WriteText(0, title);
    }

    void Field(const QString& label, const QString& value) override
    {
        if (!mRecordOpen)
            StartRecord();
        const int column = ColumnOf(label);
        const FieldColumn& field = mColumns.fields[size_t(column - FirstFieldColumn())];
        if (field.integer && WriteNumberIfExact(column, value))
            return;
        WriteText(column, value);
    }

    void EndRecord() override
    {
        // A record with nothing in it (a blank story profile) still takes its row.
        if (!mRecordOpen)
            StartRecord();
        mRecordOpen = false;
    }

    void SectionError(const QString& text) override
    {
        ++mRow;
        mRecordOpen = false;
        WriteText(0, text);
    }

    // Sets each column's width from the longest text written into it.
    void FitColumns()
    {
        for (int c = 0; c < int(mWidths.size()); ++c) {
            const double width
                = std::clamp(double(mWidths[size_t(c)]) + kColumnPadding, kMinColumnWidth, kMaxColumnWidth);
            mSheet.SetColumnWidth(c, c, width);
        }
    }

private:
    bool HasTitle() const { return !mColumns.titleLabel.isEmpty(); }
    int FirstFieldColumn() const { return HasTitle() ? 1 : 0; }

    void StartRecord()
    {
        ++mRow;
        mRecordOpen = true;
    }

    int ColumnOf(const QString& label) const
    {
        for (size_t i = 0; i < mColumns.fields.size(); ++i)
            if (mColumns.fields[i].label == label)
                return FirstFieldColumn() + int(i);
        // Every label the reader gives has its column; anything else is a
        // fault of this program, not of the fablary.
        throw std::logic_error("No worksheet column for the field " + label.toStdString());
    }

    void WriteText(int column, const QString& text, const ExcelFormat& format = {})
    {
        if (mSheet.WriteText(mRow, column, text, format))
            ++mCutValues;
        Measure(column, LongestLine(text));
    }

    // Whole numbers go in as numbers where a double holds them exactly; a
    // larger one stays text so that no digit is lost.
    bool WriteNumberIfExact(int column, const QString& value)
    {
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        constexpr qint64 kExactLimit = qint64(1) << 53;
        if (!ok || number > kExactLimit || number < -kExactLimit)
            return false;
        mSheet.WriteNumber(mRow, column, double(number));
        Measure(column, value.size());
        return true;
    }

    void Measure(int column, qsizetype length)
    {
        mWidths[size_t(column)] = std::max(mWidths[size_t(column)], length);
    }

    ExcelWorksheet& mSheet;
    const SectionColumns& mColumns;
    qint64& mCutValues;
    std::vector<qsizetype> mWidths;
    int mRow = 0;
    bool mRecordOpen = false;
};

} // namespace

ExcelExport::ExcelExport(StoryDatabase db, MetadataLookup storyMetadataValue)
    : mReader(std::move(db), std::move(storyMetadataValue))
{
}

QString ExcelExport::WorksheetName(const ExportPart& part)
{
    return SectionReader::Caption(part).replace(u'&', QStringLiteral("and"));
}

bool ExcelExport::WriteWorkbook(const ReplacementTarget& target)
{
    // The ZIP engine is linked into the spreadsheet library itself, so it is
    // always there; its failures surface when the workbook is written.
    std::unique_ptr<ExcelWorkbook> workbook;
    try {
        workbook = std::make_unique<ExcelWorkbook>(target);
    } catch (const ExcelException&) {
        return false;
    }

    mReader.ClearUnreadParts();
    mCutValueCount = 0;
    const ExcelFormat header = workbook->AddFormat(true, kHeaderFill);
    for (const ExportPart& part : SectionReader::ExportOrder()) {
        ExcelWorksheet& sheet = workbook->AddWorksheet(WorksheetName(part));
        const SectionColumns columns = SectionReader::Columns(part);
        ExcelSectionWriter writer(sheet, columns, header, mCutValueCount);
        mReader.ReadPart(part, writer);
        writer.FitColumns();
    }
    workbook->Close();
    return true;
}

} // namespace zf
