#include "platform/FileReplacement.h"

#include "platform/DeviceWrite.h"
#include "platform/DiskSpace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <utility>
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
// The same where the system's temporary folder (%1) is the cause.
constexpr const char16_t* kUnableToCreateTemporary = u"Unable to create a temporary file in %1: %2";
constexpr const char16_t* kUnableToWriteTemporary = u"Unable to write a temporary file in %1: %2";

// Told where another file stands where the held one stood, or where nothing
// stood and a file stands now.
constexpr const char16_t* kReplacedMeanwhile = u"Another file has taken its place since the export began";
// Told where the held file's name names nothing any more.
constexpr const char16_t* kDeletedMeanwhile = u"The file has been deleted since the export began";
// Added to the reason of a failure once writing in place has begun, where
// its old content could be neither put back nor kept.
constexpr const char16_t* kMayBeIncomplete = u"; the file may now be incomplete";
// Added where the old content could not be put back but is kept (%1).
constexpr const char16_t* kOldContentKept = u"; the old content is kept in %1";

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

bool SameFile(const struct stat& a, const struct stat& b)
{
    return FileIdentity::Of(a) == FileIdentity::Of(b);
}

// True while `name` in the folder, not looking through a link, is the file
// open as `fd`.
bool NamesFile(int folder, const QByteArray& name, int fd)
{
    struct stat named { };
    struct stat held { };
    return ::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &held) == 0
        && SameFile(named, held);
}

