#include "bench/Figures_InPlace.h"

#include "bench/BenchSupport.h"
#include "platform/FileReplacement.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

constexpr double kOldBytesAtScaleOne = 50e6;
constexpr double kNewBytesAtScaleOne = 40e6;
constexpr double kLeastOldBytes = 1e6;
constexpr double kLeastNewBytes = 0.8e6;

// Both sides write the new content in pieces of this size.
constexpr qint64 kPiece = 64 * 1024;

// The owner the old files are given. An export run as root can give a new
// file any owner; the bench takes that right away from the replacement
// (Step::Chown fails), so that another user's file is written in place.
constexpr uid_t kOtherUser = 1001;
constexpr gid_t kOtherGroup = 1001;

[[noreturn]] void Fail(const char* what, const QString& path, int error)
{
    throw std::runtime_error(QStringLiteral("%1 %2: %3")
                                 .arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(error)))
                                 .toStdString());
}

// Bytes a compressing file system can not store in less than their size.
QByteArray Content(qint64 size, quint32 seed)
{
    std::vector<quint32> words(size_t((size + 3) / 4));
    QRandomGenerator(seed).fillRange(words.data(), qsizetype(words.size()));
    return QByteArray(reinterpret_cast<const char*>(words.data()), size);
}

void WritePieces(int fd, const QByteArray& data, const QString& path)
{
    for (qint64 at = 0; at < data.size();) {
        const qint64 piece = std::min(kPiece, data.size() - at);
        const ssize_t n = ::pwrite(fd, data.constData() + at, size_t(piece), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail("can not write", path, errno);
        at += n;
    }
}

// The old file as it stands before every run: its old content on the disk,
// so that no run pays for writing back what the one before it left, and
// another user's. Gives the system's error where the file can not be given
// to another user, else 0.
int PutBackTheOldFile(const QString& path, const QByteArray& old)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        Fail("can not create", path, errno);
    WritePieces(fd, old, path);
    const int refused = ::fchown(fd, kOtherUser, kOtherGroup) == 0 ? 0 : errno;
    if (::fsync(fd) != 0)
        Fail("can not sync", path, errno);
    ::close(fd);
    return refused;
}

// Ours: the replacement every export makes.
void ReplaceTheFile(const QString& path, const QByteArray& content)
{
    zf::ReplacementFile file(path);
    file.Open();
    for (qint64 at = 0; at < content.size(); at += kPiece)
        file.Write(QByteArray::fromRawData(content.constData() + at, std::min(kPiece, content.size() - at)));
    file.Commit();
}

// The reference: the same content written into the old file, which is cut
// to its length and synced, with nothing kept of its old content.
void WriteIntoTheFile(const QString& path, const QByteArray& content)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        Fail("can not open", path, errno);
    WritePieces(fd, content, path);
    if (::ftruncate(fd, off_t(content.size())) != 0)
        Fail("can not cut", path, errno);
    if (::fsync(fd) != 0)
        Fail("can not sync", path, errno);
    ::close(fd);
}

struct stat StatOf(const QString& path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        Fail("can not stat", path, errno);
    return st;
}

// The replacement chooses its route itself: one that took the exchange
// instead would time something else, so the route is seen to, once, before
// the runs.
void CheckWrittenInPlace(const QString& path, const QByteArray& old, const QByteArray& content)
{
    PutBackTheOldFile(path, old);
    const struct stat before = StatOf(path);
    ReplaceTheFile(path, content);
    const struct stat after = StatOf(path);
    if (after.st_dev != before.st_dev || after.st_ino != before.st_ino)
        throw std::runtime_error(QStringLiteral("the replacement of %1 did not write in place: inode %2 "
                                                "became %3")
                                     .arg(path)
                                     .arg(qulonglong(before.st_ino))
                                     .arg(qulonglong(after.st_ino))
                                     .toStdString());
    QFile written(path);
    if (!written.open(QIODevice::ReadOnly) || written.readAll() != content)
        throw std::runtime_error(
            QStringLiteral("the replacement of %1 did not leave the new content").arg(path).toStdString());
}

// Every replacement of the figure fails to give its new file the old one's
// owners, and only those of the figure.
struct NoOwnersForNewFiles {
    NoOwnersForNewFiles()
    {
        zf::ReplacementFile::SetFaultForTesting(zf::ReplacementFile::Step::Chown, EPERM);
    }
    ~NoOwnersForNewFiles() { zf::ReplacementFile::SetFaultForTesting(zf::ReplacementFile::Step::None); }
    NoOwnersForNewFiles(const NoOwnersForNewFiles&) = delete;
    NoOwnersForNewFiles& operator=(const NoOwnersForNewFiles&) = delete;
};

} // namespace

void MeasureInPlaceReplacement(int runs, const QString& folder, double scale)
{
    const QString out = QDir(folder).filePath(QStringLiteral("out-in-place"));
    QDir().mkpath(out);
    const QString ours = QDir(out).filePath(QStringLiteral("ours"));
    const QString reference = QDir(out).filePath(QStringLiteral("reference"));

    const QByteArray old = Content(qint64(std::max(kOldBytesAtScaleOne * scale, kLeastOldBytes)), 1);
    const QByteArray content = Content(qint64(std::max(kNewBytesAtScaleOne * scale, kLeastNewBytes)), 2);
    std::printf(
        "in place: an old file of %.1f MB replaced by %.1f MB\n", old.size() / 1e6, content.size() / 1e6);

    if (const int refused = PutBackTheOldFile(ours, old)) {
        std::printf("%-12s data %-6g not measured: the old file can not be given to user %u (%s)\n",
            "In place", scale, unsigned(kOtherUser), std::strerror(refused));
        std::fflush(stdout);
    } else {
        NoOwnersForNewFiles noOwners;
        CheckWrittenInPlace(ours, old, content);
        const std::vector<double> times = MediansInTurns(runs,
            { { [&] { ReplaceTheFile(ours, content); }, [&] { PutBackTheOldFile(ours, old); } },
                { [&] { WriteIntoTheFile(reference, content); },
                    [&] { PutBackTheOldFile(reference, old); } } });
        PrintFigure(
            "In place", scale, times[0], QStringLiteral("written into it, no kept copy"), times[1], 3.5);
    }
    QDir(out).removeRecursively();
}

} // namespace bench
