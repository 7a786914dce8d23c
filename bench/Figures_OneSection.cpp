/*
 * Sets three jobs (open, Word export, Excel export) on a fablary with one huge section against the
 * same jobs on dataOne, which differ in size, by dividing each median time by the rows that job
 * handles. The rows are counted once, before any timing, and reused for all the figures. In each
 * measured pair dataOne goes first, so index 0 is the reference and index 1 the huge section;
 * swapping a pair would turn its ratio upside down. The generated fablary and the exported
 * documents are removed at the end.
 */
#include "bench/Figures_OneSection.h"

#include "ui/main/winMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>

namespace bench {

namespace {

constexpr int kCharactersAtScaleOne = 1000000;

// A figure per row, given as seconds per 1,000,000 rows so that it reads at
// the printed precision.
void PrintPerRow(const char* name, double scale, double ours, double oursRows, double reference,
    double referenceRows, const char* referenceName)
{
    // The undivided times go out first, because the figure below holds only the per-row values.
    std::printf("%s: %.3f s for %.0f rows, against %.3f s for %.0f rows at data 1\n", name, ours, oursRows,
        reference, referenceRows);
    // For example, 12 s for 3,000,000 rows becomes 4.0 and 2 s for 1,000,000 rows becomes 2.0, a
    // ratio of 2 against the target of 1.5.
    PrintFigure(name, scale, ours / oursRows * 1e6, QString::fromLatin1(referenceName),
        reference / referenceRows * 1e6, 1.5);
}

} // namespace

void MeasureOneHugeSection(int runs, const QString& folder, const Fablary& dataOne, ScriptedDialogs& dialogs)
{
    // The cast drops the fraction: scale 0.05 gives 50,000 characters, and a scale too small for
    // one still gives 1.
    const int characters = std::max(1, int(kCharactersAtScaleOne * dataOne.scale));
    Fablary huge = MakeOneSectionFablary(folder, "one-section.Fablary", characters, dataOne.scale);

    // Opening is divided by list rows and the exports by export rows, so both are counted for each
    // fablary.
    const double listRowsOne = double(ListRows(dataOne.db));
    const double listRowsHuge = double(ListRows(huge.db));
    const double exportRowsOne = double(ExportRows(dataOne.db));
    const double exportRowsHuge = double(ExportRows(huge.db));
    std::printf("rows: data 1 has %.0f in its lists, %.0f exported; the one-section fablary %.0f and %.0f\n",
        listRowsOne, exportRowsOne, listRowsHuge, exportRowsHuge);
    std::fflush(stdout);

    // Open: the fablary loaded and its lists painted, the characters' too.
    {
        dialogs.messages.clear(); // report this figure's messages only
        winMain::Instance()->show();
        QCoreApplication::processEvents();
        auto open = [&](const QString& file) {
            return OpenThroughFileMenu(dialogs, file, [](winMain& window) {
                PaintCurrentList(window);
                window.lstCharacters()->grab();
            });
        };
        // grab() renders the characters' list even when it is not the current one, so its painting
        // is part of both times.
        const std::vector<double> opens = MediansInTurns(runs, { open(dataOne.path), open(huge.path) });
        if (!dialogs.messages.isEmpty())
            std::printf("messages: %s\n", qPrintable(dialogs.messages.join(" | ")));
        delete winMain::ExistingInstance();
        PrintPerRow("Open 1 sect.", huge.scale, opens[1], listRowsHuge, opens[0], listRowsOne,
            "Open per 1M list rows at data 1");
    }

    const QString out = QDir(folder).filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    auto file = [&](const char* name) { return QDir(out).filePath(QString::fromLatin1(name)); };
    const std::vector<double> words
        = MediansInTurns(runs, { OurWord(dataOne, file("one.docx")), OurWord(huge, file("huge.docx")) });
    PrintPerRow("Word 1 sect.", huge.scale, words[1], exportRowsHuge, words[0], exportRowsOne,
        "Word per 1M rows at data 1");
    const std::vector<double> excels
        = MediansInTurns(runs, { OurExcel(dataOne, file("one.xlsx")), OurExcel(huge, file("huge.xlsx")) });
    PrintPerRow("Excel 1 sect.", huge.scale, excels[1], exportRowsHuge, excels[0], exportRowsOne,
        "Excel per 1M rows at data 1");
    for (const char* name : { "one.docx", "huge.docx", "one.xlsx", "huge.xlsx" })
        QFile::remove(file(name));
    // This hold on the database is dropped before its file is removed.
    huge.db.reset();
    QFile::remove(huge.path);
}

} // namespace bench