// The path under which the system shows a descriptor as a file.
QByteArray ShownPath(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

// True where that path leads to the file open as fd: not where /proc is
// missing, or something else is mounted there.
bool ShownAsAFile(int fd)
{
    struct stat shown { };
    struct stat open { };
    return ::stat(ShownPath(fd).constData(), &shown) == 0 && ::fstat(fd, &open) == 0 && SameFile(shown, open);
}

void Close(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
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
bool AppendOnly(int folder, const char* name, int flags = 0)
{
    struct statx attributes { };
    return ::statx(folder, name, flags, 0, &attributes) == 0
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
        return errno == EROFS
            ? QStringLiteral("Existing file %1 is on a read-only file system").arg(NativeAbsolutePath(given))
            : QStringLiteral("Existing file %1 is not writable").arg(NativeAbsolutePath(given));
    // An append-only file can be neither renamed over nor rewritten from
    // its start.
    if (AppendOnly(AT_FDCWD, name.constData()))
        return QStringLiteral("Existing file %1 is append-only").arg(NativeAbsolutePath(given));
    // Its folder need take no new file: the file is then written in place.
    // A sticky folder refuses no exchange here either: a file not the
    // user's own only gets a new file where it could be given its owner and
    // access list, which takes the same power that passes the folder's
    // rule; and an exchange it refused all the same would have the file
    // written in place.
    return QString();
}

// 0 where the folder held takes a new file and lets it be renamed over
// another and removed; else the system error that making or renaming it
// gives. An append-only folder takes a new file but neither of the others,
// and would keep a new file that can not be put in place.
int FolderRefusal(int folder)
{
    if (::faccessat(folder, ".", W_OK, 0) != 0)
        return errno;
    return AppendOnly(folder, "", AT_EMPTY_PATH) ? EPERM : 0;
}

// True where this process's user namespace names every ID there is, as the
// first namespace does: the overflow ID is then an ID like any other. Told
// by the map of /proc (`file`); a namespace whose map can not be read is
// taken to leave some unnamed.
bool NamespaceNamesEveryId(const char* file)
{
    QFile map(QString::fromLatin1(file));
    if (!map.open(QIODevice::ReadOnly))
        return false;
    quint64 named = 0;
    for (const QByteArray& line : map.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 3)
            named += fields[2].toULongLong();
    }
    return named >= 0xFFFFFFFFull;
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
// -1, which a user namespace gives in an access list, or, inside one that
// leaves IDs unnamed, the overflow ID it shows for each of them. Outside
// such a namespace the overflow ID is a real user (nobody) or group.
bool UnknownId(id_t id, bool group)
{
    if (id == id_t(-1))
        return true;
    static const id_t users = OverflowId("/proc/sys/kernel/overflowuid");
    static const id_t groups = OverflowId("/proc/sys/kernel/overflowgid");
    // Read each time: a process may enter a namespace after the first look.
    return id == (group ? groups : users)
        && !NamespaceNamesEveryId(group ? "/proc/self/gid_map" : "/proc/self/uid_map");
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

// An access list, freed when it goes.
struct AccessList {
    acl_t list = nullptr;
    int error = 0; // why there is none
    AccessList() = default;
    explicit AccessList(acl_t l)
        : list(l)
        , error(l ? 0 : errno)
    {
    }
    AccessList(AccessList&& other) noexcept
        : list(std::exchange(other.list, nullptr))
        , error(other.error)
    {
    }
    AccessList& operator=(AccessList&& other) noexcept
    {
        std::swap(list, other.list);
        error = other.error;
        return *this;
    }
    ~AccessList()
    {
        if (list)
            ::acl_free(list);
    }
};

// The access list of the file held by `held`, a descriptor that opened
// nothing: read through the path that shows it as a file, or else through
// a descriptor opened for reading (which breaks no lease and writes
// nothing), checked to be the file held. EOPNOTSUPP where the file system
// keeps no lists.
AccessList AccessListOf(int held, int folder, const QByteArray& name)
{
    if (ShownAsAFile(held))
        return AccessList(::acl_get_file(ShownPath(held).constData(), ACL_TYPE_ACCESS));
    int fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return AccessList(nullptr);
    struct stat a { };
    struct stat b { };
    AccessList list;
    if (::fstat(fd, &a) == 0 && ::fstat(held, &b) == 0 && SameFile(a, b))
        list = AccessList(::acl_get_fd(fd));
    else
        list.error = ESTALE;
    ::close(fd);
    return list;
}

// Copies the first `length` bytes of `from` (all of it where negative)
// into `to` from its start, cuts `to` to that length and, with `sync`,
// flushes it; each write fails first with the seam's error for `step`, the
// flush with that for `sync`.
// 0, or the system error of the step that failed.
int CopyInto(int from, int to, ReplacementFile::Step step, std::optional<ReplacementFile::Step> sync,
    off_t length = -1)
{
    std::vector<char> buffer(64 * 1024);
    off_t offset = 0;
    while (length < 0 || offset < length) {
        const size_t want
            = length < 0 ? buffer.size() : size_t(std::min<off_t>(buffer.size(), length - offset));
        const ssize_t n = ::pread(from, buffer.data(), want, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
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
    if (::ftruncate(to, offset) != 0)
        return errno;
    if (!sync)
        return 0;
    if (const int fault = FaultAt(*sync))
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

// A hidden name after the target's, so that a file that must have a name
// for a moment says where it came from.
QByteArray HiddenName(const QByteArray& target, const char* kind)
{
    QString stem = QFile::decodeName(target).left(64);
    if (!stem.isEmpty() && stem.back().isHighSurrogate())
        stem.chop(1);
    return QFile::encodeName(QStringLiteral(".%1.%2.%3")
                                 .arg(stem)
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
                                 .arg(QLatin1String(kind)));
}

// A new file in the folder, open for reading and writing, with a hidden
// name after `target` (set in `name`): -1 with errno set where none can be.
int MakeNamedFile(int folder, const QByteArray& target, mode_t mode, QByteArray& name)
{
    int error = FaultAt(ReplacementFile::Step::Create);
    for (int attempt = 0; attempt < 100 && error == 0; ++attempt) {
        const QByteArray candidate = HiddenName(target, "tmp");
        const int fd = ::openat(folder, candidate.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            name = candidate;
            return fd;
        }
        if (errno != EEXIST)
            error = errno;
    }
    errno = error == 0 ? EEXIST : error;
    return -1;
}

// A new file without a name in the folder, open for reading and writing;
// -1 with errno set where the system makes none. With `linkable`, only one
// that can be given a name later (through the path that shows it).
int MakeUnnamedFile(int folder, mode_t mode, bool linkable)
{
    if (const int fault = FaultAt(ReplacementFile::Step::Unnamed)) {
        errno = fault;
        return -1;
    }
    int fd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd >= 0 && linkable && !ShownAsAFile(fd)) {
        Close(fd);
        errno = EOPNOTSUPP;
    }
    return fd;
}

// Gives the file without a name open as fd the name in the folder; never
// replaces a file that stands there. 0, or the system error.
int LinkUnnamed(int fd, int folder, const QByteArray& name)
{
    return ::linkat(AT_FDCWD, ShownPath(fd).constData(), folder, name.constData(), AT_SYMLINK_FOLLOW) == 0
        ? 0
        : errno;
}

// The file system makes no file without a name, and says so with either.
bool NoUnnamedFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR;
}

} // namespace

// What stood at the target when it was claimed, held until the last
// replacement of it ends.
struct ReplacementTarget::Held {
    QString resolved; // the file replaced, at the end of any links
    int folder = -1; // the folder it stands in, held without a right to it
    QByteArray name; // its name there
    int old = -1; // the file that stood there, held without being opened; -1 where none
    struct stat oldInfo { };

    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held()
    {
        Close(folder);
        Close(old);
    }
};

// The new file, and where it waits.
struct ReplacementFile::Waiting {
    int fd = -1;
    int folder = -1; // the folder it waits in
    QByteArray name; // its name there, where it has one; removed unless committed
    QString temporaryFolder; // where it waits in the system's temporary folder, which messages then name
    bool moved = false; // moved once, from a disk it filled
    // Where a library writes the content by name: a file in a private
    // folder, whose content the new file takes at the commit.
    QByteArray byNameFolder;
    QByteArray byNameFile;
    int byName = -1;

    Waiting() = default;
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
    ~Waiting()
    {
        Close(fd);
        Close(folder);
        Close(byName);
    }
};

// The new file as a device, written at its position through the
// replacement, which moves the content to another disk where the one it
// waits on fills up. A failed write's text is the one the user is told
// (WriteFailure).
class ReplacementFile::NewFileDevice : public QIODevice {
public:
    explicit NewFileDevice(ReplacementFile& owner)
        : mOwner(owner)
    {
    }

    bool isSequential() const override { return false; }
    qint64 size() const override
    {
        struct stat st { };
        return mOwner.mWaiting && ::fstat(mOwner.mWaiting->fd, &st) == 0 ? qint64(st.st_size) : 0;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        QString error;
        const qint64 written = mOwner.WriteAt(data, size, pos(), error);
        if (written < 0)
            setErrorString(error);
        return written;
    }

private:
    ReplacementFile& mOwner;
};

namespace {

// Closes a descriptor when it goes.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int f)
        : fd(f)
    {
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { Close(fd); }
    int Release() { return std::exchange(fd, -1); }
};

// A folder held without a right to it; -1 with errno set.
int HoldFolder(const QString& folder)
{
    return ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int Duplicate(int fd)
{
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

// A file for content to wait in, private to this user: without a name where
// the system makes such a file, so that nothing is left of it whatever
// happens; elsewhere a named one, its name removed at once. 0, or the
// system error.
int MakeFileToWaitIn(int folder, const QByteArray& target, int& fd)
{
    fd = MakeUnnamedFile(folder, 0600, false);
    if (fd >= 0)
        return 0;
    if (!NoUnnamedFiles(errno))
        return errno;
    QByteArray name;
    fd = MakeNamedFile(folder, target, 0600, name);
    if (fd < 0)
        return errno;
    ::unlinkat(folder, name.constData(), 0);
    return 0;
}

// Gives the file the owner and group of `old`. True where it has them.
bool TakeOwners(int fd, const struct stat& old)
{
    // The owner and group go first, since the access list names the group's
    // rights.
    int error = FaultAt(ReplacementFile::Step::Chown);
    if (error == 0 && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        error = errno;
    if (error == 0)
        return true;
    // A call that failed changed nothing: the new file may have them already.
    struct stat now { };
    return ::fstat(fd, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid;
}

bool TakeMode(int fd, mode_t mode)
{
    int error = FaultAt(ReplacementFile::Step::Mode);
    if (error == 0 && ::fchmod(fd, mode & 0777) != 0)
        error = errno;
    struct stat now { };
    return error == 0 || (::fstat(fd, &now) == 0 && (now.st_mode & 0777) == (mode & 0777));
}

// Gives the file the access list (none where the file system keeps none)
// and the mode of the old file. True where it has them.
bool TakeAccessList(int fd, acl_t list, mode_t mode)
{
    // Set whole, which also sets the mode bits and drops whatever the new
    // file took from its folder's default list.
    int error = FaultAt(ReplacementFile::Step::AccessList);
    if (error == 0 && !list)
        error = EOPNOTSUPP;
    if (error == 0 && ::acl_set_fd(fd, list) != 0)
        error = errno;
    if (error == 0)
        return true;
    if (error == EOPNOTSUPP && (!list || ::acl_equiv_mode(list, nullptr) == 0)) {
        // A file system that keeps no access lists hands out one made from
        // the mode, or none, and refuses to set it: the mode is all there is
        // to give.
        return TakeMode(fd, mode);
    }
    if (!list)
        return false;
    // A call that failed changed nothing: the new file may have the list
    // already.
    const AccessList own(::acl_get_fd(fd));
    return own.list && ::acl_cmp(own.list, list) == 0;
}

} // namespace

QString NativeAbsolutePath(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

ReplacementTarget::ReplacementTarget(QString path)
    : mPath(std::move(path))
{
}

ReplacementFile::ReplacementFile(ReplacementTarget target)
    : mTarget(std::move(target))
    , mDevice(std::make_unique<NewFileDevice>(*this))
{
}

ReplacementFile::~ReplacementFile()
{
    Discard();
}

QIODevice& ReplacementFile::Device()
{
    return *mDevice;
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
    throw IOException(message.arg(NativeAbsolutePath(mTarget.Path()), mError));
}

void ReplacementFile::FailInTemporaryFolder(const char16_t* message, const QString& folder, int systemError)
{
    FailNamingTheTemporaryFolder(InTemporaryFolder(message, folder, Reason(systemError)));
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
    return !mWaiting || mWaiting->temporaryFolder.isEmpty()
        ? reason
        : InTemporaryFolder(kUnableToWriteTemporary, mWaiting->temporaryFolder, reason);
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

ReplacementTarget ReplacementFile::Claim(const QString& path)
{
    // Whatever keeps a replacement from beginning does not depend on the
    // content: it is found by beginning one, which leaves nothing behind
    // but the hold on what stood at the path.
    ReplacementFile trial { ReplacementTarget(path) };
    trial.Open();
    ReplacementTarget claimed(path);
    claimed.mHeld = trial.mHeld;
    return claimed;
}

void ReplacementFile::Hold()
{
    if (mTarget.mHeld) {
        mHeld = mTarget.mHeld;
        return;
    }
    const QString create = QString::fromUtf16(kUnableToCreate);
    if (mTarget.Path().isEmpty())
        Fail(create, ENOENT);
    auto held = std::make_shared<ReplacementTarget::Held>();
    held->resolved = ResolvedTarget(mTarget.Path());
    if (held->resolved.isEmpty())
        Fail(create, ELOOP);
    const QString folder = FolderOf(held->resolved);
    held->name = QFile::encodeName(held->resolved.mid(folder.size()));
    held->folder = HoldFolder(folder);
    if (held->folder < 0)
        Fail(create, errno);

    struct stat looked { };
    const char* name = held->name.isEmpty() ? "" : held->name.constData();
    int error = FaultAt(Step::Stat);
    if (error == 0 && ::fstatat(held->folder, name, &looked, held->name.isEmpty() ? AT_EMPTY_PATH : 0) != 0)
        error = errno;
    if (error == ENOENT) {
        mHeld = std::move(held); // nothing stands there
        return;
    }
    // Who may read the old file is not known: better no file than one that
    // more people may read.
    if (error != 0)
        Fail(create, error);
    const QString refusal = Refusal(mTarget.Path(), held->resolved, looked);
    if (!refusal.isEmpty())
        Fail(create, refusal);
    // Held by a descriptor that opens nothing: it needs no right to the
    // file, breaks no lease and copies nothing up from an overlay's lower
    // layer. It does not follow a link, should one have been put there
    // since the look.
    held->old = ::openat(held->folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (held->old < 0) {
        const int failure = errno;
        struct stat now { };
        const bool same
            = ::fstatat(held->folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, looked);
        Fail(create, same ? Reason(failure) : QString::fromUtf16(kReplacedMeanwhile));
    }
    // From here on the file is known by its descriptor, whose file can not
    // change, and whose inode number no other file can take while it is
    // held.
    if (::fstat(held->old, &held->oldInfo) != 0)
        Fail(create, errno);
    if (!SameFile(held->oldInfo, looked) || !S_ISREG(held->oldInfo.st_mode))
        Fail(create, QString::fromUtf16(kReplacedMeanwhile));
    mHeld = std::move(held);
}

void ReplacementFile::CheckThePathNamesTheHeldFile(const QString& message)
{
    struct stat now { };
    if (::fstatat(mHeld->folder, mHeld->name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        Fail(message, errno == ENOENT ? QString::fromUtf16(kDeletedMeanwhile) : Reason(errno));
    if (!SameFile(now, mHeld->oldInfo))
        Fail(message, QString::fromUtf16(kReplacedMeanwhile));
}

void ReplacementFile::Open()
{
    const QString create = QString::fromUtf16(kUnableToCreate);
    Discard();
    Hold();
    mWaiting = std::make_unique<Waiting>();
    if (mHeld->old >= 0) {
        CheckThePathNamesTheHeldFile(create);
        mRoute = MakeAFileToTakeItsPlace() ? Route::Exchange : Route::InPlace;
        if (mRoute == Route::InPlace)
            MakeTheWaitingFile();
    } else {
        // Nothing stood there when the target was claimed: a file that
        // stands there now is another's.
        struct stat now { };
        if (::fstatat(mHeld->folder, mHeld->name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0)
            Fail(create, QString::fromUtf16(kReplacedMeanwhile));
        // A new file needs a folder that takes it: made where the folder
        // takes none, it could be neither put in place nor removed.
        if (const int refused = FolderRefusal(mHeld->folder))
            Fail(create, refused);
        mRoute = Route::NewFile;
        // It gets what any new file in its folder gets: the umask, or the
        // folder's default access list, which a mode set afterwards would
        // override.
        mWaiting->folder = Duplicate(mHeld->folder);
        mWaiting->fd = MakeNewFile(mWaiting->folder, 0666);
        if (mWaiting->fd < 0)
            Fail(create, errno);
    }
    OpenDevice();
}

namespace {

// What the old file held as `old` has now: its status and access list.
// False where someone it names is not known (an owner, group or list entry
// a user namespace can not name, which shows as an ID that may name
// someone else there, who would get the file), or its list can not be read.
bool WhatTheOldFileHas(int old, int folder, const QByteArray& name, struct stat& info, AccessList& list)
{
    if (::fstat(old, &info) != 0 || UnknownId(info.st_uid, false) || UnknownId(info.st_gid, true))
        return false;
    list = AccessListOf(old, folder, name);
    // No list where the file system keeps none: the mode is then all it has.
    return list.list ? !NamesAnUnknownId(list.list) : list.error == EOPNOTSUPP;
}

} // namespace

int ReplacementFile::MakeNewFile(int folder, mode_t mode)
{
    // Without a name until the commit where the system makes such a file
    // and shows it as a file to be linked in; else under a hidden name
    // after the target, so that a file left by a crash says where it came
    // from. -1 with errno set where none can be made.
    if (const int fault = FaultAt(Step::Create)) {
        errno = fault;
        return -1;
    }
    const int fd = MakeUnnamedFile(folder, mode, true);
    if (fd >= 0 || !NoUnnamedFiles(errno))
        return fd;
    return MakeNamedFile(folder, mHeld->name, mode, mWaiting->name);
}

bool ReplacementFile::MakeAFileToTakeItsPlace()
{
    // The one choice of the route, made by trying it. A new file takes the
    // old one's place only where its folder lets it be made, exchanged and
    // removed, and where it then has everything the old file has: who it
    // belongs to and who may read it. Whatever keeps the new file from
    // being made or given them (another user's file, a group the user is
    // not in, someone a namespace can not name, no inode, no name, a file
    // system that refuses the call), the old file takes the content into
    // itself.
    struct stat old { };
    AccessList list;
    if (FolderRefusal(mHeld->folder) != 0
        || !WhatTheOldFileHas(mHeld->old, mHeld->folder, mHeld->name, old, list))
        return false;
    mWaiting->folder = Duplicate(mHeld->folder);
    // Private until it has the old file's owners and access list.
    mWaiting->fd = MakeNewFile(mWaiting->folder, 0600);
    if (mWaiting->fd >= 0 && TakeOwners(mWaiting->fd, old)
        && TakeAccessList(mWaiting->fd, list.list, old.st_mode))
        return true;
    DropTheNewFile();
    mWaiting = std::make_unique<Waiting>();
    return false;
}

bool ReplacementFile::TakeWhatTheOldFileHasNow()
{
    // The owner may have changed them while the content was written: the
    // new file takes them as they are at the commit. Only what differs is
    // given again.
    struct stat old { };
    AccessList list;
    if (!WhatTheOldFileHas(mHeld->old, mHeld->folder, mHeld->name, old, list))
        return false;
    const int fd = mWaiting->fd;
    struct stat now { };
    if (::fstat(fd, &now) != 0)
        return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && !TakeOwners(fd, old))
        return false;
    const AccessList own(::acl_get_fd(fd));
    const bool sameList
        = own.list && list.list ? ::acl_cmp(own.list, list.list) == 0 : !own.list && !list.list;
    if (sameList && (now.st_mode & 07777) == (old.st_mode & 07777))
        return true;
    return TakeAccessList(fd, list.list, old.st_mode);
}

void ReplacementFile::MakeTheWaitingFile()
{
    // The content waits on the old file's own disk, where its folder takes
    // a file; only where it takes none (or none can be made there) in the
    // system's temporary folder, which is then named should it fail.
    if (FolderRefusal(mHeld->folder) == 0) {
        mWaiting->folder = Duplicate(mHeld->folder);
        if (MakeFileToWaitIn(mWaiting->folder, mHeld->name, mWaiting->fd) == 0)
            return;
        Close(mWaiting->folder);
    }
    const QString temporary = SystemTemporaryFolder();
    mWaiting->folder = HoldFolder(temporary);
    const int error
        = mWaiting->folder < 0 ? errno : MakeFileToWaitIn(mWaiting->folder, mHeld->name, mWaiting->fd);
    if (error != 0)
        FailInTemporaryFolder(kUnableToCreateTemporary, temporary, error);
    mWaiting->temporaryFolder = temporary;
}

bool ReplacementFile::MoveTheWaitingFile(int& error)
{
    // A file that fills its disk takes what it holds to the other place
    // once and goes on there: the old file is then written in place, which
    // needs no more space than the content takes beyond the old one. A new
    // file where nothing stood has no other place.
    if (mWaiting->moved || mRoute == Route::NewFile)
        return false;
    mWaiting->moved = true;
    const bool toTemporary = mWaiting->temporaryFolder.isEmpty();
    const QString temporary = SystemTemporaryFolder();
    Descriptor folder(toTemporary ? HoldFolder(temporary) : Duplicate(mHeld->folder));
    // A folder that takes no file is no place to try: the failure of the
    // place the content waits in stands.
    if (!toTemporary && FolderRefusal(folder.fd) != 0)
        return false;
    int moved = -1;
    int failure = folder.fd < 0 ? errno : MakeFileToWaitIn(folder.fd, mHeld->name, moved);
    Descriptor file(moved);
    if (failure == 0)
        failure = CopyInto(mWaiting->fd, file.fd, Step::None, std::nullopt);
    if (failure != 0) {
        // The message names the place of the last try.
        error = failure;
        mWaiting->temporaryFolder = toTemporary ? temporary : QString();
        return false;
    }
    if (!mWaiting->name.isEmpty() && NamesFile(mWaiting->folder, mWaiting->name, mWaiting->fd))
        ::unlinkat(mWaiting->folder, mWaiting->name.constData(), 0);
    mWaiting->name.clear();
    Close(mWaiting->fd);
    Close(mWaiting->folder);
    mWaiting->fd = file.Release();
    mWaiting->folder = folder.Release();
    mWaiting->temporaryFolder = toTemporary ? temporary : QString();
    mRoute = Route::InPlace;
    return true;
}

qint64 ReplacementFile::WriteAt(const char* data, qint64 size, qint64 offset, QString& error)
{
    for (;;) {
        const ssize_t n = ::pwrite(mWaiting->fd, data, size_t(size), off_t(offset));
        if (n >= 0)
            return n;
        int failure = errno;
        if (failure == EINTR)
            continue;
        if ((failure == ENOSPC || failure == EDQUOT) && MoveTheWaitingFile(failure))
            continue;
        error = WriteFailure(Reason(failure));
        return -1;
    }
}

void ReplacementFile::OpenDevice()
{
    if (mDevice->isOpen())
        mDevice->close();
    mDevice->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

QString ReplacementFile::TemporaryPath()
{
    if (!mWaiting || mWaiting->fd < 0)
        return QString();
    // The new file itself, reached through its descriptor, where the system
    // shows descriptors as files and that one leads to it.
    if (ShownAsAFile(mWaiting->fd))
        return QFile::decodeName(ShownPath(mWaiting->fd));
    // Else a file of the user's own, in a folder no one else may change.
    if (mWaiting->byNameFolder.isEmpty()) {
        const QString temporary = SystemTemporaryFolder();
        QByteArray folder = QFile::encodeName(temporary) + "zf-XXXXXX";
        if (!::mkdtemp(folder.data()))
            FailInTemporaryFolder(kUnableToCreateTemporary, temporary, errno);
        const QByteArray file = folder + '/' + (mHeld->name.isEmpty() ? QByteArray("content") : mHeld->name);
        mWaiting->byName = ::open(file.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (mWaiting->byName < 0) {
            const int error = errno;
            ::rmdir(folder.constData());
            FailInTemporaryFolder(kUnableToCreateTemporary, temporary, error);
        }
        mWaiting->byNameFolder = folder;
        mWaiting->byNameFile = file;
    }
    return QFile::decodeName(mWaiting->byNameFile);
}

void ReplacementFile::TakeTheContentWrittenByName()
{
    if (mWaiting->byNameFolder.isEmpty())
        return;
    const QString write = QString::fromUtf16(kUnableToWrite);
    const QByteArray& file = mWaiting->byNameFile;
    struct stat named { };
    struct stat made { };
    if (::lstat(file.constData(), &named) != 0 || ::fstat(mWaiting->byName, &made) != 0
        || !SameFile(named, made))
        Fail(write, QString::fromUtf16(kReplacedMeanwhile));
    std::vector<char> buffer(64 * 1024);
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(mWaiting->byName, buffer.data(), buffer.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail(write, errno);
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            QString error;
            const qint64 written = WriteAt(buffer.data() + done, n - done, offset + done, error);
            if (written < 0 && !mWaiting->temporaryFolder.isEmpty())
                FailNamingTheTemporaryFolder(error);
            if (written < 0)
                Fail(write, error);
            done += written;
        }
        offset += n;
    }
    if (::ftruncate(mWaiting->fd, offset) != 0)
        Fail(write, errno);
    ::unlink(file.constData());
    ::rmdir(mWaiting->byNameFolder.constData());
    mWaiting->byNameFolder.clear();
    mWaiting->byNameFile.clear();
    Close(mWaiting->byName);
}

void ReplacementFile::Write(const QByteArray& data)
{
    if (WriteAll(*mDevice, data.constData(), data.size()) == data.size())
        return;
    // The device's text already tells of the temporary folder.
    if (!mWaiting->temporaryFolder.isEmpty())
        FailNamingTheTemporaryFolder(mDevice->errorString());
    Fail(QString::fromUtf16(kUnableToWrite), mDevice->errorString());
}

void ReplacementFile::Commit()
{
    const QString write = QString::fromUtf16(kUnableToWrite);
    if (!mWaiting || mWaiting->fd < 0)
        Fail(write, EBADF);
    mDevice->close();
    TakeTheContentWrittenByName();
    if (mRoute == Route::InPlace) {
        WriteInPlace();
        return;
    }

    int error = FaultAt(Step::Sync);
    if (error == 0 && ::fsync(mWaiting->fd) != 0)
        error = errno;
    if (error != 0)
        Fail(write, error);

    if (mRoute == Route::NewFile) {
        LinkInWhereNothingStands();
    } else {
        // The old file, held since the claim, is the only one this replaces.
        CheckThePathNamesTheHeldFile(write);
        // Whatever stops the exchange (owners that can no longer be given, a
        // target that is a mount point, a file system that exchanges no
        // files), the complete content is there to be written into the old
        // file itself.
        if (!TakeWhatTheOldFileHasNow() || ExchangeWithTheHeldFile() != 0) {
            mRoute = Route::InPlace;
            WriteInPlace();
            return;
        }
    }

    // The new file is in place and can not be taken back: a folder that
    // fails to sync is no reason to tell the user the file was not written.
    const int folder = ::openat(mHeld->folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
    Discard();
}

int ReplacementFile::ExchangeWithTheHeldFile()
{
    const int folder = mHeld->folder;
    const int fd = mWaiting->fd;
    // The new file needs a name for the exchange, checked to be its own
    // before it is used.
    int error = 0;
    for (int attempt = 0; attempt < 100 && mWaiting->name.isEmpty(); ++attempt) {
        const QByteArray candidate = HiddenName(mHeld->name, "tmp");
        error = LinkUnnamed(fd, folder, candidate);
        if (error == 0)
            mWaiting->name = candidate;
        else if (error != EEXIST)
            return error;
    }
    if (mWaiting->name.isEmpty())
        return error;
    if (!NamesFile(folder, mWaiting->name, fd)) {
        mWaiting->name.clear(); // another's now
        return ESTALE;
    }
    // One step, with no moment where the path names anything but one of the
    // two: what comes out is looked at, and put back where it is not the
    // file held.
    error = FaultAt(Step::Rename);
    if (error == 0
        && ::renameat2(folder, mWaiting->name.constData(), folder, mHeld->name.constData(), RENAME_EXCHANGE)
            != 0)
        error = errno;
    if (error != 0)
        return error;
    if (!NamesFile(folder, mHeld->name, fd) || !NamesFile(folder, mWaiting->name, mHeld->old)) {
        (void)::renameat2(
            folder, mWaiting->name.constData(), folder, mHeld->name.constData(), RENAME_EXCHANGE);
        Fail(QString::fromUtf16(kUnableToWrite), QString::fromUtf16(kReplacedMeanwhile));
    }
    // The old file now has the new one's hidden name, which goes.
    if (NamesFile(folder, mWaiting->name, mHeld->old))
        ::unlinkat(folder, mWaiting->name.constData(), 0);
    mWaiting->name.clear();
    return 0;
}

void ReplacementFile::LinkInWhereNothingStands()
{
    // Nothing stood at the path when it was claimed: the new file never
    // replaces a file that came since.
    const QString write = QString::fromUtf16(kUnableToWrite);
    const int folder = mHeld->folder;
    const int fd = mWaiting->fd;
    int error = FaultAt(Step::Rename);
    if (mWaiting->name.isEmpty()) {
        if (error == 0)
            error = LinkUnnamed(fd, folder, mHeld->name);
    } else {
        if (error == 0 && !NamesFile(folder, mWaiting->name, fd))
            Fail(write, QString::fromUtf16(kReplacedMeanwhile));
        if (error == 0
            && ::renameat2(
                   folder, mWaiting->name.constData(), folder, mHeld->name.constData(), RENAME_NOREPLACE)
                != 0) {
            error = errno;
            // A file system that takes no such flag still makes a link only
            // where nothing stands.
            if (error == EINVAL) {
                error = ::linkat(folder, mWaiting->name.constData(), folder, mHeld->name.constData(), 0) == 0
                    ? 0
                    : errno;
                if (error == 0)
                    ::unlinkat(folder, mWaiting->name.constData(), 0);
            }
        }
        if (error == 0 && !NamesFile(folder, mHeld->name, fd)) {
            // Another file took the new one's hidden name before it moved:
            // it goes back where it came from.
            (void)::renameat2(
                folder, mHeld->name.constData(), folder, mWaiting->name.constData(), RENAME_NOREPLACE);
            mWaiting->name.clear();
            Fail(write, QString::fromUtf16(kReplacedMeanwhile));
        }
        if (error == 0)
            mWaiting->name.clear();
    }
    if (error == EEXIST)
        Fail(write, QString::fromUtf16(kReplacedMeanwhile));
    if (error != 0)
        Fail(write, error);
}

// The old content of a file written in place, kept until the new content is
// whole: a file without a name where the system makes one.
struct ReplacementFile::Kept {
    int fd = -1;
    int folder = -1;
    bool temporary = false; // kept in the system's temporary folder
    Kept() = default;
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;
    ~Kept()
    {
        Close(fd);
        Close(folder);
    }
};

void ReplacementFile::KeepTheOldContent(int old, Kept& kept)
{
    // Where the new content waits, else in the other place. Where it can be
    // kept nowhere, the old file is not touched.
    const QString temporary = SystemTemporaryFolder();
    const bool waitsInTemporary = !mWaiting->temporaryFolder.isEmpty();
    int error = 0;
    for (const bool inTemporary : { waitsInTemporary, !waitsInTemporary }) {
        Descriptor folder(inTemporary ? HoldFolder(temporary) : Duplicate(mHeld->folder));
        error = folder.fd < 0 ? errno : (inTemporary ? 0 : FolderRefusal(folder.fd));
        int fd = -1;
        if (error == 0)
            error = MakeFileToWaitIn(folder.fd, mHeld->name, fd);
        Descriptor file(fd);
        if (error == 0)
            error = CopyInto(old, file.fd, Step::Keep, std::nullopt);
        if (error == 0) {
            kept.fd = file.Release();
            kept.folder = folder.Release();
            kept.temporary = inTemporary;
            return;
        }
        if (inTemporary == !waitsInTemporary && inTemporary)
            FailInTemporaryFolder(kUnableToWriteTemporary, temporary, error);
    }
    Fail(QString::fromUtf16(kUnableToWrite), error);
}

QString ReplacementFile::NameTheKeptContent(Kept& kept)
{
    // Visible, after the file it was taken from, for the user to find.
    const QString folder = kept.temporary ? SystemTemporaryFolder() : FolderOf(mHeld->resolved);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = mHeld->name + ".old-"
            + QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0');
        int error = LinkUnnamed(kept.fd, kept.folder, name);
        if (error != 0 && error != EEXIST)
            error = ::linkat(kept.fd, "", kept.folder, name.constData(), AT_EMPTY_PATH) == 0 ? 0 : errno;
        if (error == 0)
            return NativeAbsolutePath(folder + QFile::decodeName(name));
        if (error != EEXIST)
            break;
    }
    return QString();
}

void ReplacementFile::WriteInPlace()
{
    const QString write = QString::fromUtf16(kUnableToWrite);
    // Only the file held since the claim takes the content: whatever stands
    // at its path instead is left alone. It is opened for writing only now,
    // by its name, and must be the file held.
    CheckThePathNamesTheHeldFile(write);
    Descriptor old(
        ::openat(mHeld->folder, mHeld->name.constData(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (old.fd < 0) {
        const int error = errno;
        CheckThePathNamesTheHeldFile(write);
        Fail(write, error);
    }
    struct stat opened { };
    if (::fstat(old.fd, &opened) != 0 || !SameFile(opened, mHeld->oldInfo))
        Fail(write, QString::fromUtf16(kReplacedMeanwhile));
    struct stat staged { };
    if (::fstat(mWaiting->fd, &staged) != 0)
        Fail(write, errno);

    // Until the copy begins the old file is as it was; its content is kept
    // first, since no look at a disk tells for sure that an overwrite will
    // find its space (a disk that holds space back, a quota, an overlay, a
    // network disk). The space check still refuses early what can not fit.
    Kept kept;
    KeepTheOldContent(old.fd, kept);
    int error = DiskSpace::Ensure(old.fd, staged.st_size, FaultAt(Step::Reserve));
    if (error != 0)
        Fail(write, error);
    error = CopyInto(mWaiting->fd, old.fd, Step::Copy, Step::Sync);
    if (error == 0) {
        Discard();
        return;
    }
    // Put back, cut first, so that a copy-on-write disk frees what the new
    // content took before the old content is written again: it frees it
    // (and a quota counts it freed) only once its transaction is on the
    // disk, which a sync of the file system waits for.
    int restored = ::ftruncate(old.fd, 0) == 0 ? 0 : errno;
    if (restored == 0) {
        (void)::syncfs(old.fd);
        restored = CopyInto(kept.fd, old.fd, Step::Restore, Step::Restore);
    }
    if (restored == 0) {
        const struct timespec times[] = { opened.st_atim, opened.st_mtim };
        (void)::futimens(old.fd, times);
        Fail(write, error);
    }
    const QString keptIn = NameTheKeptContent(kept);
    Fail(write,
        Reason(error)
            + (keptIn.isEmpty() ? QString::fromUtf16(kMayBeIncomplete)
                                : QString::fromUtf16(kOldContentKept).arg(keptIn)));
}

void ReplacementFile::DropTheNewFile()
{
    if (mDevice->isOpen())
        mDevice->close();
    if (!mWaiting)
        return;
    if (!mWaiting->name.isEmpty() && NamesFile(mWaiting->folder, mWaiting->name, mWaiting->fd))
        ::unlinkat(mWaiting->folder, mWaiting->name.constData(), 0);
    if (!mWaiting->byNameFolder.isEmpty()) {
        ::unlink(mWaiting->byNameFile.constData());
        ::rmdir(mWaiting->byNameFolder.constData());
    }
    mWaiting.reset();
}

void ReplacementFile::Discard()
{
    DropTheNewFile();
    mHeld.reset();
}

} // namespace zf
