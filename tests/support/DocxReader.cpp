/*
 * Reads saved DOCX files back for the tests in two independent ways. ZipPart pulls the bytes of
 * one part straight from the archive, while ReadDocx runs a Python script, parses the JSON it
 * prints and fills a DocxContent, which Outline then flattens into comparable lines. They fail
 * differently: ZipPart returns an empty array, so callers must check for that, whereas ReadDocx
 * throws and so ends the test.
 */
#include "support/DocxReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <stdexcept>

#include <unzip.h>

namespace zf::test {

QByteArray ZipPart(const QString& path, const char* name)
{
    QByteArray content;
    unzFile zip = unzOpen64(path.toUtf8().constData());
    if (!zip)
        return content;
    // The 1 asks for a case-sensitive name match. The part is opened only once it has been
    // located, since opening acts on the archive's current entry.
    if (unzLocateFile(zip, name, 1) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        char buffer[65536];
        int n;
        // Parts larger than the buffer arrive in pieces of up to 64 KiB; a count of 0 marks the
        // end.
        while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
            content.append(buffer, n);
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    return content;
}

DocxContent ReadDocx(const QString& path)
{
    QProcess python;
    python.start(
        QStringLiteral(ZF_TEST_PYTHON), { QStringLiteral(ZF_TEST_SOURCE_DIR "/export/read_docx.py"), path });
    // -1 waits without a time limit. A program that could not be started makes waitForFinished
    // return false, so it ends up in the same error as a crash or a non-zero exit code.
    if (!python.waitForFinished(-1) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        throw std::runtime_error("python-docx could not read " + path.toStdString() + ": "
            + python.readAllStandardError().toStdString());
    QJsonParseError error;
    // Broken JSON yields an empty object here, so the error has to be checked before any field is
    // used. A missing key raises nothing: it reads as an empty list, an empty text or 0.
    const QJsonObject root = QJsonDocument::fromJson(python.readAllStandardOutput(), &error).object();
    if (error.error != QJsonParseError::NoError)
        throw std::runtime_error("unreadable output of read_docx.py: " + error.errorString().toStdString());

    DocxContent content;
    for (const QJsonValue& part : root[QStringLiteral("parts")].toArray())
        content.parts << part.toString();
    content.zipOk = root[QStringLiteral("zip_ok")].toBool();
    for (const QJsonValue& style : root[QStringLiteral("styles")].toArray())
        content.paragraphStyles << style.toString();
    const QJsonObject section = root[QStringLiteral("section")].toObject();
    content.pageWidth = section[QStringLiteral("page_width")].toDouble();
    content.pageHeight = section[QStringLiteral("page_height")].toDouble();
    content.marginLeft = section[QStringLiteral("left")].toDouble();
    content.marginRight = section[QStringLiteral("right")].toDouble();
    content.marginTop = section[QStringLiteral("top")].toDouble();
    content.marginBottom = section[QStringLiteral("bottom")].toDouble();
    for (const QJsonValue& value : root[QStringLiteral("paragraphs")].toArray()) {
        const QJsonObject p = value.toObject();
        DocxParagraph paragraph;
        paragraph.text = p[QStringLiteral("text")].toString();
        paragraph.style = p[QStringLiteral("style")].toString();
        // Null must be told apart from 0, which is python-docx's code for left alignment; toInt
        // alone would turn both into 0.
        paragraph.alignment
            = p[QStringLiteral("alignment")].isNull() ? -1 : p[QStringLiteral("alignment")].toInt();
        for (const QJsonValue& r : p[QStringLiteral("runs")].toArray()) {
            const QJsonObject run = r.toObject();
            // The values are matched to DocxRun's fields by position, so their order must follow
            // the declaration. A null size becomes 0, meaning that none is set.
            paragraph.runs.push_back(
                { run[QStringLiteral("text")].toString(), run[QStringLiteral("bold")].toBool(),
                    run[QStringLiteral("underline")].toBool(), run[QStringLiteral("size")].toDouble() });
        }
        content.paragraphs.push_back(paragraph);
    }
    return content;
}

QStringList Outline(const DocxContent& content)
{
    QStringList lines;
    for (const DocxParagraph& p : content.paragraphs) {
        QStringList runs;
        for (const DocxRun& r : p.runs) {
            QStringList attributes;
            // The order size, bold, underline is fixed, so a 22-point bold underlined run always
            // reads "Heading{22,b,u}". Whole sizes print without decimals, 26.0 as "26".
            if (r.size > 0)
                attributes << QString::number(r.size);
            if (r.bold)
                attributes << QStringLiteral("b");
            if (r.underline)
                attributes << QStringLiteral("u");
            runs << (attributes.isEmpty() ? r.text : r.text + u'{' + attributes.join(u',') + u'}');
        }
        // A paragraph without runs joins to an empty text, so only its style and alignment can add
        // anything to the line.
        QString line = runs.join(QStringLiteral(" + "));
        if (p.style != QStringLiteral("Normal"))
            line = p.style + QStringLiteral("> ") + line;
        // Other alignments show their number, so code 2 gives " @2"; -1 adds nothing.
        if (p.alignment == 1)
            line += QStringLiteral(" @center");
        else if (p.alignment >= 0)
            line += QStringLiteral(" @%1").arg(p.alignment);
        lines << line;
    }
    return lines;
}

} // namespace zf::test
