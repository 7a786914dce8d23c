/*
 * Writes documents with PdfDocument and PdfTextLayout, then reads the saved files back with
 * poppler and compares text, positions, fonts and document information with what was put in.
 * PdfDocument draws at a given point in its current font; PdfTextLayout works on one such
 * document, breaks paragraphs and fields into lines and starts new pages. Both share the
 * document's font state. Save ends the drawing, so all text must be written before it, while
 * widths can still be measured afterwards. Positions are in points, with y growing down the page.
 */
#include "platform/Errors.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfTextLayout.h"
#include "support/Fonts.h"
#include "support/PdfReader.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTextLayout>

using namespace zf;
using namespace zf::test;

namespace {

// Checks all four sides of each word's box against the text area and names the word that leaves
// it. An empty list passes, so a test that must know its text was written has to check that
// separately.
void ExpectWithinMargins(const std::vector<PdfWord>& words)
{
    // The glyph boxes poppler reports reach a little beyond the advance
    // widths and the ascent used for layout.
    const double slack = 1.5;
    for (const PdfWord& w : words) {
        EXPECT_GE(w.xMin, PdfTextLayout::kMargin - slack) << w.text.toStdString();
        EXPECT_LE(w.xMax, PdfDocument::kPageWidth - PdfTextLayout::kMargin + slack) << w.text.toStdString();
        EXPECT_GE(w.yMin, PdfTextLayout::kMargin - slack) << w.text.toStdString();
        EXPECT_LE(w.yMax, PdfDocument::kPageHeight - PdfTextLayout::kMargin + slack) << w.text.toStdString();
    }
}

class PdfDocumentTest : public TempDirTest { };

TEST_F(PdfDocumentTest, LetterPagesWithDocumentInformationAndRealText)
{
    const QString path = PathFor("doc.pdf");
    PdfDocument doc;
    doc.SetTitle("Fablary");
    // Author and subject hold letters outside ASCII, a sign beyond Latin-1, and parentheses and a
    // backslash, which delimit and escape strings in PDF syntax. Written unescaped or in the wrong
    // encoding, they would come back changed or spoil the information dictionary.
    doc.SetAuthor(QString::fromUtf8("Zo\xC3\xAB \xC3\x86r\xC3\xB8 (test)"));
    doc.SetSubject(QString::fromUtf8("Story \xE2\x9C\x93 \\ reference"));
    doc.SetFontSize(14);
    doc.DrawText("Hello PDF", 72, 100);
    doc.NewPage();
    // Bold is switched on only for the second page, so the bold font that pdffonts lists further
    // down must come from this change.
    doc.SetBold(true);
    doc.DrawText(QString::fromUtf8("Second page \xC3\xA9t\xC3\xA9"), 72, 100);
    EXPECT_EQ(doc.PageCount(), 2);
    EXPECT_GT(doc.TextWidth("WWWW"), doc.TextWidth("iiii"));
    // For 14 point text the line height must lie between 14 and 21 points, enough to keep lines
    // apart without doubling the spacing.
    EXPECT_GT(doc.LineHeight(), 14);
    EXPECT_LT(doc.LineHeight(), 14 * 1.5);
    doc.Save(path);

    QString errors;
    // Without the encoding option pdfinfo may print the accented letters in another encoding, and
    // the comparisons with UTF-8 text would fail.
    const QString info = RunTool("pdfinfo", { "-enc", "UTF-8", path }, &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString(); // the appended information is well formed
    // Letter paper is 8.5 by 11 inches; at 72 points an inch that makes 612 by 792.
    EXPECT_EQ(PdfInfoField(info, "Page size"), "612 x 792 pts (letter)");
    EXPECT_EQ(PdfInfoField(info, "Pages"), "2");
    EXPECT_EQ(PdfInfoField(info, "Title"), "Fablary");
    EXPECT_EQ(PdfInfoField(info, "Author"), QString::fromUtf8("Zo\xC3\xAB \xC3\x86r\xC3\xB8 (test)"));
    EXPECT_EQ(PdfInfoField(info, "Subject"), QString::fromUtf8("Story \xE2\x9C\x93 \\ reference"));

    EXPECT_EQ(PdfTextLines(path),
        (QStringList { "Hello PDF", QString::fromUtf8("Second page \xC3\xA9t\xC3\xA9") }));
    const QString fonts = RunTool("pdffonts", { path });
    EXPECT_TRUE(fonts.contains("Bold")) << fonts.toStdString();

    // A saved document is finished: drawing, starting a page and saving again all raise
    // PdfException instead of being ignored.
    EXPECT_THROW(doc.DrawText("late", 72, 100), PdfException);
    EXPECT_THROW(doc.NewPage(), PdfException);
    EXPECT_THROW(doc.Save(path), PdfException);
    EXPECT_THROW(doc.SetFontSize(0), PdfException);
}

TEST_F(PdfDocumentTest, SaveFailureRaisesAndLeavesNoFile)
{
    PdfDocument doc;
    doc.DrawText("text", 72, 72);
    const QString target = PathFor("no such folder/doc.pdf");
    EXPECT_THROW(doc.Save(target), IOException);
    EXPECT_FALSE(QFile::exists(target));
    // Hidden entries are listed too, so a temporary file left behind or a folder created on the
    // way to the target would be found.
    EXPECT_TRUE(
        QDir(mDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(PdfDocumentTest, SaveReplacesAnExistingFile)
{
    const QString path = PathFor("doc.pdf");
    WriteFile(path, "old");
    PdfDocument doc;
    doc.DrawText("new text", 72, 72);
    doc.Save(path);
    EXPECT_EQ(PdfTextLines(path), QStringList { "new text" });
    // The old content is gone, and the file stands alone in the folder: neither a temporary file
    // nor a backup of the old one may remain.
    EXPECT_EQ(QDir(mDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "doc.pdf" });
}

TEST_F(PdfDocumentTest, FontChangesApplyToWhatFollowsAndComeBack)
{
    // Each step changes one thing; every measure must be the one a document
    // set up freshly with that font gives, also after going back to an
    // earlier font.
    const struct {
        const char* family;
        double size;
        bool bold;
        bool underline;
    } steps[] = {
        { "DejaVu Sans", 12, false, false },
        { "DejaVu Sans", 12, true, false },
        { "DejaVu Sans", 12, false, false },
        { "DejaVu Sans", 20, false, false },
        { "DejaVu Serif", 20, false, false },
        { "DejaVu Serif", 20, true, true },
        { "DejaVu Sans", 12, true, false },
        { "DejaVu Sans", 12, false, false },
    };
    // The sample ends in a Han character, which the DejaVu families lack, so the measures also
    // cover the font that Qt falls back to.
    const QString sample = QString::fromUtf8("Wide words, caf\xC3\xA9 \xE6\xBC\xA2");
    PdfDocument doc;
    double y = 72;
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.family) + " " + std::to_string(step.size) + (step.bold ? " bold" : "")
            + (step.underline ? " underlined" : ""));
        doc.SetFontName(step.family);
        doc.SetFontSize(step.size);
        doc.SetBold(step.bold);
        doc.SetUnderline(step.underline);
        // The fresh document has no earlier font to remember, so a width or height that doc kept
        // from the step before shows up as a difference. The measures are compared exactly,
        // because equal fonts must give equal numbers.
        PdfDocument fresh;
        fresh.SetFontName(step.family);
        fresh.SetFontSize(step.size);
        fresh.SetBold(step.bold);
        fresh.SetUnderline(step.underline);
        EXPECT_EQ(doc.TextWidth(sample), fresh.TextWidth(sample));
        EXPECT_EQ(doc.TextWidth("Wide"), fresh.TextWidth("Wide"));
        EXPECT_EQ(doc.LineHeight(), fresh.LineHeight());
        EXPECT_EQ(doc.TextAscent(), fresh.TextAscent());
        doc.DrawText(sample, 72, y);
        // The largest size is 20 points, so steps of 30 keep the lines apart and poppler reads
        // eight separate lines, the first at 72 and the last at 282.
        y += 30;
    }
    const QString path = PathFor("fonts.pdf");
    doc.Save(path);
    const QString fonts = RunTool("pdffonts", { path });
    // The blank after "DejaVuSans" matters: pdffonts pads its name column with blanks, and without
    // it the bold font's name would match as well.
    for (const char* font : { "DejaVuSans ", "DejaVuSans-Bold", "DejaVuSerif-Bold" })
        EXPECT_TRUE(fonts.contains(font)) << font << "\n" << fonts.toStdString();
    EXPECT_EQ(PdfTextLines(path), QStringList(std::size(steps), sample));
}

// The advance of text laid out by Qt as the screen lays it out (shaped) or
// with shaping left to Qt's own choice (PreferNoShaping), in points, in the
// default family at the given size.
double QtWidth(const QString& text, double size, bool shaped)
{
    // The writer needs a device to write to, but nothing is painted; it serves only to give the
    // font and the layout its resolution.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QFont font;
    font.setPointSizeF(size);
    if (!shaped)
        font.setStyleStrategy(QFont::PreferNoShaping);
    QTextLayout layout(text, QFont(font, &writer), &writer);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    // The line was given no width, so endLayout lays it out without a limit. Its advance is that
    // of the whole text and can only be read after this call.
    layout.endLayout();
    // The advance is in the writer's units and is turned into points: at 1200 units an inch, an
    // advance of 600 is 600 * 72 / 1200 = 36 points.
    return line.horizontalAdvance() * 72 / writer.resolution();
}

TEST_F(PdfDocumentTest, ScriptsThatJoinTheirLettersAreDrawnJoined)
{
    // Each word's joined forms are far narrower or wider than its letters
    // drawn apart. The document measures the joined width, and where poppler
    // reads the script, the word it finds spans that width.
    const struct {
        const char* script;
        QString word;
        bool popplerReadsIt;
    } cases[] = {
        { "Arabic", QString::fromUtf8("\xD8\xA8\xD8\xA8\xD8\xA8\xD8\xA8\xD8\xA8\xD8\xA8"), true },
        { "Arabic and Latin", QString::fromUtf8("fi \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 fi"), true },
        { "Mongolian",
            QString::fromUtf8("\xE1\xA0\xAE\xE1\xA0\xA3\xE1\xA0\xA9\xE1\xA0\xAD\xE1\xA0\xA3\xE1\xA0\xAF"),
            false },
    };
    constexpr double size = 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const double joined = QtWidth(c.word, size, true);
        // If joined and separate letters had nearly the same width, for instance because of the
        // fonts installed, a document that draws them apart would pass too. A difference of more
        // than 3 points is required before the case counts.
        ASSERT_GT(std::abs(joined - QtWidth(c.word, size, false)), 3) << "the case shows nothing";
        PdfDocument doc;
        doc.SetFontSize(size);
        EXPECT_NEAR(doc.TextWidth(c.word), joined, 0.5);
        doc.DrawText(c.word, 72, 100);
        EXPECT_EQ(doc.MissingGlyphCount(), 0);
        const QString path = PathFor("joined.pdf");
        doc.Save(path);
        // For a script poppler does not read, the measured width and the count of missing glyphs
        // are all that is checked.
        if (!c.popplerReadsIt)
            continue;
        // poppler may read the right-to-left glyphs as words of their own.
        double left = PdfDocument::kPageWidth;
        // The bounds start the wrong way round, left at the page's right edge and right at 0, so
        // the first word sets both. If no word is found, the difference is -612 and the check
        // below fails.
        double right = 0;
        for (const PdfWord& w : PdfWords(path)) {
            left = std::min(left, w.xMin);
            right = std::max(right, w.xMax);
        }
        EXPECT_NEAR(right - left, joined, 1.5);
    }
}

class PdfTextLayoutTest : public TempDirTest {
protected:
    // Saving ends the drawing, so a test calls this after its last paragraph or field. The file
    // name is the same each time, and a second call in one test replaces the first file.
    QString Save(PdfDocument& doc)
    {
        const QString path = PathFor("layout.pdf");
        doc.Save(path);
        return path;
    }
};

TEST_F(PdfTextLayoutTest, LineBreaksAreKeptAndNoLineIsLostBetweenPages)
{
    QStringList lines;
    for (int i = 1; i <= 150; ++i)
        lines << QStringLiteral("Line %1 of the text").arg(i, 3, 10, QLatin1Char('0'));
    PdfDocument doc;
    PdfTextLayout layout(doc);
    layout.WriteParagraph(lines.join("\n"));
    // CR LF must count as one break and a lone CR as a break too, so this text gives exactly three
    // lines.
    layout.WriteParagraph("after\r\nwindows\rand old mac breaks");
    EXPECT_GE(doc.PageCount(), 3);
    const QString path = Save(doc);

    EXPECT_EQ(PdfTextLines(path), lines + QStringList({ "after", "windows", "and old mac breaks" }));
    const std::vector<PdfWord> words = PdfWords(path);
    ExpectWithinMargins(words);
    // The last word stands on the last page, so no empty page was started after the text.
    EXPECT_EQ(words.back().page, doc.PageCount());
}

TEST_F(PdfTextLayoutTest, LongParagraphWrapsWithinMarginsAcrossPages)
{
    QStringList expected;
    for (int i = 1; i <= 2500; ++i)
        expected << QStringLiteral("w%1").arg(i, 4, 10, QLatin1Char('0'));
    PdfDocument doc;
    PdfTextLayout layout(doc);
    layout.WriteParagraph(expected.join(" "), { 10, false, false, false });
    const QString path = Save(doc);

    const std::vector<PdfWord> words = PdfWords(path);
    QStringList found;
    for (const PdfWord& w : words)
        found << w.text;
    // The words are compared in order, so one that is lost, repeated or cut in two at a line or
    // page break changes the list.
    EXPECT_EQ(found, expected);
    EXPECT_GE(doc.PageCount(), 2);
    EXPECT_EQ(words.back().page, doc.PageCount());
    ExpectWithinMargins(words);
    // Lines are filled: each line starts at the margin and the next line's
    // first word would not have fitted on it.
    double longestLine = 0;
    // A new line shows as a change of yMin between neighbouring words. The test is for inequality,
    // not for a greater value, because yMin drops back to the top at a page break. A line's right
    // end is recorded when the next line starts, so the last line, which may be short, does not
    // count.
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i].yMin != words[i - 1].yMin) {
            EXPECT_NEAR(words[i].xMin, PdfTextLayout::kMargin, 1.5);
            longestLine = std::max(longestLine, words[i - 1].xMax);
        }
    }
    // The 40 points leave room for one word of five characters that no longer fitted on the line.
    EXPECT_GT(longestLine, PdfDocument::kPageWidth - PdfTextLayout::kMargin - 40);
}

