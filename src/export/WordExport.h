#pragma once

#include "data/Section.h"
#include "export/SectionReader.h"
#include "platform/Database.h"
#include "platform/word/WordDocument.h"

#include <QString>

namespace zf {

// Writes a whole fablary into one Word document: the title block, then the
// story profile, the sixteen sections and the entry links.
class WordExport {
public:
    using MetadataLookup = SectionReader::MetadataLookup;

    // fablaryDisplayName becomes the subtitle; empty: no subtitle.
    // storyMetadataValue gives one column of the story profile.
    WordExport(StoryDatabase db, QString fablaryDisplayName, MetadataLookup storyMetadataValue);

    // Creates the document for the target, writes everything and saves it
    // there. Returns false, writing nothing, when no document can be made
    // for the target. Every other failure raises a std::runtime_error
    // (WordDoc::WordException, DatabaseException, ...) and saves nothing;
    // a database failure inside one section is written into that section
    // instead. An existing target is replaced only by a complete document.
    [[nodiscard]] bool WriteDocument(const ReplacementTarget& target);

    // After WriteDocument() or the section writers: the captions of the parts
    // whose error line stands in the document in place of their records.
    const QStringList& UnreadParts() const { return mReader.UnreadParts(); }

    // The document's paragraph style of that name, or null. Raises nothing.
    static const WordDoc::ParagraphStyle* ParagraphStyleByName(
        const WordDoc::Document* document, const QString& name);

    // Appends one part of the export order at the end of the document, with
    // the section writer below that writes it.
    void ExportPartToWord(WordDoc::Document& document, const ExportPart& part);

    // The section writers: each appends its part at the end of the document.
    // A database failure of its reading is written into the document; every
    // other failure passes to the caller.
    void ExportStoryProfileToWord(WordDoc::Document& document);
    void ExportWorldsToWord(WordDoc::Document& document);
    void ExportLocationsToWord(WordDoc::Document& document);
    void ExportCharactersToWord(WordDoc::Document& document);
    void ExportTimelineToWord(WordDoc::Document& document);
    void ExportPlotPointsToWord(WordDoc::Document& document);
    void ExportWorldRulesToWord(WordDoc::Document& document);
    void ExportInteractionsToWord(WordDoc::Document& document);
    void ExportInventoryToWord(WordDoc::Document& document);
    // Any structured section, by its stored number.
    void ExportStructuredSectionToWord(WordDoc::Document& document, int section);
    void ExportOtherFilesToWord(WordDoc::Document& document);
    void ExportEntryLinksToWord(WordDoc::Document& document);

private:
    void WritePart(WordDoc::Document& document, const ExportPart& part);
    void WriteSection(WordDoc::Document& document, Section section);

    QString mDisplayName;
    SectionReader mReader;
};

} // namespace zf
