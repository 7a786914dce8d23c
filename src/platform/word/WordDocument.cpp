/*
 * Turns paragraphs and runs into WordprocessingML and streams it through minizip into a new file
 * that replaces the target at the end. AppendParagraph serialises the previous paragraph into
 * mBody, and once that buffer is full, WriteBody hands it to a Package, which is created on first
 * use and keeps word/document.xml open as the current archive entry. Save adds the section
 * properties, flushes the rest, and lets Package::Finish write the styles and relationships and
 * commit the file. Steps that touch the body or the package run inside Guarded, so an exception
 * there ends the document for good. Archive and file errors reach the caller as WordException.
 */
#include "platform/word/WordDocument.h"

#include "platform/DeviceWrite.h"
#include "platform/FileReplacement.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <optional>

#include <zip.h>

namespace zf::WordDoc {

namespace {

const char* const kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char* const kMainNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Word's limits: 22 inches of margin, 1638 half-points of font size.
constexpr int kMaxMarginTwips = 31680;
// The file format counts half-points, so the limit of 1638 is 819 whole points.
constexpr int kMaxFontSizePoints = 819;

// US Letter, portrait, in twips.
constexpr int kPageWidth = 12240;
// At 1440 twips to the inch, 12240 by 15840 is 8.5 by 11 inches.
constexpr int kPageHeight = 15840;

// One table feeds both the style objects made in the Document constructor and the definitions
// written by StylesXml, so a style ID put into a paragraph has its definition in the same package.
struct BuiltInStyle {
    const char* styleId;
    const char* name; // as the user sees it
    const char* xmlName; // as Word stores it (built-in headings are lower case there)
    // Raw XML placed unescaped after the w:name element, so it must be well formed and keep the
    // schema's element order. Sizes are half-points: 56 is 28 points.
    const char* definition;
};

// The look of the styles follows Word's own defaults, without theme fonts.
const BuiltInStyle kBuiltInStyles[] = {
    { "Normal", "Normal", "Normal", "<w:qFormat/>" },
    { "Title", "Title", "Title",
        "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:uiPriority w:val=\"10\"/><w:qFormat/>"
        "<w:pPr><w:spacing w:after=\"120\"/><w:contextualSpacing/></w:pPr>"
        "<w:rPr><w:spacing w:val=\"-10\"/><w:kern w:val=\"28\"/><w:sz w:val=\"56\"/><w:szCs "
        "w:val=\"56\"/></w:rPr>" },
    { "Subtitle", "Subtitle", "Subtitle",
        "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:uiPriority w:val=\"11\"/><w:qFormat/>"
        "<w:pPr><w:spacing w:after=\"240\"/></w:pPr>"
        "<w:rPr><w:color w:val=\"5A5A5A\"/><w:spacing w:val=\"15\"/><w:sz w:val=\"30\"/><w:szCs "
        "w:val=\"30\"/>"
        "</w:rPr>" },
    { "Heading1", "Heading 1", "heading 1",
        "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:uiPriority w:val=\"9\"/><w:qFormat/>"
        "<w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before=\"360\" w:after=\"120\"/>"
        "<w:outlineLvl w:val=\"0\"/></w:pPr>"
        "<w:rPr><w:b/><w:bCs/><w:color w:val=\"2F5496\"/><w:sz w:val=\"32\"/><w:szCs "
        "w:val=\"32\"/></w:rPr>" },
    { "Heading2", "Heading 2", "heading 2",
        "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:uiPriority w:val=\"9\"/><w:qFormat/>"
        "<w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before=\"200\" w:after=\"80\"/>"
        "<w:outlineLvl w:val=\"1\"/></w:pPr>"
        "<w:rPr><w:b/><w:bCs/><w:color w:val=\"2F5496\"/><w:sz w:val=\"26\"/><w:szCs "
        "w:val=\"26\"/></w:rPr>" },
};

// The two Default entries cover parts by extension, and the Overrides give the document and the
// styles their own types. A further part with a special type needs an Override here, or it counts
// as plain XML.
const char* const kContentTypesXml
    = "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
      "<Override PartName=\"/word/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
      "</Types>";

// A reader starts at this part to find the main document; the target is relative to the package
// root.
const char* const kPackageRelsXml
    = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"word/document.xml\"/>"
      "</Relationships>";

// The target is relative to the folder of word/document.xml, so it names word/styles.xml. Without
// this link the style IDs in the body would lead nowhere.
const char* const kDocumentRelsXml
    = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
      "Target=\"styles.xml\"/>"
      "</Relationships>";

// Converts first and checks the range afterwards, so one limit serves every unit: 22 inches, 1584
// points and 31680 twips are the same largest margin.
int ToTwips(Unit unit, double value)
{
    double twips;
    switch (unit) {
    case Unit::Twips:
        twips = value;
        break;
    case Unit::Inches:
        twips = value * 1440.0;
        break;
    case Unit::Points:
        twips = value * 20.0;
        break;
    // A number cast to Unit can lie outside the enumerators; throwing here keeps twips from being
    // read unset.
    default:
        throw WordException(QStringLiteral("Unknown unit of measure."));
    }
    // NaN compares false with both bounds, so it needs the isfinite test to be caught before
    // lround. The unrounded value is tested: 31680.4 is refused although it would round to 31680.
    if (!std::isfinite(twips) || twips < 0.0 || twips > kMaxMarginTwips)
        throw WordException(QStringLiteral("The page margin %1 is out of range.").arg(value));
    // Rounds to the nearest twip instead of cutting off: 0.33 points is 6.6 twips and becomes 7.
    return int(std::lround(twips));
}

// Null means that no w:jc element is written, so a left-aligned paragraph takes whatever its style
// says. Justified text is called "both" in WordprocessingML.
const char* AlignmentValue(Alignment alignment)
{
    switch (alignment) {
    case Alignment::Center:
        return "center";
    case Alignment::Right:
        return "right";
    case Alignment::Justify:
        return "both";
    case Alignment::Left:
        break;
    }
    return nullptr;
}

// Writes only the properties that differ from the defaults; a run with none gets no w:rPr and
// looks as its style does.
void AppendRunXml(QByteArray& out, const Run& run)
{
    out += "<w:r>";
    if (run.Bold() || run.Underline() || run.FontSize() > 0) {
        // The schema fixes the order of these children: b, bCs, sz, szCs, u.
        out += "<w:rPr>";
        if (run.Bold())
            out += "<w:b/><w:bCs/>";
        if (run.FontSize() > 0) {
            // w:sz and w:szCs count half-points, so 12 points is written as 24. The second one
            // applies to complex scripts such as Arabic.
            const QByteArray halfPoints = QByteArray::number(run.FontSize() * 2);
            out += "<w:sz w:val=\"" + halfPoints + "\"/><w:szCs w:val=\"" + halfPoints + "\"/>";
        }
        if (run.Underline())
            out += "<w:u w:val=\"single\"/>";
        out += "</w:rPr>";
    }
    out += RunContentXml(run.Text());
    out += "</w:r>";
}

// Styles are matched by address, and the style is read only after a match. A paragraph with a
// foreign style is written without w:pStyle and falls back to the default style.
void AppendParagraphXml(
    QByteArray& out, const Paragraph& p, const std::vector<std::unique_ptr<ParagraphStyle>>& styles)
{
    out += "<w:p>";
    const ParagraphStyle* style = p.Style();
    // A style of another document has no definition in this one.
    const bool ownStyle = style
        && std::any_of(styles.begin(), styles.end(), [style](const auto& s) { return s.get() == style; });
    const char* jc = AlignmentValue(p.ParagraphAlignment());
    // An empty w:pPr is avoided when there is nothing to say. Inside it, the schema wants w:pStyle
    // before w:jc.
    if (ownStyle || jc) {
        out += "<w:pPr>";
        if (ownStyle)
            out += "<w:pStyle w:val=\"" + style->StyleId().toUtf8() + "\"/>";
        if (jc)
            out += QByteArray("<w:jc w:val=\"") + jc + "\"/>";
        out += "</w:pPr>";
    }
    for (int i = 0; i < p.RunCount(); ++i)
        AppendRunXml(out, *p.Run(i));
    out += "</w:p>";
}

// minizip writes through these callbacks into the new file, so that the
// package takes the target's place only when it is complete.
struct DeviceStream {
    // Borrowed from the caller of PackageWriter, and must stay open until the archive is closed.
    QIODevice* device;
    // Once set it stays set, so an early failure still shows up in StreamError and in
    // PackageWriter::Finish.
    bool failed = false;
};

// The device is already open, so the file name and mode are ignored. The opaque pointer is the
// DeviceStream itself, and returning it makes it the stream handle that the other callbacks
// receive.
voidpf ZCALLBACK OpenStream(voidpf opaque, const void*, int)
{
    return opaque;
}

uLong ZCALLBACK ReadStream(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto* s = static_cast<DeviceStream*>(stream);
    const qint64 n = s->device->read(static_cast<char*>(buffer), qint64(size));
    // A negative count cast to uLong would look like a huge successful read, so an error is turned
    // into zero bytes plus the flag.
    if (n < 0) {
        s->failed = true;
        return 0;
    }
    return uLong(n);
}

uLong ZCALLBACK WriteStream(voidpf, voidpf stream, const void* buffer, uLong size)
{
    auto* s = static_cast<DeviceStream*>(stream);
    const qint64 written = WriteAll(*s->device, static_cast<const char*>(buffer), qint64(size));
    // A short write is recorded here as well as returned, so that Fail can add the device's reason
    // to the message.
    if (written < qint64(size))
        s->failed = true;
    return uLong(written);
}

ZPOS64_T ZCALLBACK TellStream(voidpf, voidpf stream)
{
    auto* s = static_cast<DeviceStream*>(stream);
    const qint64 pos = s->device->pos();
    if (pos < 0) {
        s->failed = true;
        // All bits set is the value minizip takes as a failed position query.
        return ZPOS64_T(-1);
    }
    return ZPOS64_T(pos);
}

// minizip goes back to an entry's local header to fill in checksum and sizes once its data is
// written, so the device has to be seekable.
long ZCALLBACK SeekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* s = static_cast<DeviceStream*>(stream);
    qint64 base;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        base = 0;
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        base = s->device->pos();
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        base = s->device->size();
        break;
    default:
        s->failed = true;
        return -1;
    }
    // The offset is added to the chosen base: from the start, offset 14 means position 14; from
    // the end, offset 0 means the current file size.
    if (!s->device->seek(base + qint64(offset))) {
        s->failed = true;
        return -1;
    }
    return 0;
}