TEST_F(PdfTextLayoutTest, WordsWiderThanALineAreBroken)
{
    QString digits;
    for (int i = 0; i < 400; ++i)
        digits += QChar(u'0' + i % 10);
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    PdfDocument doc;
    PdfTextLayout layout(doc);
    layout.WriteParagraph(digits);
    // The 300 emoji form one word without a blank, each of two UTF-16 code units. A break chosen
    // by code units alone could fall in the middle of one.
    layout.WriteParagraph(emoji.repeated(300) + " end");
    const QString path = Save(doc);

    const QStringList lines = PdfTextLines(path);
    // Digits and emoji are each too wide for one line, so each paragraph takes at least two.
    ASSERT_GE(lines.size(), 4);
    // Joining the lines and dropping the blanks undoes the breaks. Only the first 400 characters
    // are compared, because the emoji paragraph follows them.
    EXPECT_EQ(lines.join("").remove(QRegularExpression("\\s")).left(digits.size()), digits);
    ExpectWithinMargins(PdfWords(path));
    // No surrogate pair was split: what poppler reads holds no replacement
    // characters.
    EXPECT_FALSE(lines.join("").contains(QChar(0xFFFD)));
}

TEST_F(PdfTextLayoutTest, CentredTitleFieldsAndTabs)
{
    PdfDocument doc;
    doc.SetTitle("Fablary");
    PdfTextLayout layout(doc);
    layout.WriteParagraph("Fablary", { 26, true, false, true });
    layout.WriteParagraph("Worlds", { 22, false, true, false });
    layout.WriteField("Name: ", "Arda");
    QStringList valueWords;
    for (int i = 1; i <= 60; ++i)
        valueWords << QStringLiteral("v%1").arg(i);
    layout.WriteField("Details: ", valueWords.join(" "));
    layout.WriteParagraph("col1\tcol2");
    layout.WriteParagraph("");
    layout.WriteParagraph("last");
    // This is where the next paragraph would begin, so it must lie below the last word written, as
    // checked further down.
    const double top = layout.Top();
    EXPECT_EQ(doc.FontSize(), 12); // the layout hands the font back as it found it
    EXPECT_FALSE(doc.Bold());
    const QString path = Save(doc);

    const std::vector<PdfWord> words = PdfWords(path);
    ExpectWithinMargins(words);
    ASSERT_GE(words.size(), 6u);
    EXPECT_EQ(words[0].text, "Fablary");
    // The middle of the title's box must fall on the middle of the page, 306 points from the left.
    EXPECT_NEAR((words[0].xMin + words[0].xMax) / 2, PdfDocument::kPageWidth / 2, 2);
    EXPECT_EQ(words[1].text, "Worlds");
    EXPECT_NEAR(words[1].xMin, PdfTextLayout::kMargin, 1.5);
    EXPECT_EQ(words[2].text, "Name:");
    EXPECT_EQ(words[3].text, "Arda");
    EXPECT_NEAR(words[2].yMin, words[3].yMin, 0.5); // label and value share the line
    EXPECT_GT(words[3].xMin, words[2].xMax);

    // The value flows on from the label and wraps back to the margin.
    auto at = [&](const QString& text) {
        // The whole word must match, so "v1" does not find "v10". Without a match the result is
        // the end iterator, which must not be dereferenced.
        return std::find_if(words.begin(), words.end(), [&](const PdfWord& w) { return w.text == text; });
    };
    ASSERT_NE(at("Details:"), words.end());
    ASSERT_NE(at("v60"), words.end());
    EXPECT_NEAR(at("v1")->yMin, at("Details:")->yMin, 0.5);
    EXPECT_GT(at("v60")->yMin, at("v1")->yMin);
    bool wrappedToMargin = false;
    // The search runs from v2 to v60 inclusive. v1 is left out because it follows the label on the
    // first line; a later word counts if it is both lower than v1 and at the left margin.
    for (auto it = at("v2"); it != at("v60") + 1; ++it)
        wrappedToMargin |= it->yMin > at("v1")->yMin && std::abs(it->xMin - PdfTextLayout::kMargin) < 1.5;
    EXPECT_TRUE(wrappedToMargin);

    // A tab is shown as blanks, more than one wide.
    ASSERT_NE(at("col2"), words.end());
    EXPECT_GT(at("col2")->xMin - at("col1")->xMax, 2 * doc.TextWidth(" "));
    // The empty paragraph keeps its line.
    const double lineGap = at("last")->yMin - at("col1")->yMin;
    // col1 comes straight after v60, so their distance is one line. With the empty paragraph
    // between, "last" must be two lines below col1: 30 points if one line is 15.
    EXPECT_NEAR(lineGap, 2 * (at("col1")->yMin - at("v60")->yMin), 1);
    EXPECT_GT(top, at("last")->yMax);

    const QString fonts = RunTool("pdffonts", { path });
    EXPECT_TRUE(fonts.contains("Bold")) << fonts.toStdString();
}

