#pragma once

#include "export/SectionReader.h"
#include "platform/Database.h"
#include "platform/FileReplacement.h"

#include <QString>

namespace zf {

// Writes a whole fablary as a PDF document of US Letter pages with the text of
// the Word export, in its order: the title and the fablary's name centred,
// then every part with its heading, record titles and labelled fields,
// flowed over as many pages as it needs.
class PdfExport {
public:
    using MetadataLookup = SectionReader::MetadataLookup;

    // fablaryDisplayName goes under the title; empty: no such line.
    PdfExport(StoryDatabase db, QString fablaryDisplayName, MetadataLookup storyMetadataValue);

    // Writes the document and saves it at the target, replacing a file there
    // only with a complete document. Every failure raises (PdfException,
    // IOException, DatabaseException, ...) and leaves the target as it was;
    // a database failure inside one part is written into that part instead.
    void WriteDocument(const ReplacementTarget& target);

    // After WriteDocument(): how many characters of the document no installed
    // font can draw; each shows as an empty box.
    qint64 MissingGlyphCount() const { return mMissingGlyphCount; }

    // After WriteDocument(): the captions of the parts whose error line
    // stands in the document in place of their records.
    const QStringList& UnreadParts() const { return mReader.UnreadParts(); }

private:
    QString mDisplayName;
    SectionReader mReader;
    qint64 mMissingGlyphCount = 0;
};

} // namespace zf
