#include "platform/FileReplacement.h"

#include "platform/DeviceWrite.h"
#include "platform/DiskSpace.h"
#include "platform/FileOwners.h"
#include "platform/FileSteps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zf {

using namespace FileOwners;
using namespace FileSteps;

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
        const QByteArray candidate = HiddenName(mHeld->name);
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
    if (error == ENOSPC || error == EDQUOT) {
        // An overlay copies the old file up from its lower layer to
        // exchange it, where its upper layer may have no room, as writing it
        // in place would need too. A rename over it copies nothing up: it
        // follows a last look at the path, the one moment it leaves.
        if (!NamesFile(folder, mHeld->name, mHeld->old))
            Fail(QString::fromUtf16(kUnableToWrite), QString::fromUtf16(kReplacedMeanwhile));
        error = ::renameat2(folder, mWaiting->name.constData(), folder, mHeld->name.constData(), 0) == 0
            ? 0
            : errno;
        if (error == 0)
            mWaiting->name.clear();
        return error;
    }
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
    // kept nowhere, the old file is not touched, and the place of the last
    // try is named; a folder that takes no file is no place to try.
    const QString temporary = SystemTemporaryFolder();
    const bool waitsInTemporary = !mWaiting->temporaryFolder.isEmpty();
    int error = 0;
    bool triedInTemporary = false;
    for (const bool inTemporary : { waitsInTemporary, !waitsInTemporary }) {
        Descriptor folder(inTemporary ? HoldFolder(temporary) : Duplicate(mHeld->folder));
        if (folder.fd >= 0 && !inTemporary && FolderRefusal(folder.fd) != 0)
            continue;
        triedInTemporary = inTemporary;
        int fd = -1;
        error = folder.fd < 0 ? errno : MakeFileToWaitIn(folder.fd, mHeld->name, fd);
        Descriptor file(fd);
        if (error == 0)
            error = CopyInto(old, file.fd, Step::Keep, std::nullopt);
        if (error == 0) {
            kept.fd = file.Release();
            kept.folder = folder.Release();
            kept.temporary = inTemporary;
            return;
        }
    }
    if (triedInTemporary)
        FailInTemporaryFolder(kUnableToWriteTemporary, temporary, error);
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