int ZCALLBACK CloseStream(voidpf, voidpf)
{
    // The new file is committed or discarded by its owner.
    return 0;
}

// minizip asks this as it would call ferror, so the answer covers the whole life of the stream and
// not just the last call.
int ZCALLBACK StreamError(voidpf, voidpf stream)
{
    return static_cast<DeviceStream*>(stream)->failed ? 1 : 0;
}

// One package being written; closes the archive on every path.
class PackageWriter {
public:
    // Starts an empty archive on a device that is already open. If that fails, the constructor
    // throws and the destructor does not run.
    PackageWriter(QIODevice* device, const QString& path)
        : mStream { device }
        , mPath(path)
    {
        zlib_filefunc64_def functions {};
        functions.zopen64_file = OpenStream;
        functions.zread_file = ReadStream;
        functions.zwrite_file = WriteStream;
        functions.ztell64_file = TellStream;
        functions.zseek64_file = SeekStream;
        functions.zclose_file = CloseStream;
        functions.zerror_file = StreamError;
        // minizip keeps this address for as long as the archive is open, so the writer must not
        // move in memory. It can be neither copied nor moved.
        functions.opaque = &mStream;
        const QByteArray name = path.toUtf8();
        mZip = zipOpen2_64(name.constData(), APPEND_STATUS_CREATE, nullptr, &functions);
        if (!mZip)
            Fail(QStringLiteral("the archive could not be started"));
    }

