/*
 * Measures how long jobs take, prints each time beside a reference, and builds the data and the
 * jobs to measure. Jobs go through MediansInTurns, which runs an optional untimed step, then the
 * timed work; RunPeer reaches it by way of MedianSeconds. A figure usually starts with a generated
 * fablary, whose open connection the export jobs read through a reference, so the Fablary has to
 * outlive them. A failed export raises an exception, while a failed peer comes back as a reason
 * that PrintFigure can show in place of a time.
 */
#include "bench/BenchSupport.h"

#include "bench/Generate.h"
#include "data/Sections.h"
#include "data/StoryProfile.h"
#include "export/ExcelExport.h"
#include "export/PdfExport.h"
#include "export/WordExport.h"
#include "ui/main/winMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace bench {

// Needs at least one run: with none, a job's list of times stays empty and there is no middle
// element to read. An exception from a job ends the whole measurement and discards the times taken
// so far.
std::vector<double> MediansInTurns(int runs, const std::vector<Job>& jobs)
{
    std::vector<std::vector<double>> times(jobs.size());
    for (int i = 0; i < runs; ++i)
        for (size_t j = 0; j < jobs.size(); ++j) {
            // Runs before the timer starts, so removing an old target or restoring a file does not
            // count towards the job.
            if (jobs[j].before)
                jobs[j].before();
            QElapsedTimer timer;
            timer.start();
            jobs[j].work();
            times[j].push_back(timer.nsecsElapsed() / 1e9);
        }
    std::vector<double> medians;
    for (std::vector<double>& t : times) {
        std::sort(t.begin(), t.end());
        // The middle of the sorted times: of 5 runs the third smallest (index 2), of 4 runs also
        // index 2, the upper of the two middle ones. One slow outlier therefore does not move the
        // figure.
        medians.push_back(t[t.size() / 2]);
    }
    return medians;
}

double MedianSeconds(int runs, const std::function<void()>& work, const std::function<void()>& before)
{
    return MediansInTurns(runs, { { work, before } }).front();
}

long PeakMemoryMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB, so this yields whole MiB, rounded down.
    return usage.ru_maxrss / 1024;
}

std::optional<long> OwnPeakMemoryMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    // "VmHWM:     123456 kB"
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("VmHWM:"))
            continue;
        // Drops the six characters of the label and folds the padding, which leaves "123456" and
        // "kB" for the sample line; that gives 120 MiB after the division.
        const QList<QByteArray> parts = line.mid(6).simplified().split(' ');
        bool ok = false;
        // value() yields an empty array when a part is absent, so a short line fails the
        // conversion instead of reading past the list.
        const long kiB = parts.value(0).toLong(&ok);
        if (!ok || parts.value(1) != "kB")
            return std::nullopt;
        return kiB / 1024;
    }
    return std::nullopt;
}

void PrintFigure(const char* name, double scale, double ours, const QString& referenceName,
    std::optional<double> reference, double target, const QString& missing)
{
    std::printf("%-12s data %-6g ours %9.3f s   %-44s ", name, scale, ours, qPrintable(referenceName));
    if (!reference) {
        std::printf("%s\n", qPrintable(missing));
        return;
    }
    // The guard avoids dividing by a zero reference. Ours 1.2 s against 1.0 s gives 1.2, which
    // meets a target of 1.5 but not one of 1.1.
    const double ratio = *reference > 0 ? ours / *reference : 0.0;
    std::printf("%9.3f s   ratio %6.3f   target <= %.2f   %s\n", *reference, ratio, target,
        ratio <= target ? "met" : "NOT met");
    std::fflush(stdout);
}

// The work and the outcome share missing and failure by reference. The first run that goes wrong
// sets one of them, and the median is then thrown away in favour of the reason.
PeerRun RunPeer(int runs, const QString& program, const QStringList& arguments, const QString& output)
{
    if (program.isEmpty())
        return { std::nullopt, QStringLiteral("peer missing") };
    QString failure;
    bool missing = false;
    const double seconds = MedianSeconds(
        runs,
        [&] {
            // Once a run has gone wrong the remaining ones return at once, so a broken peer is not
            // started again and the first error text is kept.
            if (missing || !failure.isEmpty())
                return;
            QProcess process;
            process.setProcessChannelMode(QProcess::SeparateChannels);
            process.start(program, arguments);
            // The -1 waits without a time limit, here and for the finish below, as a peer may need
            // long on a large fablary.
            if (!process.waitForStarted(-1)) {
                missing = true;
                return;
            }
            process.waitForFinished(-1);
            // Has to come before the general test for a non-zero code, which would otherwise
            // report a missing library as a failure.
            if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 3) {
                missing = true;
                return;
            }
            // A peer that exits with 0 but leaves no output has failed too. The untimed step
            // removes the file before each run, so one found here was made by this run. Only the
            // last 300 characters of the error stream are kept.
            if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0
                || (!output.isEmpty() && !QFileInfo::exists(output)))
                failure
                    = QStringLiteral("peer failed (exit %1): %2")
                          .arg(process.exitCode())
                          .arg(QString::fromLocal8Bit(process.readAllStandardError()).trimmed().right(300));
        },
        [&] {
            if (!output.isEmpty())
                QFile::remove(output);
        });
    if (missing)
        return { std::nullopt, QStringLiteral("peer missing") };
    if (!failure.isEmpty())
        return { std::nullopt, failure };
    return { seconds, QString() };
}

