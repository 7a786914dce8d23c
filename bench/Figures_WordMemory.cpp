/*
 * Starts the helper program on the doubled fablary, picks two peaks out of its printed lines and
 * reports how far the Word export raised the first. A child that does not start, crashes, exits
 * with an error or leaves out a number leads to one failure line carrying its output, and the
 * benchmark goes on.
 */
#include "bench/Figures_WordMemory.h"

#include "bench/BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <optional>

namespace bench {

namespace {

// The most the Word export may add to the memory of an open fablary.
constexpr long kWordMemoryTargetMiB = 300;

// Takes the first line made of the key, a space and a whole number: "open 412" gives 412. "open:
// no VmHWM" does not match, since a colon stands where the space must be.
std::optional<long> ValueAfter(const QStringList& lines, const QString& key)
{
    for (const QString& line : lines)
        if (line.startsWith(key + u' ')) {
            bool ok = false;
            const long value = line.mid(key.size() + 1).toLong(&ok);
            if (ok)
                return value;
        }
    return std::nullopt;
}

} // namespace

void MeasureWordMemory(const QString& folder, const Fablary& doubled)
{
    const QString target = QDir(folder).filePath(QStringLiteral("memory.docx"));
    const QString program
        = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("zf-bench-word-memory"));

    // Merged channels bring the child's error output into the failure line too. The wait of -1 has
    // no time limit, as an export of this size may take long.
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(program, { doubled.path, target });
    const bool finished = child.waitForStarted() && child.waitForFinished(-1);
    const QStringList lines = QString::fromLocal8Bit(child.readAll()).split(u'\n', Qt::SkipEmptyParts);
    const std::optional<long> open = ValueAfter(lines, QStringLiteral("open"));
    const std::optional<long> word = ValueAfter(lines, QStringLiteral("word"));

    std::printf("%-12s data %-6g ", "Word memory", doubled.scale);
    if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || !open || !word) {
        std::printf("measurement failed: %s\n", qPrintable(lines.join(QStringLiteral(" | "))));
    } else {
        // Peaks of 400 and 650 MiB give 250 added, which meets the target; 400 and 701 give 301,
        // which does not.
        const long added = *word - *open;
        std::printf("peak after Open %6ld MiB   peak after the Word export %6ld MiB   added %6ld MiB   "
                    "target <= %ld MiB   %s   (document %.1f MiB)\n",
            *open, *word, added, kWordMemoryTargetMiB, added <= kWordMemoryTargetMiB ? "met" : "NOT met",
            QFileInfo(target).size() / 1048576.0);
    }
    std::fflush(stdout);
    QFile::remove(target);
}

} // namespace bench
