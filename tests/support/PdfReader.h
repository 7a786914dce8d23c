#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace zf::test {

// Output of one of poppler's tools (pdftotext, pdfinfo, pdffonts), the
// independent PDF reader of the tests. Raises when the tool fails.
QString RunTool(const QString& program, const QStringList& args, QString* errors = nullptr);

// One word as pdftotext finds it, with its box in points from the page's
// top left corner; pages count from 1.
struct PdfWord {
    int page;
    QString text;
    double xMin, yMin, xMax, yMax;
};

std::vector<PdfWord> PdfWords(const QString& pdf);

// The text lines of the document, pages one after another, without empty ones.
QStringList PdfTextLines(const QString& pdf);

// One field of pdfinfo's output, "<missing>" when it has none.
QString PdfInfoField(const QString& info, const QString& field);

} // namespace zf::test
