/*
 * Drives the main window from typed input to exported files, and checks that difficult Unicode and
 * one very long value survive the trip. Each test starts with a new data file, adds records
 * through the modal editors, then compares what the database, the lists and the Word, Excel and
 * PDF exports hold. The export readers open fixed file names in the test's folder, so ExportAll
 * must run before DocumentHolds, WorkbookTexts or the PDF check. Dialog answers are queued before
 * the action that needs them, and messages collect in Dialogs() until cleared.
 */
#include "data/FablarySupport.h"
#include "platform/Controls.h"
#include "support/DocxReader.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "support/PdfReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

using namespace zf;
using namespace zf::test;

namespace {

// Hard texts typed into every editor, then read back from the file, the lists
// and the three exports.
class TextsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Dialogs().savePaths.push_back(PathFor("texts.Fablary"));
        window->NewDataFile();
        ASSERT_NE(window->Database(), nullptr);
    }

    // New in the section: every text control gets the text (a number field
    // gets a number), then Save.
    void AddThroughEditor(int section, const QString& text)
    {
        // The Add button works on the section whose tab is current, so the tab is chosen before
        // the editor is opened.
        window->tabSections()->setCurrentIndex(section);
        RunModal(
            [&](QWidget* editor) {
                for (TextField* field : editor->findChildren<TextField*>())
                    field->SetText(field->objectName().contains("Order") ? QString("1") : text);
                for (TextArea* area : editor->findChildren<TextArea*>())
                    area->SetText(text);
                editor->findChild<QPushButton*>("btnSave")->click();
            },
            [&] { window->btnAdd_Pressed(); });
    }

    // Returns the status text left by the last export, the PDF. The Word and Excel results are
    // judged by reading t.docx and t.xlsx back.
    QString ExportAll()
    {
        Dialogs().savePaths.push_back(PathFor("t.docx"));
        window->ExportToWord();
        Dialogs().savePaths.push_back(PathFor("t.xlsx"));
        window->ExportToExcel();
        Dialogs().savePaths.push_back(PathFor("t.pdf"));
        window->ExportToPDF();
        return window->lblStatus()->text();
    }

    // Reads the workbook with openpyxl in a separate Python process and flattens the string cells
    // of all sheets into one list; numbers and empty cells are dropped. json.dumps escapes
    // non-ASCII characters by default, so the output does not depend on the console's encoding.
    QStringList WorkbookTexts()
    {
        QProcess python;
        python.start(ZF_TEST_PYTHON,
            { "-c",
                "import sys, json, openpyxl\n"
                "b = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
                "print(json.dumps([c for s in b.worksheets for r in s.iter_rows(values_only=True) "
                "for c in r if isinstance(c, str)]))",
                PathFor("t.xlsx") });
        EXPECT_TRUE(python.waitForFinished(60000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        QStringList texts;
        for (const QJsonValue& v : QJsonDocument::fromJson(python.readAllStandardOutput()).array())
            texts << v.toString();
        return texts;
    }

    // How many paragraphs hold the value: as a record title, or as a field
    // after its label.
    int DocumentHolds(const QString& value)
    {
        int count = 0;
        for (const DocxParagraph& p : ReadDocx(PathFor("t.docx")).paragraphs)
            if (p.text == value || p.text.endsWith(": " + value))
                ++count;
        return count;
    }
};

// The text with what XML 1.0 can not hold taken out.
QString XmlClean(const QString& text)
{
    QString out;
    for (QChar c : text) {
        const ushort u = c.unicode();
        // Tab, line feed and carriage return are the control characters XML 1.0 allows, so they
        // stay; T1 loses its \x01, \x0B and \x1F. The loop sees UTF-16 units, and both surrogates
        // of an emoji pass, which keeps the pair whole.
        if ((u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF)
            continue;
        out += c;
    }
    return out;
}

TEST_F(TextsTest, HardTextsThroughEveryEditorListAndExport)
{
    // Each text begins with its own two-character tag, which labels the failure trace and later
    // finds the text in the PDF.
    const QString texts[] = {
        QString::fromUtf8("T1 control\x01\x0B\x1F chars \xEF\xBF\xBE end"),
        QString::fromUtf8("T2 astronaut \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x9A\x80 and flag "
                          "\xF0\x9F\x8F\xB3\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x8C\x88"),
        QString::fromUtf8("T3 cafe\xCC\x81 n\xCC\x83 combining"),
        QString::fromUtf8("T4 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D and \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7"),
        QString::fromUtf8(
            "T5 \xE6\xBC\xA2\xE5\xAD\x97 \xE3\x81\x8B\xE3\x81\xAA <b>not bold</b> & \"quotes\""),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(2).toStdString());
        for (int section = 0; section < FablarySupport::kSectionCount; ++section)
            AddThroughEditor(section, text);
        ASSERT_TRUE(Dialogs().messages.isEmpty()) << Dialogs().messages.join(" | ").toStdString();

        for (int section = 0; section < FablarySupport::kSectionCount; ++section) {
            const QString table = FablarySupport::TableNameForSection(section);
            const QString column = FablarySupport::DisplayNameColumnForSection(section);
            // The text is bound as a parameter, so quotes and control characters reach the
            // comparison unchanged.
            EXPECT_EQ(Scalar(window->Database(),
                          "SELECT count(*) FROM " + table + " WHERE " + column + " = ?", { text }),
                "1")
                << table.toStdString();
            ListBox* list = window->SectionList(section);
            bool shown = false;
            for (int row = 0; row < list->RowCount(); ++row)
                for (int c = 0; c < list->ColumnCount(); ++c)
                    shown = shown || list->CellTextAt(row, c) == text;
            EXPECT_TRUE(shown) << table.toStdString();
        }

        EXPECT_TRUE(ExportAll().startsWith("Exported to PDF: ")) << window->lblStatus()->text().toStdString();
        // The emoji of T2 have no font here; the PDF export says so after writing the file.
        EXPECT_TRUE(Dialogs().messages.isEmpty()
            || (Dialogs().messages.size() == 1
                && Dialogs().messages[0].startsWith("The PDF was written, but ")))
            << Dialogs().messages.join(" | ").toStdString();
        // The PDF font notice is allowed above, but left in place it would fail the next round's
        // check for no messages.
        Dialogs().messages.clear();
        const QString clean = XmlClean(text);
        // One text fills many fields, so 16 is a lower bound and not an exact count.
        EXPECT_GE(DocumentHolds(clean), 16);
        EXPECT_GE(WorkbookTexts().count(clean), 16);
        // The PDF is searched for the tag alone, such as "T2 ", so a value that wraps or lacks
        // glyphs still counts.
        const QString marker = text.left(2) + " ";
        EXPECT_GE(PdfTextLines(PathFor("t.pdf")).filter(marker).size(), 16);

        // With enforcement off the tables can be emptied in section order, whatever refers to
        // what. The next text then starts without the previous one's records.
        ExecRaw(window->Database(), "PRAGMA foreign_keys = OFF");
        for (int section = 0; section < FablarySupport::kSectionCount; ++section)
            window->Database()->ExecuteSQL("DELETE FROM " + FablarySupport::TableNameForSection(section));
        window->Database()->ExecuteSQL("PRAGMA foreign_keys = ON");
    }
}

TEST_F(TextsTest, FiveMegabyteValue)
{
    QString big;
    big.reserve(5 * 1024 * 1024);
    while (big.size() < 5 * 1024 * 1024)
        big += QString("word%1 ").arg(big.size() % 9973);
    // The loop may overshoot by part of a word, so the text is cut to 5,242,876 characters; the
    // four of "BIG " bring it to exactly 5,242,880. It starts "BIG word0 word6 word12".
    big = "BIG " + big.left(5 * 1024 * 1024 - 4);

    window->tabSections()->setCurrentIndex(0);
    RunModal(
        [&](QWidget* editor) {
            editor->findChild<TextField*>("txtName")->SetText("Huge");
            editor->findChild<TextArea*>("txtSummary")->SetText(big);
            editor->findChild<QPushButton*>("btnSave")->click();
        },
        [&] { window->btnAdd_Pressed(); });
    ASSERT_TRUE(Dialogs().messages.isEmpty()) << Dialogs().messages.join(" | ").toStdString();
    // SQLite's length() counts characters of a text, and this one is plain ASCII, so it must equal
    // the QString size.
    EXPECT_EQ(
        Scalar(window->Database(), "SELECT length(Lore_Summary) FROM Worlds"), QString::number(big.size()));
    EXPECT_EQ(window->lstWorlds()->CellTextAt(0, 2), big.left(kShownTextLength)); // the start it shows

    EXPECT_TRUE(ExportAll().startsWith("Exported to PDF: ")) << window->lblStatus()->text().toStdString();
    // The whole value must sit in a single paragraph; one split over several would give 0.
    EXPECT_EQ(DocumentHolds(big), 1);
    const QStringList cells = WorkbookTexts();
    EXPECT_TRUE(cells.contains(big.left(32767))); // a cell holds at most 32,767 characters
    EXPECT_FALSE(PdfTextLines(PathFor("t.pdf")).filter("BIG word").isEmpty());
}

} // namespace
