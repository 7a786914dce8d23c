#include "platform/FileReplacement.h"

#include "platform/DeviceWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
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

// The steps the test seam makes fail, each with its system error.
std::map<ReplacementFile::Step, int>& CurrentFaults()
{
    static std::map<ReplacementFile::Step, int> faults;
    return faults;
}

// The system error the seam sets for this step, or 0.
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

// True where the file takes writes only at its end, and so also no rename
// over it, nor (a folder) the removal of an entry. Told by statx, which
// opens nothing and needs no right to read the file.
bool AppendOnly(const QByteArray& name)
{
    struct statx attributes { };
    return ::statx(AT_FDCWD, name.constData(), 0, 0, &attributes) == 0
        && (attributes.stx_attributes & attributes.stx_attributes_mask & STATX_ATTR_APPEND) != 0;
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
    // A file the user may not write (an immutable one included) stays as
    // it is, as it would were it written in place.
    if (::access(name.constData(), W_OK) != 0)
        return QStringLiteral("Existing file %1 is not writable").arg(NativeAbsolutePath(given));
    // An append-only file can be neither renamed over nor rewritten from
    // its start.
    if (AppendOnly(name))
        return QStringLiteral("Existing file %1 is append-only").arg(NativeAbsolutePath(given));
    // Its folder need take no new file: the file is then written in place.
    return QString();
}

// 0 where the folder takes a new file and lets it be renamed over another
// and removed; else the system error that making or renaming it gives. An
// append-only folder takes a new file but neither of the others, and would
// keep a new file that can not be put in place.
int FolderRefusal(const QString& folder)
{
    const QByteArray name = QFile::encodeName(folder);
    if (::access(name.constData(), W_OK) != 0)
        return errno;
    return AppendOnly(name) ? EPERM : 0;
}

// The ID a user namespace shows for every user (or group) it can not name,
// read from the file of /proc that sets it.
id_t OverflowId(const char* file)
{
    QFile setting(QString::fromLatin1(file));
    bool ok = false;
    const uint value = setting.open(QIODevice::ReadOnly) ? setting.readAll().trimmed().toUInt(&ok) : 0;
    return ok ? id_t(value) : id_t(65534);
}

// True for a user's (or group's) ID that tells nothing of whom it names:
// the overflow ID, which a user namespace shows for every one it can not
// name, or -1, which it gives in an access list.
bool UnknownId(id_t id, bool group)
{
    static const id_t users = OverflowId("/proc/sys/kernel/overflowuid");
    static const id_t groups = OverflowId("/proc/sys/kernel/overflowgid");
    return id == (group ? groups : users) || id == id_t(-1);
}

// True where the access list names a user or group by an ID that tells
// nothing of whom it names.
bool NamesAnUnknownId(acl_t list)
{
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(list, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        if (::acl_get_tag_type(entry, &tag) != 0 || (tag != ACL_USER && tag != ACL_GROUP))
            continue;
        auto* id = static_cast<id_t*>(::acl_get_qualifier(entry));
        const bool unknown = !id || UnknownId(*id, tag == ACL_GROUP);
        ::acl_free(id);
        if (unknown)
            return true;
    }
    return false;
}

// Reserves `length` bytes for the file, keeping its content and its length:
// a disk too full for the new content says so before a byte of the old
// one is overwritten, and a reservation that fails half-way leaves the file
// as it was. 0, or the system error; a file system that can not reserve
// space is written as it comes.
int Reserve(int fd, off_t length)
{
    int error = FaultAt(ReplacementFile::Step::Reserve);
    while (error == 0 && length > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) != 0)
        if (errno != EINTR)
            error = errno;
    return error == EOPNOTSUPP || error == ENOSYS ? 0 : error;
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

