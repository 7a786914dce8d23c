#pragma once

#include "platform/Database.h"

#include <QString>

#include <functional>

namespace zf {

// Receives one section of an export as it is read: the heading first, then
// per record its title, its fields and its end, and after a database failure
// the error line, which ends the section. Fields left out for being empty
// never arrive. The story profile is one record without a title. A record
// cut short by a failure has no end. Each export format (Word, spreadsheet,
// PDF) lays these out in its own way.
class SectionSink {
public:
    virtual ~SectionSink() = default;
    virtual void Heading(const QString& text) = 0;
    virtual void RecordTitle(const QString& title) = 0;
    virtual void Field(const QString& label, const QString& value) = 0;
    virtual void EndRecord() = 0;
    virtual void SectionError(const QString& text) = 0;
};

// Reads the sections of a fablary for the exports, which write them in this
// order: story profile, sections 0 to 15 by index, entry links. It owns the
// queries, headings, labels, the rule that an empty value is left out, and
// the error line that a database failure of one section turns into. Nothing
// in the fablary is changed.
//
// A database error while a section is read goes to the sink as that
// section's error line and the reader returns normally; every other error,
// including one the sink raises, passes to the caller.
class SectionReader {
public:
    // Gives one column of the story profile as text, empty when unknown.
    using MetadataLookup = std::function<QString(const QString& column)>;

    SectionReader(StoryDatabase db, MetadataLookup storyMetadataValue);

    void ReadStoryProfile(SectionSink& sink) const;

    // Sections 0 to 7 and 15 have sections of their own; any other index is
    // read as a structured section.
    void ReadSection(int section, SectionSink& sink) const;

    // Sections 8 to 14. The index is not checked: another one gives the
    // heading "Entries" and an error line, as the database refuses the query.
    void ReadStructuredSection(int section, SectionSink& sink) const;

    void ReadEntryLinks(SectionSink& sink) const;

private:
    SQLiteDatabase& Database() const;

    StoryDatabase mDB;
    MetadataLookup mStoryMetadataValue;
};

} // namespace zf
