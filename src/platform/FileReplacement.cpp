#include "platform/FileReplacement.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zf {

namespace {

// As many links as the system itself follows before it gives up.
constexpr int kMaxLinks = 40;

struct Fault {
    ReplacementFile::Step step = ReplacementFile::Step::None;
    int error = 0;
};

Fault& CurrentFault()
{
    static Fault fault;
    return fault;
}

// The system error the seam sets for this step, or 0.
int FaultAt(ReplacementFile::Step step)
{
    const Fault& fault = CurrentFault();
    return fault.step == step ? fault.error : 0;
}

QString Reason(int systemError)
{
    return QString::fromLocal8Bit(std::strerror(systemError));
}

QString NativeAbsolute(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// The link's text, or an empty string (with errno set) when it can not be read.
QString ReadLink(const QByteArray& link)
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink(link.constData(), buffer.data(), buffer.size());
        if (n < 0)
            return QString();
        if (size_t(n) < buffer.size())
            return QFile::decodeName(QByteArray(buffer.data(), n));
        buffer.resize(buffer.size() * 2);
    }
}

// The folder part of a path as written, with its slash ("" for a bare name).
// Kept as written rather than cleaned: ".." after a linked folder means what
// the system makes of it.
QString FolderOf(const QString& path)
{
    return path.left(path.lastIndexOf(u'/') + 1);
}

} // namespace

ReplacementFile::ReplacementFile(QString targetPath)
    : mTargetPath(std::move(targetPath))
{
}

ReplacementFile::~ReplacementFile()
{
    Discard();
}

QString ReplacementFile::ResolvedTarget(const QString& path)
{
    QString current = path;
    for (int links = 0; links <= kMaxLinks; ++links) {
        const QByteArray name = QFile::encodeName(current);
        struct stat st;
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current; // what stands there, or nothing, is what gets replaced
        const QString target = ReadLink(name);
        if (target.isEmpty())
            return current;
        // A relative link is read from its own folder, as the system reads it.
        current = target.startsWith(u'/') ? target : FolderOf(current) + target;
    }
    return QString();
}

void ReplacementFile::SetFaultForTesting(Step step, int systemError)
{
    CurrentFault() = { step, systemError };
}

void ReplacementFile::Fail(const QString& message, int systemError)
{
    mError = Reason(systemError);
    Discard();
    throw IOException(message.arg(NativeAbsolute(mTargetPath), mError));
}

void ReplacementFile::Open()
{
    const QString create = QStringLiteral("Unable to create the file %1: %2");
    Discard();
    if (mTargetPath.isEmpty())
        Fail(create, ENOENT);
    mResolvedPath = ResolvedTarget(mTargetPath);
    if (mResolvedPath.isEmpty())
        Fail(create, ELOOP);

    // Hidden and named after the target, so that a file left by a crash
    // says where it came from; created with the mode of any new file.
    const QString folder = FolderOf(mResolvedPath);
    QString stem = mResolvedPath.mid(folder.size()).left(64);
    if (!stem.isEmpty() && stem.back().isHighSurrogate())
        stem.chop(1);
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        const QString candidate = folder
            + QStringLiteral(".%1.%2.tmp")
                  .arg(stem)
                  .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const int fd
            = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            mDescriptor = fd;
            mTemporaryPath = candidate;
            error = 0;
        } else {
            error = errno;
        }
    }
    if (error != 0)
        Fail(create, error);
    if (!mFile.open(
            mDescriptor, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
        const QString reason = mFile.errorString();
        Discard();
        mError = reason;
        throw IOException(create.arg(NativeAbsolute(mTargetPath), reason));
    }
}

void ReplacementFile::Commit()
{
    const QString write = QStringLiteral("Unable to write the file %1: %2");
    if (mDescriptor < 0)
        Fail(write, EBADF);

    int error = FaultAt(Step::Sync);
    if (error == 0 && ::fsync(mDescriptor) != 0)
        error = errno;
    if (error != 0)
        Fail(write, error);

    // The new file replaces the old one in every respect the user set: who
    // may read it stays as it was.
    struct stat old;
    if (::stat(QFile::encodeName(mResolvedPath).constData(), &old) == 0) {
        error = FaultAt(Step::Chmod);
        if (error == 0 && ::fchmod(mDescriptor, old.st_mode & 0777) != 0)
            error = errno;
    } else if (errno != ENOENT) {
        error = errno;
    }
    if (error != 0)
        Fail(write, error);

    mFile.close();
    const int descriptor = mDescriptor;
    mDescriptor = -1;
    if (::close(descriptor) != 0)
        Fail(write, errno);

    error = FaultAt(Step::Rename);
    if (error == 0
        && std::rename(
               QFile::encodeName(mTemporaryPath).constData(), QFile::encodeName(mResolvedPath).constData())
            != 0)
        error = errno;
    if (error != 0)
        Fail(write, error);
    mTemporaryPath.clear();

    // The rename is done and can not be taken back: a folder that fails to
    // sync is no reason to tell the user the file was not written.
    const QString folder = FolderOf(mResolvedPath);
    const int fd = ::open(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData(),
        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

void ReplacementFile::Discard()
{
    if (mFile.isOpen())
        mFile.close();
    if (mDescriptor >= 0) {
        ::close(mDescriptor);
        mDescriptor = -1;
    }
    if (!mTemporaryPath.isEmpty()) {
        ::unlink(QFile::encodeName(mTemporaryPath).constData());
        mTemporaryPath.clear();
    }
}

} // namespace zf
