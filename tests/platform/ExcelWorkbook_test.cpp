/*
 * Writes workbooks with ExcelWorkbook into a temporary folder and reads them back as JSON through
 * ReadWorkbook, so the checks see what the file holds and not what the writer remembers. A test
 * adds sheets, fills them through the returned references and calls Close, and only then is there
 * a finished file to read. Refused input must raise without leaving a trace in the file, and a
 * failed or abandoned workbook must leave no file behind.
 */
#include "platform/Errors.h"
#include "platform/excel/ExcelWorkbook.h"
#include "support/TestSupport.h"
#include "support/XlsxReader.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cerrno>
#include <cstring>

#include <cmath>
#include <limits>

using namespace zf;
using namespace zf::test;

namespace {

// Takes a zero-based sheet index and a reference such as "B2". A key that is absent turns into an
// empty object on the way, so a cell that was never written reads as empty and does not fail.
QJsonObject Cell(const QJsonObject& book, int sheet, const QString& ref)
{
    return book["sheets"].toArray()[sheet].toObject()["cells"].toObject()[ref].toObject();
}

// The units are a surrogate pair, a joiner and a second pair, so left(2) is a whole character
// while left(1) would be half of one. The cutting tests rely on this.
QString Emoji()
{
    return QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x9A\x80"); // woman astronaut, 5 units
}

class ExcelWorkbookTest : public TempDirTest {
protected:
    // Hidden files are listed too, so a leftover temporary file with a leading dot would be
    // noticed.
    QStringList FilesInFolder() const { return QDir(mDir.path()).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(ExcelWorkbookTest, SheetsFormatsAndCellTypesReadBack)
{
    const QString path = PathFor("book.xlsx");
    ExcelWorkbook book(path);
    // These references are used after further sheets are added, so adding a sheet must not move
    // the earlier ones.
    ExcelWorksheet& profile = book.AddWorksheet("Story Profile");
    ExcelWorksheet& worlds = book.AddWorksheet("Worlds");
    book.AddWorksheet("Culture and Society");
    const ExcelFormat header = book.AddFormat(true, QColor(0xD9, 0xE1, 0xF2));
    const ExcelFormat black = book.AddFormat(false, QColor(Qt::black));

    worlds.WriteText(0, 0, "Name", header);
    worlds.WriteText(0, 1, "Order", header);
    worlds.WriteText(1, 0, "Arda");
    worlds.WriteNumber(1, 1, 42.5);
    worlds.WriteNumber(2, 1, -3);
    // Digits passed as text must stay text: A3 is expected back with type "s", not "n".
    worlds.WriteText(2, 0, "7");
    worlds.WriteText(3, 0, "dark", black);
    worlds.SetColumnWidth(0, 1, 30);
    profile.WriteText(0, 0, "Genre");
    // The refused writes aim at cells that hold nothing else. Column 16384 is one past the last,
    // since the sheet's 16384 columns count from 0, and -1 is just below the first row.
    EXPECT_THROW(worlds.WriteNumber(4, 0, std::nan("")), ExcelException);
    EXPECT_THROW(worlds.WriteNumber(4, 0, std::numeric_limits<double>::infinity()), ExcelException);
    EXPECT_THROW(worlds.WriteText(-1, 0, "x"), ExcelException);
    EXPECT_THROW(worlds.WriteText(0, 16384, "x"), ExcelException);
    book.Close();

    // The finished workbook is the only file left, so any temporary file is gone once Close
    // returns.
    EXPECT_EQ(FilesInFolder(), QStringList { "book.xlsx" });
    const QJsonObject read = ReadWorkbook(path);
    EXPECT_EQ(SheetNames(read), (QStringList { "Story Profile", "Worlds", "Culture and Society" }));

    EXPECT_EQ(Cell(read, 1, "A1")["value"].toString(), "Name");
    EXPECT_TRUE(Cell(read, 1, "A1")["bold"].toBool());
    // The fill reads back with the opaque alpha byte FF in front of the red, green and blue bytes
    // D9, E1 and F2.
    EXPECT_EQ(Cell(read, 1, "B1")["fill"].toString(), "FFD9E1F2");
    EXPECT_FALSE(Cell(read, 1, "A2")["bold"].toBool());
    // isNull is false for a key that is absent, so this passes only when the cell was read and its
    // fill is an explicit null.
    EXPECT_TRUE(Cell(read, 1, "A2")["fill"].isNull());
    EXPECT_EQ(Cell(read, 1, "A4")["fill"].toString(), "FF000000");

    EXPECT_EQ(Cell(read, 1, "B2")["type"].toString(), "n");
    EXPECT_EQ(Cell(read, 1, "B2")["value"].toDouble(), 42.5);
    EXPECT_EQ(Cell(read, 1, "B3")["value"].toDouble(), -3);
    EXPECT_EQ(Cell(read, 1, "A3")["type"].toString(), "s");
    EXPECT_EQ(Cell(read, 1, "A3")["value"].toString(), "7");
    EXPECT_TRUE(Cell(read, 1, "A5").isEmpty()); // the refused numbers left nothing

    const QJsonObject widths = read["sheets"].toArray()[1].toObject()["widths"].toObject();
    // The width stored in the file includes some cell padding, so it is near 30 and not equal to
    // it. The range 0 to 1 covers both A and B.
    EXPECT_NEAR(widths["A"].toDouble(), 30, 1);
    EXPECT_NEAR(widths["B"].toDouble(), 30, 1);
    EXPECT_EQ(Cell(read, 0, "A1")["value"].toString(), "Genre");
}

TEST_F(ExcelWorkbookTest, TextIsStoredAsExcelWillReadIt)
{
    // Built from a QChar because a plain string literal would end at the zero character.
    const QString nul(QChar(u'\0'));
    const QString a32766(32766, u'a');
    // Literal escapes filling the cell: stored escaped, they no longer fit
    // libxlsxwriter's limit and are cut further.
    QString denseEscapes;
    // Each escape is 7 units long, from "_x0000_" upwards, and 4681 of them make 32767, exactly
    // the most a cell can hold. The text itself therefore fits, and only its escaped form is too
    // long.
    for (int i = 0; i < 4681; ++i)
        denseEscapes += QStringLiteral("_x%1_").arg(i % 0x10000, 4, 16, QLatin1Char('0'));

    struct Case {
        QString written;
        QString expected;
        bool cut = false; // what WriteText tells: more than dropped characters were lost
    };
    // A cut never splits a surrogate pair. After 32766 letters one unit is free, too little for
    // the emoji's first pair, so all of it goes; after 32765 two units are free and that pair
    // stays. Characters that a cell cannot hold are dropped before the length counts, so 32767
    // letters and a zero character are not reported as cut.
    const std::vector<Case> cases = {
        { QString(40000, u'x'), QString(32767, u'x'), true },
        { QString(32767, u'x'), QString(32767, u'x') },
        { a32766 + Emoji(), a32766, true },
        { QString(32765, u'a') + Emoji(), QString(32765, u'a') + Emoji().left(2), true },
        { QString(32767, u'a') + nul, QString(32767, u'a') },
        { "=1+1", "=1+1" },
        { "=SUM(A1:A3)", "=SUM(A1:A3)" },
        { "a" + nul
                + "b\x01"
                  "c\x0B"
                  "d\x1F"
                  "e",
            "abcde" },
        { "tab\there\nline\r\nend", "tab\there\nline\r\nend" },
        { QString("x") + QChar(0xFFFE) + QChar(0xFFFF) + "y", "xy" },
        { QString("lone") + QChar(0xD800) + "high" + QChar(0xDC00) + "low", "lonehighlow" },
        { "_x0041_", "_x0041_" },
        { "_x0041_x0042_", "_x0041_x0042_" },
        { "a_x00e9_b _X0041_ _x12_ _x004G_", "a_x00e9_b _X0041_ _x12_ _x004G_" },
        { Emoji() + QString::fromUtf8(" and \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"),
            Emoji() + QString::fromUtf8(" and \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D") },
    };

    const QString path = PathFor("text.xlsx");
    ExcelWorkbook book(path);
    ExcelWorksheet& sheet = book.AddWorksheet("Text");
    // Case i goes to row i, which the file calls A(i + 1).
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(sheet.WriteText(int(i), 0, cases[i].written), cases[i].cut) << i;
    // The dense text takes the row below the last case and the empty text the row after that, read
    // back below as size + 1 and size + 2.
    EXPECT_TRUE(sheet.WriteText(int(cases.size()), 0, denseEscapes));
    EXPECT_FALSE(sheet.WriteText(int(cases.size()) + 1, 0, ""));
    book.Close();

    const QJsonObject read = ReadWorkbook(path);
    for (size_t i = 0; i < cases.size(); ++i) {
        const QJsonObject cell = Cell(read, 0, QStringLiteral("A%1").arg(i + 1));
        SCOPED_TRACE(i);
        EXPECT_EQ(cell["type"].toString(), "s");
        EXPECT_EQ(cell["text"].toString().size(), cases[i].expected.size());
        EXPECT_EQ(cell["text"].toString(), cases[i].expected);
    }
    const QString dense = Cell(read, 0, QStringLiteral("A%1").arg(cases.size() + 1))["text"].toString();
    // An escaped underscore is written as "_x005F_", so each escape grows from 7 to 13 units. Then
    // 2520 of them fit into 32767, which read back as 17640 units, a little above this bound.
    EXPECT_GT(dense.size(), 17000);
    EXPECT_LT(dense.size(), denseEscapes.size());
    // Only the end may be lost: what remains is an unchanged beginning of the text.
    EXPECT_TRUE(denseEscapes.startsWith(dense));
    // Empty text leaves no cell behind, and above it was not reported as cut.
    EXPECT_TRUE(Cell(read, 0, QStringLiteral("A%1").arg(cases.size() + 2)).isEmpty());
}

TEST_F(ExcelWorkbookTest, WorksheetNamesFollowExcelRules)
{
    struct Case {
        QString wanted;
        QString expected;
    };
    // Forbidden characters and line breaks become blanks, runs of blanks shrink to one, and blanks
    // and quotes at the ends go. Names stop at 31 units without splitting a pair: 30 letters leave
    // no room for the emoji, 29 leave room for its first pair. The "Thirty chars" name has a blank
    // as unit 31, which is trimmed after the cut. A name with nothing left is numbered by its
    // position, here the twelfth, so moving that row changes its expected text.
    const std::vector<Case> cases = {
        { "Magic, Science and Tech", "Magic, Science and Tech" },
        { "Owner / Scope", "Owner Scope" },
        { "a[b]c:d*e?f\\g", "a b c d e f g" },
        { "[Draft]", "Draft" },
        { "'Quoted'", "Quoted" },
        { "It's", "It's" },
        { "line\nbreak\ttab", "line break tab" },
        { QString(40, u'n'), QString(31, u'n') },
        { QString(30, u'e') + Emoji(), QString(30, u'e') },
        { QString(29, u'f') + Emoji(), QString(29, u'f') + Emoji().left(2) },
        { "Thirty chars then a blank here and more", "Thirty chars then a blank here" },
        { "???", "Sheet12" },
    };
    const QString path = PathFor("names.xlsx");
    ExcelWorkbook book(path);
    QStringList expected;
    for (const Case& c : cases) {
        EXPECT_EQ(book.AddWorksheet(c.wanted).Name(), c.expected) << c.wanted.toStdString();
        expected << c.expected;
    }
    try {
        // Names are compared without regard to case and in their cleaned form: this one clashes
        // with the sheet asked for as "Owner / Scope".
        book.AddWorksheet("OWNER SCOPE");
        FAIL() << "a name used already was accepted";
    } catch (const ExcelException& e) {
        EXPECT_TRUE(e.Message().contains("already in use")) << e.what();
    }
    book.Close();
    // The refused duplicate must not show up as an extra sheet in the file.
    EXPECT_EQ(SheetNames(ReadWorkbook(path)), expected);
}

TEST_F(ExcelWorkbookTest, CloseReplacesAnExistingFile)
{
    const QString path = PathFor("old.xlsx");
    WriteFile(path, "not a workbook");
    ExcelWorkbook book(path);
    book.AddWorksheet("New").WriteText(0, 0, "fresh");
    EXPECT_EQ(ReadFile(path), "not a workbook"); // untouched until the workbook is complete
    book.Close();
    EXPECT_EQ(Cell(ReadWorkbook(path), 0, "A1")["value"].toString(), "fresh");
    EXPECT_EQ(FilesInFolder(), QStringList { "old.xlsx" });
    EXPECT_FALSE(book.IsOpen());
    // Close ends the workbook for good, so later sheets and a second Close are both refused.
    EXPECT_THROW(book.AddWorksheet("Late"), ExcelException);
    EXPECT_THROW(book.Close(), ExcelException);
}

TEST_F(ExcelWorkbookTest, FailuresRaiseAndLeaveNoFile)
{
    // A folder that does not exist.
    const QString missing = PathFor("no such folder/book.xlsx");
    // The constructor itself raises, before any sheet can be added.
    EXPECT_THROW(ExcelWorkbook { missing }, IOException);
    EXPECT_FALSE(QFile::exists(missing));

    // The folder disappears while the workbook is built: the workbook has
    // nowhere to go, which comes back as an error, with nothing at the target.
    const QString sub = PathFor("sub");
    ASSERT_TRUE(QDir().mkdir(sub));
    const QString target = sub + "/book.xlsx";
    ExcelWorkbook book(target);
    ExcelWorksheet& sheet = book.AddWorksheet("Worlds");
    sheet.WriteText(0, 0, "Arda");
    // The sheet is filled before the folder goes, so the loss is first met in Close.
    ASSERT_TRUE(QDir(sub).removeRecursively());
    try {
        book.Close();
        FAIL() << "Close reported success";
    } catch (const IOException& e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("Unable to write the file %1: %2")
                .arg(QDir::toNativeSeparators(target), QString::fromLocal8Bit(std::strerror(ENOENT))));
    }
    EXPECT_FALSE(QFile::exists(target));
    // A failed Close ends the workbook as well: the sheet reference can still be used, but writing
    // through it raises.
    EXPECT_THROW(sheet.WriteText(1, 0, "after"), ExcelException);

    // Abandoned without Close: nothing is written, no temporary file stays.
    {
        // The inner block makes the destructor run before the folder is listed below.
        ExcelWorkbook abandoned(PathFor("abandoned.xlsx"));
        abandoned.AddWorksheet("Worlds").WriteText(0, 0, "x");
    }
    EXPECT_TRUE(FilesInFolder().isEmpty()) << FilesInFolder().join(", ").toStdString();
}

} // namespace
