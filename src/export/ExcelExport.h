#pragma once

#include "export/SectionReader.h"
#include "platform/Database.h"

#include <QString>

namespace zf {

// Writes a whole fablary into one XLSX workbook: one worksheet per part, in
// the order of the other exports, each with a header row and one row per
// record.
class ExcelExport {
public:
    using MetadataLookup = SectionReader::MetadataLookup;

    ExcelExport(StoryDatabase db, MetadataLookup storyMetadataValue);

    // Writes the workbook and moves it into place at the target. Returns
    // false, writing nothing, when the spreadsheet library gives no
    // workbook. Every other failure raises (ExcelException, IOException,
    // DatabaseException, ...) and leaves nothing at the target; a database
    // failure inside one part is written into that part's worksheet instead.
    [[nodiscard]] bool WriteWorkbook(const QString& targetPath);

    // A worksheet's name: the part's caption with "&" written as "and".
    static QString WorksheetName(const ExportPart& part);

private:
    SectionReader mReader;
};

} // namespace zf
