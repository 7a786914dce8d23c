#pragma once

#include "data/Section.h"
#include "platform/Database.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

namespace zf {

// The editor window a section's records are added and edited in.
enum class EditorKind {
    World,
    Location,
    Character,
    TimelineEvent,
    PlotPoint,
    WorldRule,
    Interaction,
    InventoryItem,
    StructuredEntry, // one editor for every structured section, told which it serves
    OtherFile,
};

// The query that fills a section's list in the main window: its rows carry
// the record ID in the column "ID"; `cells` reads one row's cells in the
// order of the list's columns. A database failure is reported with
// `errorPrefix` followed by SQLite's message.
struct SectionListQuery {
    QString sql;
    std::function<QStringList(const RowSet&)> cells;
    QString errorPrefix;
};

// One field of a section's records as the exports write it.
struct ExportField {
    QString label; // with its trailing ": "
    QString column; // the column of the export query
    bool integer = false; // read as a number and always written; text is left out when empty
};

// How the exports read one section: one query, one titled block per row.
struct SectionExportLayout {
    QString heading;
    QString query;
    QString titleColumn;
    QString secondTitleColumn; // joined to the first with " & " when set
    std::vector<ExportField> fields;
    QString errorPrefix; // followed by SQLite's message when the query fails
    QString titleLabel; // names the record title where it stands in a column of its own
};

// Whether the IDs a section's queries read are their tables' keys: the
// section's own (IdIsTableKey), and those of the table whose names its rows
// show (a location's world, an interaction's two characters), where that key
// also tells apart every two IDs its joins do. Both are, in every fablary the
// program makes.
//
// Where the joined IDs are no keys, `joinCollations` holds, for each join of
// the section in the order of its queries, the collation the join compares
// texts by where the joined ID column compares them by another one (a file
// made elsewhere may declare either column with NOCASE or RTRIM), and an
// empty text where the two agree.
struct QueryKeys {
    bool idIsKey = true;
    bool joinedIdIsKey = true;
    QStringList joinCollations;
};

// Everything the program knows of one section, kept in one table.
struct SectionFacts {
    Section section;
    const char* table;
    const char* displayColumn; // names a record in links and confirmations
    const char* plural; // the caption of the section: sidebar, tab, link ends
    const char* singular; // the noun of one record: the editor's "New …" and "Edit …" titles
    const char* messageNoun; // one record in the editor's messages: "Unable to save world: "
    // The structured sections (goals to meta and production) share one
    // table layout and one editor; they have the caption of their third
    // field and an example text. Null for the other sections.
    const char* fieldThree;
    const char* example;
    std::vector<const char*> listHeaders; // the main window's list columns
    const char* listWidths; // their widths, as the list takes them
    SectionListQuery (*listQuery)(Section section, QueryKeys keys);
    EditorKind editor;
    // Entry links may point at records of this section (worlds through lore
    // and history; the link manager offers them in this order).
    bool linkTarget = true;
};

// The facts of a section.
const SectionFacts& Facts(Section section);

// The facts of a stored section number; null outside 0 to 15.
const SectionFacts* FactsForIndex(int section);

// The sixteen sections by their stored number.
const std::array<Section, kSectionCount>& AllSections();

// True for the seven structured sections.
bool IsStructured(Section section);

// The query filling the section's list in the open fablary.
SectionListQuery ListQuery(const StoryDatabase& db, Section section);

// The select item "ID" of a query on the table: the row's ID where it names
// this row alone, NULL elsewhere. Only a stored integer names a record: a
// table made elsewhere may hold 1.5, 'abc', '7' or NULL in an untyped ID
// column, or the same ID in two rows, and a statement binding such a row's
// integer tag would reach another row, more than one, or none. Those rows
// carry the tag 0: no record of a fablary has it, the editors take it for a
// new record, and the actions refuse it. In the tables whose IDs other
// sections' rows refer to (worlds, characters), the joins that read those
// references may take a text such as '7' for 7: there such a value shares
// the ID too. Those joins still name a row whose ID is no integer where no
// other row shares it ('7' in a TEXT column); here it carries the tag 0.
// `idIsKey` (IdIsTableKey) spares a table whose rows can not share an ID the
// look for those that do.
QString RecordIdColumn(const QString& table, bool idIsKey);

// True when the table's ID column is its whole primary key and of an integer
// type: no two of its rows then share an ID (NULL aside), in any type, as in
// every table the program makes. False as well when the schema can not be
// read. Texts are then apart only as the key compares them: a join may take
// two for one by another collation.
bool IdIsTableKey(const StoryDatabase& db, const QString& table);

// The sections whose lists and exports show names of this section's records
// through the joins of their queries (a world's in locations and characters),
// and so are reloaded with it.
std::vector<Section> SectionsShowingNamesOf(Section section);

// The sections entry links may point at, by their stored number.
std::vector<Section> LinkTargetSections();

// The sections in the order every export writes them.
const std::vector<Section>& ExportOrder();

// How the exports read a section. A number that names no section, or a
// structured one, is read with the structured layout. Without the database
// the query is the one for a fablary the program made.
SectionExportLayout ExportLayout(int section);
SectionExportLayout ExportLayout(const StoryDatabase& db, int section);

} // namespace zf
