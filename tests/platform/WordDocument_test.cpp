/*
 * Builds documents through the WordDoc API, saves them into the test's temporary folder and checks
 * what ended up on disk. Each document follows the same order: Create with the target path, append
 * paragraphs and runs, then Save, after which the file is read back. ReadDocx shows what
 * python-docx makes of it, while ZipPart gives the raw XML where exact bytes or element order
 * matter. The two disk-full tests write in a child process under a file-size limit and report
 * through its exit code, and FilesInDir then shows whether a temporary file stayed behind.
 */
#include "platform/word/WordDocument.h"
#include "support/DocxReader.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cmath>

using namespace zf;
using namespace zf::test;
using namespace zf::WordDoc;

namespace {

class WordDocumentTest : public TempDirTest {
protected:
    // Hidden ones too: the new file is hidden until it takes the target's place.
    QStringList FilesInDir() const
    {
        // Yields bare names, so the result compares directly with { "out.docx" }. Folders are not
        // listed, which FailedSaveRaisesAndLeavesNoFile needs: its "taken.docx" folder must not
        // count as a leftover file.
        return QDir(mDir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

// Finds a style by exact, case-sensitive name among those the document already has; null when none
// matches. Callers hand the result straight to SetStyle, so a misspelt name shows up only later,
// in the outline comparison.
const ParagraphStyle* StyleNamed(const Document& doc, const QString& name)
{
    for (const ParagraphStyle* s : doc.ParagraphStyles())
        if (s->Name() == name)
            return s;
    return nullptr;
}

TEST_F(WordDocumentTest, TextComesOutAsWordShowsIt)
{
    struct Case {
        const char* what;
        QString input;
        QString expected;
    };
    // Characters outside the basic plane are surrogate pairs in UTF-16. They must come through
    // intact, although the case for lone surrogates expects unpaired halves to vanish.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x9A\x80 \xF0\x9F\x8C\x8D");
    const QString hebrew
        = QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D");
    const QString arabic = QString::fromUtf8("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 (1)");
    // In "blank lines" the input splits into LF, CRLF and CR, hence three breaks and not four. In
    // the C0 case the final b is added separately, because "\x1Fb" would be read as one longer hex
    // escape. U+0085 stays because XML 1.0 allows it, unlike the C0 controls other than tab, LF
    // and CR.
    const Case cases[] = {
        { "markup characters", QStringLiteral("a & b < c > d \" e ' f ]]> <w:t>"),
            QStringLiteral("a & b < c > d \" e ' f ]]> <w:t>") },
        { "blanks alone", QStringLiteral("   "), QStringLiteral("   ") },
        { "edge blanks", QStringLiteral("  inner  "), QStringLiteral("  inner  ") },
        { "LF", QStringLiteral("one\ntwo"), QStringLiteral("one\ntwo") },
        { "CRLF is one break", QStringLiteral("one\r\ntwo"), QStringLiteral("one\ntwo") },
        { "CR", QStringLiteral("one\rtwo"), QStringLiteral("one\ntwo") },
        { "blank lines", QStringLiteral("\n\r\n\r"), QStringLiteral("\n\n\n") },
        { "tab", QStringLiteral("col\tcol\t"), QStringLiteral("col\tcol\t") },
        { "C0 controls dropped", QString(QChar(0)) + QStringLiteral("a\x01\x08\x0B\x0C\x1B\x1F") + u'b',
            QStringLiteral("ab") },
        { "non-characters dropped", QStringLiteral("x") + QChar(0xFFFE) + QChar(0xFFFF) + u'y',
            QStringLiteral("xy") },
        { "lone surrogates dropped",
            QStringLiteral("p") + QChar(0xD83D) + u'q' + QChar(0xDC4D) + u'r' + QChar(0xD800),
            QStringLiteral("pqr") },
        { "emoji", emoji, emoji },
        { "right to left", hebrew + u' ' + arabic, hebrew + u' ' + arabic },
        { "C1 control kept", QStringLiteral("a") + QChar(0x85) + u'b',
            QStringLiteral("a") + QChar(0x85) + u'b' },
    };

    // One document holds all cases, two paragraphs each: case i lands at paragraphs 2i and 2i+1,
    // the order the checks below rely on.
    auto doc = Document::Create(PathFor("text.docx"));
    for (const Case& c : cases) {
        doc->AppendParagraph(c.input); // text given with the paragraph
        doc->AppendParagraph(QString())->AppendRun(c.input); // text given as an appended run
    }
    doc->Save();

    const DocxContent read = ReadDocx(PathFor("text.docx"));
    // Must stop the test on a mismatch, since the loop indexes by position. It also catches a line
    // break written as a new paragraph, which would raise the count.
    ASSERT_EQ(read.paragraphs.size(), std::size(cases) * 2);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(read.paragraphs[2 * i].text, cases[i].expected) << cases[i].what;
        EXPECT_EQ(read.paragraphs[2 * i + 1].text, cases[i].expected) << cases[i].what;
        // Breaks and tabs inside the text must not split it into several runs; otherwise
        // formatting set through Run(0) would reach only the first piece.
        EXPECT_EQ(read.paragraphs[2 * i].runs.size(), 1u) << cases[i].what;
    }
}

// U+2028 and U+2029 break the line where they stand, as "\n" does; none is
// left in the part, where Word and LibreOffice would run the lines together.
TEST_F(WordDocumentTest, LineAndParagraphSeparatorsBecomeBreaks)
{
    const QString ls(QChar(0x2028));
    const QString ps(QChar(0x2029));
    const QByteArray br = "<w:br/>";
    // Expects text that is already escaped, as in the markup case with "&lt;a&gt;". The xml:space
    // attribute keeps blanks at the edges of the text.
    auto t = [](const char* text) { return "<w:t xml:space=\"preserve\">" + QByteArray(text) + "</w:t>"; };
    // Each separator counts as a break of its own and never merges with a neighbour. In "beside LF
    // and CRLF", LF and U+2028 give two breaks before b, then U+2029 and CRLF give two more before
    // c.
    const struct {
        const char* what;
        QString input;
        QByteArray xml; // the run's content
        QString read; // as python-docx reads it
    } cases[] = {
        { "line separator between", "one" + ls + "two", t("one") + br + t("two"), "one\ntwo" },
        { "paragraph separator between", "one" + ps + "two", t("one") + br + t("two"), "one\ntwo" },
        { "at the start", ls + "x", br + t("x"), "\nx" },
        { "at the end", "x" + ps, t("x") + br, "x\n" },
        { "doubled", "a" + ls + ls + "b" + ps + ps + "c", t("a") + br + br + t("b") + br + br + t("c"),
            "a\n\nb\n\nc" },
        { "mixed pair", "a" + ls + ps + "b", t("a") + br + br + t("b"), "a\n\nb" },
        { "beside LF and CRLF", "a\n" + ls + "b" + ps + "\r\nc", t("a") + br + br + t("b") + br + br + t("c"),
            "a\n\nb\n\nc" },
        { "alone", ps, br, "\n" },
        { "with markup and a tab", "<a>" + ls + "&\tb",
            t("&lt;a&gt;") + br + t("&amp;") + "<w:tab/>" + t("b"), "<a>\n&\tb" },
    };

    auto doc = Document::Create(PathFor("separators.docx"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Checks the conversion by itself, then sends the same text through a saved file, so a
        // failure tells the converter apart from the document around it.
        EXPECT_EQ(RunContentXml(c.input), c.xml);
        doc->AppendParagraph(c.input);
    }
    // Covers separators in runs appended one by one, where the first also carries formatting.
    Paragraph* field = doc->AppendParagraph(QString());
    field->AppendRun("Label" + ls + ": ")->SetBold(true);
    field->AppendRun("value" + ps + "more");
    doc->Save();

    const QByteArray xml = ZipPart(PathFor("separators.docx"), "word/document.xml");
    // ZipPart returns nothing when the part can't be read, and the two "does not contain" checks
    // below would then pass without having tested anything.
    ASSERT_FALSE(xml.isEmpty());
    EXPECT_FALSE(xml.contains(ls.toUtf8()));
    EXPECT_FALSE(xml.contains(ps.toUtf8()));
    const DocxContent read = ReadDocx(PathFor("separators.docx"));
    ASSERT_EQ(read.paragraphs.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(read.paragraphs[i].text, cases[i].read) << cases[i].what;
    // The label's trailing blank belongs to the run's text, so it stands before "{b}"; the " + "
    // after it is Outline's own joiner.
    EXPECT_EQ(Outline(read).last(), "Label\n: {b} + value\nmore");
}

TEST_F(WordDocumentTest, VeryLongTextIsKeptWhole)
{
    QString text;
    text.reserve(200000);
    auto* random = QRandomGenerator::global();
    // bounded(26) gives 0 to 25, so the letters run from a to z. The text differs from run to run,
    // but the check compares with this same string.
    while (text.size() < 200000)
        text += QChar(u'a' + char16_t(random->bounded(26)));
    // One character that needs escaping, deep inside the text: it grows to "&amp;" in the XML and
    // must come back as a single character, leaving the length at 200000.
    text[100000] = u'&';
    auto doc = Document::Create(PathFor("long.docx"));
    doc->AppendParagraph(QStringLiteral("before"));
    doc->AppendParagraph(text);
    doc->AppendParagraph(QStringLiteral("after"));
    doc->Save();

    const DocxContent read = ReadDocx(PathFor("long.docx"));
    ASSERT_EQ(read.paragraphs.size(), 3u);
    EXPECT_EQ(read.paragraphs[1].text.size(), 200000);
    // Compared as a plain condition so that a mismatch doesn't print both 200000-character
    // strings.
    EXPECT_TRUE(read.paragraphs[1].text == text);
    EXPECT_EQ(read.paragraphs[2].text, "after");
}

TEST_F(WordDocumentTest, FormattingStylesAndPageReachTheFile)
{
    auto doc = Document::Create(PathFor("format.docx"));
    Section* section = doc->DefaultSection();
    section->SetPageMarginLeft(Unit::Inches, 0.5);
    section->SetPageMarginRight(Unit::Inches, 0.5);
    section->SetPageMarginTop(Unit::Inches, 0.5);
    section->SetPageMarginBottom(Unit::Inches, 0.5);

    Paragraph* title = doc->AppendParagraph(QStringLiteral("Title text"));
    title->SetStyle(StyleNamed(*doc, "Title"));
    title->SetAlignment(Alignment::Center);
    // Run(0) is the run that AppendParagraph made from the given text.
    title->Run(0)->SetFontSize(26);

    Paragraph* heading = doc->AppendParagraph(QStringLiteral("Heading"));
    heading->SetStyle(StyleNamed(*doc, "Heading 1"));
    // Size, underline and bold are set in a different order from the one the file needs; the raw
    // XML check at the end expects bold, size, underline whatever the order of the calls.
    heading->Run(0)->SetFontSize(22);
    heading->Run(0)->SetUnderline(true);
    heading->Run(0)->SetBold(true);

    Paragraph* field = doc->AppendParagraph(QString());
    // An empty text creates no run at all, so the label appended next becomes run 0 and the value
    // run 1. Indexes outside the range, negative ones included, give null.
    EXPECT_EQ(field->Run(0), nullptr);
    field->AppendRun(QStringLiteral("Label: "))->SetBold(true);
    field->AppendRun(QStringLiteral("value"));
    EXPECT_EQ(field->Run(1)->Text(), "value");
    EXPECT_EQ(field->Run(2), nullptr);
    EXPECT_EQ(field->Run(-1), nullptr);

    doc->AppendParagraph(QStringLiteral("Sub"))->SetStyle(StyleNamed(*doc, "Subtitle"));
    doc->AppendParagraph(QStringLiteral("Record"))->SetStyle(StyleNamed(*doc, "Heading 2"));
    doc->AppendParagraph(QString());
    doc->Save();

    const DocxContent read = ReadDocx(PathFor("format.docx"));
    EXPECT_TRUE(read.zipOk);
    // Compares the order of the parts as well as their names.
    EXPECT_EQ(read.parts,
        QStringList({ "[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/styles.xml",
            "word/_rels/document.xml.rels" }));
    for (const char* name : { "Normal", "Title", "Subtitle", "Heading 1", "Heading 2" })
        EXPECT_TRUE(read.paragraphStyles.contains(name)) << name;
    // The test sets no page size, so these are the defaults, US Letter in inches.
    EXPECT_DOUBLE_EQ(read.pageWidth, 8.5);
    EXPECT_DOUBLE_EQ(read.pageHeight, 11.0);
    EXPECT_DOUBLE_EQ(read.marginLeft, 0.5);
    EXPECT_DOUBLE_EQ(read.marginRight, 0.5);
    EXPECT_DOUBLE_EQ(read.marginTop, 0.5);
    EXPECT_DOUBLE_EQ(read.marginBottom, 0.5);
    // The last entry is the empty paragraph: it must be written as a blank line and not skipped.
    EXPECT_EQ(Outline(read),
        QStringList({
            "Title> Title text{26} @center",
            "Heading 1> Heading{22,b,u}",
            "Label: {b} + value",
            "Subtitle> Sub",
            "Heading 2> Record",
            "",
        }));

    // Word checks the order of these elements, python-docx does not.
    const QByteArray xml = ZipPart(PathFor("format.docx"), "word/document.xml");
    // Sizes are stored in half-points, so 22 points become 44. The bCs and szCs elements repeat
    // bold and size for complex scripts such as Hebrew and Arabic.
    EXPECT_TRUE(xml.contains("<w:rPr><w:b/><w:bCs/><w:sz w:val=\"44\"/><w:szCs w:val=\"44\"/>"
                             "<w:u w:val=\"single\"/></w:rPr>"));
    EXPECT_TRUE(xml.contains("<w:pPr><w:pStyle w:val=\"Title\"/><w:jc w:val=\"center\"/></w:pPr><w:r>"));
    // The section properties must be the last element of the body, although the margins were set
    // before any paragraph was added.
    EXPECT_TRUE(xml.endsWith("</w:sectPr></w:body></w:document>"));
}

TEST_F(WordDocumentTest, RefusesValuesWordCanNotHold)
{
    auto doc = Document::Create(PathFor("x.docx"));
    // Qualified because GoogleTest's Test base class has a member named Run, which the plain name
    // would find first inside a test body.
    WordDoc::Run* run = doc->AppendParagraph(QStringLiteral("x"))->Run(0);
    EXPECT_THROW(run->SetFontSize(0), WordException);
    // The upper limit lies between 819, accepted below, and 820.
    EXPECT_THROW(run->SetFontSize(820), WordException);
    run->SetFontSize(819);
    Section* section = doc->DefaultSection();
    EXPECT_THROW(section->SetPageMarginLeft(Unit::Inches, -0.1), WordException);
    // NaN compares false with everything, so a check written only as "below minimum or above
    // maximum" would let it through.
    EXPECT_THROW(section->SetPageMarginTop(Unit::Inches, std::nan("")), WordException);
    EXPECT_THROW(section->SetPageMarginRight(Unit::Inches, 23), WordException);
    // Margins are kept in twentieths of a point whatever the unit given: 36 points × 20 = 720.
    section->SetPageMarginBottom(Unit::Points, 36);
    EXPECT_EQ(section->MarginBottom(), 720);

    // An empty path is answered with null and not with an exception, so callers have to test the
    // result.
    EXPECT_EQ(Document::Create(QString()), nullptr);
}

TEST_F(WordDocumentTest, SaveReplacesAnExistingFileWhole)
{
    WriteFile(PathFor("out.docx"), "old content");
    auto doc = Document::Create(PathFor("out.docx"));
    doc->AppendParagraph(QStringLiteral("new"));
    doc->Save();
    EXPECT_EQ(ReadDocx(PathFor("out.docx")).paragraphs.at(0).text, "new");
    // Also proves that the hidden temporary file is gone once the save is done.
    EXPECT_EQ(FilesInDir(), QStringList({ "out.docx" }));
}

TEST_F(WordDocumentTest, FailedSaveRaisesAndLeavesNoFile)
{
    const QString missingFolder = PathFor("no such folder/out.docx");
    // Neither Create nor AppendParagraph raises for a folder that doesn't exist; the error
    // surfaces in Save.
    auto doc = Document::Create(missingFolder);
    doc->AppendParagraph(QStringLiteral("x"));
    EXPECT_THROW(doc->Save(), WordException);
    EXPECT_FALSE(QFileInfo::exists(missingFolder));

    // A folder standing where the file should go stays a folder.
    ASSERT_TRUE(QDir(mDir.path()).mkdir("taken.docx"));
    auto onFolder = Document::Create(PathFor("taken.docx"));
    onFolder->AppendParagraph(QStringLiteral("x"));
    EXPECT_THROW(onFolder->Save(), WordException);
    EXPECT_TRUE(QFileInfo(PathFor("taken.docx")).isDir());
    EXPECT_TRUE(FilesInDir().isEmpty()) << FilesInDir().join(", ").toStdString();
}

// The disk filling up half-way: a child process saves under a file-size
// limit, so that a write fails in the middle of the package.
TEST_F(WordDocumentTest, WriteFailureMidwayKeepsThePreviousFile)
{
    WriteFile(PathFor("out.docx"), "previous");
    auto doc = Document::Create(PathFor("out.docx"));
    // The text has to stay above the 65536-byte limit even after compression, or the save would
    // succeed and the test would prove nothing.
    doc->AppendParagraph(Noise(400000));

    // The child can't report through EXPECT macros, so its outcome travels as an exit code: 0 for
    // the expected WordException, 1 for no error, 2 for any other exception.
    const int code = ExitCodeUnderFileSizeLimit(64 * 1024, [&] {
        try {
            doc->Save();
            return 1; // claimed success
        } catch (const WordException&) {
            return 0;
        } catch (...) {
            return 2;
        }
    });
    EXPECT_EQ(code, 0) << "1: the failed save was reported as success";
    EXPECT_EQ(ReadFile(PathFor("out.docx")), "previous");
    EXPECT_EQ(FilesInDir(), QStringList({ "out.docx" }));
}

// The body goes into the archive in pieces as it grows; however it is cut,
// the saved part is the same, down to the section properties at its end.
TEST_F(WordDocumentTest, BodyWrittenInPiecesReadsBackWhole)
{
    // Makes the same calls for each document, so the resulting XML can be compared byte for byte.
    // The value's tail grows from 0 to 49 characters and starts again, which shifts where the
    // buffer fills from record to record.
    auto fill = [](Document& doc) {
        doc.DefaultSection()->SetPageMarginLeft(Unit::Inches, 0.5);
        doc.DefaultSection()->SetPageMarginTop(Unit::Inches, 0.75);
        for (int i = 0; i < 300; ++i) {
            Paragraph* heading = doc.AppendParagraph(QStringLiteral("Record %1 & <more>").arg(i));
            heading->SetStyle(StyleNamed(doc, "Heading 2"));
            heading->Run(0)->SetFontSize(18);
            Paragraph* field = doc.AppendParagraph(QString());
            field->AppendRun(QStringLiteral("Notes: "))->SetBold(true);
            field->AppendRun(QStringLiteral("line\r\nnext\t") + QChar(0x01) + QString(i % 50, u'x'));
            doc.AppendParagraph(QString());
        }
    };
    auto whole = Document::Create(PathFor("whole.docx")); // never fills its buffer
    fill(*whole);
    whole->Save();
    const QByteArray expected = ZipPart(PathFor("whole.docx"), "word/document.xml");
    // Guards the reference itself: an empty or cut-off part would make the comparisons below
    // meaningless.
    ASSERT_TRUE(expected.endsWith("</w:sectPr></w:body></w:document>"));

    // Sizes 0 and 1 are smaller than any paragraph's markup, and 700 is far below the whole body.
    // The size is set before the first paragraph so that it governs the entire body.
    for (const qsizetype buffer : { qsizetype(0), qsizetype(1), qsizetype(700) }) {
        SCOPED_TRACE(buffer);
        const QString path = PathFor(QStringLiteral("pieces%1.docx").arg(buffer));
        auto doc = Document::Create(path);
        doc->SetBodyBufferSize(buffer);
        fill(*doc);
        doc->Save();
        EXPECT_EQ(ZipPart(path, "word/document.xml"), expected);

        const DocxContent read = ReadDocx(path);
        EXPECT_TRUE(read.zipOk);
        ASSERT_EQ(read.paragraphs.size(), 900u);
        // 300 records of three paragraphs make 900, so index 897 starts the last record. For i =
        // 299 the tail has 299 % 50 = 49 characters, and the control character before it has been
        // dropped.
        EXPECT_EQ(Outline(read).mid(897),
            QStringList({ "Heading 2> Record 299 & <more>{18}",
                "Notes: {b} + line\nnext\t" + QString(49, u'x'), "" }));
        EXPECT_DOUBLE_EQ(read.marginLeft, 0.5);
        EXPECT_DOUBLE_EQ(read.marginTop, 0.75);
    }
}

// The disk filling up while the body is written, long before Save: the
// paragraph that fills the buffer raises with the system's reason, the
// temporary file is gone at once, and the document takes nothing more, so
// that no document with a gap in it can be saved.
TEST_F(WordDocumentTest, WriteFailureInTheBodyLeavesNothingAndTakesNoMore)
{
    WriteFile(PathFor("out.docx"), "previous");
    auto doc = Document::Create(PathFor("out.docx"));
    // A small buffer makes the body reach the disk during AppendParagraph, so the limit is hit
    // there and not in Save.
    doc->SetBodyBufferSize(4096);

    const int code = ExitCodeUnderFileSizeLimit(64 * 1024, [&] {
        // Declared outside the try block because the handler needs it to tell how many paragraphs
        // went in before the failure.
        int appended = 0;
        try {
            // Fresh noise for every paragraph: repeated text would compress to nothing.
            for (; appended < 1000; ++appended)
                doc->AppendParagraph(Noise(4000));
            return 1; // the failed writes went unnoticed
        } catch (const WordException& e) {
            // A failure on the very first paragraph would come from something other than the
            // limit. "File too large" is the system's text for EFBIG, the error for passing a
            // file-size limit.
            if (appended == 0 || !e.Message().contains(QStringLiteral("File too large")))
                return 2;
        }
        // Checked in the child while the document still exists, so a clean-up that waits for its
        // destructor would not pass.
        if (QDir(mDir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
            != QStringList({ "out.docx" }))
            return 3; // the temporary file outlived the failure
        // Here and for Save below, the exception is the good outcome and the empty handler simply
        // moves on to the next step.
        try {
            doc->AppendParagraph(QStringLiteral("more"));
            return 4;
        } catch (const WordException&) {
        }
        try {
            doc->Save();
            return 5;
        } catch (const WordException&) {
        }
        return 0;
    });
    EXPECT_EQ(code, 0) << "1: no failure seen, 2: no reason given, 3: temporary file kept, "
                          "4/5: the document took more after the failure";
    EXPECT_EQ(ReadFile(PathFor("out.docx")), "previous");
    EXPECT_EQ(FilesInDir(), QStringList({ "out.docx" }));
}

} // namespace
