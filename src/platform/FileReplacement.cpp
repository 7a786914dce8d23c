#include "platform/FileReplacement.h"

#include "platform/DeviceWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include <acl/libacl.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace zf {

namespace {

// What a failure says: %1 the file, %2 the system's reason.
constexpr const char16_t* kUnableToCreate = u"Unable to create the file %1: %2";
constexpr const char16_t* kUnableToWrite = u"Unable to write the file %1: %2";
// The same where the system's temporary folder (%1) is the cause.
constexpr const char16_t* kUnableToCreateTemporary = u"Unable to create a temporary file in %1: %2";
constexpr const char16_t* kUnableToWriteTemporary = u"Unable to write a temporary file in %1: %2";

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
    // A sticky folder refuses no rename here either: a file not the user's
    // own only gets a new file where it could be given its owner and access
    // list, which takes the same power that passes the folder's rule; and a
    // rename it refused all the same would have the file written in place.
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

// True where an overwrite needs fresh space, as a copy-on-write file system
// writes every changed block anew: space reserved in the file is no promise
// that it can be overwritten there.
bool OverwritesNeedFreshSpace(int fd)
{
    constexpr decltype(statfs::f_type) kCopyOnWrite[] = {
        BTRFS_SUPER_MAGIC,
        0x2fc12fc1, // ZFS
        0xca451a4e, // bcachefs
    };
    struct statfs fs { };
    return ::fstatfs(fd, &fs) == 0
        && std::find(std::begin(kCopyOnWrite), std::end(kCopyOnWrite), fs.f_type) != std::end(kCopyOnWrite);
}

// The stretches of [0, end) of the file that hold no data, as the system
// tells them; none where it can not.
std::vector<std::pair<off_t, off_t>> HolesOf(int fd, off_t end)
{
    std::vector<std::pair<off_t, off_t>> holes;
    for (off_t at = 0; at < end;) {
        const off_t hole = ::lseek(fd, at, SEEK_HOLE);
        if (hole < 0 || hole >= end)
            break;
        off_t data = ::lseek(fd, hole, SEEK_DATA);
        if (data < 0 || data > end)
            data = end;
        holes.emplace_back(hole, data);
        at = data;
    }
    return holes;
}

// Makes sure the file can take `length` bytes of new content before a byte
// of the old one is overwritten: 0, or the system error that tells why it
// can not, with the file as it was. Where overwrites happen in place, the
// space is reserved in the file, keeping its content and its length; a
// reservation that fails part-way gives back what it took, so that the
// file keeps its allocation too and the disk is not left full. Where they
// need fresh space, the space the system reports as free must cover the
// new length. A file system that can reserve no space is written as it
// comes.
int EnsureSpace(int fd, off_t length)
{
    if (length <= 0)
        return 0;
    if (OverwritesNeedFreshSpace(fd)) {
        struct statvfs disk { };
        int error = FaultAt(ReplacementFile::Step::Reserve);
        if (error == 0 && ::fstatvfs(fd, &disk) == 0
            && static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize
                < static_cast<unsigned long long>(length))
            error = ENOSPC;
        return error;
    }
    struct stat before { };
    if (::fstat(fd, &before) != 0)
        return errno;
    const auto holes = HolesOf(fd, std::min(before.st_size, length));
    int error = 0;
    while (error == 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) != 0)
        error = errno == EINTR ? 0 : errno;
    if (error == 0)
        error = FaultAt(ReplacementFile::Step::Reserve);
    if (error == 0 || error == EOPNOTSUPP || error == ENOSYS)
        return 0;
    struct stat after { };
    if (::fstat(fd, &after) == 0 && after.st_blocks > before.st_blocks) {
        // The holes it filled are punched again, and what it took past the
        // end is cut, which a hole punched there would not free. Neither
        // changes the content; the file's times are put back as they were.
        for (const auto& [from, to] : holes)
            (void)::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, from, to - from);
        (void)::ftruncate(fd, before.st_size);
        const struct timespec times[] = { before.st_atim, before.st_mtim };
        (void)::futimens(fd, times);
    }
    return error;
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