    ~PackageWriter()
    {
        // Still set only when Finish was not reached, as after a failed part. The result is
        // ignored because the archive is being abandoned and a destructor should not throw.
        if (mZip)
            zipClose(mZip, nullptr);
    }

    PackageWriter(const PackageWriter&) = delete;
    PackageWriter& operator=(const PackageWriter&) = delete;

    // A part whose whole content is at hand.
    void AddPart(const char* name, const QByteArray& data)
    {
        // The full size is known here, so zip64 is used just for data that needs it.
        BeginPart(name, quint64(data.size()) >= kZip32Limit);
        WritePart(data);
        EndPart();
    }

    // A part written in pieces. Without zip64 the archive stays in the plain
    // format every reader takes; such a part must stay under 4 GiB.
    void BeginPart(const char* name, bool zip64)
    {
        // Only the pointer is kept for later error messages, so the name must outlive the part;
        // the callers here pass string literals.
        mPart = name;
        mPartSize = 0;
        mPartZip64 = zip64;
        zip_fileinfo info {};
        const QDateTime now = QDateTime::currentDateTime();
        info.tmz_date.tm_year = uInt(now.date().year());
        // minizip counts months from 0 while QDate counts from 1, so January is passed as 0. The
        // year goes in unshortened.
        info.tmz_date.tm_mon = uInt(now.date().month() - 1);
        info.tmz_date.tm_mday = uInt(now.date().day());
        info.tmz_date.tm_hour = uInt(now.time().hour());
        info.tmz_date.tm_min = uInt(now.time().minute());
        info.tmz_date.tm_sec = uInt(now.time().second());

        // The last argument reserves room for 64-bit sizes in the entry's header. That header goes
        // out before the data, so the choice cannot be changed once the part has begun.
        if (zipOpenNewFileInZip64(mZip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                Z_DEFAULT_COMPRESSION, zip64 ? 1 : 0)
            != ZIP_OK)
            Fail(QStringLiteral("the part %1 could not be started").arg(QLatin1String(name)));
    }

