#include "platform/excel/ExcelWorkbook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace zf {

namespace {

// Excel's limits: characters in a cell, characters in a worksheet name, the
// last row and the last column.
constexpr qsizetype kMaxCellText = 32767;
constexpr qsizetype kMaxSheetName = 31;
constexpr int kMaxRow = 1048575;
constexpr int kMaxColumn = 16383;
constexpr double kMaxColumnWidth = 255;

[[noreturn]] void Raise(const QString& action, lxw_error code)
{
    throw ExcelException(action + QStringLiteral(": ") + QString::fromUtf8(lxw_strerror(code)), int(code));
}

void Check(lxw_error code, const QString& action)
{
    if (code != LXW_NO_ERROR)
        Raise(action, code);
}

QString CellName(int row, int column)
{
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

// Drops what XML 1.0 cannot carry: C0 controls other than tab, LF and CR, the
// non-characters U+FFFE and U+FFFF, and surrogates without their partner.
QString WithoutXmlForbidden(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        const char16_t u = c.unicode();
        if (c.isSurrogate() || (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE
            || u == 0xFFFF)
            continue;
        out += c;
    }
    return out;
}

// At most max UTF-16 code units, the way Excel counts; a surrogate pair that
// would straddle the cut is left out whole.
QString CutToUnits(const QString& text, qsizetype max)
{
    if (text.size() <= max)
        return text;
    qsizetype n = max;
    if (n > 0 && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

bool IsHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

bool IsEscapeAt(const QString& text, qsizetype i)
{
    if (i + 7 > text.size() || text.at(i) != u'_' || text.at(i + 1) != u'x' || text.at(i + 6) != u'_')
        return false;
    for (qsizetype k = i + 2; k < i + 6; ++k)
        if (!IsHexDigit(text.at(k)))
            return false;
    return true;
}

// True when the text goes into a cell as it is: nothing to drop, escape or cut.
bool StoredAsIs(const QString& text)
{
    if (text.size() > kMaxCellText)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == u'_' || c.isSurrogate() || u == 0xFFFE
            || u == 0xFFFF)
            return false;
    }
    return true;
}

// The text as it is handed to libxlsxwriter. Excel reads "_xHHHH_" in stored
// text as an escaped character, and libxlsxwriter stores such text as it is;
// a literal one keeps its meaning when its leading underscore is itself
// escaped as "_x005F_". Every position is tested, so overlapping ones
// ("_x0041_x0042_") are all protected. The text is cut to Excel's limit, and
// further when its escapes would take what libxlsxwriter stores (which it
// counts in code points) past that same limit.
// Sets cut when some of the text, beyond what was dropped, did not fit.
QByteArray CellText(const QString& text, bool& cut)
{
    cut = false;
    if (StoredAsIs(text))
        return text.toUtf8();
    const QString clean = WithoutXmlForbidden(text);
    QString stored;
    stored.reserve(std::min(clean.size(), kMaxCellText) + 12);
    qsizetype units = 0;
    qsizetype codePoints = 0;
    for (qsizetype i = 0; i < clean.size();) {
        const qsizetype length = clean.at(i).isHighSurrogate() ? 2 : 1; // cleaned: pairs are whole
        const bool escape = IsEscapeAt(clean, i);
        const qsizetype storedPoints = escape ? 7 : 1;
        if (units + length > kMaxCellText || codePoints + storedPoints > kMaxCellText) {
            cut = true;
            break;
        }
        if (escape)
            stored += QStringLiteral("_x005F");
        stored += QStringView(clean).mid(i, length);
        units += length;
        codePoints += storedPoints;
        i += length;
    }
    return stored.toUtf8();
}

// The library's text for an error of workbook_close(). After a failed
// operation on a file, errno holds the system's reason ("No space left on
// device"), which is what the user needs: it is added to the text, and it
// replaces the generic text of a failed write into the archive.
QString CloseErrorText(lxw_error code, int systemError)
{
    const QString text = QString::fromUtf8(lxw_strerror(code));
    if (systemError == 0)
        return text;
    const QString reason = QString::fromLocal8Bit(std::strerror(systemError));
    switch (code) {
    case LXW_ERROR_ZIP_FILE_OPERATION:
        return reason;
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        return text + QStringLiteral(" (") + reason + QLatin1Char(')');
    default:
        return text;
    }
}

} // namespace

// ---------------------------------------------------------------------------

lxw_worksheet* ExcelWorksheet::Sheet(const char* action) const
{
    mWorkbook.Workbook(action);
    return mSheet;
}

void ExcelWorksheet::CheckCell(int row, int column, const char* action)
{
    if (row < 0 || row > kMaxRow || column < 0 || column > kMaxColumn)
        Raise(QString::fromLatin1(action), LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
}

bool ExcelWorksheet::WriteText(int row, int column, const QString& text, const ExcelFormat& format)
{
    static const char action[] = "Unable to write a cell";
    CheckCell(row, column, action);
    lxw_worksheet* sheet = Sheet(action);
    bool cut = false;
    const QByteArray utf8 = CellText(text, cut);
    // The message is made only on failure: this runs once per cell.
    const lxw_error code
        = worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column), utf8.constData(), format.mFormat);
    if (code != LXW_NO_ERROR)
        Raise(QStringLiteral("Unable to write cell %1 of %2").arg(CellName(row, column), mName), code);
    return cut;
}

