#include "bench/Figures_Pdf.h"

#include "bench/BenchSupport.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace bench {

void MeasurePdfPace(int runs, const QString& folder, double scale, const Fablary& tenth)
{
    const QString out = QDir(folder).filePath(QStringLiteral("out-pdf"));
    QDir().mkpath(out);
    auto file = [&](const char* name) { return QDir(out).filePath(QString::fromLatin1(name)); };

    // PDF against Word on the same data, in turns.
    const std::vector<double> times
        = MediansInTurns(runs, { OurPdf(tenth, file("pace.pdf")), OurWord(tenth, file("pace.docx")) });
    PrintFigure("PDF", tenth.scale, times[0], QStringLiteral("our Word export, same data"), times[1], 3.0);

    // One section of 100,000 characters per unit of scale (a tenth of the
    // 1,000,000), per row, against the same export per row on the data above.
    const qint64 tenthRows = ExportRows(tenth.db);
    const int characters = std::max(1, int(100000 * scale));
    Fablary one = MakeOneSectionFablary(folder, "pdf-one-section.Fablary", characters, scale);
    const std::vector<double> big
        = MediansInTurns(runs, { OurPdf(one, file("one.pdf")), OurPdf(tenth, file("pace.pdf")) });
    std::printf("PDF on %d characters in one section: %.3f s; on %lld rows at data %g: %.3f s\n", characters,
        big[0], static_cast<long long>(tenthRows), tenth.scale, big[1]);
    // Per 1,000 rows, so that the printed times keep their digits.
    PrintFigure("PDF one section, per 1,000 rows", tenth.scale, big[0] / characters * 1000,
        QStringLiteral("same export per 1,000 rows, data %1").arg(tenth.scale),
        big[1] / double(tenthRows) * 1000, 1.5);

    one.db.reset();
    QFile::remove(one.path);
    QDir(out).removeRecursively();
}

} // namespace bench
