#include "bench/Figures_Pdf.h"

#include "bench/BenchSupport.h"
#include "bench/Generate.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace bench {

namespace {

// A fablary whose characters are its only records, filled as the ordinary
// data fills its characters.
Fablary MakeOneSectionFablary(const QString& folder, const char* name, int characters)
{
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    QElapsedTimer build;
    build.start();
    GenerateOneSectionFablary(path, characters);
    std::printf("fablary of %d characters and nothing else, generated in %.2f s, %.1f MiB\n", characters,
        build.nsecsElapsed() / 1e9, QFileInfo(path).size() / 1048576.0);
    std::fflush(stdout);
    auto db = std::make_shared<zf::SQLiteDatabase>(path);
    db->Connect();
    return { path, 0, db };
}

// The rows every export writes a block for: records of all sections and links.
qint64 Rows(const Fablary& f)
{
    static const char* const tables[] = { "Worlds", "Locations", "Characters", "Timeline", "Plot_Points",
        "World_Rules", "Interactions", "Inventory", "Goals", "Themes", "Constants", "Culture_Society",
        "Lore_History", "Magic_Science_Tech", "Meta_Production", "Other_Files", "Entry_Links" };
    qint64 rows = 0;
    for (const char* table : tables) {
        auto count
            = f.db->SelectSQL(QStringLiteral("SELECT COUNT(*) AS N FROM ") + QString::fromLatin1(table));
        rows += count->Column(QStringLiteral("N")).IntegerValue();
    }
    return rows;
}

} // namespace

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
    const qint64 tenthRows = Rows(tenth);
    const int characters = std::max(1, int(100000 * scale));
    Fablary one = MakeOneSectionFablary(folder, "pdf-one-section.Fablary", characters);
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
