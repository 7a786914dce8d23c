// Times the program on a large generated fablary against references measured
// in the same run, and prints each figure with its ratio and target. Every
// time is the median of --runs runs. Peers (python-docx, openpyxl,
// LibreOffice) run as whole processes, so their start-up is in their times;
// a peer that is not installed is reported as "peer missing".
//
//   zf-bench [--scale F] [--runs N] [--dir PATH] [--word-peer-scale F]
//
// --scale 1 is the full size: 100,000 characters, 10,000 rows in every other
// section, 50,000 entry links. python-docx slows down with the square of a
// document's paragraphs (one run at scale 0.05 took over ten minutes), so it
// is measured, and ours beside it, on a fablary of at most
// kWordPeerMaxScale; --word-peer-scale sets that scale. --dir names the
// folder the fablaries and documents are made in, made when missing (a
// temporary folder without it).
#include "app/App.h"
#include "app/Startup.h"
#include "bench/BenchSupport.h"
#include "bench/ExcelFloor.h"
#include "bench/Figures_HugeValues.h"
#include "bench/Figures_InPlace.h"
#include "bench/Figures_OneSection.h"
#include "bench/Figures_Pdf.h"
#include "bench/Figures_WordMemory.h"
#include "platform/Dialogs.h"
#include "platform/FileTypes.h"
#include "ui/main/winMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace {

using namespace bench;

// The largest fablary python-docx is given unless asked otherwise.
constexpr double kWordPeerMaxScale = 0.02;

// The floor for opening: the sixteen lists' queries stepped through the C API,
// every cell read as text.
void ReadAllListsRaw(const QString& path)
{
    const char* queries[] = {
        "SELECT ID, Name, System_Or_Galaxy, Lore_Summary FROM Worlds ORDER BY Name",
        "SELECT Locations.ID, Locations.Name, COALESCE(Worlds.Name, '') AS WorldName, Locations.Geography, "
        "Locations.Climate, Locations.Culture_Notes FROM Locations LEFT JOIN Worlds ON Locations.World_ID = "
        "Worlds.ID "
        "ORDER BY Locations.Name",
        "SELECT Characters.ID, Characters.Name, Characters.Role, Characters.Physical_Desc, "
        "Characters.Core_Wound, "
        "COALESCE(Worlds.Name, '') AS WorldName FROM Characters LEFT JOIN Worlds ON Characters.Home_World_ID "
        "= "
        "Worlds.ID ORDER BY Characters.Name",
        "SELECT ID, Event_Title, Event_Date, Order_Index, Description FROM Timeline ORDER BY Order_Index, "
        "Event_Date",
        "SELECT ID, Title, Act, POV, Summary FROM Plot_Points ORDER BY Act, Title",
        "SELECT ID, Category, Rule_Name, Effect, Limitations FROM World_Rules ORDER BY Category, Rule_Name",
        "SELECT Interactions.ID, COALESCE(c1.Name, '') AS Character1, COALESCE(c2.Name, '') AS Character2, "
        "Interactions.Relationship_Type, Interactions.Status FROM Interactions LEFT JOIN Characters c1 ON "
        "Interactions.Char1_ID = c1.ID LEFT JOIN Characters c2 ON Interactions.Char2_ID = c2.ID ORDER BY "
        "Character1, "
        "Character2",
        "SELECT ID, Item_Name, Owner, Location, Notes FROM Inventory ORDER BY Item_Name",
        "SELECT ID, Title, Subcategory, Focus, Summary FROM Goals ORDER BY Title",
        "SELECT ID, Title, Subcategory, Focus, Summary FROM Themes ORDER BY Title",
        "SELECT ID, Title, Subcategory, Focus, Summary FROM Constants ORDER BY Title",
        "SELECT ID, File_Name, Description, File_Path FROM Other_Files ORDER BY File_Name",
        "SELECT ID, Title, Subcategory, Focus, Summary FROM Culture_Society ORDER BY Title",
        "SELECT ID, Title, Subcategory, Focus, Summary FROM Lore_History ORDER BY Title",
        "SELECT ID, Title, Subcategory, Focus, Summary FROM Magic_Science_Tech ORDER BY Title",
        "SELECT ID, Title, Subcategory, Focus, Summary FROM Meta_Production ORDER BY Title",
    };
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    size_t bytes = 0;
    for (const char* sql : queries) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            for (int c = 0; c < columns; ++c) {
                sqlite3_column_text(stmt, c);
                bytes += size_t(sqlite3_column_bytes(stmt, c));
            }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    if (bytes == 0)
        std::fprintf(stderr, "the floor read nothing\n");
}