    void WritePart(const QByteArray& data)
    {
        // The total is raised and tested before anything is written, so data that would pass the
        // limit is refused whole. The limit is 0xffffffff because that value in a 32-bit size
        // field marks a zip64 entry.
        mPartSize += quint64(data.size());
        if (!mPartZip64 && mPartSize >= kZip32Limit)
            Fail(QStringLiteral("the part %1 is larger than 4 GiB").arg(QLatin1String(mPart)));
        // minizip takes the length as unsigned int, which a large QByteArray can exceed, so data
        // goes in pieces of 1 MiB: 2.5 MiB is written as 1, 1 and 0.5. Empty data writes nothing.
        constexpr qsizetype kChunk = 1 << 20;
        for (qsizetype offset = 0; offset < data.size(); offset += kChunk) {
            const qsizetype length = std::min(kChunk, data.size() - offset);
            if (zipWriteInFileInZip(mZip, data.constData() + offset, unsigned(length)) != ZIP_OK)
                Fail(QStringLiteral("the part %1 could not be written").arg(QLatin1String(mPart)));
        }
    }

    void EndPart()
    {
        if (zipCloseFileInZip(mZip) != ZIP_OK)
            Fail(QStringLiteral("the part %1 could not be finished").arg(QLatin1String(mPart)));
    }

    // Closing writes the central directory, without which the file is not a readable archive. All
    // parts must be ended before this.
    void Finish()
    {
        const int rc = zipClose(mZip, nullptr);
        // zipClose frees the handle even when it fails, so it is cleared before Fail can throw;
        // otherwise the destructor would close it a second time.
        mZip = nullptr;
        if (rc != ZIP_OK || mStream.failed)
            Fail(QStringLiteral("the archive could not be finished"));
    }

private:
    [[noreturn]] void Fail(const QString& what) const
    {
        QString message = QStringLiteral("Unable to save the Word document %1: %2").arg(mPath, what);
        // The device's text is added only if a callback recorded a failure; otherwise the error
        // arose in minizip and the device has no part in it.
        if (!mStream.device->errorString().isEmpty() && mStream.failed)
            message += QStringLiteral(" (") + mStream.device->errorString() + QLatin1Char(')');
        throw WordException(message + QLatin1Char('.'));
    }