QString ReplacementFile::TemporaryPath() const
{
    // Written in place, the content waits in a file without a name, which a
    // library that writes by name reaches through its descriptor.
    return mInPlace ? QStringLiteral("/proc/self/fd/%1").arg(mDescriptor) : mTemporaryPath;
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
    if (step == Step::None)
        CurrentFaults().clear();
    else
        CurrentFaults()[step] = systemError;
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

namespace {

// The file a replacement of path writes, as the checks made before an
// export's work look at it: through a link, the one at the end of its chain,
// in that file's own folder, as Open finds it. Both are looked at as the
// system reaches them when the file is written: a ".." after a linked
// folder leads out of the folder the link names. Gives whether something
// stands there, and its status.
bool LookAtTarget(const QString& path, QString& file, struct stat& info)
{
    const QString resolved = ReplacementFile::ResolvedTarget(path);
    file = resolved.isEmpty() ? path : resolved;
    return ::stat(QFile::encodeName(file).constData(), &info) == 0;
}

} // namespace

void ReplacementFile::CheckReplaceable(const QString& path)
{
    QString file;
    struct stat info { };
    if (!LookAtTarget(path, file, info))
        return;
    const QString refusal = Refusal(path, file, info);
    if (!refusal.isEmpty())
        throw IOException(refusal);
}

void ReplacementFile::CheckCreatable(const QString& path)
{
    QString file;
    struct stat info { };
    // A loop of links is told by Open, as any path it can not follow.
    if (LookAtTarget(path, file, info) || errno != ENOENT)
        return;
    if (const int error = FolderRefusal(FolderOf(file)))
        throw IOException(QString::fromUtf16(kUnableToCreate).arg(NativeAbsolutePath(path), Reason(error)));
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
        mInPlace = !ANewFileCanTakeItsPlace(old);
        if (mInPlace)
            CreateUnnamedFile();
    } else if (error == ENOENT) {
        // A new file needs the rename route: made where the folder takes
        // none, it could be neither put in place nor removed.
        const QString folder = FolderOf(mResolvedPath);
        if (const int refused = FolderRefusal(folder))
            Fail(create, refused);
        // It gets what any new file in its folder gets: the umask, or the
        // folder's default access list, which a mode set afterwards would
        // override.
        mDescriptor = CreateTemporaryFile(folder, 0666);
    } else {
        // Who may read the old file is not known: better no file than one
        // that more people may read.
        Fail(create, error);
    }
    if (!mFile.open(mDescriptor, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
        Fail(create, mFile.errorString());
}

bool ReplacementFile::ANewFileCanTakeItsPlace(const struct stat& old)
{
    // The one choice of the route. A new file is renamed over the old one
    // only where its folder lets it be made, renamed and removed, and where
    // it then has everything the old file has: who it belongs to and who may
    // read it. Whatever keeps either from being given (another user's file,
    // a group the user is not in or a namespace can not name, a file system
    // that refuses the call), the old file takes the content into itself.
    const QString folder = FolderOf(mResolvedPath);
    if (FolderRefusal(folder) != 0)
        return false;
    // Private until it has the old file's owners and access list.
    mDescriptor = CreateTemporaryFile(folder, 0600);
    if (TakeTheOldFilesOwners(old) && TakeTheOldFilesAccessList(old))
        return true;
    Discard();
    return false;
}

int ReplacementFile::CreateTemporaryFile(const QString& folder, mode_t mode)
{
    // Hidden and named after the target, so that a file left by a crash
    // says where it came from. Open for reading too, so that a file written
    // in place can be copied from it.
    QString stem = mResolvedPath.mid(FolderOf(mResolvedPath).size()).left(64);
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
            mTemporaryPath = candidate;
            return fd;
        }
        error = errno;
    }
    Fail(QString::fromUtf16(kUnableToCreate), error);
}

void ReplacementFile::CreateUnnamedFile()
{
    // The content waits where it leaves nothing behind, whatever happens:
    // in a file without a name, in the system's temporary folder, since the
    // old file's own folder may take no new file or keep whatever is made
    // there. Private to this user.
    const QString folder = QDir::tempPath() + u'/';
    int error = FaultAt(Step::Unnamed);
    if (error == 0) {
        mDescriptor = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (mDescriptor < 0)
            error = errno;
    }
    if (error == EOPNOTSUPP || error == EISDIR) {
        // A file system that makes no file without a name: one named, and
        // its name removed at once.
        mDescriptor = CreateTemporaryFile(folder, 0600);
        ::unlink(QFile::encodeName(mTemporaryPath).constData());
        mTemporaryPath.clear();
        error = 0;
    }
    if (error != 0)
        Fail(QString::fromUtf16(kUnableToCreate), error);
}

