/*
 * Runs poppler's command-line tools to completion and turns their standard output into words with
 * boxes, text lines or single fields, with every tool failure surfacing as an exception from
 * RunTool.
 */
#include "support/PdfReader.h"

#include <QProcess>
#include <QRegularExpression>

#include <stdexcept>

namespace zf::test {

QString RunTool(const QString& program, const QStringList& args, QString* errors)
{
    QProcess process;
    process.start(program, args);
    // A tool that can't start or runs past 60 seconds makes the wait return false, so it throws
    // just as a crash or non-zero exit does.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        throw std::runtime_error(
            program.toStdString() + " failed: " + process.readAllStandardError().toStdString());
    if (errors)
        *errors = QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
}

std::vector<PdfWord> PdfWords(const QString& pdf)
{
    const QString html = RunTool("pdftotext", { "-bbox", pdf, "-" });
    // Page tags are matched along with words, so that document order tells which page a word is
    // on.
    static const QRegularExpression pageOrWord(
        R"RE(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)RE");
    std::vector<PdfWord> words;
    int page = 0;
    for (const auto& m : pageOrWord.globalMatch(html)) {
        if (m.captured(0) == "<page ") {
            ++page;
            continue;
        }
        QString text = m.captured(5);
        // The ampersand goes last: "&amp;lt;" must become the literal text "&lt;", not "<".
        text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&amp;", "&");
        words.push_back({ page, text, m.captured(1).toDouble(), m.captured(2).toDouble(),
            m.captured(3).toDouble(), m.captured(4).toDouble() });
    }
    return words;
}

QStringList PdfTextLines(const QString& pdf)
{
    // pdftotext ends each page with a form feed, which would otherwise stick to the next page's
    // first line.
    return RunTool("pdftotext", { "-enc", "UTF-8", pdf, "-" })
        .split(QRegularExpression("[\n\f]"), Qt::SkipEmptyParts);
}

QString PdfInfoField(const QString& info, const QString& field)
{
    // The field name goes into the pattern unescaped.
    const auto m
        = QRegularExpression("^" + field + ":\\s*(.*)$", QRegularExpression::MultilineOption).match(info);
    return m.hasMatch() ? m.captured(1).trimmed() : QStringLiteral("<missing>");
}

} // namespace zf::test
