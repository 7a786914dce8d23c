/*
 * Throws one error of each kind from a table and catches it as a plain std::exception, the way a
 * general handler would. The caught object must give back its text unchanged, through ErrorMessage
 * and through what(), and dynamic casts then tell which kind it still is.
 */
#include "platform/Errors.h"
#include "platform/excel/ExcelWorkbook.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/word/WordDocument.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

using namespace zf;

namespace {

// Every kind of error shows its own text in full, whatever its characters,
// and stays apart from the database and file kinds that callers catch.
TEST(Errors, EveryKindKeepsItsTextAndItsOwnType)
{
    // Holds UTF-8 sequences of two, three and four bytes, so a detour through a narrower encoding
    // would change the text.
    const QString text = QString::fromUtf8("Zo\xC3\xAB \xE2\x9C\x93 \xF0\x9F\x93\x96 failed");
    struct Case {
        const char* name;
        std::function<void()> raise;
        bool database;
        bool file;
        int code;
    };
    const std::vector<Case> cases = {
        { "database", [&] { throw DatabaseException(text, 19); }, true, false, 19 },
        { "file", [&] { throw IOException(text); }, false, true, 0 },
        { "spreadsheet", [&] { throw ExcelException(text, 7); }, false, false, 7 },
        { "PDF", [&] { throw PdfException(text); }, false, false, 0 },
        { "Word", [&] { throw WordDoc::WordException(text); }, false, false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.raise();
            FAIL() << "nothing raised";
        } catch (const std::exception& e) {
            EXPECT_EQ(ErrorMessage(e), text);
            EXPECT_EQ(QString::fromUtf8(e.what()), text);
            EXPECT_EQ(dynamic_cast<const DatabaseException*>(&e) != nullptr, c.database);
            EXPECT_EQ(dynamic_cast<const IOException*>(&e) != nullptr, c.file);
            ASSERT_NE(dynamic_cast<const Error*>(&e), nullptr);
            // A cast to a reference throws std::bad_cast on a mismatch, so the pointer check above
            // has to end the test first.
            EXPECT_EQ(dynamic_cast<const Error&>(e).Code(), c.code);
        }
    }
    // An exception from outside the Error family falls back to its what() text.
    EXPECT_EQ(ErrorMessage(std::runtime_error("plain")), "plain");
}

} // namespace
