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

// Line breaks of any platform and the Unicode line and paragraph separators
// become "\n", a tab becomes blanks and other control characters, which have
// nothing to show, are left out.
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
        } else if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            out += u'\n';
        } else if (c == u'\t') {
            out += QString(kTabWidth, u' ');
        } else if (c == u'\n' || c.unicode() >= 0x20) {
            out += c;
        }
    }
    return out;
}

// Where the part of a long run that starts at `start` ends: after at most
// kLongestPiece characters, between two characters when there is such a
// place, else at least not inside a surrogate pair.
qsizetype PartEnd(const QString& text, qsizetype start, qsizetype end)
{
    if (end - start <= PdfTextLayout::kLongestPiece) [[likely]]
        return end;
    const qsizetype limit = start + PdfTextLayout::kLongestPiece;
    // One character more than the part, so that the place after its last
    // one is judged with what follows.
    QTextBoundaryFinder graphemes(
        QTextBoundaryFinder::Grapheme, QStringView(text).mid(start, limit + 1 - start));
    graphemes.setPosition(limit - start);
    if (graphemes.isAtBoundary())
        return limit;
    const qsizetype before = graphemes.toPreviousBoundary();
    if (before > 0)
        return start + before;
    return text.at(limit).isLowSurrogate() && text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit;
}

} // namespace

void PdfTextLayout::Line::Add(Text&& blanks, Text&& text)
{
    width += blanks.width;
    width += text.width;
    contextual = contextual || blanks.contextual || text.contextual;
    units.push_back({ std::move(blanks), std::move(text) });
}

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

void PdfTextLayout::Append(Text& to, int run, const QString& text)
{
    const Run& from = (*mRuns)[size_t(run)];
    UseFont(from);
    const double width = mDocument.TextWidth(text);
    to.width += width;
    to.contextual = to.contextual || (from.contextual && PdfDocument::DependsOnNeighbours(text));
    AddPiece(to.pieces, { run, text, width });
}

void PdfTextLayout::AddPiece(std::vector<Piece>& pieces, const Piece& piece)
{
    // Text of the same run joins the last piece, so that a piece is drawn as
    // one string, up to the longest piece handed to the document.
    if (!pieces.empty() && pieces.back().run == piece.run
        && pieces.back().text.size() + piece.text.size() <= kLongestPiece) {
        pieces.back().text += piece.text;
        pieces.back().width += piece.width;
    } else {
        pieces.push_back(piece);
    }
}

std::vector<PdfTextLayout::Piece> PdfTextLayout::Drawn(const Line& line, size_t count)
{
    std::vector<Piece> pieces;
    for (size_t i = 0; i < count; ++i) {
        for (const Piece& piece : line.units[i].blanks.pieces)
            AddPiece(pieces, piece);
        for (const Piece& piece : line.units[i].text.pieces)
            AddPiece(pieces, piece);
    }
    if (line.contextual) {
        for (Piece& piece : pieces) {
            UseFont((*mRuns)[size_t(piece.run)]);
            piece.width = mDocument.TextWidth(piece.text);
        }
    }
    return pieces;
}

void PdfTextLayout::EmitLine(const std::vector<Piece>& pieces, double width)
{
    // A line that does not fit goes to a new page, unless the page is still
    // empty: a line taller than the page is drawn where it is.
    if (mTop + mLineHeight > kBottom + kTolerance && mTop > kMargin + kTolerance) {
        mDocument.NewPage();
        mTop = kMargin;
    }
    double x = kMargin;
    if (mCentered)
        x += std::max(0.0, (kLineWidth - width) / 2);
    const double baseline = mTop + mAscent;
    for (const Piece& piece : pieces) {
        UseFont((*mRuns)[size_t(piece.run)]);
        mDocument.DrawText(piece.text, x, baseline);
        x += piece.width;
    }
    mTop += mLineHeight;
}