bool ReplacementFile::TakeTheOldFilesOwners(const struct stat& old)
{
    // The new file replaces the old one in every respect the user set: who
    // it belongs to and who may read it stay as they were. The owner and
    // group go first, since the access list names the group's rights.
    int error = FaultAt(Step::Chown);
    if (error == 0 && ::fchown(mDescriptor, old.st_uid, old.st_gid) != 0)
        error = errno;
    if (error == 0)
        return true;
    // A call that failed changed nothing: the new file may have them
    // already, where they name whom they name.
    struct stat now { };
    return ::fstat(mDescriptor, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid
        && !UnknownId(old.st_uid, false) && !UnknownId(old.st_gid, true);
}

bool ReplacementFile::TakeTheOldFilesAccessList(const struct stat& old)
{
    // Set whole, which also sets the mode bits and drops whatever the new
    // file took from its folder's default list.
    const acl_t list = ::acl_get_file(QFile::encodeName(mResolvedPath).constData(), ACL_TYPE_ACCESS);
    int error = FaultAt(Step::AccessList);
    if (error == 0 && !list)
        error = errno;
    if (error == 0 && ::acl_set_fd(mDescriptor, list) != 0)
        error = errno;
    bool taken = error == 0;
    if (!taken && error == EOPNOTSUPP && (!list || ::acl_equiv_mode(list, nullptr) == 0)) {
        // A file system that keeps no access lists hands out one made from
        // the mode, and refuses to set it: the mode is all there is to give.
        taken = TakeTheOldFilesMode(old.st_mode);
    } else if (!taken && list) {
        // A call that failed changed nothing: the new file may have the
        // list already, where it names whom it names.
        const acl_t own = ::acl_get_fd(mDescriptor);
        taken = own && ::acl_cmp(own, list) == 0 && !NamesAnUnknownId(list);
        if (own)
            ::acl_free(own);
    }
    if (list)
        ::acl_free(list);
    return taken;
}

bool ReplacementFile::TakeTheOldFilesMode(mode_t oldMode)
{
    int error = FaultAt(Step::Mode);
    if (error == 0 && ::fchmod(mDescriptor, oldMode & 0777) != 0)
        error = errno;
    struct stat now { };
    return error == 0 || (::fstat(mDescriptor, &now) == 0 && (now.st_mode & 0777) == (oldMode & 0777));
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
    const QString replaced = QString::fromUtf16(kReplacedMeanwhile);
    mFile.close();
    // Only the file Open examined takes the content: one put at its path
    // since (another file, a link, a pipe) is left alone, and not opened.
    const QByteArray name = QFile::encodeName(mResolvedPath);
    const auto stillThere = [&name, this] {
        struct stat now { };
        return ::lstat(name.constData(), &now) == 0 && FileIdentity::Of(now) == mOldFile;
    };
    if (!stillThere())
        Fail(write, replaced);
    const int target = ::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (target < 0) {
        const int error = errno;
        // A link or a pipe put there since the look is refused by the open.
        Fail(write, stillThere() ? Reason(error) : replaced);
    }
    // Looked at once more through the open file, which can not change.
    struct stat now { };
    const bool same = ::fstat(target, &now) == 0 && FileIdentity::Of(now) == mOldFile;
    // An error before the copy leaves the file as it was.
    int unwritten = 0;
    if (same) {
        struct stat staged { };
        unwritten = ::fstat(mDescriptor, &staged) == 0 ? Reserve(target, staged.st_size) : errno;
    }
    int error = same && unwritten == 0 ? CopyInto(mDescriptor, target) : 0;
    if (::close(target) != 0 && error == 0)
        error = errno;
    if (!same)
        Fail(write, replaced);
    if (unwritten != 0)
        Fail(write, unwritten);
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
