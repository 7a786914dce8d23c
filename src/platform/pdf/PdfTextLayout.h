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
// broken between characters; line breaks in the text are kept and tabs are
// shown as blanks. A new page starts whenever the next line does not fit
// above the bottom margin. Text is drawn in the document's current font
// family; size, bold and underline come from the style.
class PdfTextLayout {
public:
    static constexpr double kMargin = 36; // half an inch, in points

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
    };
    struct Piece {
        int run;
        QString text;
        double width;
    };
    // Pieces of text and the sum of their widths, each piece's width taken
    // once when it was added: a line is never measured again as a whole.
    struct Line {
        std::vector<Piece> pieces;
        double width = 0;
        bool empty() const { return pieces.empty(); }
        void clear() { *this = {}; }
    };

    void WriteRuns(const std::vector<Run>& runs, double size, bool centered);
    void UseFont(const Run& run);
    void Append(Line& line, int run, const QString& text);
    // Adds a piece of known width to the line's pieces; the caller counts
    // the width into the line's.
    static void AddPiece(Line& line, const Piece& piece);
    void EmitLine(const Line& line);

    PdfDocument& mDocument;
    double mTop;
    // The paragraph being written.
    const std::vector<Run>* mRuns = nullptr;
    double mLineHeight = 0;
    double mAscent = 0;
    bool mCentered = false;
};

} // namespace zf