TEST_F(PdfTextLayoutTest, LabelAndValueShareTheLineInAnyScript)
{
    // Latin text and text of other scripts are drawn in different ways; a
    // value follows its label by the label's width either way.
    const QString han = QString::fromUtf8("\xE6\xBC\xA2\xE5\xAD\x97");
    const QString cyrillic = QString::fromUtf8("\xD0\x96\xD0\xB8\xD0\xB7\xD0\xBD\xD1\x8C");
    const struct {
        QString label;
        QString value;
    } cases[] = {
        { "Name: ", "Arda" },
        { "Name: ", han },
        { han + ": ", "Arda" },
        { han + ": ", han },
        { QString::fromUtf8("Caf\xC3\xA9: "), cyrillic },
    };
    PdfDocument doc;
    PdfTextLayout layout(doc);
    for (const auto& c : cases)
        layout.WriteField(c.label, c.value);
    // The blank that separates label from value belongs to the bold label, so its width is
    // measured in bold. Bold is then switched off again, since the document keeps the setting.
    const double labelBlank = [&] {
        doc.SetBold(true);
        const double width = doc.TextWidth(" ");
        doc.SetBold(false);
        return width;
    }();
    const QString path = PathFor("fields.pdf");
    doc.Save(path);

    const std::vector<PdfWord> words = PdfWords(path);
    // No label or value has a blank inside it, so each field gives exactly two words. The indexes
    // 2 * i and 2 * i + 1 below rely on that.
    ASSERT_EQ(words.size(), 2 * std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].label.toStdString() + cases[i].value.toStdString());
        const PdfWord& label = words[2 * i];
        const PdfWord& value = words[2 * i + 1];
        EXPECT_EQ(label.text, cases[i].label.trimmed());
        EXPECT_EQ(value.text, cases[i].value);
        EXPECT_NEAR(label.xMin, PdfTextLayout::kMargin, 1.5);
        EXPECT_NEAR(label.yMax, value.yMax, 1.5);
        // poppler's word boxes leave out the blank, so the gap between the two boxes should be
        // just that blank's width. A label measured differently from how it is drawn would move
        // the value away from it.
        EXPECT_NEAR(value.xMin - label.xMax, labelBlank, 1.5);
    }
}

