/*
 * Builds a Word document out of the reader's sink calls. WriteDocument creates the document, sets
 * the margins, writes the title block and passes each part to ExportPartToWord, which picks a
 * section writer. The section writers all end in WritePart, where a WordSectionWriter turns what
 * the shared reader sends into paragraphs. Everything is appended, so the order of the calls is
 * the order of the text. Section writers called on their own do not save; WriteDocument saves
 * once, after the last part.
 */
#include "export/WordExport.h"

namespace zf {

namespace {

using WordDoc::Document;
using WordDoc::Paragraph;
using WordDoc::ParagraphStyle;

constexpr int kTitleFontSize = 26;
constexpr int kHeadingFontSize = 22;
constexpr int kRecordTitleFontSize = 18;
constexpr double kPageMarginInches = 0.5;

// Lays out one section: an underlined heading, a smaller title per record,
// a paragraph per field with a bold label, an empty paragraph after each
// record and, after a database failure, the error line.
class WordSectionWriter final : public SectionSink {
public:
    // Either style may be null, and its paragraphs then get their look from the font settings
    // alone. The writer keeps a reference and bare pointers, so the document must outlive it.
    WordSectionWriter(Document& document, const ParagraphStyle* heading1, const ParagraphStyle* heading2)
        : mDocument(document)
        , mHeading1(heading1)
        , mHeading2(heading2)
    {
    }

    void Heading(const QString& text) override
    {
        Paragraph* p = mDocument.AppendParagraph(text);
        if (mHeading1)
            p->SetStyle(mHeading1);
        // Size and underline also when the style is missing, so the heading still stands out.
        if (WordDoc::Run* run = p->Run(0)) {
            run->SetFontSize(kHeadingFontSize);
            run->SetUnderline(true);
        }
    }

    void RecordTitle(const QString& title) override
    {
        // Written also when empty, so that the record's fields keep their block.
        Paragraph* p = mDocument.AppendParagraph(title);
        if (mHeading2)
            p->SetStyle(mHeading2);
        // Run(0) may give null, and then there is no text to set a size on.
        if (WordDoc::Run* run = p->Run(0))
            run->SetFontSize(kRecordTitleFontSize);
    }

    void Field(const QString& label, const QString& value) override
    {
        // The paragraph starts empty and gets two runs, because bold applies to a whole run:
        // "Genre: " becomes bold and the value behind it stays plain. The label brings its own
        // colon and blank, so nothing is put between the two.
        Paragraph* p = mDocument.AppendParagraph(QString());
        p->AppendRun(label)->SetBold(true);
        p->AppendRun(value);
    }

    void EndRecord() override { mDocument.AppendParagraph(QString()); }