// Prefers the system's interpreter to whichever comes first in PATH. Empty when neither is found,
// which RunPeer turns into "peer missing".
QString Python()
{
    if (QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
        return QStringLiteral("/usr/bin/python3");
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

QString Soffice()
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    return soffice.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("libreoffice")) : soffice;
}

QString PeerScript(const char* name)
{
    return QDir(QStringLiteral(ZF_BENCH_PEERS_DIR)).filePath(QString::fromLatin1(name));
}

zf::SectionReader::MetadataLookup StoryMetadata(const zf::StoryDatabase& db)
{
    // The lookup holds its own shared handle to the database, so it stays usable after the
    // caller's handle is gone.
    return [db](const QString& column) { return zf::StoryMetadataValue(db, column); };
}

Fablary MakeFablary(const QString& folder, const char* name, double scale)
{
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    const bench::Size size = bench::Size().Scaled(scale);
    QElapsedTimer build;
    build.start();
    bench::GenerateFablary(path, size);
    // The build time is read while the arguments are evaluated, so it covers the generation but
    // not the connection made below.
    std::printf(
        "fablary at scale %g: %d characters, %d rows in every other section, %d entry links, generated "
        "in %.2f s, %.1f MiB\n",
        scale, size.characters, size.perSection, size.links, build.nsecsElapsed() / 1e9,
        QFileInfo(path).size() / 1048576.0);
    std::fflush(stdout);
    auto db = std::make_shared<zf::SQLiteDatabase>(path);
    db->Connect();
    return { path, scale, db };
}

Fablary MakeOneSectionFablary(const QString& folder, const char* name, int characters, double scale)
{
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    QElapsedTimer build;
    build.start();
    GenerateOneSectionFablary(path, characters);
    std::printf("one-section fablary at scale %g: %d characters and nothing else, generated in %.2f s, %.1f "
                "MiB\n",
        scale, characters, build.nsecsElapsed() / 1e9, QFileInfo(path).size() / 1048576.0);
    std::fflush(stdout);
    auto db = std::make_shared<zf::SQLiteDatabase>(path);
    db->Connect();
    return { path, scale, db };
}

namespace {

// The table name goes into the statement as it is, so it must come from the program's own names. A
// query that gives no result or no row counts as 0.
qint64 Count(const zf::StoryDatabase& db, const QString& table)
{
    auto rows = db->SelectSQL(QStringLiteral("SELECT COUNT(*) FROM ") + table);
    return rows && !rows->AfterLastRow() ? rows->ColumnAt(0).IntegerValue() : 0;
}

} // namespace

qint64 ListRows(const zf::StoryDatabase& db)
{
    qint64 total = 0;
    for (zf::Section section : zf::AllSections())
        total += Count(db, QString::fromLatin1(zf::Facts(section).table));
    return total;
}

qint64 ExportRows(const zf::StoryDatabase& db)
{
    return ListRows(db) + Count(db, QStringLiteral("Entry_Links"));
}

void PaintCurrentList(winMain& window)
{
    // Grabbing renders the widget into a pixmap at once, without waiting for a paint event; the
    // picture itself is dropped.
    window.CurrentDataList()->grab();
}

// The job keeps a reference to dialogs, which must outlive it, but its own copies of path and
// paint.
Job OpenThroughFileMenu(ScriptedDialogs& dialogs, const QString& path, std::function<void(winMain&)> paint)
{
    return { [&dialogs, path, paint] {
        // Must be set before the load, because the scripted OpenFile answers with whatever next
        // holds at that moment.
        dialogs.next = path;
        winMain& window = *winMain::Instance();
        window.LoadDataFile();
        paint(window);
        // Handles the events the load and the painting left queued, inside the timed part, so that
        // deferred work counts as well.
        QCoreApplication::processEvents();
    } };
}

// The target is copied into both functions while the fablary is only referred to. A false result
// is raised as an exception, since an export that gave up early would otherwise pass for a fast
// one.
Job OurWord(const Fablary& f, const QString& target)
{
    return { [&f, target] {
                if (!zf::WordExport(f.db, QStringLiteral("bench"), StoryMetadata(f.db)).WriteDocument(target))
                    throw std::runtime_error("the Word export made no document");
            },
        [target] { QFile::remove(target); } };
}

Job OurExcel(const Fablary& f, const QString& target)
{
    return { [&f, target] {
                if (!zf::ExcelExport(f.db, StoryMetadata(f.db)).WriteWorkbook(target))
                    throw std::runtime_error("the Excel export made no workbook");
            },
        [target] { QFile::remove(target); } };
}

Job OurPdf(const Fablary& f, const QString& target)
{
    return { [&f, target] {
                zf::PdfExport(f.db, QStringLiteral("bench"), StoryMetadata(f.db)).WriteDocument(target);
            },
        [target] { QFile::remove(target); } };
}

// The peak never falls, so the figure includes everything the process did before this point, not
// just the step named in when.
void PrintPeakMemory(const char* when)
{
    std::printf("peak memory %s: %ld MiB\n", when, PeakMemoryMiB());
    std::fflush(stdout);
}

} // namespace bench