TEST_F(PdfTextLayoutTest, CharactersWithoutAFontAreCountedOnceEach)
{
    // The expected counts hold only if no installed font can draw the character, which depends on
    // the machine, so the test is skipped where one can.
    if (SomeFontHas(kCharacterWithoutFont))
        GTEST_SKIP() << "an installed font has a glyph for U+1F680";
    const QString none = CharacterText(kCharacterWithoutFont);
    // Characters are counted, not code units: U+1F680 takes two units in UTF-16, yet three in a
    // row count as 3 and not 6. Measuring a word again to find its line breaks must not count it
    // again, and control characters, noncharacters and a lone surrogate do not count at all.
    const struct {
        const char* name;
        QString text;
        qint64 missing;
    } cases[] = {
        { "every script with a font",
            QString::fromUtf8(
                "caf\xC3\xA9 e\xCC\x81 \xE6\xBC\xA2\xE5\xAD\x97 \xE3\x81\x8B\xED\x95\x9C\xEA\xB5"
                "\xAD \xD7\xA9\xD7\x9C \xD9\x85\xD8\xB1 \xCE\xB1\xCE\xB2 \xD0\xB6"),
            0 },
        { "three in a row", none.repeated(3), 3 },
        { "apart, between line breaks and tabs", "a" + none + "\nb\t" + none + "\r\n\tc " + none + "\r", 3 },
        { "controls and what XML can not hold",
            QString("a\x01 b\x1F ") + QChar(0xFFFE) + QChar(0xFFFF) + QChar(0xD800) + "c", 0 },
        { "a word broken over many lines", none.repeated(300), 300 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfDocument doc;
        PdfTextLayout layout(doc);
        layout.WriteParagraph(c.text);
        EXPECT_EQ(doc.MissingGlyphCount(), c.missing);
    }

    // Label and value, in bold and plain, and paragraphs after each other add up.
    PdfDocument doc;
    PdfTextLayout layout(doc);
    layout.WriteField(none + ": ", none);
    layout.WriteParagraph(none, { 14, true, true, true });
    // The label, the value and the paragraph each hold the character once, which makes 3.
    EXPECT_EQ(doc.MissingGlyphCount(), 3);
}

} // namespace

