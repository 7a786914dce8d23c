/*
 * Turns the contents of a story database into a stream of sink calls: a heading, then title,
 * fields and end per record, or an error line. ReadPart picks the reader by the part's kind; for a
 * section, ReadSection gets a layout and ReadLayout runs its query. The heading goes out before
 * the records are queried, so an error line has a heading above it. Caption and Columns describe a
 * part without reading its records. The list of unread parts is the one member that reading
 * changes, and it grows until it is cleared.
 */
#include "export/SectionReader.h"

#include "data/EntryLinks.h"
#include "data/FablarySupport.h"
#include "data/Sections.h"

#include <limits>
#include <vector>

namespace zf {

namespace {

QString Text(const char* s)
{
    return QString::fromUtf8(s);
}

// A section index as stored in a link; one outside int's range names no
// section, like any other unknown index.
int StoredSectionIndex(qint64 value)
{
    // Compared as 64-bit numbers before the cast, which could otherwise turn a large value into a
    // small one: with a 32-bit int, 4294967297 would become 1 and could pass for a section's
    // index.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return -1;
    return int(value);
}

// Writes a field unless its value is exactly empty; blanks are content.
void TextField(SectionSink& sink, const QString& label, const QString& value)
{
    if (!value.isEmpty())
        sink.Field(label, value);
}

// The readers and Caption or Columns use the same constants, so the announced names match the
// written ones. Field labels end in a blank because a sink may print the value right behind them;
// "Source" names the record title and is never sent as a field.
const char kStoryProfileCaption[] = "Story Profile";
const char kGenreLabel[] = "Genre: ";
const char kToneVoiceLabel[] = "Tone/Voice: ";
const char kEntryLinksCaption[] = "Entry Links";
const char kLinkSourceLabel[] = "Source";
const char kLinkedToLabel[] = "Linked To: ";
const char kLinkRelationshipLabel[] = "Relationship: ";
const char kLinkNotesLabel[] = "Notes: ";

} // namespace

SectionReader::SectionReader(StoryDatabase db, MetadataLookup storyMetadataValue)
    : mDB(std::move(db))
    , mStoryMetadataValue(std::move(storyMetadataValue))
{
}

SQLiteDatabase& SectionReader::Database() const
{
    // Not a database error: the exports never run without an open fablary,
    // and this must not be written into the document as a section's failure.
    if (!mDB)
        throw std::runtime_error("No fablary is open.");
    return *mDB;
}

void SectionReader::ReadStoryProfile(SectionSink& sink) const
{
    // Calling an empty std::function raises std::bad_function_call, so without a lookup every
    // column reads as empty and its field is left out.
    auto value = [this](const char* column) {
        return mStoryMetadataValue ? mStoryMetadataValue(Text(column)) : QString();
    };
    sink.Heading(Text(kStoryProfileCaption));
    TextField(sink, Text(kGenreLabel), value("Genre"));
    TextField(sink, Text(kToneVoiceLabel), value("Tone_Voice"));
    // The profile is one record without a title; its end is always written.
    sink.EndRecord();
}

void SectionReader::ReadSection(int section, SectionSink& sink) const
{
    ReadLayout(ExportLayout(mDB, section), sink);
}

void SectionReader::ReadLayout(const SectionExportLayout& layout, SectionSink& sink) const
{
    sink.Heading(layout.heading);
    // Records already sent stay when a later one fails: a failure on the third row leaves two
    // complete records followed by the error line.
    try {
        auto rows = Database().SelectSQL(layout.query);
        // Without a result the section is its heading alone and does not count as unread, as no
        // error line is sent.
        if (!rows)
            return;
        while (!rows->AfterLastRow()) {
            // With a second title column the two values are joined, "Ann" and "Bob" giving "Ann &
            // Bob".
            QString title = rows->Column(layout.titleColumn).StringValue();
            if (!layout.secondTitleColumn.isEmpty())
                title += QStringLiteral(" & ") + rows->Column(layout.secondTitleColumn).StringValue();
            sink.RecordTitle(title);
            for (const ExportField& field : layout.fields) {
                const auto column = rows->Column(field.column);
                // A whole number is written even when it is 0; only text fields drop out when
                // empty.
                if (field.integer)
                    sink.Field(field.label, QString::number(column.IntegerValue()));
                else
                    TextField(sink, field.label, column.StringValue());
            }
            sink.EndRecord();
            // The record has its end before the next row is fetched, so a failure while moving on
            // does not cut it short.
            rows->MoveToNextRow();
        }
        // Closing inside the try lets a database failure here become the error line too.
        rows->Close();
    } catch (const DatabaseException& e) {
        sink.SectionError(layout.errorPrefix + e.Message());
    }
}

void SectionReader::ReadEntryLinks(SectionSink& sink) const
{
    sink.Heading(Text(kEntryLinksCaption));
    try {
        // An end whose record is gone, or whose section is unknown, is named
        // by its caption alone.
        auto endName = [this](qint64 storedSection, qint64 recordID) {
            const int section = StoredSectionIndex(storedSection);
            const QString caption = FablarySupport::SectionPluralName(section);
            return caption + QStringLiteral(": ")
                + FablarySupport::DisplayNameForRecord(mDB, section, recordID);
        };
        Database(); // refuses a reader without a fablary
        ForEachEntryLink(mDB, [&](const StoredEntryLink& link) {
            // The source end serves as the record title, which is why Columns labels the title
            // "Source". If naming the target end then raises, the title has already been sent and
            // the record stays without an end.
            sink.RecordTitle(endName(link.sourceSection, link.sourceRecordID));
            sink.Field(Text(kLinkedToLabel), endName(link.targetSection, link.targetRecordID));
            TextField(sink, Text(kLinkRelationshipLabel), link.label);
            TextField(sink, Text(kLinkNotesLabel), link.notes);
            sink.EndRecord();
        });
    } catch (const DatabaseException& e) {
        sink.SectionError(QStringLiteral("Error loading links: ") + e.Message());
    }
}

std::vector<ExportPart> SectionReader::ExportOrder()
{
    std::vector<ExportPart> parts { { ExportPart::Kind::StoryProfile } };
    // The zf:: is needed: inside this function the bare name finds the member itself, not the free
    // function that lists the sections.
    for (Section section : zf::ExportOrder())
        parts.push_back({ ExportPart::Kind::Section, SectionIndex(section) });
    parts.push_back({ ExportPart::Kind::EntryLinks });
    return parts;
}

void SectionReader::ReadPart(const ExportPart& part, SectionSink& sink)
{
    // Passes everything on and notes whether the part ended in its error line.
    class Watch final : public SectionSink {
    public:
        explicit Watch(SectionSink& sink)
            : mSink(sink)
        {
        }
        void Heading(const QString& text) override { mSink.Heading(text); }
        void RecordTitle(const QString& title) override { mSink.RecordTitle(title); }
        void Field(const QString& label, const QString& value) override { mSink.Field(label, value); }
        void EndRecord() override { mSink.EndRecord(); }
        void SectionError(const QString& text) override
        {
            failed = true;
            mSink.SectionError(text);
        }
        bool failed = false;

    private:
        SectionSink& mSink;
    } watch(sink);

    // The readers return normally after a database failure, so they are handed the watch, whose
    // flag is how this method learns of one.
    switch (part.kind) {
    case ExportPart::Kind::StoryProfile:
        ReadStoryProfile(watch);
        break;
    case ExportPart::Kind::Section:
        ReadSection(part.section, watch);
        break;
    case ExportPart::Kind::EntryLinks:
        ReadEntryLinks(watch);
        break;
    }
    // Reached only when the reader returned; an exception passing through adds nothing to the
    // list. A part that fails in two calls is listed twice.
    if (watch.failed)
        mUnreadParts << Caption(part);
}

QString SectionReader::Caption(const ExportPart& part)
{
    switch (part.kind) {
    case ExportPart::Kind::StoryProfile:
        return Text(kStoryProfileCaption);
    case ExportPart::Kind::EntryLinks:
        return Text(kEntryLinksCaption);
    case ExportPart::Kind::Section:
        break;
    }
    return FablarySupport::SectionPluralName(part.section);
}

// Gives the labels that the readers pass to the sink, in the same order. Since empty fields never
// arrive, a sink with fixed columns must match a field by its label and not by counting calls.
SectionColumns SectionReader::Columns(const ExportPart& part)
{
    switch (part.kind) {
    case ExportPart::Kind::StoryProfile:
        // The profile sends no record title, hence the empty title label.
        return { QString(), { { Text(kGenreLabel) }, { Text(kToneVoiceLabel) } } };
    case ExportPart::Kind::EntryLinks:
        return { Text(kLinkSourceLabel),
            { { Text(kLinkedToLabel) }, { Text(kLinkRelationshipLabel) }, { Text(kLinkNotesLabel) } } };
    case ExportPart::Kind::Section:
        break;
    }
    const SectionExportLayout layout = ExportLayout(part.section);
    SectionColumns columns { layout.titleLabel, {} };
    for (const ExportField& field : layout.fields)
        columns.fields.push_back({ field.label, field.integer });
    return columns;
}

} // namespace zf
