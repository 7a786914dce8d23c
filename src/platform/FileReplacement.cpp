#include "platform/FileReplacement.h"

#include "platform/DeviceWrite.h"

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

// What a failure says: %1 the file, %2 the system's reason.
constexpr const char16_t* kUnableToCreate = u"Unable to create the file %1: %2";
constexpr const char16_t* kUnableToWrite = u"Unable to write the file %1: %2";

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

// The mask the system takes from the permissions of every new file. Read
// from /proc, since the call that gives it also sets it; where /proc does not
// tell, it is set and put back at once.
mode_t CurrentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (!line.startsWith("Umask:"))
                continue;
            bool ok = false;
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok)
                return mode_t(mask & 0777);
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

} // namespace

QString NativeAbsolutePath(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

ReplacementFile::ReplacementFile(QString targetPath)
    : mTargetPath(std::move(targetPath))
{
}

ReplacementFile::~ReplacementFile()
{
    Discard();
}

QString ReplacementFile::FolderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QStringLiteral("./") : path.left(slash + 1);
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
    Fail(message, Reason(systemError));
}

void ReplacementFile::Fail(const QString& message, const QString& reason)
{
    Discard();
    mError = reason;
    throw IOException(message.arg(NativeAbsolutePath(mTargetPath), mError));
}

void ReplacementFile::Open()
{
    const QString create = QString::fromUtf16(kUnableToCreate);
    Discard();
    if (mTargetPath.isEmpty())
        Fail(create, ENOENT);
    mResolvedPath = ResolvedTarget(mTargetPath);
    if (mResolvedPath.isEmpty())
        Fail(create, ELOOP);

    // Hidden and named after the target, so that a file left by a crash
    // says where it came from; private until it has the old file's mode.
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
            = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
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
    TakeTheOldFilesMode();
    if (!mFile.open(mDescriptor, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
        Fail(create, mFile.errorString());
}

void ReplacementFile::TakeTheOldFilesMode()
{
    const QString create = QString::fromUtf16(kUnableToCreate);
    // The new file replaces the old one in every respect the user set: who
    // may read it stays as it was.
    struct stat old { };
    int error = FaultAt(Step::Stat);
    if (error == 0 && ::stat(QFile::encodeName(mResolvedPath).constData(), &old) != 0)
        error = errno;
    mode_t mode = 0;
    if (error == 0) {
        // A file the user may not write stays as it is, as it would were it
        // written in place.
        if (::access(QFile::encodeName(mResolvedPath).constData(), W_OK) != 0)
            Fail(create,
                QStringLiteral("Existing file %1 is not writable").arg(NativeAbsolutePath(mTargetPath)));
        mode = old.st_mode & 0777;
    } else if (error == ENOENT) {
        mode = 0666 & ~CurrentUmask();
    } else {
        // What the old file's permissions are is not known: better no file
        // than one that more people may read.
        Fail(create, error);
    }
    error = FaultAt(Step::Chmod);
    if (error == 0 && ::fchmod(mDescriptor, mode) != 0)
        error = errno;
    if (error != 0)
        Fail(create, error);
}

void ReplacementFile::Write(const QByteArray& data)
{
    if (WriteAll(mFile, data.constData(), data.size()) != data.size())
        Fail(QString::fromUtf16(kUnableToWrite), mFile.errorString());
}

void ReplacementFile::Commit()
{
    const QString write = QString::fromUtf16(kUnableToWrite);
    if (mDescriptor < 0)
        Fail(write, EBADF);

    int error = FaultAt(Step::Sync);
    if (error == 0 && ::fsync(mDescriptor) != 0)
        error = errno;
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
    const int fd
        = ::open(QFile::encodeName(FolderOf(mResolvedPath)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
