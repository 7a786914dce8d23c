#include "platform/pdf/PdfTextLayout.h"

#include "platform/pdf/PdfDocument.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace zf {

namespace {

constexpr double kLineWidth = PdfDocument::kPageWidth - 2 * PdfTextLayout::kMargin;
constexpr double kBottom = PdfDocument::kPageHeight - PdfTextLayout::kMargin;
// Widths are summed from separately measured pieces; this keeps rounding
// from pushing a line that fits exactly onto the next one.
constexpr double kTolerance = 1e-6;
constexpr int kTabWidth = 4;

// Line breaks of any platform become "\n", a tab becomes blanks and other
// control characters, which have nothing to show, are left out.
QString Prepared(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            out += u'\n';
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\t') {
            out += QString(kTabWidth, u' ');
        } else if (c == u'\n' || c.unicode() >= 0x20) {
            out += c;
        }
    }
    return out;
}

} // namespace

PdfTextLayout::PdfTextLayout(PdfDocument& document)
    : mDocument(document)
    , mTop(kMargin)
{
}

void PdfTextLayout::WriteParagraph(const QString& text, const PdfTextStyle& style)
{
    WriteRuns({ { text, style.bold, style.underline } }, style.size, style.centered);
}

void PdfTextLayout::WriteField(const QString& label, const QString& value, double size)
{
    WriteRuns({ { label, true, false }, { value, false, false } }, size, false);
}

void PdfTextLayout::UseFont(const Run& run)
{
    mDocument.SetBold(run.bold);
    mDocument.SetUnderline(run.underline);
}

void PdfTextLayout::Append(Line& line, int run, const QString& text)
{
    UseFont((*mRuns)[size_t(run)]);
    const double width = mDocument.TextWidth(text);
    line.width += width;
    AddPiece(line, { run, text, width });
}

void PdfTextLayout::AddPiece(Line& line, const Piece& piece)
{
    // Text of the same run joins the last piece, so that a piece is drawn as
    // one string.
    if (!line.pieces.empty() && line.pieces.back().run == piece.run) {
        line.pieces.back().text += piece.text;
        line.pieces.back().width += piece.width;
    } else {
        line.pieces.push_back(piece);
    }
}

void PdfTextLayout::EmitLine(const Line& line)
{
    // A line that does not fit goes to a new page, unless the page is still
    // empty: a line taller than the page is drawn where it is.
    if (mTop + mLineHeight > kBottom + kTolerance && mTop > kMargin + kTolerance) {
        mDocument.NewPage();
        mTop = kMargin;
    }
    if (!line.empty()) {
        double x = kMargin;
        if (mCentered)
            x += std::max(0.0, (kLineWidth - line.width) / 2);
        const double baseline = mTop + mAscent;
        for (const Piece& piece : line.pieces) {
            UseFont((*mRuns)[size_t(piece.run)]);
            mDocument.DrawText(piece.text, x, baseline);
            x += piece.width;
        }
    }
    mTop += mLineHeight;
}

void PdfTextLayout::WriteRuns(const std::vector<Run>& givenRuns, double size, bool centered)
{
    // The document's font is the caller's again afterwards.
    struct FontKeeper {
        PdfDocument& document;
        const bool bold = document.Bold();
        const bool underline = document.Underline();
        const double size = document.FontSize();
        ~FontKeeper()
        {
            document.SetBold(bold);
            document.SetUnderline(underline);
            document.SetFontSize(size);
        }
    } keeper { mDocument };

    std::vector<Run> runs = givenRuns;
    for (Run& run : runs)
        run.text = Prepared(run.text);
    mRuns = &runs;
    mCentered = centered;
    mDocument.SetFontSize(size);
    mLineHeight = 0;
    mAscent = 0;
    for (const Run& run : runs) {
        UseFont(run);
        mLineHeight = std::max(mLineHeight, mDocument.LineHeight());
        mAscent = std::max(mAscent, mDocument.TextAscent());
    }

    Line line;
    Line blanks; // blanks before the next word, kept only if it joins them on the line
    Line word; // the word being read; word characters of neighbouring runs with no blank between them stay
               // one word

    auto join = [](Line& to, const Line& more) {
        for (const Piece& piece : more.pieces)
            AddPiece(to, piece);
        to.width += more.width;
    };

    // Puts a word that does not fit on an empty line onto as many lines as it
    // needs, broken between characters (never inside one).
    auto breakWord = [&] {
        for (const Piece& piece : word.pieces) {
            QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, piece.text);
            qsizetype start = 0;
            for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
                const QString grapheme = piece.text.mid(start, end - start);
                Line one;
                Append(one, piece.run, grapheme);
                if (!line.empty() && line.width + one.width > kLineWidth + kTolerance) {
                    EmitLine(line);
                    line = std::move(one);
                } else {
                    join(line, one);
                }
                start = end;
            }
        }
    };

    auto placeWord = [&] {
        if (line.width + blanks.width + word.width <= kLineWidth + kTolerance) {
            join(line, blanks);
            join(line, word);
        } else {
            if (!line.empty()) {
                EmitLine(line);
                line.clear();
            }
            if (word.width <= kLineWidth + kTolerance)
                line = word;
            else
                breakWord();
        }
        blanks.clear();
        word.clear();
    };

    // Blanks are the only places where a line may wrap.
    for (int r = 0; r < int(runs.size()); ++r) {
        const QString& text = runs[size_t(r)].text;
        qsizetype i = 0;
        while (i < text.size()) {
            const QChar c = text.at(i);
            if (c == u'\n') {
                if (!word.empty())
                    placeWord();
                EmitLine(line);
                line.clear();
                blanks.clear();
                ++i;
                continue;
            }
            const bool blank = c == u' ';
            qsizetype end = i + 1;
            while (end < text.size() && text.at(end) != u'\n' && (text.at(end) == u' ') == blank)
                ++end;
            if (blank) {
                if (!word.empty())
                    placeWord();
                Append(blanks, r, text.mid(i, end - i));
            } else {
                Append(word, r, text.mid(i, end - i));
            }
            i = end;
        }
    }
    if (!word.empty())
        placeWord();
    EmitLine(line);
    mRuns = nullptr;
}

} // namespace zf
