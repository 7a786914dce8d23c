#include "platform/pdf/PdfDocument.h"

#include "platform/DeviceWrite.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPageSize>
#include <QPdfWriter>
#include <QRawFont>
#include <QRegularExpression>
#include <QSaveFile>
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

QString NativeAbsolute(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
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
    // No ligatures where a script does not need them: a reader that copies or
    // searches the text then finds "fi", not the one character of its ligature.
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

double PdfDocument::TextWidth(const QString& text) const
{
    // Longer texts are seldom measured twice.
    constexpr qsizetype kWordLength = 24;
    constexpr qsizetype kMostWords = 50000;
    Face& face = CurrentFace();
    if (text.size() > kWordLength)
        return face.metrics.horizontalAdvance(text) / mScale;
    auto known = face.wordWidths.constFind(text);
    if (known == face.wordWidths.cend()) {
        if (face.wordWidths.size() >= kMostWords)
            face.wordWidths.clear();
        known = face.wordWidths.insert(text, face.metrics.horizontalAdvance(text));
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
    // Text of Latin-1 characters that the font has needs no look at its
    // glyphs: none can be missing. Such text, most text of most stories, is
    // drawn straight away, which saves laying it out a second time.
    const bool surelyDrawable = std::all_of(text.cbegin(), text.cend(),
        [&face](QChar c) { return c.unicode() <= 0xFF && face.drawable[c.unicode()]; });
    if (surelyDrawable) {
        mPainter.drawText(QPointF(x * mScale, y * mScale), text);
        return;
    }

    // Laid out here, as QPainter::drawText would lay it out, so that the
    // glyphs it draws can be seen: glyph 0 is the empty box of a character
    // that neither the font nor any fallback font has.
    QTextLayout layout(text, face.font, mWriter.get());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(mPainter.layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(kPageWidth * mScale);
    layout.endLayout();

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

void PdfDocument::Save(const QString& path)
{
    CheckOpen("Unable to save");
    mWriter->setTitle(mTitle);
    if (!mPainter.end())
        throw PdfException(QStringLiteral("Unable to finish the PDF document."));
    mBuffer.close();
    const QByteArray pdf = WithDocumentInfo(mBuffer.data(), { mTitle, mAuthor, mSubject });

    // Unbuffered, so that a failing write is seen here and not in commit().
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw IOException(
            QStringLiteral("Unable to create the file %1: %2").arg(NativeAbsolute(path), file.errorString()));
    if (WriteAll(file, pdf.constData(), pdf.size()) != pdf.size() || !file.commit())
        throw IOException(
            QStringLiteral("Unable to write the file %1: %2").arg(NativeAbsolute(path), file.errorString()));
}

} // namespace zf