    static constexpr quint64 kZip32Limit = 0xffffffffULL;

    DeviceStream mStream;
    QString mPath;
    zipFile mZip = nullptr;
    const char* mPart = "";
    quint64 mPartSize = 0;
    bool mPartZip64 = false;
};

} // namespace

// ---- Run ----

void Run::SetFontSize(int points)
{
    // Zero is refused too, so a run that has been given a size cannot go back to the style's size.
    // After a throw the former size remains.
    if (points < 1 || points > kMaxFontSizePoints)
        throw WordException(QStringLiteral("The font size %1 is out of range.").arg(points));
    mFontSize = points;
}

// ---- Paragraph ----

WordDoc::Run* Paragraph::Run(int index) const
{
    if (index < 0 || index >= int(mRuns.size()))
        return nullptr;
    return mRuns[size_t(index)].get();
}

// Each run is allocated on its own, so pointers returned earlier stay valid when the vector grows.
WordDoc::Run* Paragraph::AppendRun(const QString& text)
{
    mRuns.push_back(std::make_unique<WordDoc::Run>(text));
    return mRuns.back().get();
}

// ---- Section ----

void Section::SetPageMarginLeft(Unit unit, double value)
{
    // ToTwips throws before the assignment, so a refused margin leaves the former one in place.
    // The other three setters work the same way.
    mLeft = ToTwips(unit, value);
}

void Section::SetPageMarginRight(Unit unit, double value)
{
    mRight = ToTwips(unit, value);
}

void Section::SetPageMarginTop(Unit unit, double value)
{
    mTop = ToTwips(unit, value);
}

void Section::SetPageMarginBottom(Unit unit, double value)
{
    mBottom = ToTwips(unit, value);
}

// ---- Document ----

// The package being written: the new file and the archive in it, with the
// document part open. Dropped unfinished, it takes the new file with it.
class Document::Package {
public:
    // Opens the new file, writes the two fixed parts and leaves word/document.xml open for the
    // body. An archive has one open entry at a time, so the remaining parts wait for Finish.
    explicit Package(const ReplacementTarget& target)
        : mPath(target.Path())
        , mFile(target)
    {
        // Unbuffered, so that a failing write is seen by the archive as it
        // happens, with its reason, and not only at the commit.
        try {
            mFile.Open();
        } catch (const IOException&) {
            Fail();
        }
        mWriter.emplace(&mFile.Device(), mPath);
        mWriter->AddPart("[Content_Types].xml", QByteArray(kXmlDeclaration) + kContentTypesXml);
        mWriter->AddPart("_rels/.rels", QByteArray(kXmlDeclaration) + kPackageRelsXml);
        // The final size of the body is unknown here. Without zip64, WritePart throws once the
        // body's XML reaches 4 GiB.
        mWriter->BeginPart("word/document.xml", false);
    }

    void WriteBody(const QByteArray& xml) { mWriter->WritePart(xml); }

    void Finish(const QByteArray& stylesXml)
    {
        // The document part must be ended before the next one can begin.
        mWriter->EndPart();
        mWriter->AddPart("word/styles.xml", stylesXml);
        mWriter->AddPart("word/_rels/document.xml.rels", QByteArray(kXmlDeclaration) + kDocumentRelsXml);
        mWriter->Finish();
        // The writer holds a pointer to the file's device, so it is let go before the commit.
        mWriter.reset();
        // Until this point the target is untouched.
        try {
            mFile.Commit();
        } catch (const IOException&) {
            Fail();
        }
    }

private:
    // Turns a failure of the replacement file into a WordException that carries the file's own
    // reason.
    [[noreturn]] void Fail() const
    {
        throw WordException(
            QStringLiteral("Unable to save the Word document %1: %2.").arg(mPath, mFile.ErrorString()));
    }

    QString mPath;
    ReplacementFile mFile;
    std::optional<PackageWriter> mWriter; // closed before the file
};