// The system's temporary folder as the environment names it, with its
// slash: TMPDIR where it is set, else /tmp. Taken as written, so that a
// folder that is missing is told as missing rather than replaced by another.
QString SystemTemporaryFolder()
{
    QString folder = qEnvironmentVariable("TMPDIR");
    if (folder.isEmpty())
        folder = QStringLiteral("/tmp");
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// A folder as a message names it: absolute, without its closing slash.
QString FolderForMessage(const QString& folder)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
}

// A failure whose cause is the system's temporary folder, naming it.
QString InTemporaryFolder(const char16_t* message, const QString& folder, const QString& reason)
{
    return QString::fromUtf16(message).arg(FolderForMessage(folder), reason);
}

} // namespace

// The new file as a device. A failed write's text is the one the user is
// told (WriteFailure): where the content waits in the system's temporary
// folder, that folder is the cause, and not the export's target.
class ReplacementFile::NewFileDevice : public QFile {
public:
    explicit NewFileDevice(const ReplacementFile& owner)
        : mOwner(owner)
    {
    }

protected:
    qint64 writeData(const char* data, qint64 size) override
    {
        const qint64 written = QFile::writeData(data, size);
        if (written < 0)
            setErrorString(mOwner.WriteFailure(errorString()));
        return written;
    }

private:
    const ReplacementFile& mOwner;
};

namespace {

} // namespace

