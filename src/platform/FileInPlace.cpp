#include "platform/DiskSpace.h"
#include "platform/FileOwners.h"
#include "platform/FileReplacement.h"
#include "platform/FileReplacementParts.h"
#include "platform/FileSteps.h"

#include <QFile>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Writing the new content into the old file itself: its old content kept
// under a name until the new content is on the disk, put back on a failure,
// and named where even that fails.

namespace zf {

using namespace FileSteps;
using namespace ReplacementParts;

namespace {

// Makes, in the folder, a copy of the old file open as `old` (whose owners
// `info` tells), flushed and named after `target` (set in `name`), open as
// fd. 0, or the system error; where it fails, what was made goes through
// `remove`.
int CopyTheOldContent(int folder, int old, const struct stat& info, const QByteArray& target, int& fd,
    QByteArray& name, const std::function<void(QByteArray& made)>& remove)
{
    // It gets its visible name only once it holds the whole old content,
    // on the disk: until then it has no name where the system makes such a
    // file, else a hidden one. A crash while it is made leaves nothing
    // that could be taken for the old content.
    QByteArray hidden;
    fd = MakeUnnamedFile(folder, 0600, true);
    const bool unnamed = fd >= 0;
    if (!unnamed && !NoUnnamedFiles(errno))
        return errno;
    if (!unnamed
        && (fd = MakeNamedFile(
                folder, [&target] { return HiddenName(target); }, 0600, hidden))
            < 0)
        return errno;
    // Private to the user, and the old file's owner's where the user may
    // give it away (root), so that the owner can read their own old content.
    // Never an owner a user namespace can not name: the ID it shows for
    // them may name someone else there.
    struct stat made { };
    if (::fstat(fd, &made) == 0 && (made.st_uid != info.st_uid || made.st_gid != info.st_gid)
        && !FileOwners::UnknownId(info.st_uid, false) && !FileOwners::UnknownId(info.st_gid, true))
        (void)::fchown(fd, info.st_uid, info.st_gid);
    int error = CopyInto(old, fd, ReplacementFile::Step::Keep, ReplacementFile::Step::Keep);
    if (error == 0)
        error = WithANewName([&target] { return KeptName(target); },
            [&](const QByteArray& tried) {
                return unnamed ? LinkUnnamed(fd, folder, tried) : RenameAlone(folder, hidden, tried);
            },
            name);
    if (error == 0) {
        SyncFolder(folder);
        return 0;
    }
    remove(hidden);
    return error;
}

// True for a refusal to cut the file, as a disk that can not write a file
// in place gives it.
bool CutRefused(int error)
{
    return error == EPERM || error == EACCES || NoExchanges(error);
}

} // namespace

void ReplacementFile::KeepTheOldContent(int old)
{
    // Where the new content waits, else in the other place. Where it can be
    // kept nowhere, the old file is not touched.
    struct stat info { };
    if (::fstat(old, &info) != 0)
        Fail(QString::fromUtf16(kUnableToWrite), errno);
    auto kept = std::make_unique<Kept>();
    const bool waitsInTemporary = !mWaiting->temporaryFolder.isEmpty();
    const Place place = MakeInAPlace({ waitsInTemporary, !waitsInTemporary }, [&](int folder) {
        return CopyTheOldContent(folder, old, info, mHeld->name, kept->fd, kept->name,
            [&](QByteArray& made) { Remove(folder, made, kept->fd); });
    });
    if (place.error != 0)
        FailIn(place, kUnableToWrite, kUnableToWriteTemporary);
    kept->folder = place.folder;
    kept->temporary = place.temporary;
    mKept = std::move(kept);
}

QString ReplacementFile::WhereTheKeptContentIs() const
{
    // Where its folder stands now: the target's may have moved since.
    const QString folder = WhereTheFolderStands(
        mKept->folder, mKept->temporary ? SystemTemporaryFolder() : FolderOf(mHeld->resolved));
    return NativeAbsolutePath(folder + QFile::decodeName(mKept->name));
}

void ReplacementFile::LetGoOfTheKeptCopy()
{
    // Once the old file has its new content, or its old one back; never
    // where the copy is all that is left of the old content.
    if (mKept && !mKept->lastCopy)
        Remove(mKept->folder, mKept->name, mKept->fd);
    mKept.reset();
}

void ReplacementFile::WriteInPlace(int renameRefused)
{
    const QString write = QString::fromUtf16(kUnableToWrite);
    // Deleted since the claim, with nothing at its path: the content gets a
    // new file there, made as for any new export (the file it waits in is
    // the user's alone, or has the owners of a file that is gone).
    if (TheHeldFileIsGone()) {
        MakeAtThePathAlone();
        return;
    }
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

    if (renameRefused != 0) {
        // A disk that exchanges no files, and has refused the rename over
        // the old one too, may refuse to cut a file, which writing in place
        // needs (and putting the old content back): it is asked before the
        // first byte. Where it refuses, the file stays as it is, told the
        // rename's reason, as a plain save there would fail.
        int cut = FaultAt(Step::Cut);
        if (cut == 0 && ::ftruncate(old.fd, opened.st_size) != 0)
            cut = errno;
        if (cut != 0)
            Fail(write, CutRefused(cut) ? renameRefused : cut);
    }

    struct stat staged { };
    if (::fstat(mWaiting->fd, &staged) != 0)
        Fail(write, errno);
    // Until the copy begins the old file is as it was; its content is kept
    // first, since no look at a disk tells for sure that an overwrite will
    // find its space (a disk that holds space back, a quota, an overlay, a
    // network disk), nor that the program is not stopped half-way. The
    // space check still refuses early what can not fit.
    KeepTheOldContent(old.fd);
    int error = DiskSpace::Ensure(old.fd, staged.st_size, FaultAt(Step::Reserve));
    if (error != 0)
        Fail(write, error);
    // The copy's name goes only once the new content is on the disk (with
    // the waiting file, as the replacement is let go of).
    error = CopyTheContentInto(old.fd);
    if (error == 0) {
        Discard();
        return;
    }
    // Put back, cut first, so that a copy-on-write disk frees what the new
    // content took before the old content is written again: it frees it
    // (and a quota counts it freed) only once its transaction is on the
    // disk, which a sync of the file system waits for.
    int restored = FaultAt(Step::Cut);
    if (restored == 0 && ::ftruncate(old.fd, 0) != 0)
        restored = errno;
    if (restored == 0) {
        (void)::syncfs(old.fd);
        const Descriptor keptContent(OpenToRead(mKept->fd, mKept->folder, mKept->name));
        restored = keptContent.fd < 0 ? errno : CopyInto(keptContent.fd, old.fd, Step::Restore, std::nullopt);
    }
    // Its times as they were too, on the disk before the copy's name goes.
    if (restored == 0) {
        const struct timespec times[] = { opened.st_atim, opened.st_mtim };
        (void)::futimens(old.fd, times);
        restored = ::fsync(old.fd) == 0 ? 0 : errno;
    }
    if (restored == 0)
        Fail(write, error);
    mKept->lastCopy = NamesFile(mKept->folder, mKept->name, mKept->fd);
    Fail(write,
        Reason(error)
            + (mKept->lastCopy ? QString::fromUtf16(kOldContentKept).arg(WhereTheKeptContentIs())
                               : QString::fromUtf16(kMayBeIncomplete)));
}

} // namespace zf
