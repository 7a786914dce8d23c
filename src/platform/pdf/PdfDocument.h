#pragma once

#include "platform/Errors.h"
#include "platform/FileReplacement.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QString>

#include <bitset>
#include <map>
#include <memory>
#include <tuple>

class QPdfWriter;

namespace zf {

// A failure of the PDF writer itself; file errors of Save() are IOException.
class PdfException : public Error {
public:
    explicit PdfException(const QString& message)
        : Error(message)
    {
    }
};

// A PDF document of US Letter pages and the graphics surface that draws on
// its current page. Positions and sizes are in points (1/72 inch), measured
// from the top left corner of the page. The document is built in memory and
// reaches the disk only in Save(), as a whole.
class PdfDocument {
public:
    static constexpr double kPageWidth = 612;
    static constexpr double kPageHeight = 792;

    // Starts with one empty page and a 12 point plain font of the default
    // family. Raises PdfException when the document cannot be started.
    PdfDocument();
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // Document information.
    void SetTitle(const QString& title) { mTitle = title; }
    void SetAuthor(const QString& author) { mAuthor = author; }
    void SetSubject(const QString& subject) { mSubject = subject; }
    const QString& Title() const { return mTitle; }

    int PageCount() const { return mPageCount; }

    // The font of the text drawn and measured from now on. A family that is
    // not installed is replaced by the closest one the system has; a size
    // that is not above 0 raises PdfException.
    void SetFontName(const QString& family);
    void SetFontSize(double points);
    void SetBold(bool bold);
    void SetUnderline(bool underline);
    double FontSize() const { return mFont.pointSizeF(); }
    bool Bold() const { return mFont.bold(); }
    bool Underline() const { return mFont.underline(); }

    // Measures of the current font, in points: the advance of a text as
    // DrawText draws it, the distance from one line to the next and the
    // height above the baseline.
    double TextWidth(const QString& text) const;
    double LineHeight() const;
    double TextAscent() const;

    // True when the text holds characters whose width on a line can differ
    // from their width measured alone: right-to-left text, whose blanks take
    // the width of its own script's font, and scripts other than Latin, Greek
    // and Cyrillic, which are shaped or drawn from fallback fonts. A line
    // holding such text is measured as a whole.
    static bool DependsOnNeighbours(QStringView text);

    // Draws text on the current page with its baseline at y. The text is laid
    // out as one line, as it is, from left to right; right-to-left runs in it
    // are reordered. Scripts whose letters join or combine (Arabic, the Indic
    // scripts and most others) are shaped; Latin, Greek, Cyrillic and the CJK
    // ideographs and kana are not, so that no ligature stands for two
    // letters.
    void DrawText(const QString& text, double x, double y);

    // The most characters handed to Qt's text layout at once so far, to be
    // measured or drawn. Qt cannot lay out a text of any length in one go
    // (tens of megabytes crash it), so callers hand texts over in pieces.
    qsizetype LongestTextLaidOut() const { return mLongestText; }

    // How many characters drawn so far no installed font has a glyph for:
    // each shows as an empty box. A character of two UTF-16 units counts
    // once; what draws nothing (a control character) does not count.
    qint64 MissingGlyphCount() const { return mMissingGlyphCount; }

    // Ends the current page and starts the next one.
    void NewPage();

    // Finishes the document and writes it to the file, through a temporary
    // file beside it that replaces the target only once it is complete. The
    // document can be saved once; a failure leaves nothing at the target.
    void Save(const ReplacementTarget& target);

private:
    // A font as the writer resolves it, with its measures. A QFont changed in
    // place looks its font engines up again, which costs more than laying out
    // a short text, so each combination of family, size and weight used is
    // resolved once and kept. Texts up to a word's length are measured once
    // per face: words recur, lines do not.
    struct Face {
        QFont font; // at the writer's resolution
        QFontMetricsF metrics;
        QHash<QString, double> wordWidths; // device units
        // Per Latin-1 character: the font has a glyph for it.
        std::bitset<256> drawable;
    };
    using FaceKey = std::tuple<QString, double, bool, bool>;

    void CheckOpen(const char* action) const;
    Face& CurrentFace() const;
    // Text of Latin-1 characters that the face has: drawn straight away and
    // measured by the font's metrics, without a layout of its own.
    static bool DrawnPlainly(const Face& face, const QString& text);
    // The width of text as DrawText draws it, in device units.
    double MeasuredWidth(const Face& face, const QString& text) const;

    QBuffer mBuffer;
    std::unique_ptr<QPdfWriter> mWriter;
    QPainter mPainter;
    QFont mFont;
    mutable std::map<FaceKey, std::unique_ptr<Face>> mFaces;
    mutable Face* mFace = nullptr; // the face of mFont; null when it changed
    const Face* mPainterFace = nullptr; // the face the painter draws with
    double mScale = 1; // device units per point
    int mPageCount = 1;
    qint64 mMissingGlyphCount = 0;
    mutable qsizetype mLongestText = 0;
    QString mTitle;
    QString mAuthor;
    QString mSubject;
};

} // namespace zf