void PdfTextLayout::Wrap(Line& line)
{
    auto widthOf = [](const std::vector<Piece>& pieces) {
        double width = 0;
        for (const Piece& piece : pieces)
            width += piece.width;
        return width;
    };
    size_t count = line.units.size();
    std::vector<Piece> pieces = Drawn(line, count);
    double width = line.contextual ? widthOf(pieces) : line.width;
    // Measured whole, a line can come out wider than its units added up (the
    // blanks of right-to-left text, for one). Units are taken off its end,
    // as many as the excess asks for by their own widths, until it fits; the
    // first unit stays, as a word wider than a line does.
    while (width > kLineWidth + kTolerance && count > 1) {
        double excess = width - kLineWidth;
        do {
            --count;
            excess -= line.units[count].blanks.width + line.units[count].text.width;
        } while (count > 1 && excess > kTolerance);
        pieces = Drawn(line, count);
        width = widthOf(pieces);
    }
    EmitLine(pieces, width);

    // What is left starts the next line, without the blanks before it.
    line.units.erase(line.units.begin(), line.units.begin() + std::ptrdiff_t(count));
    line.width = 0;
    line.contextual = false;
    if (!line.units.empty())
        line.units.front().blanks = {};
    for (const Unit& unit : line.units) {
        line.width += unit.blanks.width;
        line.width += unit.text.width;
        line.contextual = line.contextual || unit.blanks.contextual || unit.text.contextual;
    }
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
    for (Run& run : runs) {
        run.text = Prepared(run.text);
        run.contextual = PdfDocument::DependsOnNeighbours(run.text);
    }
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

    Line& line = mLine;
    line.units.clear(); // of a paragraph that an error ended
    line.width = 0;
    line.contextual = false;
    Text blanks; // blanks before the next word, kept only if it joins them on the line
    Text word; // the word being read; word characters of neighbouring runs with no blank between them stay
               // one word
    // The word being read is wider than a line: it is being put onto lines
    // as it is read.
    bool breaking = false;

    auto fits = [&line](const Text& before, const Text& text) {
        return line.width + before.width + text.width <= kLineWidth + kTolerance;
    };

    // Ends the line and any part of it that did not fit.
    auto endLine = [&] {
        do
            Wrap(line);
        while (!line.empty());
    };

    // Puts text onto the lines character by character (never inside one), as
    // far as each line holds.
    auto breakText = [&](int run, const QString& text) {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        qsizetype start = 0;
        for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
            Text one;
            Append(one, run, text.mid(start, end - start));
            while (!line.empty() && !fits({}, one))
                Wrap(line);
            line.Add({}, std::move(one));
            start = end;
        }
    };

    auto placeWord = [&] {
        // The blanks go when the word starts a line after a wrap, or when they
        // and the word are too wide together for an empty line.
        bool withBlanks = true;
        while (!line.empty() && !fits(blanks, word)) {
            Wrap(line);
            withBlanks = !line.empty();
        }
        if (withBlanks && !fits(blanks, word))
            withBlanks = false;
        if (fits(withBlanks ? blanks : Text {}, word)) {
            line.Add(withBlanks ? std::move(blanks) : Text {}, std::move(word));
        } else {
            for (const Piece& piece : word.pieces)
                breakText(piece.run, piece.text);
        }
        blanks = {};
        word = {};
    };

    auto endWord = [&] {
        if (!word.empty())
            placeWord();
        breaking = false;
    };

    // Blanks are the only places where a line may wrap. Runs without one are
    // read in parts of bounded length.
    for (int r = 0; r < int(runs.size()); ++r) {
        const QString& text = runs[size_t(r)].text;
        qsizetype i = 0;
        while (i < text.size()) {
            const QChar c = text.at(i);
            if (c == u'\n') {
                endWord();
                endLine();
                blanks = {};
                ++i;
                continue;
            }
            const bool blank = c == u' ';
            qsizetype end = i + 1;
            while (end < text.size() && text.at(end) != u'\n' && (text.at(end) == u' ') == blank)
                ++end;
            if (blank) {
                endWord();
                // Blanks wider than a line are left out whatever follows them.
                for (qsizetype partEnd; i < end && blanks.width <= kLineWidth + kTolerance; i = partEnd) {
                    partEnd = PartEnd(text, i, end);
                    Append(blanks, r, text.mid(i, partEnd - i));
                }
                i = end;
                continue;
            }
            for (qsizetype partEnd; i < end; i = partEnd) {
                partEnd = PartEnd(text, i, end);
                const QString part = text.mid(i, partEnd - i);
                if (breaking) {
                    breakText(r, part);
                    continue;
                }
                Append(word, r, part);
                // A word wider than any line is broken now, before the rest
                // of it is read.
                if (word.width > kLineWidth + kTolerance) {
                    placeWord();
                    breaking = true;
                }
            }
        }
    }
    endWord();
    endLine();
    mRuns = nullptr;
}

} // namespace zf
