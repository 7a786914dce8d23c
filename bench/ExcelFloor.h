#pragma once

#include <QString>

namespace bench {

// Writes the cells of the program's Excel export straight from the SQLite C
// API into libxlsxwriter: the same worksheets, header rows, rows, numbers and
// column widths, with none of the program's layers in between. The floor
// that the export is measured against.
void WriteWorkbookFloor(const QString& fablaryPath, const QString& targetPath);

} // namespace bench
