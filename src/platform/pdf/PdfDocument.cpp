#include "platform/pdf/PdfDocument.h"

#include "platform/FileReplacement.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPageSize>
#include <QPdfWriter>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextCharFormat>
#include <QTextLayout>

#include <algorithm>

namespace zf {

namespace {

constexpr double kPointsPerInch = 72;

// A PDF text string that holds any text: UTF-16BE with its byte order mark,
// written in hexadecimal.
QByteArray PdfTextString(const QString& text)
{
    QByteArray utf16("\xFE\xFF", 2);
    for (const QChar c : text) {
        utf16 += char(c.unicode() >> 8);
        utf16 += char(c.unicode() & 0xFF);
    }
    return '<' + utf16.toHex() + '>';
}

struct DocumentInfo {
    QString title;
    QString author;
    QString subject;
};

// Qt's PDF writer puts only the title and creator into the document
// information, and writes it when painting begins, before the title is
// known: the title set later would be lost too. The information is added
// the way PDF provides for
// changing a finished file: an incremental update appended to it, holding a
// new version of the information dictionary and a cross-reference section
// for that one object, whose trailer points back to the previous one.
QByteArray WithDocumentInfo(QByteArray pdf, const DocumentInfo& info)
{
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    const qsizetype trailerStart = startxref < 0 ? -1 : pdf.lastIndexOf("trailer", startxref);
    if (trailerStart < 0)
        throw PdfException(QStringLiteral("Unable to finish the PDF document: its trailer was not found."));
    const QString trailer = QString::fromLatin1(pdf.mid(trailerStart, startxref - trailerStart));
    const QString tail = QString::fromLatin1(pdf.mid(startxref));

    const auto size = QRegularExpression(QStringLiteral(R"(/Size\s+(\d+))")).match(trailer);
    const auto root = QRegularExpression(QStringLiteral(R"(/Root\s+(\d+\s+\d+\s+R))")).match(trailer);
    const auto infoRef = QRegularExpression(QStringLiteral(R"(/Info\s+(\d+)\s+(\d+)\s+R)")).match(trailer);
    const auto id = QRegularExpression(QStringLiteral(R"(/ID\s*(\[[^\]]*\]))")).match(trailer);
    const auto previous = QRegularExpression(QStringLiteral(R"(^startxref\s+(\d+))")).match(tail);
    if (!size.hasMatch() || !root.hasMatch() || !previous.hasMatch())
        throw PdfException(
            QStringLiteral("Unable to finish the PDF document: its trailer could not be read."));

    // The update replaces the old dictionary's object when there is one, else
    // it adds an object after the last.
    qint64 objectNumber = size.captured(1).toLongLong();
    qint64 generation = 0;
    qint64 newSize = objectNumber + 1;
    if (infoRef.hasMatch()) {
        objectNumber = infoRef.captured(1).toLongLong();
        generation = infoRef.captured(2).toLongLong();
        newSize = size.captured(1).toLongLong();
    }

    QByteArray dict = "<<";
    if (!info.title.isEmpty())
        dict += "\n/Title " + PdfTextString(info.title);
    if (!info.author.isEmpty())
        dict += "\n/Author " + PdfTextString(info.author);
    if (!info.subject.isEmpty())
        dict += "\n/Subject " + PdfTextString(info.subject);
    dict += "\n/Producer " + PdfTextString(QStringLiteral("Qt " QT_VERSION_STR));
    dict += "\n/CreationDate (D:"
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "Z)";
    dict += "\n>>";

    if (!pdf.endsWith('\n'))
        pdf += '\n';
    const qint64 objectOffset = pdf.size();
    pdf += QByteArray::number(objectNumber) + ' ' + QByteArray::number(generation) + " obj\n" + dict
        + "\nendobj\n";
    const qint64 xrefOffset = pdf.size();
    pdf += "xref\n" + QByteArray::number(objectNumber) + " 1\n";
    pdf += QByteArray::number(objectOffset).rightJustified(10, '0') + ' '
        + QByteArray::number(generation).rightJustified(5, '0') + " n \n";
    pdf += "trailer\n<<\n/Size " + QByteArray::number(newSize) + "\n/Root " + root.captured(1).toLatin1()
        + "\n/Info " + QByteArray::number(objectNumber) + ' ' + QByteArray::number(generation) + " R";
    if (id.hasMatch())
        pdf += "\n/ID " + id.captured(1).toLatin1();
    pdf += "\n/Prev " + previous.captured(1).toLatin1() + "\n>>\nstartxref\n" + QByteArray::number(xrefOffset)
        + "\n%%EOF\n";
    return pdf;
}

// Scripts whose letters stand alone whatever their neighbours: shaping them
// would only add ligatures, which a reader who copies or searches the text
// finds as one character (U+FB01 for "fi").
bool DrawnUnshaped(QChar::Script script)
{
    switch (script) {
    case QChar::Script_Unknown: // unassigned, private use and noncharacters
    case QChar::Script_Common:
    case QChar::Script_Inherited:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
        return true;
    default:
        return false;
    }
}

// The parts of a text in scripts that are shaped. Qt shapes a script only
// when the font asks for shaping or when Qt counts the script among those
// that need it, a list without Arabic, Mongolian, Tibetan, Myanmar and more:
// the font here asks for none, and these parts ask for it. Blanks, digits,
// punctuation and combining marks belong to the script before them (to the
// one after them at the start), so that marks and joining characters are
// shaped with their letters.
QList<QTextLayout::FormatRange> ShapedRanges(const QString& text)
{
    QList<QTextLayout::FormatRange> ranges;
    QTextCharFormat shaped;
    shaped.setFontStyleStrategy(QFont::PreferDefault);
    qsizetype start = -1; // of the shaped part being read
    bool some = false; // a letter of some script was seen
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text.at(i).unicode();
        qsizetype length = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            length = 2;
        }
        const QChar::Script script = QChar::script(c);
        if (script != QChar::Script_Common && script != QChar::Script_Inherited) {
            const bool shape = !DrawnUnshaped(script);
            if (shape && start < 0)
                start = some ? i : 0;
            else if (!shape && start >= 0) {
                ranges.append({ int(start), int(i - start), shaped });
                start = -1;
            }
            some = true;
        }
        i += length;
    }
    if (start >= 0)
        ranges.append({ int(start), int(text.size() - start), shaped });
    return ranges;
}

