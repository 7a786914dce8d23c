#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>
#include <vector>

#include "support/TestSupport.h"

namespace zf::test {

struct DocxRun {
    QString text;
    bool bold = false;
    bool underline = false;
    double size = 0; // points; 0 when the run sets none
};

struct DocxParagraph {
    QString text;
    QString style;
    int alignment = -1; // python-docx's code (1 centre); -1 when none is set
    std::vector<DocxRun> runs;
};

// A DOCX file as python-docx, an independent reader, sees it.
struct DocxContent {
    QStringList parts; // names in the ZIP archive
    bool zipOk = false; // every part's CRC checks out
    QStringList paragraphStyles;
    double pageWidth = 0, pageHeight = 0; // inches
    double marginLeft = 0, marginRight = 0, marginTop = 0, marginBottom = 0;
    std::vector<DocxParagraph> paragraphs;
};

// One part of a ZIP archive as stored, read with minizip's own reader;
// empty when the archive or the part can not be read.
QByteArray ZipPart(const QString& path, const char* name);

// Reads the file with python-docx; raises when python-docx can not open it.
DocxContent ReadDocx(const QString& path);

// One line per paragraph, for comparing a whole document at a glance:
// "Style> run{attributes} + run", the style left out when it is Normal, the
// attributes being the size in points, b (bold) and u (underline), and
// " @center" added for a centred paragraph. An empty Normal paragraph is "".
QStringList Outline(const DocxContent& content);

} // namespace zf::test
