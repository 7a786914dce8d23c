/*
 * Makes, names, copies, checks and removes the files a replacement works with, by descriptor and
 * relative to a held folder. Failures come back as an errno number with 0 for success, or as a
 * descriptor of -1 with errno set, so a caller must read errno before its next system call. A
 * waiting file is first tried without a name, then under a random one, and RemoveNamed ends it.
 * Names are compared with open descriptors by file identity, since another file may take a name at
 * any time. The only state shared between calls is the table of test faults.
 */
#include "platform/FileSteps.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace zf::FileSteps {

std::map<ReplacementFile::Step, int>& CurrentFaults()
{
    static std::map<ReplacementFile::Step, int> faults;
    return faults;
}

// Gives 0 where no fault is set, so a step can test the result and go on to the real system call.
int FaultAt(ReplacementFile::Step step)
{
    const auto& faults = CurrentFaults();
    const auto fault = faults.find(step);
    return fault == faults.end() ? 0 : fault->second;
}

QString Reason(int systemError)
{
    return QString::fromLocal8Bit(std::strerror(systemError));
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return FileIdentity::Of(a) == FileIdentity::Of(b);
}

// A symbolic link put at the name is compared as the link itself, so it does not pass for the file
// it leads to. A name that is gone gives false too.
bool NamesFile(int folder, const QByteArray& name, int fd)
{
    struct stat named { };
    struct stat held { };
    return ::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &held) == 0
        && SameFile(named, held);
}

// The link's text, or an empty string (with errno set) when it can not be read.
QString ReadLink(const QByteArray& link)
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink(link.constData(), buffer.data(), buffer.size());
        if (n < 0)
            return QString();
        // readlink cuts a long text without an error, so a full buffer may hold only a part. With
        // 256 bytes, a result of 255 is taken as whole, while 256 doubles the buffer and reads
        // again.
        if (size_t(n) < buffer.size())
            return QFile::decodeName(QByteArray(buffer.data(), n));
        buffer.resize(buffer.size() * 2);
    }
}