QString NativeAbsolutePath(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

ReplacementFile::ReplacementFile(QString targetPath)
    : mTargetPath(std::move(targetPath))
    , mFile(std::make_unique<NewFileDevice>(*this))
{
}

ReplacementFile::~ReplacementFile()
{
    Discard();
}

QIODevice& ReplacementFile::Device()
{
    return *mFile;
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

void ReplacementFile::FailInTemporaryFolder(const char16_t* message, int systemError)
{
    FailNamingTheTemporaryFolder(InTemporaryFolder(message, mTemporaryFolder, Reason(systemError)));
}

void ReplacementFile::FailNamingTheTemporaryFolder(const QString& failure)
{
    // The reason names the folder, for a caller that tells it of its own file.
    Discard();
    mError = failure;
    throw IOException(failure);
}

QString ReplacementFile::WriteFailure(const QString& reason) const
{
    return mTemporaryFolder.isEmpty() ? reason
                                      : InTemporaryFolder(kUnableToWriteTemporary, mTemporaryFolder, reason);
}

void ReplacementFile::CheckReplaceable(const QString& path)
{
    const QString resolved = ResolvedTarget(path);
    const QString file = resolved.isEmpty() ? path : resolved;
    struct stat info { };
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        return;
    const QString refusal = Refusal(path, file, info);
    if (!refusal.isEmpty())
        throw IOException(refusal);
}

void ReplacementFile::CheckCreatable(const QString& path)
{
    // Whatever keeps a replacement from beginning does not depend on the
    // content: it is found by beginning one, which leaves nothing behind.
    ReplacementFile trial(path);
    trial.Open();
}

void ReplacementFile::Open()
{
    const QString create = QString::fromUtf16(kUnableToCreate);
    Discard();
    mInPlace = false;
    if (mTargetPath.isEmpty())
        Fail(create, ENOENT);
    mResolvedPath = ResolvedTarget(mTargetPath);
    if (mResolvedPath.isEmpty())
        Fail(create, ELOOP);

    struct stat looked { };
    int error = FaultAt(Step::Stat);
    if (error == 0 && ::stat(QFile::encodeName(mResolvedPath).constData(), &looked) != 0)
        error = errno;
    if (error == 0) {
        const QString refusal = Refusal(mTargetPath, mResolvedPath, looked);
        if (!refusal.isEmpty())
            Fail(create, refusal);
        HoldTheOldFile(looked);
        mInPlace = !MakeAFileToTakeItsPlace();
        if (mInPlace)
            MakeTheWaitingFile();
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
        if (mDescriptor < 0)
            Fail(create, errno);
    } else {
        // Who may read the old file is not known: better no file than one
        // that more people may read.
        Fail(create, error);
    }
    OpenDevice();
}

void ReplacementFile::HoldTheOldFile(const struct stat& looked)
{
    // Opened for writing, as writing in place needs, and without following
    // a link or waiting for a pipe's reader, should either have been put
    // there since the look.
    const QString create = QString::fromUtf16(kUnableToCreate);
    const QString replaced = QString::fromUtf16(kReplacedMeanwhile);
    const QByteArray name = QFile::encodeName(mResolvedPath);
    mOld = ::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (mOld < 0) {
        const int error = errno;
        struct stat now { };
        const bool same
            = ::lstat(name.constData(), &now) == 0 && FileIdentity::Of(now) == FileIdentity::Of(looked);
        Fail(create, same ? Reason(error) : replaced);
    }
    // From here on the file is known by its descriptor, whose file can not
    // change, and whose inode number no other file can take while it is
    // held.
    if (::fstat(mOld, &mOldInfo) != 0)
        Fail(create, errno);
    if (FileIdentity::Of(mOldInfo) != FileIdentity::Of(looked) || !S_ISREG(mOldInfo.st_mode))
        Fail(create, replaced);
}

bool ReplacementFile::PathNamesTheHeldFile() const
{
    struct stat now { };
    return ::lstat(QFile::encodeName(mResolvedPath).constData(), &now) == 0
        && FileIdentity::Of(now) == FileIdentity::Of(mOldInfo);
}

bool ReplacementFile::MakeAFileToTakeItsPlace()
{
    // The one choice of the route, made by trying it. A new file is renamed
    // over the old one only where its folder lets it be made, renamed and
    // removed, and where it then has everything the old file has: who it
    // belongs to and who may read it. An owner, group or list entry a user
    // namespace can not name shows as an ID that may name someone else
    // there, who would get the file: that is known before any call. Whatever
    // else keeps the new file from being made or given them (another user's
    // file, a group the user is not in, no inode, no name, a file system
    // that refuses the call), the old file takes the content into itself.
    const QString folder = FolderOf(mResolvedPath);
    if (FolderRefusal(folder) != 0 || UnknownId(mOldInfo.st_uid, false) || UnknownId(mOldInfo.st_gid, true))
        return false;
    // No list where the file system keeps none: the mode is then all it has.
    const acl_t list = ::acl_get_fd(mOld);
    const int listError = list ? 0 : errno;
    bool made = list ? !NamesAnUnknownId(list) : listError == EOPNOTSUPP;
    if (made) {
        // Private until it has the old file's owners and access list.
        mDescriptor = CreateTemporaryFile(folder, 0600);
        made = mDescriptor >= 0 && TakeTheOldFilesOwners() && TakeTheOldFilesAccessList(list);
    }
    if (list)
        ::acl_free(list);
    if (!made)
        DropTheNewFile();
    return made;
}

int ReplacementFile::CreateTemporaryFile(const QString& folder, mode_t mode)
{
    // Hidden and named after the target, so that a file left by a crash
    // says where it came from. Open for reading too, so that a file written
    // in place can be copied from it. -1 with errno set where none can be.
    QString stem = mResolvedPath.mid(FolderOf(mResolvedPath).size()).left(64);
    if (!stem.isEmpty() && stem.back().isHighSurrogate())
        stem.chop(1);
    int error = FaultAt(Step::Create);
    for (int attempt = 0; attempt < 100 && error == 0; ++attempt) {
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
        if (errno != EEXIST)
            error = errno;
    }
    errno = error == 0 ? EEXIST : error;
    return -1;
}

int ReplacementFile::CreateWaitingFile(const QString& folder)
{
    // Private to this user, and without a name where the system makes such
    // a file, so that nothing is left of it whatever happens; elsewhere a
    // named one, its name removed at once. 0, or the system error.
    int error = FaultAt(Step::Unnamed);
    if (error == 0) {
        mDescriptor = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (mDescriptor >= 0)
            return 0;
        error = errno;
    }
    // A file system that makes no file without a name says so with either.
    if (error != EOPNOTSUPP && error != EISDIR)
        return error;
    const int fd = CreateTemporaryFile(folder, 0600);
    if (fd < 0)
        return errno;
    mDescriptor = fd;
    ::unlink(QFile::encodeName(mTemporaryPath).constData());
    mTemporaryPath.clear();
    return 0;
}

void ReplacementFile::MakeTheWaitingFile()
{
    // The content waits on the old file's own disk, as the rename route's
    // file does, where its folder takes a file; only where it takes none
    // (or none can be made there) in the system's temporary folder, which
    // is then named should it fail.
    const QString folder = FolderOf(mResolvedPath);
    if (FolderRefusal(folder) == 0 && CreateWaitingFile(folder) == 0)
        return;
    mTemporaryFolder = SystemTemporaryFolder();
    if (const int error = CreateWaitingFile(mTemporaryFolder))
        FailInTemporaryFolder(kUnableToCreateTemporary, error);
}

void ReplacementFile::OpenDevice()
{
    if (!mFile->open(mDescriptor, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
        Fail(QString::fromUtf16(kUnableToCreate), mFile->errorString());
}

QString ReplacementFile::TemporaryPath()
{
    if (!mInPlace || !mTemporaryPath.isEmpty())
        return mTemporaryPath;
    // A file without a name is reached through its descriptor, where the
    // system shows descriptors as files and that one leads to it.
    const QString descriptor = QStringLiteral("/proc/self/fd/%1").arg(mDescriptor);
    struct stat shown { };
    struct stat waiting { };
    if (::stat(QFile::encodeName(descriptor).constData(), &shown) == 0 && ::fstat(mDescriptor, &waiting) == 0
        && FileIdentity::Of(shown) == FileIdentity::Of(waiting))
        return descriptor;
    // Else the content waits under a name in the same folder, nothing yet
    // having been written.
    const QString folder = mTemporaryFolder.isEmpty() ? FolderOf(mResolvedPath) : mTemporaryFolder;
    const int fd = CreateTemporaryFile(folder, 0600);
    if (fd < 0) {
        if (mTemporaryFolder.isEmpty())
            Fail(QString::fromUtf16(kUnableToCreate), errno);
        FailInTemporaryFolder(kUnableToCreateTemporary, errno);
    }
    mFile->close();
    ::close(mDescriptor);
    mDescriptor = fd;
    OpenDevice();
    return mTemporaryPath;
}

bool ReplacementFile::TakeTheOldFilesOwners()
{
    // The new file replaces the old one in every respect the user set: who
    // it belongs to and who may read it stay as they were. The owner and
    // group go first, since the access list names the group's rights.
    int error = FaultAt(Step::Chown);
    if (error == 0 && ::fchown(mDescriptor, mOldInfo.st_uid, mOldInfo.st_gid) != 0)
        error = errno;
    if (error == 0)
        return true;
    // A call that failed changed nothing: the new file may have them already.
    struct stat now { };
    return ::fstat(mDescriptor, &now) == 0 && now.st_uid == mOldInfo.st_uid && now.st_gid == mOldInfo.st_gid;
}

bool ReplacementFile::TakeTheOldFilesAccessList(acl_t list)
{
    // Set whole, which also sets the mode bits and drops whatever the new
    // file took from its folder's default list.
    int error = FaultAt(Step::AccessList);
    if (error == 0 && !list)
        error = EOPNOTSUPP;
    if (error == 0 && ::acl_set_fd(mDescriptor, list) != 0)
        error = errno;
    if (error == 0)
        return true;
    if (error == EOPNOTSUPP && (!list || ::acl_equiv_mode(list, nullptr) == 0)) {
        // A file system that keeps no access lists hands out one made from
        // the mode, or none, and refuses to set it: the mode is all there is
        // to give.
        return TakeTheOldFilesMode();
    }
    if (!list)
        return false;
    // A call that failed changed nothing: the new file may have the list
    // already.
    const acl_t own = ::acl_get_fd(mDescriptor);
    const bool taken = own && ::acl_cmp(own, list) == 0;
    if (own)
        ::acl_free(own);
    return taken;
}

bool ReplacementFile::TakeTheOldFilesMode()
{
    int error = FaultAt(Step::Mode);
    if (error == 0 && ::fchmod(mDescriptor, mOldInfo.st_mode & 0777) != 0)
        error = errno;
    struct stat now { };
    return error == 0
        || (::fstat(mDescriptor, &now) == 0 && (now.st_mode & 0777) == (mOldInfo.st_mode & 0777));
}

void ReplacementFile::Write(const QByteArray& data)
{
    if (WriteAll(*mFile, data.constData(), data.size()) == data.size())
        return;
    // The device's text already tells of the temporary folder.
    if (!mTemporaryFolder.isEmpty())
        FailNamingTheTemporaryFolder(mFile->errorString());
    Fail(QString::fromUtf16(kUnableToWrite), mFile->errorString());
}

void ReplacementFile::Commit()
{
    const QString write = QString::fromUtf16(kUnableToWrite);
    if (mDescriptor < 0)
        Fail(write, EBADF);
    mFile->close();
    if (mInPlace) {
        WriteInPlace();
        return;
    }

    int error = FaultAt(Step::Sync);
    if (error == 0 && ::fsync(mDescriptor) != 0)
        error = errno;
    if (error != 0)
        Fail(write, error);

    // The old file, where one was found, is the only one this replaces.
    if (mOld >= 0 && !PathNamesTheHeldFile())
        Fail(write, QString::fromUtf16(kReplacedMeanwhile));
    error = FaultAt(Step::Rename);
    if (error == 0
        && std::rename(
               QFile::encodeName(mTemporaryPath).constData(), QFile::encodeName(mResolvedPath).constData())
            != 0)
        error = errno;
    if (error != 0 && mOld >= 0) {
        // Whatever stops the rename (a target that is a mount point, a
        // file system that moves no file over another), the complete
        // content is there to be written into the old file itself.
        mInPlace = true;
        WriteInPlace();
        return;
    }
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
    Discard();
}

void ReplacementFile::WriteInPlace()
{
    const QString write = QString::fromUtf16(kUnableToWrite);
    // Only the file held since the first look takes the content: whatever
    // stands at its path instead is left alone.
    if (!PathNamesTheHeldFile())
        Fail(write, QString::fromUtf16(kReplacedMeanwhile));
    struct stat staged { };
    int error = ::fstat(mDescriptor, &staged) == 0 ? EnsureSpace(mOld, staged.st_size) : errno;
    // Until here the old file is as it was.
    if (error != 0)
        Fail(write, error);
    error = CopyInto(mDescriptor, mOld);
    // The old content is gone from the first byte written: the user hears
    // that the file may hold only part of either.
    if (error != 0)
        Fail(write, Reason(error) + QString::fromUtf16(kMayBeIncomplete));
    Discard();
}

void ReplacementFile::DropTheNewFile()
{
    if (mFile->isOpen())
        mFile->close();
    if (mDescriptor >= 0) {
        ::close(mDescriptor);
        mDescriptor = -1;
    }
    if (!mTemporaryPath.isEmpty()) {
        ::unlink(QFile::encodeName(mTemporaryPath).constData());
        mTemporaryPath.clear();
    }
}

void ReplacementFile::Discard()
{
    DropTheNewFile();
    if (mOld >= 0) {
        ::close(mOld);
        mOld = -1;
    }
    mTemporaryFolder.clear();
}

} // namespace zf
