#pragma once

#include "data/Sections.h"
#include "platform/Database.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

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

// One part of an export: the story profile, one of the sixteen sections, or
// the entry links.
struct ExportPart {
    enum class Kind { StoryProfile, Section, EntryLinks };
    Kind kind;
    int section = -1; // the section index, for Kind::Section
};

// One field of a part's records, for exports that give every field a column.
struct FieldColumn {
    QString label; // as the sink receives it, with its trailing ": "
    bool integer = false; // the value is the decimal text of a whole number
};

// What a part's records hold: a title and the fields in the order they are
// written.
struct SectionColumns {
    QString titleLabel; // names the record title; empty when records have none
    std::vector<FieldColumn> fields;
};

// Reads the sections of a fablary for the exports, which write them in this
// order: story profile, the sections in their export order, entry links. It owns the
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

    // A section that is not structured is read with its own layout; any
    // other index is read as a structured section, unchecked: one that names
    // no section gives the heading "Entries" and an error line, as the
    // database refuses the query.
    void ReadSection(int section, SectionSink& sink) const;

    void ReadEntryLinks(SectionSink& sink) const;

    // The parts in the order every export writes them: story profile,
    // worlds, locations, characters, timeline, plot points, world rules,
    // interactions, inventory, the seven structured sections, other files,
    // entry links.
    static std::vector<ExportPart> ExportOrder();

    // Reads one part with the matching Read... method, and notes the part
    // when a database failure put its error line in place of its records.
    void ReadPart(const ExportPart& part, SectionSink& sink);

    // The captions of the parts that ReadPart could not read, in the order
    // read, since the reader was made or last cleared.
    const QStringList& UnreadParts() const { return mUnreadParts; }
    void ClearUnreadParts() { mUnreadParts.clear(); }

    // The name of a part as the program shows it elsewhere: "Story Profile",
    // the section's plural caption, "Entry Links". Not always the heading:
    // the other files' heading is "Other", their caption "Other Files".
    static QString Caption(const ExportPart& part);

    static SectionColumns Columns(const ExportPart& part);

private:
    SQLiteDatabase& Database() const;
    void ReadLayout(const SectionExportLayout& layout, SectionSink& sink) const;

    StoryDatabase mDB;
    MetadataLookup mStoryMetadataValue;
    QStringList mUnreadParts;
};

} // namespace zf