// Lays text out as one line, from left to right, the way DrawText draws it.
QTextLine LayOutOneLine(QTextLayout& layout, double width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    const QList<QTextLayout::FormatRange> shaped = ShapedRanges(layout.text());
    if (!shaped.isEmpty())
        layout.setFormats(shaped);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(width);
    layout.endLayout();
    return line;
}

} // namespace

PdfDocument::PdfDocument()
{
    if (!mBuffer.open(QIODevice::WriteOnly))
        throw PdfException(QStringLiteral("Unable to start the PDF document: ") + mBuffer.errorString());
    mWriter = std::make_unique<QPdfWriter>(&mBuffer);
    if (!mWriter->setPageSize(QPageSize(QPageSize::Letter))
        || !mWriter->setPageMargins(QMarginsF(0, 0, 0, 0)))
        throw PdfException(QStringLiteral("Unable to set the page size of the PDF document."));
    if (!mPainter.begin(mWriter.get()))
        throw PdfException(QStringLiteral("Unable to start the PDF document."));
    mScale = mWriter->resolution() / kPointsPerInch;
    mFont.setPointSizeF(12);
    // Unshaped unless a part of the text asks for shaping (see ShapedRanges).
    mFont.setStyleStrategy(QFont::PreferNoShaping);
}

PdfDocument::~PdfDocument() = default;

void PdfDocument::CheckOpen(const char* action) const
{
    if (!mPainter.isActive())
        throw PdfException(
            QString::fromLatin1(action) + QStringLiteral(": the PDF document is already saved."));
}

void PdfDocument::SetFontName(const QString& family)
{
    if (family == mFont.family())
        return;
    mFont.setFamily(family);
    mFace = nullptr;
}

void PdfDocument::SetFontSize(double points)
{
    if (!(points > 0))
        throw PdfException(QStringLiteral("Unable to set the font size %1.").arg(points));
    if (points == mFont.pointSizeF())
        return;
    mFont.setPointSizeF(points);
    mFace = nullptr;
}

void PdfDocument::SetBold(bool bold)
{
    if (bold == mFont.bold())
        return;
    mFont.setBold(bold);
    mFace = nullptr;
}

void PdfDocument::SetUnderline(bool underline)
{
    if (underline == mFont.underline())
        return;
    mFont.setUnderline(underline);
    mFace = nullptr;
}

