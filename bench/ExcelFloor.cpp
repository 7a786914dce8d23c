/*
 * Copies a fablary's records into an xlsx workbook using plain SQLite statements and libxlsxwriter
 * calls. WriteWorkbookFloor opens both sides, has WriteSheet fill one worksheet for each layout in
 * Sheets(), adds the entry links last and then closes the workbook, which is when the file is
 * written. Both kinds of worksheet go through the Sheet class, which remembers the widest line of
 * each column so that the widths can be set after the last row. Errors from either library become
 * exceptions, and WriteWorkbookFloor releases the workbook and the database before passing them
 * on.
 */
#include "bench/ExcelFloor.h"

#include "data/Sections.h"

#include <sqlite3.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

namespace {

// One worksheet whose query gives a row's cells in column order. The first
// column of a titled sheet is always written; other text cells only when not
// empty.
struct FloorSheet {
    const char* name;
    std::vector<const char*> headers;
    // Either a whole SELECT statement or just the name of a table, which WriteSheet puts into
    // kStructuredQuery.
    const char* query;
    bool titled = true;
    // Zero-based column to write as a number; -1 matches no column, so everything is text.
    int integerColumn = -1;
};

// Its five columns match the five headers of each layout that gives only a table name.
const char* const kStructuredQuery
    = "SELECT Title, Subcategory, Focus, Summary, Details FROM %1 ORDER BY Title";

// A layout needs at least as many headers as its query has columns, because the widths are sized
// by the headers and indexed by the query's column. The left joins keep records whose world or
// character is not set, and COALESCE turns the absent name into empty text; without it, one absent
// name would make the whole joined pair in Interactions NULL.
std::vector<FloorSheet> Sheets()
{
    return {
        { "Story Profile", { "Genre", "Tone/Voice" },
            "SELECT Genre, Tone_Voice FROM Story_Metadata WHERE ID = 1", false },
        { "Worlds", { "Name", "System/Galaxy", "Lore Summary" },
            "SELECT Name, System_Or_Galaxy, Lore_Summary FROM Worlds ORDER BY Name" },
        { "Locations", { "Name", "World", "Geography", "Climate", "Culture Notes" },
            "SELECT Locations.Name, COALESCE(Worlds.Name, ''), Locations.Geography, Locations.Climate, "
            "Locations.Culture_Notes FROM Locations LEFT JOIN Worlds ON Locations.World_ID = Worlds.ID "
            "ORDER BY Locations.Name" },
        { "Characters", { "Name", "Role", "Faction", "Home World", "Physical Description", "Profile" },
            "SELECT Characters.Name, Characters.Role, Characters.Faction, COALESCE(Worlds.Name, ''), "
            "Characters.Physical_Desc, Characters.Core_Wound FROM Characters LEFT JOIN Worlds ON "
            "Characters.Home_World_ID = Worlds.ID ORDER BY Characters.Name" },
        { "Timeline", { "Event", "Date", "Order", "Description" },
            "SELECT Event_Title, Event_Date, Order_Index, Description FROM Timeline ORDER BY Order_Index",
            true, 2 },
        { "Plot Points", { "Title", "Act", "POV", "Summary" },
            "SELECT Title, Act, POV, Summary FROM Plot_Points ORDER BY Act, Title" },
        { "World Rules", { "Rule", "Category", "Effect", "Limitations" },
            "SELECT Rule_Name, Category, Effect, Limitations FROM World_Rules ORDER BY Category, Rule_Name" },
        { "Interactions", { "Characters", "Relationship", "Status" },
            "SELECT COALESCE(c1.Name, '') || ' & ' || COALESCE(c2.Name, ''), Interactions.Relationship_Type, "
            "Interactions.Status FROM Interactions LEFT JOIN Characters c1 ON Interactions.Char1_ID = c1.ID "
            "LEFT JOIN Characters c2 ON Interactions.Char2_ID = c2.ID "
            "ORDER BY COALESCE(c1.Name, ''), COALESCE(c2.Name, '')" },
        { "Inventory", { "Item", "Owner", "Location", "Notes" },
            "SELECT Item_Name, Owner, Location, Notes FROM Inventory ORDER BY Item_Name" },
        { "Goal", { "Title", "Subcategory", "Owner / Scope", "Summary", "Details" }, "Goals" },
        { "Theme", { "Title", "Subcategory", "Question / Lens", "Summary", "Details" }, "Themes" },
        { "Constant", { "Title", "Subcategory", "Anchor / Usage", "Summary", "Details" }, "Constants" },
        { "Culture and Society", { "Title", "Subcategory", "Power / Influence", "Summary", "Details" },
            "Culture_Society" },
        { "Lore and History", { "Title", "Subcategory", "Era / Source", "Summary", "Details" },
            "Lore_History" },
        { "Magic, Science and Tech", { "Title", "Subcategory", "Mechanic / Scope", "Summary", "Details" },
            "Magic_Science_Tech" },
        { "Meta and Production", { "Title", "Subcategory", "Story Role", "Summary", "Details" },
            "Meta_Production" },
        { "Other Files", { "File Name", "Location", "Description" },
            "SELECT File_Name, File_Path, Description FROM Other_Files ORDER BY File_Name" },
    };
}

// SQLITE_ROW and SQLITE_DONE are the normal answers of sqlite3_step, so they pass as well. The
// message is the connection's latest, so call this before anything else uses db.
void Check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw std::runtime_error(std::string("floor: ") + sqlite3_errmsg(db));
}

