#pragma once
// What every figure of the benchmark is made with: scripted dialogs, timing
// in turns, a figure's printed line, peers run as whole processes, generated
// fablaries and our three exports as jobs.
#include "export/SectionReader.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class winMain;

namespace bench {

// Answers the program's dialogs: the next file to open or save.
class ScriptedDialogs : public zf::DialogProvider {
public:
    QString next;
    QStringList messages;
    void MessageBox(const QString& text) override { messages << text; }
    bool Confirm(const zf::ConfirmationRequest&) override { return false; }
    QString SaveFile(
        const QString&, const QString&, const zf::FileType*, const QString&, zf::ExistingFile) override
    {
        return next;
    }
    QString OpenFile(const QString&, const zf::FileType*, const QString&) override { return next; }
};

// Something to time, and what to do untimed ahead of each run.
struct Job {
    std::function<void()> work;
    std::function<void()> before = {};
};

// The median time of each job. The jobs run in turns, run after run, so that
// a change in the machine's load falls on all of them alike.
std::vector<double> MediansInTurns(int runs, const std::vector<Job>& jobs);
double MedianSeconds(int runs, const std::function<void()>& work, const std::function<void()>& before = {});

// The process's peak resident memory so far.
long PeakMemoryMiB();

// The peak resident memory of this program alone (VmHWM): an exec starts it
// afresh, whereas PeakMemoryMiB keeps the peak of the process that forked
// this one. None where /proc/self/status does not give it.
std::optional<long> OwnPeakMemoryMiB();
void PrintPeakMemory(const char* when);

// A figure's line: what is timed, on which scale of data, our time, the
// reference's, their ratio (ours / reference) and the most it may be.
void PrintFigure(const char* name, double scale, double ours, const QString& referenceName,
    std::optional<double> reference, double target, const QString& missing = QStringLiteral("peer missing"));

struct PeerRun {
    std::optional<double> seconds; // empty: not measured
    QString why; // why not: "peer missing" or the failure
};

// Runs a peer as a whole process, --runs times, and gives its median time;
// output is the file it must make (empty: none).
// A peer that can not start, or a script that exits with 3 (its library is
// missing), is a missing peer; any other failure is reported, not raised.
PeerRun RunPeer(int runs, const QString& program, const QStringList& arguments, const QString& output);

QString Python();
QString Soffice();
QString PeerScript(const char* name);

// The story profile as the main window gives it to the exports.
zf::SectionReader::MetadataLookup StoryMetadata(const zf::StoryDatabase& db);

// A generated fablary and a connection to it, as the exports are given one.
struct Fablary {
    QString path;
    double scale;
    zf::StoryDatabase db;
};

Fablary MakeFablary(const QString& folder, const char* name, double scale);

// A fablary whose characters are its only records, filled as the ordinary
// data fills its characters; its figures are reported at scale.
Fablary MakeOneSectionFablary(const QString& folder, const char* name, int characters, double scale);

// The rows the lists show: the records of the sixteen sections.
qint64 ListRows(const zf::StoryDatabase& db);

// The rows every export writes a block for: the records and the entry links.
qint64 ExportRows(const zf::StoryDatabase& db);

// Paints the list the main window shows.
void PaintCurrentList(winMain& window);

// Opens the fablary at path as the File menu does, dialogs answering with
// it, then has paint grab what is to be painted and lets the window settle.
Job OpenThroughFileMenu(
    ScriptedDialogs& dialogs, const QString& path, std::function<void(winMain&)> paint = PaintCurrentList);

// Our exports as the File menu runs them, each replacing nothing: the
// target is removed before every run.
Job OurWord(const Fablary& f, const QString& target);
Job OurExcel(const Fablary& f, const QString& target);
Job OurPdf(const Fablary& f, const QString& target);

} // namespace bench
