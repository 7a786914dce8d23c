#pragma once

#include "platform/Errors.h"
#include "platform/FileReplacement.h"

#include <QString>

#include <memory>
#include <vector>

// A small writer of Word documents (DOCX, WordprocessingML): paragraphs with a
// style and an alignment, runs with size, bold and underline, page margins.
// The body is written into the package as it grows, so that a large document
// costs no more memory than a small one: only the last paragraph and a
// buffer of the body's XML are held. The package goes to a temporary file
// beside the target, which takes the target's place only when Save has
// written all of it.
namespace zf::WordDoc {

// Every failure of the writer, from a bad argument to a failed save.
class WordException : public Error {
public:
    explicit WordException(const QString& message)
        : Error(message)
    {
    }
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
    // file is given. Nothing is written until the body outgrows its buffer.
    static std::unique_ptr<Document> Create(const ReplacementTarget& target);

    // An unsaved document takes its temporary file with it.
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    Section* DefaultSection() { return &mSection; }

    // The paragraph styles every new document holds: "Normal" (the default),
    // "Title", "Subtitle", "Heading 1" and "Heading 2".
    std::vector<const ParagraphStyle*> ParagraphStyles() const;

    // A new paragraph at the end of the body; non-empty text becomes its
    // first run. The paragraph can be changed until the next one is appended
    // or the document is saved: then it is written out and the pointer is no
    // longer valid. Writing out may start the file, so this can raise
    // WordException as Save does; after any failure the document takes no
    // more paragraphs, and its temporary file is gone.
    Paragraph* AppendParagraph(const QString& text);

    // How much of the body's XML is gathered before it is written into the
    // package, in bytes.
    void SetBodyBufferSize(qsizetype bytes) { mBodyBufferSize = bytes; }

    // Writes the rest of the package and puts it in the target's place; a
    // failed save leaves the target as it was and no temporary file. A
    // document is saved once. Raises WordException.
    void Save();

    // The WordprocessingML of the styles, as saved.
    QByteArray StylesXml() const;

private:
    class Package;
    enum class State { Writing, Saved, Failed };

    explicit Document(ReplacementTarget target);
    void CheckWritable() const;
    void CloseOpenParagraph();
    void WriteBody();
    template <typename Step> void Guarded(const Step& step);

    ReplacementTarget mTarget;
    QString mFilePath;
    Section mSection;
    std::vector<std::unique_ptr<ParagraphStyle>> mStyles;
    std::unique_ptr<Paragraph> mOpenParagraph;
    QByteArray mBody; // written out, not yet in the package
    qsizetype mBodyBufferSize = 1 << 20;
    std::unique_ptr<Package> mPackage; // started when the body is first written
    State mState = State::Writing;
};

// Text as WordprocessingML run content: XML-escaped, characters that XML 1.0
// forbids dropped, line breaks (LF, CRLF, CR, U+2028, U+2029) as <w:br/>, tabs
// as <w:tab/>.
QByteArray RunContentXml(const QString& text);

} // namespace zf::WordDoc