void CheckXlsx(lxw_error rc)
{
    if (rc != LXW_NO_ERROR)
        throw std::runtime_error(std::string("floor: ") + lxw_strerror(rc));
}

// The caller owns the statement and must finalize it; sqlite3_close refuses to close a connection
// that still has statements.
sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* stmt = nullptr;
    Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), db);
    return stmt;
}

// Gives the length in UTF-8 bytes, not characters: "ab\ncdef" gives 4, and empty text gives 0. A
// newline at the very end adds no further line.
size_t LongestLine(const char* text, size_t bytes)
{
    size_t longest = 0;
    const char* end = text + bytes;
    while (text < end) {
        const char* nl = static_cast<const char*>(std::memchr(text, '\n', size_t(end - text)));
        const char* lineEnd = nl ? nl : end;
        longest = std::max(longest, size_t(lineEnd - text));
        text = nl ? nl + 1 : end;
    }
    return longest;
}

// A worksheet being filled: writes cells and keeps each column's widest line.
class Sheet {
public:
    // Writes the headers to row 0, so data starts at row 1 and the widths begin with the header
    // lengths.
    Sheet(lxw_workbook* workbook, const char* name, const std::vector<const char*>& headers, lxw_format* bold)
        : mSheet(workbook_add_worksheet(workbook, name))
        , mWidths(headers.size(), 0)
    {
        if (!mSheet)
            throw std::runtime_error("floor: no worksheet");
        for (size_t c = 0; c < headers.size(); ++c)
            Text(0, c, headers[c], std::strlen(headers[c]), bold);
    }
    // The text must end in a null byte for the library, while bytes is used only to measure it.
    // The column must be one that has a header.
    void Text(lxw_row_t row, size_t column, const char* text, size_t bytes, lxw_format* format = nullptr)
    {
        CheckXlsx(worksheet_write_string(mSheet, row, lxw_col_t(column), text, format));
        mWidths[column] = std::max(mWidths[column], LongestLine(text, bytes));
    }
    // The library stores numbers as doubles, which are exact for integers up to 2^53. The caller
    // passes the printed length, minus sign included, so -12 counts as 3.
    void Number(lxw_row_t row, size_t column, sqlite3_int64 value, size_t digits)
    {
        CheckXlsx(worksheet_write_number(mSheet, row, lxw_col_t(column), double(value), nullptr));
        mWidths[column] = std::max(mWidths[column], digits);
    }
    // To be called after the last row, when the widths are final. Two is added and the result kept
    // between 8 and 80: a longest line of 3 gives 8, one of 40 gives 42 and one of 300 gives 80.
    void FitColumns()
    {
        for (size_t c = 0; c < mWidths.size(); ++c)
            CheckXlsx(worksheet_set_column(
                mSheet, lxw_col_t(c), lxw_col_t(c), std::clamp(double(mWidths[c]) + 2, 8.0, 80.0), nullptr));
    }

private:
    // Owned by the workbook, which frees it, so this class needs no destructor.
    lxw_worksheet* mSheet;
    std::vector<size_t> mWidths;
};

void WriteSheet(sqlite3* db, lxw_workbook* workbook, const FloorSheet& layout, lxw_format* bold)
{
    Sheet sheet(workbook, layout.name, layout.headers, bold);
    std::string query = layout.query;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. "Goals" fails it and becomes "SELECT Title, ... FROM Goals ORDER BY Title".
    if (query.rfind("SELECT", 0) != 0) { // a structured section's table
        query = kStructuredQuery;
        query.replace(query.find("%1"), 2, layout.query);
    }
    sqlite3_stmt* stmt = Prepare(db, query);
    const int columns = sqlite3_column_count(stmt);
    lxw_row_t row = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // Raised before writing, so the first record lands on row 1, below the headers.
        ++row;
        for (int c = 0; c < columns; ++c) {
            if (c == layout.integerColumn) {
                // SQLite reads a NULL as 0 here, so the number cell is written in every row.
                const sqlite3_int64 value = sqlite3_column_int64(stmt, c);
                sheet.Number(row, size_t(c), value, std::to_string(value).size());
                continue;
            }
            // The text is fetched before its size, because fetching it may convert the value and
            // the size has to be that of the converted text. The pointer holds only until the next
            // step.
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            const size_t bytes = size_t(sqlite3_column_bytes(stmt, c));
            // A NULL has no bytes and a null pointer, so a titled first column gets "" instead.
            // Other empty cells are skipped, which leaves them out of the sheet.
            if (bytes > 0 || (c == 0 && layout.titled))
                sheet.Text(row, size_t(c), text ? text : "", bytes);
        }
    }
    // The loop ends on any code but SQLITE_ROW; this tells the normal end from a read that broke
    // off halfway.
    Check(rc, db);
    sqlite3_finalize(stmt);
    sheet.FitColumns();
}

