#pragma once

#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

// A small writer of Word documents (DOCX, WordprocessingML): paragraphs with a
// style and an alignment, runs with size, bold and underline, page margins.
// It holds the whole document in memory; the file is written only by Save.
namespace zf::WordDoc {

// Every failure of the writer, from a bad argument to a failed save.
class WordException : public std::runtime_error {
public:
    explicit WordException(const QString& message)
        : std::runtime_error(message.toStdString())
        , mMessage(message)
    {
    }
    const QString& Message() const { return mMessage; }

private:
    QString mMessage;
};

enum class Unit { Twips = 0, Inches = 1, Points = 2 };
enum class Alignment { Left = 0, Center = 1, Right = 2, Justify = 3 };

class ParagraphStyle {
public:
    ParagraphStyle(QString styleId, QString name)
        : mStyleId(std::move(styleId))
        , mName(std::move(name))
    {
    }
    // The name a user sees in Word ("Heading 1").
    const QString& Name() const { return mName; }
    const QString& StyleId() const { return mStyleId; }

private:
    QString mStyleId;
    QString mName;
};

class Run {
public:
    explicit Run(QString text)
        : mText(std::move(text))
    {
    }

    const QString& Text() const { return mText; }

    // In points, 1 to 819 (Word keeps half-points up to 1638).
    void SetFontSize(int points);
    int FontSize() const { return mFontSize; } // 0: the style's size
    void SetBold(bool bold) { mBold = bold; }
    bool Bold() const { return mBold; }
    void SetUnderline(bool underline) { mUnderline = underline; }
    bool Underline() const { return mUnderline; }

private:
    QString mText;
    int mFontSize = 0;
    bool mBold = false;
    bool mUnderline = false;
};

class Paragraph {
public:
    // A style of the same document, or null for the default one.
    void SetStyle(const ParagraphStyle* style) { mStyle = style; }
    const ParagraphStyle* Style() const { return mStyle; }
    void SetAlignment(Alignment alignment) { mAlignment = alignment; }
    Alignment ParagraphAlignment() const { return mAlignment; }

    // The run at that index, or null when there is none (a paragraph made
    // with empty text has no run until one is appended).
    WordDoc::Run* Run(int index) const;
    WordDoc::Run* AppendRun(const QString& text);
    int RunCount() const { return int(mRuns.size()); }

private:
    const ParagraphStyle* mStyle = nullptr;
    Alignment mAlignment = Alignment::Left;
    std::vector<std::unique_ptr<WordDoc::Run>> mRuns;
};

// The page set-up of the document's one section: US Letter, portrait.
class Section {
public:
    void SetPageMarginLeft(Unit unit, double value);
    void SetPageMarginRight(Unit unit, double value);
    void SetPageMarginTop(Unit unit, double value);
    void SetPageMarginBottom(Unit unit, double value);

    // In twips (1/1440 inch).
    int MarginLeft() const { return mLeft; }
    int MarginRight() const { return mRight; }
    int MarginTop() const { return mTop; }
    int MarginBottom() const { return mBottom; }

private:
    int mLeft = 1440;
    int mRight = 1440;
    int mTop = 1440;
    int mBottom = 1440;
};

class Document {
public:
    // A new, empty document bound to the file that Save writes; null when no
    // file is given.
    static std::unique_ptr<Document> Create(const QString& filePath);

    Section* DefaultSection() { return &mSection; }

    // The paragraph styles every new document holds: "Normal" (the default),
    // "Title", "Subtitle", "Heading 1" and "Heading 2".
    std::vector<const ParagraphStyle*> ParagraphStyles() const;

    // A new paragraph at the end of the body; non-empty text becomes its first run.
    Paragraph* AppendParagraph(const QString& text);
    const std::vector<std::unique_ptr<Paragraph>>& Paragraphs() const { return mParagraphs; }

    // Writes the whole package to a temporary file beside the target and puts
    // it in the target's place only when it is complete; a failed save leaves
    // the target as it was. Raises WordException.
    void Save() const;

    const QString& FilePath() const { return mFilePath; }

    // The WordprocessingML of the body and of the styles, as saved.
    QByteArray DocumentXml() const;
    QByteArray StylesXml() const;

private:
    explicit Document(QString filePath);

    QString mFilePath;
    Section mSection;
    std::vector<std::unique_ptr<ParagraphStyle>> mStyles;
    std::vector<std::unique_ptr<Paragraph>> mParagraphs;
};

// Text as WordprocessingML run content: XML-escaped, characters that XML 1.0
// forbids dropped, line breaks (LF, CRLF, CR) as <w:br/>, tabs as <w:tab/>.
QByteArray RunContentXml(const QString& text);

} // namespace zf::WordDoc
