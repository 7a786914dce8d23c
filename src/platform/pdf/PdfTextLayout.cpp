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

enum class TokenKind { Word, Space, Break };

struct Token {
    TokenKind kind;
    int run;
    QString text;
};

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

double PdfTextLayout::Width(const Line& line)
{
    double width = 0;
    for (const Piece& piece : line) {
        UseFont((*mRuns)[size_t(piece.run)]);
        width += mDocument.TextWidth(piece.text);
    }
    return width;
}

namespace {

// Adds text to a line, joining it to the last piece when it is of the same run
// so that a piece is measured and drawn as one string.
template <typename Line> void Append(Line& line, int run, const QString& text)
{
    if (!line.empty() && line.back().run == run)
        line.back().text += text;
    else
        line.push_back({ run, text });
}

template <typename Line> void AppendAll(Line& line, const Line& more)
{
    for (const auto& piece : more)
        Append(line, piece.run, piece.text);
}

} // namespace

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
            x += std::max(0.0, (kLineWidth - Width(line)) / 2);
        const double baseline = mTop + mAscent;
        for (const Piece& piece : line) {
            UseFont((*mRuns)[size_t(piece.run)]);
            mDocument.DrawText(piece.text, x, baseline);
            x += mDocument.TextWidth(piece.text);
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

    // Blanks are the only places where a line may wrap; word characters of
    // neighbouring runs with no blank between them stay one word.
    std::vector<Token> tokens;
    for (int r = 0; r < int(runs.size()); ++r) {
        for (const QChar c : runs[size_t(r)].text) {
            const TokenKind kind = c == u'\n' ? TokenKind::Break
                : c == u' '                   ? TokenKind::Space
                                              : TokenKind::Word;
            if (kind != TokenKind::Break && !tokens.empty() && tokens.back().kind == kind
                && tokens.back().run == r)
                tokens.back().text += c;
            else
                tokens.push_back({ kind, r, kind == TokenKind::Break ? QString() : QString(c) });
        }
    }

    Line line;
    Line blanks; // blanks before the next word, kept only if it joins them on the line

    // Puts a word that does not fit on an empty line onto as many lines as it
    // needs, broken between characters (never inside one).
    auto breakWord = [&](const Line& word) {
        for (const Piece& piece : word) {
            QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, piece.text);
            qsizetype start = 0;
            for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
                Line candidate = line;
                Append(candidate, piece.run, piece.text.mid(start, end - start));
                if (!line.empty() && Width(candidate) > kLineWidth + kTolerance) {
                    EmitLine(line);
                    line.clear();
                    Append(line, piece.run, piece.text.mid(start, end - start));
                } else {
                    line = std::move(candidate);
                }
                start = end;
            }
        }
    };

    auto placeWord = [&](const Line& word) {
        Line candidate = line;
        AppendAll(candidate, blanks);
        AppendAll(candidate, word);
        blanks.clear();
        if (Width(candidate) <= kLineWidth + kTolerance) {
            line = std::move(candidate);
            return;
        }
        if (!line.empty()) {
            EmitLine(line);
            line.clear();
        }
        if (Width(word) <= kLineWidth + kTolerance)
            line = word;
        else
            breakWord(word);
    };

    Line word;
    for (const Token& token : tokens) {
        if (token.kind == TokenKind::Word) {
            Append(word, token.run, token.text);
            continue;
        }
        if (!word.empty()) {
            placeWord(word);
            word.clear();
        }
        if (token.kind == TokenKind::Space) {
            Append(blanks, token.run, token.text);
        } else {
            EmitLine(line);
            line.clear();
            blanks.clear();
        }
    }
    if (!word.empty())
        placeWord(word);
    EmitLine(line);
    mRuns = nullptr;
}

} // namespace zf