    void SectionError(const QString& text) override { mDocument.AppendParagraph(QString())->AppendRun(text); }

private:
    Document& mDocument;
    const ParagraphStyle* mHeading1;
    const ParagraphStyle* mHeading2;
};

// Looks the styles up in the document at hand for each part. The section writers accept any
// document, and a style found in one must not be set in another.
WordSectionWriter SectionWriter(Document& document)
{
    return WordSectionWriter(document,
        WordExport::ParagraphStyleByName(&document, QStringLiteral("Heading 1")),
        WordExport::ParagraphStyleByName(&document, QStringLiteral("Heading 2")));
}

// Serves both the title and the fablary's name, so both are centred at the same font size whether
// or not their style was found.
void TitleParagraph(Document& document, const QString& text, const ParagraphStyle* style)
{
    Paragraph* p = document.AppendParagraph(text);
    if (style)
        p->SetStyle(style);
    p->SetAlignment(WordDoc::Alignment::Center);
    if (WordDoc::Run* run = p->Run(0))
        run->SetFontSize(kTitleFontSize);
}

} // namespace

WordExport::WordExport(StoryDatabase db, QString fablaryDisplayName, MetadataLookup storyMetadataValue)
    : mDisplayName(std::move(fablaryDisplayName))
    , mReader(std::move(db), std::move(storyMetadataValue))
{
}

// Compares names exactly, so "heading 1" does not find "Heading 1", and returns the first match.
// Null is an ordinary result, which the callers here take as a reason to leave the style unset.
// The pointer comes from the document's own list and is of use only while the document lives.
const ParagraphStyle* WordExport::ParagraphStyleByName(const Document* document, const QString& name)
{
    if (!document || name.isEmpty())
        return nullptr;
    try {
        for (const ParagraphStyle* style : document->ParagraphStyles())
            if (style && style->Name() == name)
                return style;
    } catch (const std::runtime_error&) {
        // A document whose styles can not be read is written without styles.
    }
    return nullptr;
}

bool WordExport::WriteDocument(const ReplacementTarget& target)
{
    std::unique_ptr<Document> document = Document::Create(target);
    if (!document)
        return false;
    // Without this, captions from an earlier run would stay in the list. It comes after the check
    // above, so a call that returns false leaves the earlier list in place.
    mReader.ClearUnreadParts();

    // A document without a default section keeps the margins it was created with.
    if (WordDoc::Section* section = document->DefaultSection()) {
        section->SetPageMarginLeft(WordDoc::Unit::Inches, kPageMarginInches);
        section->SetPageMarginRight(WordDoc::Unit::Inches, kPageMarginInches);
        section->SetPageMarginTop(WordDoc::Unit::Inches, kPageMarginInches);
        section->SetPageMarginBottom(WordDoc::Unit::Inches, kPageMarginInches);
    }

    const ParagraphStyle* title = ParagraphStyleByName(document.get(), QStringLiteral("Title"));
    const ParagraphStyle* subtitle = ParagraphStyleByName(document.get(), QStringLiteral("Subtitle"));
    TitleParagraph(*document, QStringLiteral("Fablary"), title);
    if (!mDisplayName.isEmpty())
        TitleParagraph(*document, mDisplayName, subtitle);

    // The order comes from the reader, which keeps the parts in the same sequence as in the PDF
    // export.
    for (const ExportPart& part : SectionReader::ExportOrder())
        ExportPartToWord(*document, part);

    // Reached only when no part raised. An exception before this line skips the save, and the
    // unique_ptr discards the unfinished document.
    document->Save();
    return true;
}

void WordExport::ExportPartToWord(Document& document, const ExportPart& part)
{
    // The kind is settled first because part.section means something only for Kind::Section; by
    // default it is -1.
    switch (part.kind) {
    case ExportPart::Kind::StoryProfile:
        ExportStoryProfileToWord(document);
        return;
    case ExportPart::Kind::EntryLinks:
        ExportEntryLinksToWord(document);
        return;
    case ExportPart::Kind::Section:
        break;
    }
    // An index that names no section is still written, as a structured one, so that the document
    // shows an error line for it instead of silently lacking the part.
    const std::optional<Section> section = SectionFromIndex(part.section);
    if (!section) {
        ExportStructuredSectionToWord(document, part.section);
        return;
    }
    // There is no default case, so a compiler that warns of unhandled enumerators points here when
    // a section is added. Without its own case a new section would leave the switch and write
    // nothing.
    switch (*section) {
    case Section::Worlds:
        return ExportWorldsToWord(document);
    case Section::Locations:
        return ExportLocationsToWord(document);
    case Section::Characters:
        return ExportCharactersToWord(document);
    case Section::Timeline:
        return ExportTimelineToWord(document);
    case Section::PlotPoints:
        return ExportPlotPointsToWord(document);
    case Section::WorldRules:
        return ExportWorldRulesToWord(document);
    case Section::Interactions:
        return ExportInteractionsToWord(document);
    case Section::Inventory:
        return ExportInventoryToWord(document);
    // These seven share one writer, which tells them apart by the index passed along.
    case Section::Goals:
    case Section::Themes:
    case Section::Constants:
    case Section::CultureSociety:
    case Section::LoreHistory:
    case Section::MagicScienceTech:
    case Section::MetaProduction:
        return ExportStructuredSectionToWord(document, part.section);
    case Section::OtherFiles:
        return ExportOtherFilesToWord(document);
    }
}

void WordExport::ExportStoryProfileToWord(Document& document)
{
    WritePart(document, { ExportPart::Kind::StoryProfile });
}

// The writers for single sections differ only in the Section value they hand to WriteSection.
void WordExport::ExportWorldsToWord(Document& document)
{
    WriteSection(document, Section::Worlds);
}

void WordExport::ExportLocationsToWord(Document& document)
{
    WriteSection(document, Section::Locations);
}

void WordExport::ExportCharactersToWord(Document& document)
{
    WriteSection(document, Section::Characters);
}

void WordExport::ExportTimelineToWord(Document& document)
{
    WriteSection(document, Section::Timeline);
}

void WordExport::ExportPlotPointsToWord(Document& document)
{
    WriteSection(document, Section::PlotPoints);
}

void WordExport::ExportWorldRulesToWord(Document& document)
{
    WriteSection(document, Section::WorldRules);
}

void WordExport::ExportInteractionsToWord(Document& document)
{
    WriteSection(document, Section::Interactions);
}

void WordExport::ExportInventoryToWord(Document& document)
{
    WriteSection(document, Section::Inventory);
}

// Takes the plain index and does not check it, since ExportPartToWord also sends unknown ones
// here.
void WordExport::ExportStructuredSectionToWord(Document& document, int section)
{
    WritePart(document, { ExportPart::Kind::Section, section });
}

void WordExport::ExportOtherFilesToWord(Document& document)
{
    WriteSection(document, Section::OtherFiles);
}

void WordExport::ExportEntryLinksToWord(Document& document)
{
    WritePart(document, { ExportPart::Kind::EntryLinks });
}

// ExportPart holds a plain index, so the enumerator is converted here; ExportPartToWord converts
// the other way with SectionFromIndex.
void WordExport::WriteSection(Document& document, Section section)
{
    WritePart(document, { ExportPart::Kind::Section, SectionIndex(section) });
}

// Going through ReadPart, not the single Read methods, is what gets a failed part into
// UnreadParts(). Only WriteDocument clears that list, so failures of section writers called one by
// one add up.
void WordExport::WritePart(Document& document, const ExportPart& part)
{
    if (part.kind == ExportPart::Kind::StoryProfile) {
        // The profile has no record titles, so only the heading style is needed.
        WordSectionWriter writer(
            document, ParagraphStyleByName(&document, QStringLiteral("Heading 1")), nullptr);
        mReader.ReadPart(part, writer);
        return;
    }
    WordSectionWriter writer = SectionWriter(document);
    mReader.ReadPart(part, writer);
}

} // namespace zf