// The path is read from mTarget because the parameter has been moved from by then; this relies on
// mTarget being declared before mFilePath. The body starts with the opening tags, which Save
// closes.
Document::Document(ReplacementTarget target)
    : mTarget(std::move(target))
    , mFilePath(mTarget.Path())
{
    for (const BuiltInStyle& s : kBuiltInStyles)
        mStyles.push_back(
            std::make_unique<ParagraphStyle>(QString::fromLatin1(s.styleId), QString::fromLatin1(s.name)));
    mBody = kXmlDeclaration;
    mBody += "<w:document xmlns:w=\"";
    mBody += kMainNamespace;
    mBody += "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>";
}

// Defined here because Package is incomplete in the header, and unique_ptr needs the full type to
// delete it.
Document::~Document() = default;

std::unique_ptr<Document> Document::Create(const ReplacementTarget& target)
{
    if (target.Path().isEmpty())
        return nullptr;
    // The constructor is private, so make_unique could not call it.
    return std::unique_ptr<Document>(new Document(target));
}

// The order is that of the built-in table. The pointers belong to the document and end with it.
std::vector<const ParagraphStyle*> Document::ParagraphStyles() const
{
    std::vector<const ParagraphStyle*> styles;
    for (const auto& s : mStyles)
        styles.push_back(s.get());
    return styles;
}

// Called before Guarded and not within it, so a call on a saved document throws without turning
// its state into Failed.
void Document::CheckWritable() const
{
    if (mState == State::Saved)
        throw WordException(QStringLiteral("The Word document %1 is already saved.").arg(mFilePath));
    if (mState == State::Failed)
        throw WordException(
            QStringLiteral("The Word document %1 could not be written; it takes nothing more.")
                .arg(mFilePath));
}

// A document that failed half-way is never finished: whatever follows would
// be saved without the part that was lost.
template <typename Step> void Document::Guarded(const Step& step)
{
    try {
        step();
    } catch (...) {
        // Dropping the package abandons the new file, and dropping the paragraph ends the pointer
        // the caller may still hold. The exception then goes on unchanged.
        mState = State::Failed;
        mPackage.reset();
        mOpenParagraph.reset();
        mBody.clear();
        throw;
    }
}

// Does nothing when no paragraph is open, as in a new document. Otherwise the paragraph's XML is
// fixed here, and later changes to it are impossible.
void Document::CloseOpenParagraph()
{
    if (!mOpenParagraph)
        return;
    AppendParagraphXml(mBody, *mOpenParagraph, mStyles);
    mOpenParagraph.reset();
}

void Document::WriteBody()
{
    // A document that never fills its buffer first creates its file here during Save.
    if (!mPackage)
        mPackage = std::make_unique<Package>(mTarget);
    mPackage->WriteBody(mBody);
    mBody.resize(0); // keeps the buffer for what follows
}

// The call writes out the paragraph before the new one, not the new one itself, which stays open
// so that the caller can still set style, alignment and runs.
Paragraph* Document::AppendParagraph(const QString& text)
{
    CheckWritable();
    Guarded([this] {
        CloseOpenParagraph();
        // Tested after a whole paragraph is added, so the buffer can overshoot by one paragraph:
        // with 1048576 bytes and paragraphs of 400000, the third one triggers the write. With a
        // size of 0 even the first call starts the file, as the opening tags are already in mBody.
        if (mBody.size() >= mBodyBufferSize)
            WriteBody();
    });
    mOpenParagraph = std::make_unique<Paragraph>();
    if (!text.isEmpty())
        mOpenParagraph->AppendRun(text);
    return mOpenParagraph.get();
}

void Document::Save()
{
    CheckWritable();
    Guarded([this] {
        CloseOpenParagraph();
        // The section's properties close the body.
        mBody += "<w:sectPr><w:pgSz w:w=\"" + QByteArray::number(kPageWidth) + "\" w:h=\""
            + QByteArray::number(kPageHeight) + "\"/>";
        // The margins are read only now, so they can be changed until Save even if much of the
        // body is already in the package. The header and footer distance of 720 twips is half an
        // inch.
        mBody += "<w:pgMar w:top=\"" + QByteArray::number(mSection.MarginTop()) + "\" w:right=\""
            + QByteArray::number(mSection.MarginRight()) + "\" w:bottom=\""
            + QByteArray::number(mSection.MarginBottom()) + "\" w:left=\""
            + QByteArray::number(mSection.MarginLeft())
            + "\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr>";
        mBody += "</w:body></w:document>";
        WriteBody();
        // Commits the file as its last step; if it throws, Guarded discards the package.
        mPackage->Finish(StylesXml());
        mPackage.reset();
        mBody.clear();
    });
    // Reached only when every step succeeded; a throw has already left the state at Failed.
    mState = State::Saved;
}

