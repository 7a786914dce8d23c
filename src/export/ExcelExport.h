#pragma once

#include "export/SectionReader.h"
#include "platform/Database.h"
#include "platform/FileReplacement.h"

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
    // DatabaseException, ...) and leaves the target as it was; a database
    // failure inside one part is written into that part's worksheet instead.
    [[nodiscard]] bool WriteWorkbook(const ReplacementTarget& target);

    // After WriteWorkbook(): how many values were longer than a cell holds
    // and were cut to fit.
    qint64 CutValueCount() const { return mCutValueCount; }

    // After WriteWorkbook(): the captions of the parts whose worksheet holds
    // an error line in place of their records.
    const QStringList& UnreadParts() const { return mReader.UnreadParts(); }

    // A worksheet's name: the part's caption with "&" written as "and".
    static QString WorksheetName(const ExportPart& part);

private:
    SectionReader mReader;
    qint64 mCutValueCount = 0;
};

} // namespace zf
