#pragma once

#include "platform/Errors.h"
#include "platform/FileReplacement.h"

#include <QColor>
#include <QFile>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace zf {

// A failure of the spreadsheet writer. The message names the step and carries
// libxlsxwriter's own text for the error; Code() is its lxw_error value.
class ExcelException : public Error {
public:
    ExcelException(const QString& message, int code)
        : Error(message, code)
    {
    }
};

class ExcelWorkbook;

// A cell format of one workbook (bold, fill colour). A default-constructed
// format is the workbook's default. Valid while its workbook is open.
class ExcelFormat {
public:
    ExcelFormat() = default;

private:
    friend class ExcelWorkbook;
    friend class ExcelWorksheet;
    explicit ExcelFormat(lxw_format* format)
        : mFormat(format)
    {
    }
    lxw_format* mFormat = nullptr;
};

// One worksheet of an open workbook, owned by the workbook. Rows and columns
// count from 0.
class ExcelWorksheet {
public:
    ExcelWorksheet(const ExcelWorksheet&) = delete;
    ExcelWorksheet& operator=(const ExcelWorksheet&) = delete;

    // The name the worksheet got, after the cleaning described at AddWorksheet.
    const QString& Name() const { return mName; }

    // Always stored as text, never as a formula. Characters XML 1.0 cannot
    // carry are dropped and the text is cut to Excel's limit of 32,767
    // characters (UTF-16 code units, a surrogate pair is never split).
    // Returns true when the text was cut, so that the loss can be reported.
    bool WriteText(int row, int column, const QString& text, const ExcelFormat& format = {});
    // The number must be finite.
    void WriteNumber(int row, int column, double value, const ExcelFormat& format = {});
    // Width of the columns first to last, in Excel's character units.
    void SetColumnWidth(int firstColumn, int lastColumn, double width);

private:
    friend class ExcelWorkbook;
    ExcelWorksheet(ExcelWorkbook& workbook, lxw_worksheet* sheet, const QString& name)
        : mWorkbook(workbook)
        , mSheet(sheet)
        , mName(name)
    {
    }
    lxw_worksheet* Sheet(const char* action) const;
    static void CheckCell(int row, int column, const char* action);

    ExcelWorkbook& mWorkbook;
    lxw_worksheet* mSheet;
    QString mName;
};

// An XLSX workbook for one file. libxlsxwriter writes everything at Close(),
// by name into the new file of the target's replacement, which takes the
// target's place only when it is complete; a workbook destroyed without
// Close(), or whose Close() fails, leaves the target as it was.
class ExcelWorkbook {
public:
    // Raises IOException when the target's replacement can not begin,
    // ExcelException when libxlsxwriter gives no workbook.
    explicit ExcelWorkbook(const ReplacementTarget& target);
    ~ExcelWorkbook();
    ExcelWorkbook(const ExcelWorkbook&) = delete;
    ExcelWorkbook& operator=(const ExcelWorkbook&) = delete;

    // Adds a worksheet after the others. Excel's rules for the name are met
    // here: characters it forbids ([ ] : * ? / \) and line breaks become
    // blanks, runs of blanks shrink to one, blanks and apostrophes are taken
    // off both ends, and the name is cut to 31 characters. A name left empty
    // gets libxlsxwriter's default ("Sheet" and a number). A name already used
    // in the workbook, in any letter case, raises ExcelException.
    ExcelWorksheet& AddWorksheet(const QString& name);

    ExcelFormat AddFormat(bool bold, std::optional<QColor> fillColor = std::nullopt);

    // Writes the file. After Close() (successful or not) the workbook, its
    // worksheets and formats can no longer be used.
    void Close();
    bool IsOpen() const { return mWorkbook != nullptr; }

    // The worksheet name AddWorksheet makes of a wanted name (empty when the
    // default is to be used).
    static QString WorksheetNameFor(const QString& wanted);

private:
    friend class ExcelWorksheet;
    lxw_workbook* Workbook(const char* action) const;
    void Discard();

    QString mPath;
    ReplacementFile mFile;
    lxw_workbook* mWorkbook = nullptr;
    std::vector<std::unique_ptr<ExcelWorksheet>> mSheets;
};

} // namespace zf