// The Excel, Word and PDF figures.
void MeasureExports(int runs, const QString& folder, const Fablary& full, const Fablary& doubled,
    const Fablary& tenth, double wordPeerScale)
{
    const QString out = QDir(folder).filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    auto file = [&](const char* name) { return QDir(out).filePath(QString::fromLatin1(name)); };
    const QString python = Python();

    // Excel: ours against libxlsxwriter fed straight from SQLite, and openpyxl.
    const QString floorFile = file("floor.xlsx");
    const std::vector<double> excel = MediansInTurns(runs,
        { OurExcel(full, file("ours.xlsx")),
            { [&] { bench::WriteWorkbookFloor(full.path, floorFile); },
                [&] { QFile::remove(floorFile); } } });
    PrintFigure(
        "Excel", full.scale, excel[0], QStringLiteral("floor (C API into libxlsxwriter)"), excel[1], 1.3);
    const PeerRun openpyxl = RunPeer(
        runs, python, { PeerScript("excel_openpyxl.py"), full.path, file("peer.xlsx") }, file("peer.xlsx"));
    PrintFigure("Excel", full.scale, excel[0], QStringLiteral("openpyxl write-only (whole process)"),
        openpyxl.seconds, 0.2, openpyxl.why);

    // Word: ours on the data and on twice the data; python-docx beside ours.
    double word = 0;
    {
        const std::vector<double> words = MediansInTurns(
            runs, { OurWord(full, file("ours.docx")), OurWord(doubled, file("ours2.docx")) });
        word = words[0];
        std::printf("Word document: %.1f MiB\n", QFileInfo(file("ours.docx")).size() / 1048576.0);
        PrintFigure("Word", doubled.scale, words[1], QStringLiteral("ours on half the data"), word, 2.2);
        QFile::remove(file("ours2.docx"));
    }
    PrintPeakMemory("after the Word exports");
    {
        std::optional<Fablary> small;
        if (wordPeerScale != full.scale)
            small = MakeFablary(folder, "peer.Fablary", wordPeerScale);
        const Fablary& peerData = small ? *small : full;
        const double ours
            = small ? MedianSeconds(runs, OurWord(peerData, file("ours-peer.docx")).work) : word;
        if (small)
            std::printf("python-docx is given scale %g, not %g: its time grows with the square of the "
                        "paragraphs. Ours is timed beside it on the same data.\n",
                wordPeerScale, full.scale);
        const PeerRun docx = RunPeer(runs, python,
            { PeerScript("word_docx.py"), peerData.path, file("peer.docx") }, file("peer.docx"));
        PrintFigure("Word", peerData.scale, ours, QStringLiteral("python-docx (whole process)"), docx.seconds,
            0.1, docx.why);
        if (small) {
            small->db.reset();
            QFile::remove(small->path);
        }
    }

    // PDF, on a tenth of the data: ours against LibreOffice converting our DOCX.
    const double pdf = MedianSeconds(runs, OurPdf(tenth, file("ours.pdf")).work);
    const QString docxForPdf = file("tenth.docx");
    OurWord(tenth, docxForPdf).work();
    const QString soffice = Soffice();
    const QString profile = QStringLiteral("-env:UserInstallation=")
        + QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("soffice-profile"))).toString();
    // A private profile keeps the conversions apart from any LibreOffice
    // already running. It is made once, untimed, as a user would have it.
    RunPeer(1, soffice, { profile, QStringLiteral("--headless"), QStringLiteral("--terminate_after_init") },
        QString());
    const QString pdfDir = QDir(folder).filePath(QStringLiteral("soffice"));
    const PeerRun libreoffice = RunPeer(runs, soffice,
        { profile, QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
            QStringLiteral("--outdir"), pdfDir, docxForPdf },
        QDir(pdfDir).filePath(QStringLiteral("tenth.pdf")));
    PrintFigure("PDF", tenth.scale, pdf, QStringLiteral("soffice DOCX->PDF (whole process)"),
        libreoffice.seconds, 1.0, libreoffice.why);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    double scale = 1.0;
    std::optional<double> wordPeerScale;
    int runs = 3;
    QString dir;
    for (int i = 1; i + 1 < argc; ++i) {
        const QString arg = argv[i];
        if (arg == "--scale")
            scale = QString(argv[++i]).toDouble();
        else if (arg == "--word-peer-scale")
            wordPeerScale = QString(argv[++i]).toDouble();
        else if (arg == "--runs")
            runs = std::max(1, QString(argv[++i]).toInt());
        else if (arg == "--dir")
            dir = argv[++i];
    }
    if (!dir.isEmpty()) {
        // The fablaries and documents are made in the folder; one that is
        // missing is made with its parents.
        std::error_code failed;
        std::filesystem::create_directories(QFile::encodeName(dir).toStdString(), failed);
        if (failed) {
            std::fprintf(stderr, "zf-bench: can not create the folder %s: %s\n", qPrintable(dir),
                failed.message().c_str());
            return 2;
        }
    }
    std::unique_ptr<App> app(NewAppInstance(argc, argv));
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    FileTypeGroup1::Initialize();
    auto dialogs = std::make_shared<bench::ScriptedDialogs>();
    zf::Dialogs::SetProvider(dialogs);

    QTemporaryDir temp;
    const QString folder = dir.isEmpty() ? temp.path() : dir;
    std::printf("every time is the median of %d runs; peers run as whole processes, start-up included; "
                "ratio = ours / reference\n",
        runs);
    std::optional<Fablary> made;
    try {
        made = MakeFablary(folder, "bench.Fablary", scale);
    } catch (const std::exception& e) {
        // A folder that exists but takes no files.
        std::fprintf(stderr, "zf-bench: can not make the fablary in %s: %s\n", qPrintable(folder), e.what());
        return 1;
    }
    const Fablary& full = *made;
    const QString& path = full.path;

    ReadAllListsRaw(path); // warm the page cache for both sides alike
    const double floor = MedianSeconds(runs, [&] { ReadAllListsRaw(path); });
    winMain* window = winMain::Instance();
    window->show();
    QCoreApplication::processEvents();
    // Opened through the File menu, the current list painted.
    const double open = MedianSeconds(runs, OpenThroughFileMenu(*dialogs, path).work);
    if (!dialogs->messages.isEmpty())
        std::printf("messages: %s\n", qPrintable(dialogs->messages.join(" | ")));
    PrintFigure("Open", scale, open, QStringLiteral("floor (C API, all cells)"), floor, 2.0);
    PrintPeakMemory("after Open");
    delete winMain::ExistingInstance();

    try {
        // Twice the data and a tenth of it, each made once for all the
        // figures measured on it.
        Fablary doubled = MakeFablary(folder, "double.Fablary", scale * 2);
        Fablary tenth = MakeFablary(folder, "tenth.Fablary", scale / 10);
        MeasureExports(
            runs, folder, full, doubled, tenth, wordPeerScale.value_or(std::min(scale, kWordPeerMaxScale)));
        MeasureOneHugeSection(runs, folder, full, *dialogs);
        bench::MeasurePdfPace(runs, folder, scale, tenth);
        tenth.db.reset();
        QFile::remove(tenth.path);
        MeasureHugeValues(runs, folder, full, *dialogs);
        MeasureWordMemory(folder, doubled);
        doubled.db.reset();
        QFile::remove(doubled.path);
        MeasureInPlaceReplacement(runs, folder, scale);
    } catch (const std::exception& e) {
        std::printf("export failed: %s\n", e.what());
        return 1;
    }
    PrintPeakMemory("of the whole run");
    return 0;
}