// Each end of a link is stored as a section number and a record ID. The display name is looked up
// with one prepared statement per section, reused for every link, so no SQL is compiled inside the
// loop.
void WriteEntryLinks(sqlite3* db, lxw_workbook* workbook, lxw_format* bold)
{
    Sheet sheet(workbook, "Entry Links", { "Source", "Linked To", "Relationship", "Notes" }, bold);
    // By stored section number: the table, display-name column and caption
    // come from the program's section table.
    std::vector<sqlite3_stmt*> names;
    // The statements are later indexed by the stored section number, so this order has to be that
    // of the numbers, starting at 0.
    for (zf::Section s : zf::AllSections()) {
        const zf::SectionFacts& facts = zf::Facts(s);
        names.push_back(Prepare(
            db, std::string("SELECT ") + facts.displayColumn + " FROM " + facts.table + " WHERE ID = ?"));
    }
    // Builds "caption: name" in out. A section number outside the range, such as -1, gives just
    // "Entries: ", and an ID below 1 or one without a record gives the caption with no name after
    // it.
    auto end = [&](sqlite3_int64 section, sqlite3_int64 id, std::string& out) {
        const bool known = section >= 0 && section < zf::kSectionCount;
        out = known ? zf::Facts(zf::Section(section)).plural : "Entries";
        out += ": ";
        if (!known || id < 1)
            return;
        sqlite3_stmt* stmt = names[size_t(section)];
        sqlite3_bind_int64(stmt, 1, id);
        if (sqlite3_step(stmt) == SQLITE_ROW)
            out.append(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                size_t(sqlite3_column_bytes(stmt, 0)));
        // Without the reset the statement could not take a new ID for the next link.
        sqlite3_reset(stmt);
    };
    sqlite3_stmt* stmt = Prepare(db,
        "SELECT Source_Section, Source_Record_ID, Target_Section, Target_Record_ID, Link_Label, Notes FROM "
        "Entry_Links ORDER BY Source_Section, Source_Record_ID, Target_Section, Target_Record_ID");
    // Declared outside the loop so that their buffers are reused from row to row.
    std::string source, target;
    lxw_row_t row = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        ++row;
        end(sqlite3_column_int64(stmt, 0), sqlite3_column_int64(stmt, 1), source);
        end(sqlite3_column_int64(stmt, 2), sqlite3_column_int64(stmt, 3), target);
        sheet.Text(row, 0, source.c_str(), source.size());
        sheet.Text(row, 1, target.c_str(), target.size());
        // The four columns before these make up two cells, so query columns 4 and 5 go to sheet
        // columns 2 and 3.
        for (int c = 4; c <= 5; ++c) {
            const size_t bytes = size_t(sqlite3_column_bytes(stmt, c));
            if (bytes > 0)
                sheet.Text(
                    row, size_t(c - 2), reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)), bytes);
        }
    }
    Check(rc, db);
    sqlite3_finalize(stmt);
    // These must be gone before the caller closes the database.
    for (sqlite3_stmt* s : names)
        sqlite3_finalize(s);
    sheet.FitColumns();
}

} // namespace

void WriteWorkbookFloor(const QString& fablaryPath, const QString& targetPath)
{
    sqlite3* db = nullptr;
    // Read-only also means that a missing file is an error and is not created. SQLite can hand out
    // a connection even when opening fails, so it is closed on that path too.
    if (sqlite3_open_v2(fablaryPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("floor: can not open the fablary");
    }
    lxw_workbook* workbook = workbook_new(targetPath.toUtf8().constData());
    try {
        // Tested inside the try block so that the database is closed in this case as well.
        if (!workbook)
            throw std::runtime_error("floor: no workbook");
        lxw_format* bold = workbook_add_format(workbook);
        format_set_bold(bold);
        format_set_bg_color(bold, 0xD9E1F2);
        for (const FloorSheet& layout : Sheets())
            WriteSheet(db, workbook, layout, bold);
        WriteEntryLinks(db, workbook, bold);
        lxw_workbook* closing = workbook;
        // workbook_close frees the workbook whether or not it succeeds, so the pointer is cleared
        // first; otherwise the handler below would free it a second time.
        workbook = nullptr;
        CheckXlsx(workbook_close(closing));
    } catch (...) {
        // Still set only when the failure came before the close. Freeing releases the memory
        // without writing the target file.
        if (workbook)
            lxw_workbook_free(workbook);
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

} // namespace bench