namespace {

TEST_F(PdfTextLayoutTest, LineAndParagraphSeparatorsBreakTheLine)
{
    const QString ls(QChar::LineSeparator);
    const QString ps(QChar::ParagraphSeparator);
    const QString han = QString::fromUtf8("\xE6\xBC\xA2\xE5\xAD\x97");
    PdfDocument doc;
    PdfTextLayout layout(doc);
    layout.WriteParagraph("first" + ls + "second");
    layout.WriteParagraph("third" + ps + "fourth" + ls + ls + "fifth\nsixth");
    layout.WriteParagraph(han + ls + "after " + han, { 13, true, false, false });
    layout.WriteField("Name: ", "North" + ls + "South" + ps);
    layout.WriteParagraph(ls + "centred" + ls, { 14, false, false, true });
    const QString path = PathFor("separators.pdf");
    doc.Save(path);
    // Only lines with text are expected here. The empty line between two separators in a row, and
    // those that separators at the start or end of a text produce, have no entry.
    EXPECT_EQ(PdfTextLines(path),
        QStringList({ "first", "second", "third", "fourth", "fifth", "sixth", han, "after " + han,
            "Name: North", "South", "centred" }));
}

TEST_F(PdfTextLayoutTest, LinesMixingDirectionsAndScriptsStayWithinMargins)
{
    // Right-to-left words among left-to-right ones come out wider on a line
    // than measured alone; shaped scripts and fallback fonts differ too.
    const struct {
        const char* name;
        QStringList words;
    } cases[] = {
        { "Latin and Hebrew",
            { "hello", QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"), "world,",
                QString::fromUtf8("\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D"), "(x1)" } },
        { "Latin and Arabic",
            { "the", QString::fromUtf8("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"), "story",
                QString::fromUtf8("\xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85"),
                QString::fromUtf8("\xD9\xA1\xD9\xA2\xD9\xA3") } },
        { "Hebrew only",
            { QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"),
                QString::fromUtf8("\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D") } },
        { "Latin and Devanagari",
            { "word",
                QString::fromUtf8("\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87"),
                "text" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList words;
        // Stepping by 7 reaches every word of a case, since 7 shares no factor with list lengths
        // of 2, 3 or 5. Five words come in the order 0, 2, 4, 1, 3, which changes the neighbours
        // from those in the list.
        for (int i = 0; i < 1500; ++i)
            words << c.words[(i * 7) % c.words.size()];
        PdfDocument doc;
        PdfTextLayout layout(doc);
        layout.WriteParagraph(words.join(" "), { 11, false, false, false });
        // The field's first line has less room, because its label already takes up part of it, so
        // the value's first break is worked out from a different width than the later ones.
        layout.WriteField(words.mid(0, 2).join(" ") + ": ", words.mid(0, 300).join(" "), 14);
        layout.WriteParagraph(words.mid(0, 200).join(" "), { 24, true, false, true });
        const QString path = PathFor("mixed.pdf");
        doc.Save(path);
        ExpectWithinMargins(PdfWords(path));
    }
}

TEST_F(PdfTextLayoutTest, LongRunsReachQtInBoundedPieces)
{
    // Qt's layout of one text fails at some tens of megabytes; what the
    // layout hands the document stays short whatever the run holds.
    constexpr int length = 20000;
    // The runs differ in where they may be cut. The marks all belong to one letter and form a
    // single character for the reader, so a limit that held only between such characters would be
    // passed. The emoji are repeated length / 2 times because each takes two code units, which
    // again makes 20000.
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        { "letters", QString(length, u'x') },
        { "blanks before a word", QString(length, u' ') + "end" },
        { "a letter with marks", "a" + QString(length, QChar(0x0301)) },
        { "zero-width spaces", QString(length, QChar(0x200B)) },
        { "Hebrew letters", QString(length, QChar(0x05D0)) },
        { "emoji", QString::fromUtf8("\xF0\x9F\x98\x80").repeated(length / 2) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfDocument doc;
        PdfTextLayout layout(doc);
        layout.WriteField("Label: ", c.text);
        // The document keeps the length of the longest text it was asked to lay out, so one
        // oversized piece is enough to fail, whether it was measured or drawn. Nothing needs to be
        // saved for this.
        EXPECT_LE(doc.LongestTextLaidOut(), PdfTextLayout::kLongestPiece);
    }

    // Nothing of a long run is lost, and the line breaks fall where they
    // would for the run measured whole.
    QString digits;
    for (int i = 0; i < length; ++i)
        digits += QChar(u'0' + i % 10);
    PdfDocument doc;
    PdfTextLayout layout(doc);
    layout.WriteParagraph(digits);
    const QString path = PathFor("long.pdf");
    doc.Save(path);
    const QStringList lines = PdfTextLines(path);
    // The lines are joined without removing anything, so a digit lost or doubled where two pieces
    // meet, or a blank put in there, shows up.
    EXPECT_EQ(lines.join(""), digits);
    const qsizetype perLine = lines.first().size();
    // The digits are equally wide, so a full line holds the whole number of digits that fit,
    // rounded down: 468 points of room and digits of 7.6 points would give 61. The width is
    // measured after the layout has handed the font back, so it relies on the paragraph using that
    // same font.
    EXPECT_EQ(
        perLine, qsizetype((PdfDocument::kPageWidth - 2 * PdfTextLayout::kMargin) / doc.TextWidth("0")));
    // The last line holds what remains and may be shorter, so it is left out.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), perLine) << i;
    ExpectWithinMargins(PdfWords(path));
}

} // namespace