// Builds the part from the constant table alone, so the result is the same for every document and
// can be asked for at any time.
QByteArray Document::StylesXml() const
{
    QByteArray out = kXmlDeclaration;
    out += "<w:styles xmlns:w=\"";
    out += kMainNamespace;
    // The defaults apply beneath every style: 22 half-points is 11 points, 80 twips after a
    // paragraph is 4 points, and a line of 259 in 240ths is about 1.08 lines.
    out += "\"><w:docDefaults>"
           "<w:rPrDefault><w:rPr><w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/><w:lang w:val=\"en-US\"/>"
           "</w:rPr></w:rPrDefault>"
           "<w:pPrDefault><w:pPr><w:spacing w:after=\"80\" w:line=\"259\" w:lineRule=\"auto\"/></w:pPr>"
           "</w:pPrDefault></w:docDefaults>";
    for (const BuiltInStyle& s : kBuiltInStyles) {
        out += "<w:style w:type=\"paragraph\"";
        // Marks the style used by paragraphs that carry no w:pStyle.
        if (qstrcmp(s.styleId, "Normal") == 0)
            out += " w:default=\"1\"";
        out += QByteArray(" w:styleId=\"") + s.styleId + "\"><w:name w:val=\"" + s.xmlName + "\"/>";
        out += s.definition;
        out += "</w:style>";
    }
    out += "</w:styles>";
    return out;
}

// ---- Text ----

QByteArray RunContentXml(const QString& text)
{
    // Characters gather in pending until a tab or break interrupts them: "a", tab, "b" becomes a
    // w:t with a, a w:tab, and a w:t with b.
    QByteArray out;
    QString pending;
    auto flush = [&] {
        // Keeps two breaks in a row, or a leading tab, from producing an empty w:t between them.
        if (pending.isEmpty())
            return;
        // Without xml:space="preserve", spaces at the start or end of the text would be lost.
        out += "<w:t xml:space=\"preserve\">";
        out += pending.toUtf8();
        out += "</w:t>";
        pending.clear();
    };
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c)) {
            // Both halves are taken together and the second is skipped: D83D DE00 passes as the
            // one character U+1F600. A low surrogate that reaches the switch is therefore alone.
            if (i + 1 < size && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
                pending += text.at(i);
                pending += text.at(i + 1);
                ++i;
            }
            continue; // a lone half of a pair is no character at all
        }
        switch (c) {
        case u'\t':
            flush();
            out += "<w:tab/>";
            break;
        case u'\r':
            // Swallows the LF of a CRLF so the pair makes one break; CR LF CR LF gives two.
            if (i + 1 < size && text.at(i + 1) == u'\n')
                ++i;
            [[fallthrough]];
        case u'\n':
        case u'\u2028': // line separator
        case u'\u2029': // paragraph separator: a break within the run, as the PDF draws it
            flush();
            out += "<w:br/>";
            break;
        // Quotes need no escape because the text becomes element content and not an attribute
        // value.
        case u'&':
            pending += QLatin1String("&amp;");
            break;
        case u'<':
            pending += QLatin1String("&lt;");
            break;
        case u'>':
            pending += QLatin1String("&gt;");
            break;
        default:
            // XML 1.0 has no way to write the other C0 controls, U+FFFE,
            // U+FFFF or a lone low surrogate, so they are left out.
            if (c < 0x20 || c == 0xFFFE || c == 0xFFFF || QChar::isLowSurrogate(c))
                break;
            pending += QChar(c);
        }
    }
    // Text after the last tab or break is still pending here.
    flush();
    return out;
}

} // namespace zf::WordDoc