PdfDocument::Face& PdfDocument::CurrentFace() const
{
    if (!mFace) {
        std::unique_ptr<Face>& face
            = mFaces[{ mFont.family(), mFont.pointSizeF(), mFont.bold(), mFont.underline() }];
        if (!face) {
            const QFont font(mFont, mWriter.get());
            face = std::make_unique<Face>(Face { font, QFontMetricsF(font, mWriter.get()), {}, {} });
            // The font itself, without its fallbacks, which are costly to load.
            const QRawFont raw = QRawFont::fromFont(font);
            for (char16_t c = 0x20; c <= 0xFF; ++c)
                face->drawable[c] = (c < 0x7F || c >= 0xA0) && raw.supportsCharacter(QChar(c));
        }
        mFace = face.get();
    }
    return *mFace;
}

bool PdfDocument::DrawnPlainly(const Face& face, const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(),
        [&face](QChar c) { return c.unicode() <= 0xFF && face.drawable[c.unicode()]; });
}

bool PdfDocument::DependsOnNeighbours(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x370) // Latin, its marks and the IPA
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        switch (QChar::script(c)) {
        case QChar::Script_Unknown:
        case QChar::Script_Common:
        case QChar::Script_Inherited:
        case QChar::Script_Latin:
        case QChar::Script_Greek:
        case QChar::Script_Cyrillic:
            break;
        default:
            return true;
        }
        switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
        case QChar::DirFSI:
            return true;
        default:
            break;
        }
    }
    return false;
}

double PdfDocument::MeasuredWidth(const Face& face, const QString& text) const
{
    mLongestText = std::max(mLongestText, text.size());
    if (DrawnPlainly(face, text))
        return face.metrics.horizontalAdvance(text);
    QTextLayout layout(text, face.font, mWriter.get());
    return LayOutOneLine(layout, kPageWidth * mScale).horizontalAdvance();
}

double PdfDocument::TextWidth(const QString& text) const
{
    // Longer texts are seldom measured twice.
    constexpr qsizetype kWordLength = 24;
    constexpr qsizetype kMostWords = 50000;
    Face& face = CurrentFace();
    if (text.size() > kWordLength)
        return MeasuredWidth(face, text) / mScale;
    auto known = face.wordWidths.constFind(text);
    if (known == face.wordWidths.cend()) {
        if (face.wordWidths.size() >= kMostWords)
            face.wordWidths.clear();
        known = face.wordWidths.insert(text, MeasuredWidth(face, text));
    }
    return *known / mScale;
}

double PdfDocument::LineHeight() const
{
    return CurrentFace().metrics.lineSpacing() / mScale;
}

double PdfDocument::TextAscent() const
{
    return CurrentFace().metrics.ascent() / mScale;
}

void PdfDocument::DrawText(const QString& text, double x, double y)
{
    CheckOpen("Unable to draw text");
    if (text.isEmpty())
        return;
    const Face& face = CurrentFace();
    if (mPainterFace != &face) {
        mPainter.setFont(face.font);
        mPainterFace = &face;
    }
    mLongestText = std::max(mLongestText, text.size());
    // Text of Latin-1 characters that the font has needs no look at its
    // glyphs: none can be missing. Such text, most text of most stories, is
    // drawn straight away, which saves laying it out a second time.
    if (DrawnPlainly(face, text)) {
        mPainter.drawText(QPointF(x * mScale, y * mScale), text);
        return;
    }

    // Laid out here, as QPainter::drawText would lay it out, so that the
    // glyphs it draws can be seen: glyph 0 is the empty box of a character
    // that neither the font nor any fallback font has.
    QTextLayout layout(text, face.font, mWriter.get());
    const QTextLine line = LayOutOneLine(layout, kPageWidth * mScale);

    for (const QGlyphRun& run : layout.glyphRuns())
        for (const quint32 glyph : run.glyphIndexes())
            if (glyph == 0)
                ++mMissingGlyphCount;

    // The baseline at y, as drawText puts it.
    layout.draw(&mPainter, QPointF(x * mScale, y * mScale - line.ascent()));
}

void PdfDocument::NewPage()
{
    CheckOpen("Unable to start a new page");
    if (!mWriter->newPage())
        throw PdfException(QStringLiteral("Unable to start a new page of the PDF document."));
    ++mPageCount;
}

void PdfDocument::Save(const ReplacementTarget& target)
{
    CheckOpen("Unable to save");
    mWriter->setTitle(mTitle);
    if (!mPainter.end())
        throw PdfException(QStringLiteral("Unable to finish the PDF document."));
    mBuffer.close();
    const QByteArray pdf = WithDocumentInfo(mBuffer.data(), { mTitle, mAuthor, mSubject });

    ReplacementFile file(target);
    file.Open();
    file.Write(pdf);
    file.Commit();
}

} // namespace zf
