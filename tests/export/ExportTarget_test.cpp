#include "data/Schema.h"
#include "export/ExcelExport.h"
#include "export/ExportFixtures.h"
#include "export/PdfExport.h"
#include "export/WordExport.h"
#include "platform/FileReplacement.h"
#include "support/TestSupport.h"

#include <QDir>

#include <functional>

using namespace zf;
using namespace zf::test;

namespace {

class ExportTargetTest : public TempDirTest {
protected:
    void SetUp() override
    {
        db = NewDatabase(PathFor("story.Fablary"));
        InitializeDatabaseSchema(db);
    }

    StoryDatabase db;
};

// What stood at the path when the user chose it is the one thing an export
// replaces: where nothing stood, a file another program put there while the
// document was built is left alone and the export fails, for every format
// (the PDF, which reaches its file only once the document is complete,
// among them); where a file stood, another put in its place is left alone
// too.
TEST_F(ExportTargetTest, OnlyWhatStoodAtThePathWhenItWasChosenIsReplaced)
{
    const struct {
        const char* what;
        std::function<void(const ReplacementTarget&)> write;
    } exports[] = {
        { "Word",
            [this](const ReplacementTarget& target) {
                WordExport exporter(db, QStringLiteral("story.Fablary"), StoryMetadataOf(db));
                (void)exporter.WriteDocument(target);
            } },
        { "Excel",
            [this](const ReplacementTarget& target) {
                ExcelExport exporter(db, StoryMetadataOf(db));
                (void)exporter.WriteWorkbook(target);
            } },
        { "PDF",
            [this](const ReplacementTarget& target) {
                PdfExport exporter(db, QStringLiteral("story.Fablary"), StoryMetadataOf(db));
                exporter.WriteDocument(target);
            } },
    };
    const QString replaced = QStringLiteral("Another file has taken its place since the export began");
    for (const auto& e : exports) {
        for (const bool stood : { false, true }) {
            SCOPED_TRACE(std::string(e.what) + (stood ? " over a file" : " where nothing stood"));
            const QString path = PathFor(QStringLiteral("%1%2.out").arg(QLatin1String(e.what)).arg(stood));
            if (stood)
                WriteFile(path, "the user's file");
            const ReplacementTarget target = ReplacementFile::Claim(path);
            // Another program's file takes the path once it was chosen.
            if (stood) {
                ASSERT_TRUE(QFile::rename(path, path + ".moved"));
            }
            WriteFile(path, "another program's");
            try {
                e.write(target);
                ADD_FAILURE() << "written";
            } catch (const std::exception& failure) {
                EXPECT_TRUE(ErrorMessage(failure).contains(replaced)) << ErrorMessage(failure).toStdString();
            }
            EXPECT_EQ(ReadFile(path), "another program's");
            if (stood) {
                EXPECT_EQ(ReadFile(path + ".moved"), "the user's file");
            }
        }
    }
    const QStringList left = QDir(mDir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left.filter(QStringLiteral(".tmp")), QStringList());
}

} // namespace