void ExcelWorksheet::WriteNumber(int row, int column, double value, const ExcelFormat& format)
{
    static const char action[] = "Unable to write a cell";
    CheckCell(row, column, action);
    lxw_worksheet* sheet = Sheet(action);
    const auto cellAction
        = [&] { return QStringLiteral("Unable to write cell %1 of %2").arg(CellName(row, column), mName); };
    // A workbook holding NaN or infinity is one that Excel refuses to open.
    if (!std::isfinite(value))
        Raise(cellAction(), LXW_ERROR_PARAMETER_VALIDATION);
    const lxw_error code
        = worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(column), value, format.mFormat);
    if (code != LXW_NO_ERROR)
        Raise(cellAction(), code);
}

void ExcelWorksheet::SetColumnWidth(int firstColumn, int lastColumn, double width)
{
    static const char action[] = "Unable to set a column width";
    CheckCell(0, firstColumn, action);
    CheckCell(0, lastColumn, action);
    lxw_worksheet* sheet = Sheet(action);
    if (!(width >= 0 && width <= kMaxColumnWidth) || lastColumn < firstColumn)
        Raise(QString::fromLatin1(action), LXW_ERROR_PARAMETER_VALIDATION);
    Check(worksheet_set_column(sheet, lxw_col_t(firstColumn), lxw_col_t(lastColumn), width, nullptr),
        QString::fromLatin1(action));
}

// ---------------------------------------------------------------------------

ExcelWorkbook::ExcelWorkbook(const ReplacementTarget& target)
    : mPath(target.Path())
    , mFile(target)
{
    // libxlsxwriter writes the file by its name, into the one reserved here.
    mFile.Open();
    mWorkbook = workbook_new(QFile::encodeName(mFile.TemporaryPath()).constData());
    if (!mWorkbook) {
        mFile.Discard();
        Raise(QStringLiteral("Unable to create the workbook"), LXW_ERROR_MEMORY_MALLOC_FAILED);
    }
}

ExcelWorkbook::~ExcelWorkbook()
{
    Discard();
}

void ExcelWorkbook::Discard()
{
    if (mWorkbook) {
        lxw_workbook_free(mWorkbook);
        mWorkbook = nullptr;
    }
    mFile.Discard();
}

lxw_workbook* ExcelWorkbook::Workbook(const char* action) const
{
    if (!mWorkbook)
        throw ExcelException(QString::fromLatin1(action) + QStringLiteral(": the workbook is closed."),
            LXW_ERROR_PARAMETER_VALIDATION);
    return mWorkbook;
}

QString ExcelWorkbook::WorksheetNameFor(const QString& wanted)
{
    QString name = WithoutXmlForbidden(wanted);
    for (QChar& c : name) {
        if (QStringView(u"[]:*?/\\").contains(c))
            c = u' ';
    }
    name = name.simplified();
    // Excel refuses a name that begins or ends with an apostrophe.
    while (name.startsWith(u'\'') || name.endsWith(u'\'')) {
        name = name.startsWith(u'\'') ? name.mid(1) : name.chopped(1);
        name = name.trimmed();
    }
    return CutToUnits(name, kMaxSheetName).trimmed();
}

ExcelWorksheet& ExcelWorkbook::AddWorksheet(const QString& name)
{
    static const char action[] = "Unable to add a worksheet";
    lxw_workbook* workbook = Workbook(action);
    const QString sheetName = WorksheetNameFor(name);
    const QByteArray utf8 = sheetName.toUtf8();
    const QString failure = QStringLiteral("Unable to add the worksheet \"%1\"").arg(sheetName);
    if (!sheetName.isEmpty())
        Check(workbook_validate_sheet_name(workbook, utf8.constData()), failure);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, sheetName.isEmpty() ? nullptr : utf8.constData());
    if (!sheet)
        Raise(failure, LXW_ERROR_MEMORY_MALLOC_FAILED);
    const QString actualName = QString::fromUtf8(sheet->name);
    mSheets.push_back(std::unique_ptr<ExcelWorksheet>(new ExcelWorksheet(*this, sheet, actualName)));
    return *mSheets.back();
}

ExcelFormat ExcelWorkbook::AddFormat(bool bold, std::optional<QColor> fillColor)
{
    lxw_workbook* workbook = Workbook("Unable to add a cell format");
    if (fillColor && !fillColor->isValid())
        Raise(QStringLiteral("Unable to add a cell format"), LXW_ERROR_PARAMETER_VALIDATION);
    lxw_format* format = workbook_add_format(workbook);
    if (!format)
        Raise(QStringLiteral("Unable to add a cell format"), LXW_ERROR_MEMORY_MALLOC_FAILED);
    if (bold)
        format_set_bold(format);
    if (fillColor) {
        // A solid fill of that colour; libxlsxwriter takes 0 for "no colour"
        // and has a value of its own for black.
        const lxw_color_t rgb = lxw_color_t(fillColor->rgb() & 0xFFFFFF);
        format_set_bg_color(format, rgb == 0 ? lxw_color_t(LXW_COLOR_BLACK) : rgb);
    }
    return ExcelFormat(format);
}

void ExcelWorkbook::Close()
{
    lxw_workbook* workbook = Workbook("Unable to save the workbook");
    // workbook_close frees the workbook whatever its outcome.
    mWorkbook = nullptr;
    errno = 0;
    const lxw_error rc = workbook_close(workbook);
    const int systemError = errno;
    try {
        if (rc != LXW_NO_ERROR)
            throw ExcelException(
                QStringLiteral("Unable to save the workbook %1: %2")
                    .arg(NativeAbsolutePath(mPath), mFile.WriteFailure(CloseErrorText(rc, systemError))),
                int(rc));
        mFile.Commit();
    } catch (...) {
        Discard();
        throw;
    }
}

} // namespace zf
