// Times the program on a large generated fablary against a reference measured
// in the same run, and prints each figure with its ratio and target.
//
//   zf-bench [--scale F] [--runs N] [--dir PATH]
//
// --scale 1 is the full size: 100,000 characters, 10,000 rows in every other
// section, 50,000 entry links.
#include "app/App.h"
#include "app/FileTypes.h"
#include "app/Startup.h"
#include "bench/Generate.h"
#include "platform/Dialogs.h"
#include "ui/main/winMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Answers the program's dialogs: the next file to open or save.
class ScriptedDialogs : public zf::DialogProvider {
public:
    QString next;
    QStringList messages;
    void MessageBox(const QString& text) override { messages << text; }
    bool Confirm(const zf::ConfirmationRequest&) override { return false; }
    QString SaveFile(const QString&, const QString&, const zf::FileType*) override { return next; }
    QString OpenFile(const QString&, const zf::FileType*) override { return next; }
};

double MedianSeconds(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e9);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

long PeakMemoryMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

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

void PrintFigure(
    const char* name, double ours, double reference, const char* referenceName, const char* target)
{
    std::printf("%-8s ours %8.3f s   %-26s %8.3f s   ratio %6.2f   target %s\n", name, ours, referenceName,
        reference, reference > 0 ? ours / reference : 0.0, target);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    double scale = 1.0;
    int runs = 3;
    QString dir;
    for (int i = 1; i + 1 < argc; ++i) {
        const QString arg = argv[i];
        if (arg == "--scale")
            scale = QString(argv[++i]).toDouble();
        else if (arg == "--runs")
            runs = QString(argv[++i]).toInt();
        else if (arg == "--dir")
            dir = argv[++i];
    }
    std::unique_ptr<App> app(NewAppInstance(argc, argv));
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    FileTypeGroup1::Initialize();
    auto dialogs = std::make_shared<ScriptedDialogs>();
    zf::Dialogs::SetProvider(dialogs);

    QTemporaryDir temp;
    const QString folder = dir.isEmpty() ? temp.path() : dir;
    const QString path = QDir(folder).filePath("bench.Fablary");
    const bench::Size size = bench::Size().Scaled(scale);
    std::printf(
        "Fablary: %d characters, %d rows in every other section, %d entry links (scale %.3g), %d runs each\n",
        size.characters, size.perSection, size.links, scale, runs);
    QElapsedTimer build;
    build.start();
    bench::GenerateFablary(path, size);
    std::printf(
        "generated in %.2f s, %.1f MiB\n", build.nsecsElapsed() / 1e9, QFileInfo(path).size() / 1048576.0);

    ReadAllListsRaw(path); // warm the page cache for both sides alike
    const double floor = MedianSeconds(runs, [&] { ReadAllListsRaw(path); });
    winMain* window = winMain::Instance();
    window->show();
    QCoreApplication::processEvents();
    const double open = MedianSeconds(runs, [&] {
        dialogs->next = path;
        window->LoadDataFile();
        window->CurrentDataList()->grab(); // the current list painted
        QCoreApplication::processEvents();
    });
    if (!dialogs->messages.isEmpty())
        std::printf("messages: %s\n", qPrintable(dialogs->messages.join(" | ")));
    PrintFigure("Open", open, floor, "floor (C API, all cells)", "<= 2.00");
    std::printf("peak memory %ld MiB\n", PeakMemoryMiB());
    delete winMain::ExistingInstance();
    return 0;
}
