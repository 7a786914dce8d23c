#include "export/SectionReader.h"

#include "data/FablarySupport.h"

#include <limits>
#include <vector>

namespace zf {

namespace {

enum class FieldKind {
    Text, // left out when the value is empty text
    Integer // read as a number and always written
};

struct FieldLayout {
    const char* label;
    const char* column;
    FieldKind kind = FieldKind::Text;
};

// A section whose texts are fixed: one query, one titled block per row.
struct RecordSectionLayout {
    int section;
    const char* heading;
    const char* query;
    const char* titleColumn;
    const char* secondTitleColumn; // joined to the first with " & " when set
    std::vector<FieldLayout> fields;
    const char* errorPrefix;
    const char* titleLabel; // names the record title where it stands in a column of its own
};

const RecordSectionLayout kRecordSections[] = {
    { 0, "Worlds", "SELECT Name, System_Or_Galaxy, Lore_Summary FROM Worlds ORDER BY Name", "Name", nullptr,
        { { "System/Galaxy: ", "System_Or_Galaxy" }, { "Lore Summary: ", "Lore_Summary" } },
        "Error loading worlds: ", "Name" },
    { 1, "Locations",
        "SELECT Locations.Name, COALESCE(Worlds.Name, '') AS WorldName, Locations.Geography, "
        "Locations.Climate, Locations.Culture_Notes FROM Locations LEFT JOIN Worlds ON Locations.World_ID = "
        "Worlds.ID ORDER BY Locations.Name",
        "Name", nullptr,
        { { "World: ", "WorldName" }, { "Geography: ", "Geography" }, { "Climate: ", "Climate" },
            { "Culture Notes: ", "Culture_Notes" } },
        "Error loading locations: ", "Name" },
    { 2, "Characters",
        "SELECT Characters.Name, Characters.Role, Characters.Faction, Characters.Physical_Desc, "
        "Characters.Core_Wound, COALESCE(Worlds.Name, '') AS HomeWorld FROM Characters LEFT JOIN Worlds ON "
        "Characters.Home_World_ID = Worlds.ID ORDER BY Characters.Name",
        "Name", nullptr,
        // The home world comes third although the query names it last.
        { { "Role: ", "Role" }, { "Faction: ", "Faction" }, { "Home World: ", "HomeWorld" },
            { "Physical Description: ", "Physical_Desc" }, { "Profile: ", "Core_Wound" } },
        "Error loading characters: ", "Name" },
    { 3, "Timeline",
        "SELECT Event_Title, Event_Date, Order_Index, Description FROM Timeline ORDER BY Order_Index",
        "Event_Title", nullptr,
        { { "Date: ", "Event_Date" }, { "Order: ", "Order_Index", FieldKind::Integer },
            { "Description: ", "Description" } },
        "Error loading timeline: ", "Event" },
    { 4, "Plot Points", "SELECT Title, Act, POV, Summary FROM Plot_Points ORDER BY Act, Title", "Title",
        nullptr, { { "Act: ", "Act" }, { "POV: ", "POV" }, { "Summary: ", "Summary" } },
        "Error loading plot points: ", "Title" },
    { 5, "World Rules",
        "SELECT Category, Rule_Name, Effect, Limitations FROM World_Rules ORDER BY Category, Rule_Name",
        "Rule_Name", nullptr,
        { { "Category: ", "Category" }, { "Effect: ", "Effect" }, { "Limitations: ", "Limitations" } },
        "Error loading world rules: ", "Rule" },
    { 6, "Interactions",
        "SELECT COALESCE(c1.Name, '') AS Char1, COALESCE(c2.Name, '') AS Char2, "
        "Interactions.Relationship_Type, "
        "Interactions.Status FROM Interactions LEFT JOIN Characters c1 ON Interactions.Char1_ID = c1.ID LEFT "
        "JOIN Characters c2 ON Interactions.Char2_ID = c2.ID ORDER BY Char1, Char2",
        "Char1", "Char2", { { "Relationship: ", "Relationship_Type" }, { "Status: ", "Status" } },
        "Error loading interactions: ", "Characters" },
    { 7, "Inventory", "SELECT Item_Name, Owner, Location, Notes FROM Inventory ORDER BY Item_Name",
        "Item_Name", nullptr,
        { { "Owner: ", "Owner" }, { "Location: ", "Location" }, { "Notes: ", "Notes" } },
        "Error loading inventory: ", "Item" },
    { 15,
        // The exports call this section "Other", not "Other Files".
        "Other", "SELECT File_Name, Description, File_Path FROM Other_Files ORDER BY File_Name", "File_Name",
        nullptr, { { "Location: ", "File_Path" }, { "Description: ", "Description" } },
        "Error loading other files: ", "File Name" },
};

const RecordSectionLayout* RecordSection(int section)
{
    for (const RecordSectionLayout& layout : kRecordSections)
        if (layout.section == section)
            return &layout;
    return nullptr;
}

QString Text(const char* s)
{
    return QString::fromUtf8(s);
}

// A section index as stored in a link; one outside int's range names no
// section, like any other unknown index.
int StoredSectionIndex(qint64 value)
{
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
    const RecordSectionLayout* layout = RecordSection(section);
    if (!layout) {
        ReadStructuredSection(section, sink);
        return;
    }
    sink.Heading(Text(layout->heading));
    try {
        auto rows = Database().SelectSQL(Text(layout->query));
        if (!rows)
            return;
        while (!rows->AfterLastRow()) {
            QString title = rows->Column(Text(layout->titleColumn)).StringValue();
            if (layout->secondTitleColumn)
                title += QStringLiteral(" & ") + rows->Column(Text(layout->secondTitleColumn)).StringValue();
            sink.RecordTitle(title);
            for (const FieldLayout& field : layout->fields) {
                const auto column = rows->Column(Text(field.column));
                if (field.kind == FieldKind::Integer)
                    sink.Field(Text(field.label), QString::number(column.IntegerValue()));
                else
                    TextField(sink, Text(field.label), column.StringValue());
            }
            sink.EndRecord();
            rows->MoveToNextRow();
        }
        rows->Close();
    } catch (const DatabaseException& e) {
        sink.SectionError(Text(layout->errorPrefix) + e.Message());
    }
}

void SectionReader::ReadStructuredSection(int section, SectionSink& sink) const
{
    sink.Heading(FablarySupport::SectionPluralName(section));
    try {
        const QString query = QStringLiteral("SELECT Title, Subcategory, Focus, Summary, Details FROM ")
            + FablarySupport::TableNameForSection(section) + QStringLiteral(" ORDER BY Title");
        auto rows = Database().SelectSQL(query);
        if (!rows)
            return;
        while (!rows->AfterLastRow()) {
            sink.RecordTitle(rows->Column(QStringLiteral("Title")).StringValue());
            TextField(sink, QStringLiteral("Subcategory: "),
                rows->Column(QStringLiteral("Subcategory")).StringValue());
            const QString focus = rows->Column(QStringLiteral("Focus")).StringValue();
            if (!focus.isEmpty())
                sink.Field(FablarySupport::StructuredFieldThreeLabel(section) + QStringLiteral(": "), focus);
            TextField(
                sink, QStringLiteral("Summary: "), rows->Column(QStringLiteral("Summary")).StringValue());
            TextField(
                sink, QStringLiteral("Details: "), rows->Column(QStringLiteral("Details")).StringValue());
            sink.EndRecord();
            rows->MoveToNextRow();
        }
        rows->Close();
    } catch (const DatabaseException& e) {
        sink.SectionError(QStringLiteral("Error loading section: ") + e.Message());
    }
}

void SectionReader::ReadEntryLinks(SectionSink& sink) const
{
    sink.Heading(Text(kEntryLinksCaption));
    try {
        auto rows = Database().SelectSQL(QStringLiteral(
            "SELECT Source_Section, Source_Record_ID, Target_Section, Target_Record_ID, Link_Label, "
            "Notes FROM Entry_Links ORDER BY Source_Section, Source_Record_ID, Target_Section, "
            "Target_Record_ID"));
        if (!rows)
            return;
        // An end whose record is gone, or whose section is unknown, is named
        // by its caption alone.
        auto endName = [this](int section, qint64 recordID) {
            const QString caption = FablarySupport::SectionPluralName(section);
            return caption + QStringLiteral(": ")
                + FablarySupport::DisplayNameForRecord(mDB, section, recordID);
        };
        while (!rows->AfterLastRow()) {
            const int sourceSection
                = StoredSectionIndex(rows->Column(QStringLiteral("Source_Section")).IntegerValue());
            const qint64 sourceID = rows->Column(QStringLiteral("Source_Record_ID")).IntegerValue();
            const int targetSection
                = StoredSectionIndex(rows->Column(QStringLiteral("Target_Section")).IntegerValue());
            const qint64 targetID = rows->Column(QStringLiteral("Target_Record_ID")).IntegerValue();
            sink.RecordTitle(endName(sourceSection, sourceID));
            sink.Field(Text(kLinkedToLabel), endName(targetSection, targetID));
            TextField(
                sink, Text(kLinkRelationshipLabel), rows->Column(QStringLiteral("Link_Label")).StringValue());
            TextField(sink, Text(kLinkNotesLabel), rows->Column(QStringLiteral("Notes")).StringValue());
            sink.EndRecord();
            rows->MoveToNextRow();
        }
        rows->Close();
    } catch (const DatabaseException& e) {
        sink.SectionError(QStringLiteral("Error loading links: ") + e.Message());
    }
}

std::vector<ExportPart> SectionReader::ExportOrder()
{
    std::vector<ExportPart> parts { { ExportPart::Kind::StoryProfile } };
    for (int section = 0; section <= 7; ++section)
        parts.push_back({ ExportPart::Kind::Section, section });
    for (int section = FablarySupport::kFirstStructuredSection;
         section <= FablarySupport::kLastStructuredSection; ++section)
        parts.push_back({ ExportPart::Kind::Section, section });
    parts.push_back({ ExportPart::Kind::Section, 15 });
    parts.push_back({ ExportPart::Kind::EntryLinks });
    return parts;
}

void SectionReader::ReadPart(const ExportPart& part, SectionSink& sink) const
{
    switch (part.kind) {
    case ExportPart::Kind::StoryProfile:
        ReadStoryProfile(sink);
        return;
    case ExportPart::Kind::Section:
        ReadSection(part.section, sink);
        return;
    case ExportPart::Kind::EntryLinks:
        ReadEntryLinks(sink);
        return;
    }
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

SectionColumns SectionReader::Columns(const ExportPart& part)
{
    switch (part.kind) {
    case ExportPart::Kind::StoryProfile:
        return { QString(), { { Text(kGenreLabel) }, { Text(kToneVoiceLabel) } } };
    case ExportPart::Kind::EntryLinks:
        return { Text(kLinkSourceLabel),
            { { Text(kLinkedToLabel) }, { Text(kLinkRelationshipLabel) }, { Text(kLinkNotesLabel) } } };
    case ExportPart::Kind::Section:
        break;
    }
    if (const RecordSectionLayout* layout = RecordSection(part.section)) {
        SectionColumns columns { Text(layout->titleLabel), {} };
        for (const FieldLayout& field : layout->fields)
            columns.fields.push_back({ Text(field.label), field.kind == FieldKind::Integer });
        return columns;
    }
    return { QStringLiteral("Title"),
        { { QStringLiteral("Subcategory: ") },
            { FablarySupport::StructuredFieldThreeLabel(part.section) + QStringLiteral(": ") },
            { QStringLiteral("Summary: ") }, { QStringLiteral("Details: ") } } };
}

} // namespace zf
