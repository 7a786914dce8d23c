#pragma once

#include <QString>

#include <vector>

namespace zf {

class PdfDocument;

struct PdfTextStyle {
    double size = 12; // points
    bool bold = false;
    bool underline = false;
    bool centered = false;
};

// Flows paragraphs down the pages of a PDF document, top to bottom, within
// half-inch margins. Lines are wrapped at blanks; a word wider than a line is
// broken between characters; line breaks in the text (of any platform, and
// the Unicode line and paragraph separators) are kept and tabs are shown as
// blanks. A new page starts whenever the next line does not fit above the
// bottom margin. Text is drawn in the document's current font family; size,
// bold and underline come from the style.
class PdfTextLayout {
public:
    static constexpr double kMargin = 36; // half an inch, in points
    // The most characters the layout hands the document at once, to measure
    // or to draw: a longer run without a blank is taken in parts.
    static constexpr qsizetype kLongestPiece = 1000;

    // Starts at the top of the document's current page.
    explicit PdfTextLayout(PdfDocument& document);

    // One paragraph; an empty text gives one empty line.
    void WriteParagraph(const QString& text, const PdfTextStyle& style = {});

    // A "label: value" line: the label in bold, the value plain straight
    // after it, wrapped together like one paragraph. The label carries its own
    // trailing ": ".
    void WriteField(const QString& label, const QString& value, double size = 12);

    // Where the next line begins, in points from the top of the current page.
    double Top() const { return mTop; }

private:
    struct Run {
        QString text;
        bool bold;
        bool underline;
        bool contextual = false; // it holds text that depends on its neighbours
    };
    struct Piece {
        int run;
        QString text;
        double width;
    };
    // Pieces of text and the sum of their widths, each piece's width taken
    // once when it was added.
    struct Text {
        std::vector<Piece> pieces;
        double width = 0;
        // Some piece's width may change beside other text
        // (PdfDocument::DependsOnNeighbours).
        bool contextual = false;
        bool empty() const { return pieces.empty(); }
    };
    // What a line is made of: a word, or a character of a word broken over
    // lines, with the blanks before it, which are left out when it is moved
    // to the start of a line.
    struct Unit {
        Text blanks;
        Text text;
    };
    // A line is not measured again as a whole unless some of its text is
    // contextual.
    struct Line {
        std::vector<Unit> units;
        double width = 0; // the sum of the units' widths
        bool contextual = false;
        bool empty() const { return units.empty(); }
        void Add(Text&& blanks, Text&& text);
    };

    void WriteRuns(const std::vector<Run>& runs, double size, bool centered);
    void UseFont(const Run& run);
    void Append(Text& to, int run, const QString& text);
    // Adds a piece of known width to the pieces; the caller counts the width.
    static void AddPiece(std::vector<Piece>& pieces, const Piece& piece);
    // The first `count` units of the line as pieces to draw, with their
    // widths as drawn when the line is contextual.
    std::vector<Piece> Drawn(const Line& line, size_t count);
    // Draws a line's pieces, starting a new page first when it does not fit.
    void EmitLine(const std::vector<Piece>& pieces, double width);
    // Draws the line, or, when it is measured whole and is wider than the
    // margins, as many of its units as fit; the others stay in the line and
    // start the next one.
    void Wrap(Line& line);

    PdfDocument& mDocument;
    double mTop;
    // The paragraph being written.
    const std::vector<Run>* mRuns = nullptr;
    double mLineHeight = 0;
    double mAscent = 0;
    bool mCentered = false;
    // The line being filled; kept from paragraph to paragraph for its
    // storage.
    Line mLine;
};

} // namespace zf
