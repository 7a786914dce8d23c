/*
 * Checks the four file types of FileTypeGroup1 through its static accessors: null before
 * Initialize, registered once however often Initialize runs, and the texts each type carries. The
 * registered types belong to the whole process and outlast a test. A test that needs them
 * therefore calls Initialize itself, and the one that needs them absent makes its check in a child
 * process.
 */
#include "platform/FileTypes.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Other tests of this program initialise the group, in whatever order they
// run, so the state before initialisation is looked at in a fresh process.
TEST(FileTypes, AccessorsGiveNullBeforeInitialisation)
{
    // The threadsafe style starts the test program anew for the child and runs this test alone in
    // it. The fast style would fork the process as it stands, with any types that earlier tests
    // had registered.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child hands its verdict back as its exit code: 0 when all four accessors give null, 1
    // when one of them does not.
    EXPECT_EXIT(
        {
            const bool allNull = FileTypeGroup1::Fablary() == nullptr && FileTypeGroup1::Pdf() == nullptr
                && FileTypeGroup1::Docx() == nullptr && FileTypeGroup1::Xlsx() == nullptr;
            std::exit(allNull ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(FileTypes, FourDistinctTypesRegisteredOnceInOrder)
{
    FileTypeGroup1::Initialize();
    // The second call must add nothing: if it registered the types again, RegisteredNames would
    // hold eight names instead of four.
    FileTypeGroup1::Initialize();
    const auto types = { FileTypeGroup1::Fablary(), FileTypeGroup1::Pdf(), FileTypeGroup1::Docx(),
        FileTypeGroup1::Xlsx() };
    // A null stops the test here, because Pdf() is dereferenced further down.
    for (const auto& t : types)
        ASSERT_NE(t, nullptr);
    EXPECT_EQ(FileTypeGroup1::Fablary(), FileTypeGroup1::Fablary());
    EXPECT_NE(FileTypeGroup1::Fablary(), FileTypeGroup1::Pdf());
    EXPECT_NE(FileTypeGroup1::Docx(), FileTypeGroup1::Xlsx());

    EXPECT_EQ(FileTypeGroup1::RegisteredNames(),
        (QStringList {
            "Fablary", "application/pdf", "Microsoft Word Document", "Microsoft Excel Spreadsheet" }));
    EXPECT_EQ(FileTypeGroup1::Pdf()->ToString(), "application/pdf");
    EXPECT_EQ(FileTypeGroup1::RegisteredNames().size(), 4);
}

TEST(FileTypes, PropertiesAndDialogFilters)
{
    FileTypeGroup1::Initialize();
    struct Case {
        zf::FileTypeRef type;
        const char *name, *extensions, *macType, *mime, *conforms, *uti, *filter;
        bool imported;
    } cases[] = {
        { FileTypeGroup1::Fablary(), "Fablary", "*.Fablary", "", "", ", public.data", "",
            "Fablary (*.Fablary)", true },
        { FileTypeGroup1::Pdf(), "application/pdf", ".pdf", "PDF ", "",
            "public.data, public.composite-content", "com.adobe.pdf", "application/pdf (*.pdf)", true },
        { FileTypeGroup1::Docx(), "Microsoft Word Document", "*.docx", "",
            "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "public.data",
            "org.openxmlformats.wordprocessingml.document", "Microsoft Word Document (*.docx)", false },
        { FileTypeGroup1::Xlsx(), "Microsoft Excel Spreadsheet", "*.xlsx", "",
            "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "public.data",
            "org.openxmlformats.spreadsheetml.sheet", "Microsoft Excel Spreadsheet (*.xlsx)", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.type->Name, c.name);
        EXPECT_EQ(c.type->Extensions, c.extensions);
        EXPECT_EQ(c.type->MacType, c.macType);
        EXPECT_EQ(c.type->MacCreator, "");
        EXPECT_EQ(c.type->MimeType, c.mime);
        EXPECT_EQ(c.type->ConformsTo, c.conforms);
        EXPECT_EQ(c.type->UTI, c.uti);
        EXPECT_EQ(c.type->Imported, c.imported);
        // The filter is the name followed by the pattern in parentheses, with one star in front
        // whether or not the extension has its own: ".pdf" gives "(*.pdf)" and "*.docx" gives
        // "(*.docx)".
        EXPECT_EQ(c.type->DialogFilter(), c.filter);
    }
}

} // namespace
