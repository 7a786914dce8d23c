#include "platform/FileReplacement.h"

#include "platform/FileOwners.h"
#include "platform/FileReplacementParts.h"
#include "platform/FileSteps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <utility>

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zf {

using namespace FileOwners;
using namespace FileSteps;
using namespace ReplacementParts;

namespace {

// Told where the held file's name names nothing any more.
constexpr const char16_t* kDeletedMeanwhile = u"The file has been deleted since the export began";

// As many links as the system itself follows before it gives up.
constexpr int kMaxLinks = 40;

// True where the system itself would follow the link at `link` (as
// `info` tells of it) for this user, whatever its setting: anywhere but in
// a sticky folder that all may write, where only a link of the user's own
// or of the folder's owner is followed. Another user may plant a link
// there that leads to a file of this user's, to have it replaced.
bool MayFollow(const QString& link, const struct stat& info)
{
    struct stat folder { };
    if (::stat(QFile::encodeName(ReplacementFile::FolderOf(link)).constData(), &folder) != 0)
        return false;
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || info.st_uid == ::geteuid() || info.st_uid == folder.st_uid;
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

} // namespace

QString NativeAbsolutePath(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

ReplacementTarget::ReplacementTarget(QString path)
    : mPath(std::move(path))
{
}

QStringList ReplacementTarget::LeftBehind() const
{
    return mHeld ? mHeld->leftBehind : QStringList();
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
        if (!MayFollow(current, st)) {
            errno = EACCES;
            return QString();
        }
        const QString target = ReadLink(name);
        if (target.isEmpty())
            return current;
        // A relative link is read from its own folder, as the system reads it.
        current = target.startsWith(u'/') ? target : FolderOf(current) + target;
    }
    errno = ELOOP;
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
    for (const QString& left : mLeftBehind)
        mError += QStringLiteral("; ") + left;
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
    for (const QString& left : mLeftBehind)
        mError += QStringLiteral("; ") + left;
    throw IOException(mError);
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
    // A trial whose file can not be removed would leave one at every
    // export: told now, before the work.
    trial.Discard();
    if (!trial.mLeftBehind.isEmpty())
        throw IOException(QString::fromUtf16(kUnableToCreate)
                              .arg(NativeAbsolutePath(path), trial.mLeftBehind.join(QStringLiteral("; "))));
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
        Fail(create, errno);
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

bool ReplacementFile::TheHeldFileIsGone() const
{
    struct stat now { };
    return ::fstatat(mHeld->folder, mHeld->name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0
        && errno == ENOENT;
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
    mLeftBehind.clear();
    Hold();
    mWaiting = std::make_unique<Waiting>();
    // A file deleted since the claim, with nothing at its path, gets the
    // new file as a new export would.
    if (mHeld->old >= 0 && !TheHeldFileIsGone()) {
        CheckThePathNamesTheHeldFile(create);
        mRoute = MakeAFileToTakeItsPlace() ? Route::Exchange : Route::InPlace;
        if (mRoute == Route::InPlace) {
            // Its old content is kept while it is written, which needs a
            // read; a file the user may only write can not be written in
            // place without the risk of losing it.
            if (::faccessat(mHeld->folder, mHeld->name.constData(), R_OK, AT_SYMLINK_NOFOLLOW) != 0)
                Fail(create,
                    errno == EACCES
                        ? QStringLiteral("Existing file %1 is not readable, so its content can not be kept")
                              .arg(NativeAbsolutePath(mTarget.Path()))
                        : Reason(errno));
            MakeTheWaitingFile();
        }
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
    const QByteArray& target = mHeld->name;
    return MakeNamedFile(
        folder, [&target] { return HiddenName(target); }, mode, mWaiting->name);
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

void ReplacementFile::Commit()
{
    const QString write = QString::fromUtf16(kUnableToWrite);
    if (!mWaiting || mWaiting->fd < 0)
        Fail(write, EBADF);
    mDevice->close();
    TakeTheContentWrittenByName();
    if (mRoute == Route::InPlace) {
        WriteInPlace(0);
        return;
    }

    int error = FaultAt(Step::Sync);
    if (error == 0 && ::fsync(mWaiting->fd) != 0)
        error = errno;
    if (error != 0)
        Fail(write, error);

    if (mRoute == Route::NewFile || TheHeldFileIsGone()) {
        LinkInWhereNothingStands();
        return;
    }
    // The old file, held since the claim, is the only one this replaces.
    CheckThePathNamesTheHeldFile(write);
    // Whatever stops the exchange (owners that can no longer be given, a
    // target that is a mount point, a file system that exchanges no
    // files), the complete content is there to be written into the old
    // file itself.
    if (!TakeWhatTheOldFileHasNow()) {
        mRoute = Route::InPlace;
        WriteInPlace(0);
        return;
    }
    error = ExchangeWithTheHeldFile();
    // A disk that exchanges no files (NTFS, exFAT, a network share, a bind
    // mount through FUSE) has the new file renamed over the old one after
    // a last look, as a plain save does there: the file is still replaced
    // in one step, and the disk needs no room for the content twice.
    int renameRefused = 0;
    if (NoExchanges(error))
        renameRefused = error = RenameOverAfterALastLook();
    if (error != 0) {
        mRoute = Route::InPlace;
        WriteInPlace(renameRefused);
        return;
    }
    Finish();
}

void ReplacementFile::Finish()
{
    // The new file is in place and can not be taken back: a folder that
    // fails to sync is no reason to tell the user the file was not written.
    SyncFolder(mHeld->folder);
    Discard();
}

int ReplacementFile::NameTheNewFile()
{
    // Checked to be its own before the name is used.
    const int folder = mWaiting->folder;
    const int fd = mWaiting->fd;
    if (mWaiting->name.isEmpty()) {
        const QByteArray& target = mHeld->name;
        const int error = WithANewName([&target] { return HiddenName(target); },
            [&](const QByteArray& name) { return LinkUnnamed(fd, folder, name); }, mWaiting->name);
        if (error != 0)
            return error;
    }
    if (!NamesFile(folder, mWaiting->name, fd)) {
        mWaiting->name.clear(); // another's now
        return ESTALE;
    }
    return 0;
}

int ReplacementFile::ExchangeWithTheHeldFile()
{
    const int folder = mHeld->folder;
    const int fd = mWaiting->fd;
    // The new file needs a name for the exchange.
    int error = NameTheNewFile();
    if (error != 0)
        return error;
    // One step, with no moment where the path names anything but one of the
    // two: what comes out is looked at, and put back where it is not the
    // file held.
    error = FaultAt(Step::Rename);
    if (error == 0
        && ::renameat2(folder, mWaiting->name.constData(), folder, mHeld->name.constData(), RENAME_EXCHANGE)
            != 0)
        error = errno;
    // An overlay copies the old file up from its lower layer to exchange
    // it, where its upper layer may have no room, as writing it in place
    // would need too. A rename over it copies nothing up.
    if ((error == ENOSPC || error == EDQUOT) && OnAnOverlay(folder))
        return RenameOverAfterALastLook();
    if (error != 0)
        return error;
    if (!NamesFile(folder, mHeld->name, fd) || !NamesFile(folder, mWaiting->name, mHeld->old)) {
        (void)::renameat2(
            folder, mWaiting->name.constData(), folder, mHeld->name.constData(), RENAME_EXCHANGE);
        Fail(QString::fromUtf16(kUnableToWrite), QString::fromUtf16(kReplacedMeanwhile));
    }
    // The old file now has the new one's hidden name, which goes.
    int old = Duplicate(mHeld->old);
    Remove(folder, mWaiting->name, old);
    mWaiting->name.clear();
    return 0;
}

int ReplacementFile::RenameOverAfterALastLook()
{
    // The way left where the disk does not exchange the two files: a rename
    // over the old one, as a plain save does. It follows a last look at the
    // path, which leaves the moment of the one call.
    const int folder = mHeld->folder;
    int error = NameTheNewFile();
    if (error != 0)
        return error;
    if (!NamesFile(folder, mHeld->name, mHeld->old))
        Fail(QString::fromUtf16(kUnableToWrite), QString::fromUtf16(kReplacedMeanwhile));
    error = FaultAt(Step::Rename);
    if (error == 0
        && ::renameat2(folder, mWaiting->name.constData(), folder, mHeld->name.constData(), 0) != 0)
        error = errno;
    if (error == 0)
        mWaiting->name.clear();
    return error;
}

void ReplacementFile::LinkInWhereNothingStands()
{
    // Nothing stands at the path: the new file never replaces a file that
    // came since.
    const QString write = QString::fromUtf16(kUnableToWrite);
    const int folder = mHeld->folder;
    const int fd = mWaiting->fd;
    bool linked = false; // by a second name, the hidden one still there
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
                // Its hidden name goes once it is closed (DropTheNewFile).
                error = ::linkat(folder, mWaiting->name.constData(), folder, mHeld->name.constData(), 0) == 0
                    ? 0
                    : errno;
                linked = error == 0;
                // One that makes no link either still makes a file only
                // where none stands.
                if (error == EPERM || NoExchanges(error)) {
                    MakeAtThePathAlone();
                    return;
                }
            }
        }
        if (error == 0 && !NamesFile(folder, mHeld->name, fd)) {
            // Another file took the new one's hidden name before it moved:
            // it goes back where it came from, or loses the link made to it.
            if (linked && ::unlinkat(folder, mHeld->name.constData(), 0) != 0 && errno != ENOENT)
                NoteLeftBehind(mHeld->resolved, errno);
            else if (!linked)
                (void)::renameat2(
                    folder, mHeld->name.constData(), folder, mWaiting->name.constData(), RENAME_NOREPLACE);
            mWaiting->name.clear();
            Fail(write, QString::fromUtf16(kReplacedMeanwhile));
        }
        if (error == 0 && !linked)
            mWaiting->name.clear();
    }
    if (error == EEXIST)
        Fail(write, QString::fromUtf16(kReplacedMeanwhile));
    if (error != 0)
        Fail(write, error);
    Finish();
}

void ReplacementFile::MakeAtThePathAlone()
{
    // Made where nothing stands, never over a file that came since, and
    // given the content; as any new file in its folder is made.
    const QString write = QString::fromUtf16(kUnableToWrite);
    int fd = ::openat(mHeld->folder, mHeld->name.constData(),
        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        Fail(write, errno == EEXIST ? QString::fromUtf16(kReplacedMeanwhile) : Reason(errno));
    const int error = CopyTheContentInto(fd);
    if (error != 0) {
        QByteArray made = mHeld->name;
        Remove(mHeld->folder, made, fd);
        Fail(write, error);
    }
    Close(fd);
    Finish();
}

int ReplacementFile::CopyTheContentInto(int fd)
{
    // Read through a descriptor of its own, closed before the waiting file
    // can go: a user file system may give back through the one that wrote
    // it bytes it never wrote, and keeps a file removed while open.
    const Descriptor content(OpenToRead(mWaiting->fd, mWaiting->folder, mWaiting->name));
    return content.fd < 0 ? errno : CopyInto(content.fd, fd, Step::Copy, Step::Sync);
}

void ReplacementFile::DropTheNewFile()
{
    if (mDevice->isOpen())
        mDevice->close();
    if (!mWaiting)
        return;
    Remove(mWaiting->folder, mWaiting->name, mWaiting->fd);
    if (!mWaiting->byNameFolder.isEmpty()) {
        Close(mWaiting->byName);
        if (::unlink(mWaiting->byNameFile.constData()) != 0 && errno != ENOENT)
            NoteLeftBehind(QFile::decodeName(mWaiting->byNameFile), errno);
        if (::rmdir(mWaiting->byNameFolder.constData()) != 0 && errno != ENOENT)
            NoteLeftBehind(QFile::decodeName(mWaiting->byNameFolder), errno);
    }
    mWaiting.reset();
}

void ReplacementFile::Remove(int folder, QByteArray& name, int& fd)
{
    const QByteArray removed = name;
    const int error = RemoveNamed(folder, name, fd);
    // A name that names another file now is not this one's to tell of.
    if (error == 0 || error == ESTALE || !mHeld)
        return;
    struct stat there { };
    struct stat beside { };
    const bool besideTheTarget
        = ::fstat(folder, &there) == 0 && ::fstat(mHeld->folder, &beside) == 0 && SameFile(there, beside);
    NoteLeftBehind(
        WhereTheFolderStands(folder, besideTheTarget ? FolderOf(mHeld->resolved) : SystemTemporaryFolder())
            + QFile::decodeName(removed),
        error);
}

void ReplacementFile::NoteLeftBehind(const QString& path, int systemError)
{
    mLeftBehind << QString::fromUtf16(kNotRemoved).arg(NativeAbsolutePath(path), Reason(systemError));
}

void ReplacementFile::Discard()
{
    DropTheNewFile();
    LetGoOfTheKeptCopy();
    // What the user is told of, with the target, once this one has ended;
    // once only, as the hold goes with it.
    if (mHeld)
        mHeld->leftBehind << mLeftBehind;
    mHeld.reset();
}

} // namespace zf
