#include "platform/FileReplacement.h"

#include "platform/DeviceWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zf {

namespace {

// What a failure says: %1 the file, %2 the system's reason.
constexpr const char16_t* kUnableToCreate = u"Unable to create the file %1: %2";
constexpr const char16_t* kUnableToWrite = u"Unable to write the file %1: %2";

// Told where the old file was to be written in place and another stands at
// its path.
constexpr const char16_t* kReplacedMeanwhile = u"Another file has taken its place since the export began";
// Added to the reason of a failure once writing in place has begun.
constexpr const char16_t* kMayBeIncomplete = u"; the file may now be incomplete";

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

// Why the file at `file` (reached through `given`, which messages name),
// as `info` tells of it, may not be replaced; empty when it may. The one
// judgement both the check made before an export's work and Open make.
QString Refusal(const QString& given, const QString& file, const struct stat& info)
{
    const QByteArray name = QFile::encodeName(file);
    // Only a plain file is an export's to replace: a pipe, a socket or a
    // device would be replaced by a file. Told by its status alone, since
    // opening a pipe waits for a reader.
    if (S_ISDIR(info.st_mode))
        return Reason(EISDIR);
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("Existing file %1 is not a regular file").arg(NativeAbsolutePath(given));
    // The new file is made in the folder, also when the old one is then
    // written in place.
    if (::access(QFile::encodeName(ReplacementFile::FolderOf(file)).constData(), W_OK) != 0)
        return Reason(errno);
    // A file the user may not write (an immutable one included) stays as
    // it is, as it would were it written in place.
    if (::access(name.constData(), W_OK) != 0)
        return QStringLiteral("Existing file %1 is not writable").arg(NativeAbsolutePath(given));
    // An append-only file can be neither renamed over nor rewritten from
    // its start. Told by statx, which opens nothing and needs no right to
    // read the file.
    struct statx attributes { };
    if (::statx(AT_FDCWD, name.constData(), 0, 0, &attributes) == 0
        && (attributes.stx_attributes & attributes.stx_attributes_mask & STATX_ATTR_APPEND) != 0)
        return QStringLiteral("Existing file %1 is append-only").arg(NativeAbsolutePath(given));
    // A sticky folder refuses no rename here: a file not the user's own
    // only gets a new file where it could be given its owner and access
    // list, which takes the same power that passes the folder's rule, and
    // is written in place otherwise.
    return QString();
}

// Copies everything in `from` into `to` from its start, cuts `to` to that
// length and syncs it; 0, or the system error of the step that failed.
int CopyInto(int from, int to)
{
    std::vector<char> buffer(64 * 1024);
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(from, buffer.data(), buffer.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            if (const int fault = FaultAt(ReplacementFile::Step::Copy))
                return fault;
            const ssize_t written = ::pwrite(to, buffer.data() + done, size_t(n - done), offset + done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return errno;
            done += written;
        }
        offset += n;
    }
    if (::ftruncate(to, offset) != 0)
        return errno;
    if (const int fault = FaultAt(ReplacementFile::Step::Sync))
        return fault;
    return ::fsync(to) == 0 ? 0 : errno;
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

void ReplacementFile::CheckReplaceable(const QString& path)
{
    // Through a link, the file replaced is the one at the end of its chain,
    // in that file's own folder, as Open finds it. Both are looked at as the
    // system reaches them when the file is written: a ".." after a linked
    // folder leads out of the folder the link names.
    const QString resolved = ResolvedTarget(path);
    const QString file = resolved.isEmpty() ? path : resolved;
    struct stat info { };
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        return;
    const QString refusal = Refusal(path, file, info);
    if (!refusal.isEmpty())
        throw IOException(refusal);
}

void ReplacementFile::Open()
{
    const QString create = QString::fromUtf16(kUnableToCreate);
    Discard();
    mOldFile.reset();
    mInPlace = false;
    if (mTargetPath.isEmpty())
        Fail(create, ENOENT);
    mResolvedPath = ResolvedTarget(mTargetPath);
    if (mResolvedPath.isEmpty())
        Fail(create, ELOOP);

    struct stat old { };
    int error = FaultAt(Step::Stat);
    if (error == 0 && ::stat(QFile::encodeName(mResolvedPath).constData(), &old) != 0)
        error = errno;
    if (error == 0) {
        const QString refusal = Refusal(mTargetPath, mResolvedPath, old);
        if (!refusal.isEmpty())
            Fail(create, refusal);
        mOldFile = FileIdentity::Of(old);
        // Private until it has the old file's owners and access list.
        CreateTemporaryFile(0600);
        TakeTheOldFilesOwners(old);
    } else if (error == ENOENT) {
        // A new file gets what any new file in its folder gets: the umask,
        // or the folder's default access list, which a mode set afterwards
        // would override.
        CreateTemporaryFile(0666);
    } else {
        // Who may read the old file is not known: better no file than one
        // that more people may read.
        Fail(create, error);
    }
    if (!mFile.open(mDescriptor, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
        Fail(create, mFile.errorString());
}

void ReplacementFile::CreateTemporaryFile(mode_t mode)
{
    // Hidden and named after the target, so that a file left by a crash
    // says where it came from. Open for reading too, so that a file written
    // in place can be copied from it.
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
            = ::open(QFile::encodeName(candidate).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            mDescriptor = fd;
            mTemporaryPath = candidate;
            error = 0;
        } else {
            error = errno;
        }
    }
    if (error != 0)
        Fail(QString::fromUtf16(kUnableToCreate), error);
}

void ReplacementFile::TakeTheOldFilesOwners(const struct stat& old)
{
    // The new file replaces the old one in every respect the user set: who
    // it belongs to and who may read it stay as they were. The owner and
    // group go first, since the access list names the group's rights.
    int error = FaultAt(Step::Chown);
    if (error == 0 && ::fchown(mDescriptor, old.st_uid, old.st_gid) != 0)
        error = errno;
    if (error == 0)
        error = TakeTheOldFilesAccessList(old.st_mode);
    // Not this user's to give: the old file takes the content into itself
    // instead, and the new one stays private until it is removed.
    if (error == EPERM)
        mInPlace = true;
    else if (error != 0)
        Fail(QString::fromUtf16(kUnableToCreate), error);
}

int ReplacementFile::TakeTheOldFilesAccessList(mode_t oldMode)
{
    if (const int fault = FaultAt(Step::Chmod))
        return fault;
    // Set whole, which also sets the mode bits and drops whatever the new
    // file took from its folder's default list.
    const acl_t list = ::acl_get_file(QFile::encodeName(mResolvedPath).constData(), ACL_TYPE_ACCESS);
    if (!list) {
        // A file system that keeps no access lists has the mode alone.
        if (errno == EOPNOTSUPP)
            return ::fchmod(mDescriptor, oldMode & 0777) == 0 ? 0 : errno;
        return errno;
    }
    const int error = ::acl_set_fd(mDescriptor, list) == 0 ? 0 : errno;
    ::acl_free(list);
    return error;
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
    if (mInPlace) {
        WriteInPlace();
        return;
    }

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

void ReplacementFile::WriteInPlace()
{
    const QString write = QString::fromUtf16(kUnableToWrite);
    mFile.close();
    // Only the file Open examined takes the content: one put at its path
    // since (another file, a link, a pipe) is left alone, and not opened.
    const QByteArray name = QFile::encodeName(mResolvedPath);
    struct stat now { };
    if (::lstat(name.constData(), &now) != 0)
        Fail(write, errno);
    if (FileIdentity::Of(now) != mOldFile)
        Fail(write, QString::fromUtf16(kReplacedMeanwhile));
    const int target = ::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (target < 0)
        Fail(write, errno);
    // Looked at once more through the open file, which can not change.
    const bool same = ::fstat(target, &now) == 0 && FileIdentity::Of(now) == mOldFile;
    int error = same ? CopyInto(mDescriptor, target) : 0;
    if (::close(target) != 0 && error == 0)
        error = errno;
    if (!same)
        Fail(write, QString::fromUtf16(kReplacedMeanwhile));
    // The old content is gone from the first byte written: the user hears
    // that the file may hold only part of either.
    if (error != 0)
        Fail(write, Reason(error) + QString::fromUtf16(kMayBeIncomplete));
    Discard();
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