QByteArray ShownPath(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

// Follows the entry in /proc to the file, so it is false where /proc is not mounted or shows
// something else.
bool ShownAsAFile(int fd)
{
    struct stat shown { };
    struct stat open { };
    return ::stat(ShownPath(fd).constData(), &shown) == 0 && ::fstat(fd, &open) == 0 && SameFile(shown, open);
}

// Leaves -1 behind, so closing the same variable again, as a destructor may, does nothing.
void Close(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool AppendOnly(int folder, const char* name, int flags)
{
    struct statx attributes { };
    // The mask tells which attributes the file system reports at all; the append bit counts only
    // where it is in both.
    return ::statx(folder, name, flags, 0, &attributes) == 0
        && (attributes.stx_attributes & attributes.stx_attributes_mask & STATX_ATTR_APPEND) != 0;
}

int FolderRefusal(int folder)
{
    if (::faccessat(folder, ".", W_OK, 0) != 0)
        return errno;
    // An append-only folder passes the check for writing and takes new files, but lets none be
    // renamed or removed, so it is refused as well.
    return AppendOnly(folder, "", AT_EMPTY_PATH) ? EPERM : 0;
}

// Copies from the start of one file to the start of the other, all of it where length is negative,
// and leaves the position of both descriptors alone. Without a sync step the content is not
// flushed.
int CopyInto(
    int from, int to, ReplacementFile::Step step, std::optional<ReplacementFile::Step> sync, off_t length)
{
    std::vector<char> buffer(64 * 1024);
    off_t offset = 0;
    while (length < 0 || offset < length) {
        // A length of 100000 is read as 65536 bytes and then 34464.
        const size_t want
            = length < 0 ? buffer.size() : size_t(std::min<off_t>(buffer.size(), length - offset));
        const ssize_t n = ::pread(from, buffer.data(), want, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        // One pwrite may take fewer bytes than asked, so the rest is offered again; the fault is
        // looked up before each write.
        for (ssize_t done = 0; done < n;) {
            if (const int fault = FaultAt(step))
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
    struct stat written { };
    if (::fstat(to, &written) != 0)
        return errno;
    // Cuts what a longer old content leaves past the end: 4 bytes copied over a file of 10 leave a
    // size of 4.
    if (written.st_size != offset && ::ftruncate(to, offset) != 0)
        return errno;
    if (!sync)
        return 0;
    if (const int fault = FaultAt(*sync))
        return fault;
    return ::fsync(to) == 0 ? 0 : errno;
}

// A descriptor opened anew has its own position and can read even where fd was opened otherwise.
// The file reached is compared with fd, and where it differs or can not be opened the duplicate is
// used, which shares fd's position and access mode.
int OpenToRead(int fd, int folder, const QByteArray& name)
{
    int reading = name.isEmpty()
        ? ::open(ShownPath(fd).constData(), O_RDONLY | O_NOCTTY | O_CLOEXEC)
        : ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    struct stat opened { };
    struct stat written { };
    if (reading >= 0
        && (::fstat(reading, &opened) != 0 || ::fstat(fd, &written) != 0 || !SameFile(opened, written)))
        Close(reading);
    return reading >= 0 ? reading : Duplicate(fd);
}

namespace {

// The part of the target's name that a name of the replacement's own
// begins with: its first 64 characters, however long the name, so that
// the name made fits every disk's limit beside what it adds.
QString NameStem(const QByteArray& target)
{
    QString stem = QFile::decodeName(target).left(64);
    // The cut at 64 can fall inside a surrogate pair; the lone first half is dropped, as it could
    // not be encoded, leaving 63.
    if (!stem.isEmpty() && stem.back().isHighSurrogate())
        stem.chop(1);
    return stem;
}

QString RandomPart()
{
    // Eight hexadecimal digits, padded with zeros: 42 gives "0000002a".
    return QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

} // namespace

QByteArray HiddenName(const QByteArray& target)
{
    return QFile::encodeName(QStringLiteral(".%1.%2.tmp").arg(NameStem(target), RandomPart()));
}

QByteArray KeptName(const QByteArray& target)
{
    return QFile::encodeName(QStringLiteral("%1.old-%2").arg(NameStem(target), RandomPart()));
}

int WithANewName(const std::function<QByteArray()>& candidate,
    const std::function<int(const QByteArray&)>& take, QByteArray& name)
{
    // Starts as EEXIST so that the loop is entered. Only a name already taken is tried again, at
    // most 100 times; any other error ends it, and name is set only on success.
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        const QByteArray tried = candidate();
        error = take(tried);
        if (error == 0)
            name = tried;
    }
    return error;
}

int MakeNamedFile(int folder, const std::function<QByteArray()>& candidate, mode_t mode, QByteArray& name)
{
    int fd = -1;
    int error = FaultAt(ReplacementFile::Step::Create);
    if (error == 0)
        error = WithANewName(
            candidate,
            [&](const QByteArray& tried) {
                fd = ::openat(
                    folder, tried.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
                return fd < 0 ? errno : 0;
            },
            name);
    if (error == 0 && !NamesFile(folder, name, fd)) {
        // A disk that stores the name otherwise than it was given (cut,
        // changed in case or form) finds the file by no name this knows.
        Close(fd);
        name.clear();
        error = ESTALE;
    }
    // Set last, because closing the file above may change errno.
    errno = error;
    return error == 0 ? fd : -1;
}

int MakeUnnamedFile(int folder, mode_t mode, bool linkable)
{
    if (const int fault = FaultAt(ReplacementFile::Step::Unnamed)) {
        errno = fault;
        return -1;
    }
    int fd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    // A file to be linked in later is reached through its entry in /proc. Without that entry it is
    // given up with an error NoUnnamedFiles accepts, so that a caller can turn to a named file.
    if (fd >= 0 && linkable && !ShownAsAFile(fd)) {
        Close(fd);
        errno = EOPNOTSUPP;
    }
    return fd;
}

int LinkUnnamed(int fd, int folder, const QByteArray& name)
{
    // The entry in /proc is itself a link, so it must be followed for the file to get the name.
    // linkat fails with EEXIST where something stands.
    return ::linkat(AT_FDCWD, ShownPath(fd).constData(), folder, name.constData(), AT_SYMLINK_FOLLOW) == 0
        ? 0
        : errno;
}

int RenameAlone(int folder, const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(folder, from.constData(), folder, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return errno;
    // A disk that takes no such flag: a look that nothing stands there,
    // then a plain rename, as a plain save does there.
    struct stat there { };
    if (::fstatat(folder, to.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    // Only ENOENT shows that the name is free; after any other error nothing is renamed.
    if (errno != ENOENT)
        return errno;
    return ::renameat(folder, from.constData(), folder, to.constData()) == 0 ? 0 : errno;
}

bool NoUnnamedFiles(int error)
{
    // EISDIR comes from a kernel that does not know O_TMPFILE and sees a folder opened for
    // writing.
    return error == EOPNOTSUPP || error == EISDIR;
}

int HoldFolder(const QString& folder)
{
    // O_PATH needs no right to read the folder, and serves the calls that take a folder
    // descriptor.
    return ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int Duplicate(int fd)
{
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

// On success fd is open and name is empty unless the file still has one, which the caller must
// then remove.
int MakeFileToWaitIn(int folder, const QByteArray& target, int& fd, QByteArray& name)
{
    fd = MakeUnnamedFile(folder, 0600, false);
    if (fd >= 0)
        return 0;
    if (!NoUnnamedFiles(errno))
        return errno;
    fd = MakeNamedFile(
        folder, [&target] { return HiddenName(target); }, 0600, name);
    if (fd < 0)
        return errno;
    // Where a removed file goes with its last descriptor, its name goes at
    // once, so that nothing is left of it whatever happens. A user file
    // system keeps a file removed while open under a name of its own, which
    // it may never remove: there it keeps its own name until it is closed.
    if (!OnAUserFileSystem(folder) && ::unlinkat(folder, name.constData(), 0) == 0)
        name.clear();
    return 0;
}

int RemoveNamed(int folder, QByteArray& name, int& fd)
{
    struct stat made { };
    // The identity is taken before the descriptor is closed, and the close comes before the
    // removal, since a user file system may keep a file removed while open.
    const bool known = fd >= 0 && ::fstat(fd, &made) == 0;
    Close(fd);
    if (name.isEmpty())
        return 0;
    struct stat named { };
    int error = 0;
    if (::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        error = errno;
    else if (!known || !SameFile(named, made))
        error = ESTALE;
    else if (::unlinkat(folder, name.constData(), 0) != 0)
        error = errno;
    // The name is forgotten once it no longer leads to this file. After other errors it stays, so
    // that the caller can tell which file is left; ESTALE is still returned, ENOENT counts as
    // removed.
    if (error == 0 || error == ENOENT || error == ESTALE)
        name.clear();
    return error == ENOENT ? 0 : error;
}

void SyncFolder(int folder)
{
    // The folder is opened again for reading, since fsync refuses a descriptor opened with O_PATH.
    // A failure is not reported.
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

bool NoExchanges(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

namespace {

bool OfType(int fd, decltype(statfs::f_type) type)
{
    struct statfs fs { };
    // Where the file system can not be asked, the answer is false, and callers go on as on an
    // ordinary disk.
    return ::fstatfs(fd, &fs) == 0 && fs.f_type == type;
}

} // namespace

bool OnAnOverlay(int fd)
{
    return OfType(fd, OVERLAYFS_SUPER_MAGIC);
}

bool OnAUserFileSystem(int fd)
{
    return OfType(fd, FUSE_SUPER_MAGIC);
}

} // namespace zf::FileSteps
