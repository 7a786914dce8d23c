#include "export/PdfExport.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfTextLayout.h"

namespace zf {

namespace {

// Sizes in points, a step down from title to headings, record titles and
// fields.
constexpr PdfTextStyle kTitle { 24, false, false, true };
constexpr PdfTextStyle kSubtitle { 14, false, false, true };
constexpr PdfTextStyle kHeading { 16, true, true, false };
constexpr PdfTextStyle kRecordTitle { 13, true, false, false };
constexpr PdfTextStyle kBody { 11, false, false, false };
// A short empty line that sets each heading off from what goes before it.
constexpr PdfTextStyle kHeadingSpace { 6, false, false, false };

// Lays one part out as the Word export does: the heading, per record its
// title, a line per field with the label in bold, an empty line after each
// record, and after a database failure the error line.
class PdfSectionWriter final : public SectionSink {
public:
    explicit PdfSectionWriter(PdfTextLayout& layout)
        : mLayout(layout)
    {
    }

    void Heading(const QString& text) override
    {
        mLayout.WriteParagraph(QString(), kHeadingSpace);
        mLayout.WriteParagraph(text, kHeading);
    }

    void RecordTitle(const QString& title) override { mLayout.WriteParagraph(title, kRecordTitle); }

    void Field(const QString& label, const QString& value) override
    {
        mLayout.WriteField(label, value, kBody.size);
    }

    void EndRecord() override { mLayout.WriteParagraph(QString(), kBody); }

    void SectionError(const QString& text) override { mLayout.WriteParagraph(text, kBody); }

private:
    PdfTextLayout& mLayout;
};

} // namespace

PdfExport::PdfExport(StoryDatabase db, QString fablaryDisplayName, MetadataLookup storyMetadataValue)
    : mDisplayName(std::move(fablaryDisplayName))
    , mReader(std::move(db), std::move(storyMetadataValue))
{
}

void PdfExport::WriteDocument(const ReplacementTarget& target)
{
    mReader.ClearUnreadParts();
    PdfDocument document;
    document.SetTitle(QStringLiteral("Fablary"));
    PdfTextLayout layout(document);

    layout.WriteParagraph(QStringLiteral("Fablary"), kTitle);
    if (!mDisplayName.isEmpty())
        layout.WriteParagraph(mDisplayName, kSubtitle);

    PdfSectionWriter writer(layout);
    for (const ExportPart& part : SectionReader::ExportOrder())
        mReader.ReadPart(part, writer);

    document.Save(target);
    mMissingGlyphCount = document.MissingGlyphCount();
}

} // namespace zf
