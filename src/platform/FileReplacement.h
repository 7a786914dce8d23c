#pragma once

#include "platform/Errors.h"
#include "platform/FileItem.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <functional>
#include <initializer_list>
#include <memory>

#include <sys/stat.h>

namespace zf {

// The path made absolute, in the system's separators, as messages name a file.
QString NativeAbsolutePath(const QString& path);

// What an export replaces: a path and, once claimed, what stood there when
// it was claimed (the folder, and the file there or nothing), held from then
// on. A path alone is claimed when its replacement opens.
class ReplacementTarget {
public:
    // Implicit, so that a path serves wherever a target does.
    ReplacementTarget(QString path);

    const QString& Path() const { return mPath; }

    // What the replacements of the target could not remove of their own
    // files, each as "could not remove <path>: <reason>", for the user to
    // be told; empty where nothing is left.
    QStringList LeftBehind() const;

private:
    friend class ReplacementFile;
    struct Held;

    QString mPath;
    std::shared_ptr<Held> mHeld; // none until claimed
};

// A new file that takes the place of the file at a path only once it is
// complete, the way every export replaces its target. Until then the old
// file is untouched, and nothing is left of a new file that is never
// committed, in any folder, whatever step fails or stops.
//
// The replacement acts only through what it holds: the target's folder and
// the old file are held by descriptors from the claim on (the old file by
// one that needs no right to it and opens nothing), every file is made,
// named and removed relative to the folder held, and a name is trusted
// only once it is seen to name the file held. Where nothing stood at the
// claim, the new file never replaces one that came since; where a file
// stood, only that file is replaced, and only while its name still names
// it. Anything else found there is left alone.
//
// The content takes one of two routes. Where the folder takes a new file
// and the new file can be given everything the old one has (owner, group,
// access list, none of them an ID a user namespace can not name), it waits
// beside the old one, without a name where the system makes such a file,
// and is exchanged with the old file at the commit, taking its owners, mode
// and list as they are then. Whatever keeps any step of that from working
// (another user's file, a group the user is not in, a folder that takes no
// new file, no inode or no name for the new file, a target that is a mount
// point, a disk too full to hold the new file beside the old) has the
// complete content written into the old file itself, which keeps its
// owners, access list, inode and every name it has. Until then the content
// waits beside the old file or, where it can not, in the system's temporary
// folder; a waiting file that fills its disk moves to the other place.
//
// A file written in place ends whole or as it was: before its first byte is
// overwritten its old content stands, synced, in a file with a visible
// name, "<name>.old-xxxxxxxx" (given only once the copy is whole), where the
// new content waits, else in the other place, never readable by more people
// than the old file. That copy goes once the new content is on the disk; a failure
// puts the old content back first. Whatever stops the program meanwhile,
// a crash included, leaves the old file whole, the new one whole, or the
// named copy; where the old content could not be put back the message
// names the copy. A file whose content the user may not read can not be
// kept, and is refused before the work.
//
// Where a disk takes none of the ways above (it makes no file without a
// name, no link, no exclusive or exchanging rename), the replacement does
// what a plain rename does there: a new file is made at the path only
// where nothing stands, and an old file that can not be exchanged (NTFS,
// exFAT, a network share) is renamed over after a last look at the path,
// in one step and without room for the content twice. Only where that
// rename is refused too is it written in place, where the disk lets it be
// cut. An old file deleted meanwhile, with nothing at its path, gets the
// new file as a new export would.
//
// A file of the replacement's own that can not be removed at its end is
// named: in the failure's reason, or in LeftBehind once the file is
// written.
//
// Only a plain file is replaced: a folder, a pipe, a socket or a device is
// refused, and never opened.
//
// A symbolic link at the path stays: the file at the end of its chain is
// the one replaced, also when nothing stands there yet (a dangling link gets
// its file, as a plain write through it would). A link in a sticky folder
// that all may write, owned by neither the user nor the folder's owner, is
// followed by no one: another user may have planted it there.
class ReplacementFile {
public:
    explicit ReplacementFile(ReplacementTarget target);
    // Removes the new file unless it was committed, and lets the old go.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Claims the target, where it is not yet claimed, creates the new,
    // empty file and chooses its route. On the rename route the new file is
    // made private and given the old file's owner, group and access list
    // before anything is written to it: the content is never readable by
    // more people than the old file was. Where nothing stands, it is made
    // as any new file in its folder is. A target that may not be replaced
    // (see CheckReplaceable) is refused and left as it is. Raises
    // IOException ("Unable to create the file ...", or "Unable to create a
    // temporary file in ..." where the system's temporary folder is the
    // cause) with the system's reason.
    void Open();

    // The new file, open for unbuffered writing: a failing write is seen as
    // it happens, with its reason in the device's error text.
    QIODevice& Device();
    // A path to the new file, for a library that writes a file by its name;
    // it may open, truncate and write it in place. Where the system gives no
    // path to the new file itself, a file in a private folder of the user's
    // own, whose content is taken at the commit. Raises IOException as Open
    // does.
    QString TemporaryPath();

    // Writes all of the data to the new file. On a failure the new file is
    // removed and IOException ("Unable to write the file ...", or "Unable to
    // write a temporary file in ...") is raised with the system's reason.
    void Write(const QByteArray& data);

    // Flushes the new file to the disk and puts it in the old one's place
    // or, where the old file is written in place, copies it into the old
    // file, which the path must still name. On any failure the new file is
    // removed and IOException ("Unable to write the file ...") is raised
    // with the system's reason; the old file stays as it was, or, where even
    // putting its content back failed, the reason names the file that keeps
    // its old content.
    void Commit();

    // Removes the new file and lets the old one go; the old one stays as it
    // was.
    void Discard();

    // The system's reason for the last failure of Open or Commit, with the
    // files of its own it could not remove.
    const QString& ErrorString() const { return mError; }
    // The files of its own this replacement could not remove, as
    // ReplacementTarget::LeftBehind tells them.
    const QStringList& LeftBehind() const { return mLeftBehind; }
    // The reason of a failure to write the new file, as the user is told
    // it: where the content waits in the system's temporary folder, that
    // folder is the cause and is named.
    QString WriteFailure(const QString& reason) const;

    // Raises IOException, with the reason, when the file at path (at the end
    // of its links) can not be replaced: it is no plain file, the user may
    // not write it, it takes writes only at its end, or its file system is
    // read-only. Says nothing of a path where nothing stands. Open itself
    // refuses the same targets.
    static void CheckReplaceable(const QString& path);
    // Takes what stands at path now (nothing, or the file there), to be
    // held until the last replacement of the target ends. Raises
    // IOException, as Open would, when a replacement of path can not begin:
    // tried the way an export begins it, leaving nothing behind.
    static ReplacementTarget Claim(const QString& path);
    static void CheckCreatable(const QString& path) { (void)Claim(path); }

    // The file that a replacement of path writes: path itself or, when it is
    // a symbolic link, the end of its chain (which need not exist). Empty,
    // with errno set, when the chain never ends (ELOOP) or leads through a
    // link another user may have planted (EACCES).
    static QString ResolvedTarget(const QString& path);
    // The folder part of a path as written, with its slash ("./" for a bare
    // name): the folder the system reaches when it makes a file there. Kept
    // as written rather than cleaned, since ".." after a linked folder
    // leads out of the folder the link names.
    static QString FolderOf(const QString& path);

    // Test seam: makes every replacement from now on fail at that step with
    // that system error, as a full disk or a lost folder would; several
    // steps may fail at once, until Step::None clears them all. Tests run as
    // root, where nothing else fails there.
    // Steps of Open: Stat (the old file), Create (the new file beside it),
    // Chown, AccessList and Mode (the mode alone, where the file system
    // keeps no access lists) on the new file, which then takes the route of
    // writing in place unless it already has what the call would give;
    // Unnamed, the making of a file without a name, which EOPNOTSUPP or
    // EISDIR turns to a named one.
    // Steps of Commit: Sync (of the file put in place, or of the old file
    // written in place), Rename (the exchange with the old file, the
    // rename over it on a disk that exchanges none, or the link where
    // nothing stood), Reserve (the space check before the old
    // file is overwritten: where space is reserved in the file, failing
    // once the system's own call has taken it; elsewhere in place of the
    // look at the free space), Keep (each write, and the flush, keeping the
    // old content), Cut (each cut of the old file written in place, the
    // look whether its disk takes one included), Copy (each write into the
    // old file) and Restore (each write putting its old content back, and
    // its flush).
    enum class Step {
        None,
        Stat,
        Create,
        Chown,
        AccessList,
        Mode,
        Unnamed,
        Sync,
        Rename,
        Reserve,
        Keep,
        Cut,
        Copy,
        Restore,
    };
    static void SetFaultForTesting(Step step, int systemError = EIO);

private:
    class NewFileDevice;
    struct Place;
    struct Waiting;
    struct Kept;

    // Which way the content reaches the target.
    enum class Route {
        NewFile, // nothing stood: linked in where nothing stands
        Exchange, // exchanged with the old file
        InPlace, // copied into the old file
    };

    [[noreturn]] void Fail(const QString& message, int systemError);
    [[noreturn]] void Fail(const QString& message, const QString& reason);
    [[noreturn]] void FailInTemporaryFolder(const char16_t* message, const QString& folder, int systemError);
    [[noreturn]] void FailNamingTheTemporaryFolder(const QString& failure);
    [[noreturn]] void FailIn(const Place& place, const char16_t* message, const char16_t* inTemporary);
    void Hold();
    bool TheHeldFileIsGone() const;
    void CheckThePathNamesTheHeldFile(const QString& message);
    Place MakeInAPlace(
        std::initializer_list<bool> temporaryFirst, const std::function<int(int folder)>& make);
    int MakeNewFile(int folder, mode_t mode);
    bool MakeAFileToTakeItsPlace();
    bool TakeWhatTheOldFileHasNow();
    void MakeTheWaitingFile();
    bool MoveTheWaitingFile(int& error);
    qint64 WriteAt(const char* data, qint64 size, qint64 offset, QString& error);
    void TakeTheContentWrittenByName();
    int NameTheNewFile();
    int ExchangeWithTheHeldFile();
    int RenameOverAfterALastLook();
    void LinkInWhereNothingStands();
    void MakeAtThePathAlone();
    int CopyTheContentInto(int fd);
    void WriteInPlace(int renameRefused);
    void KeepTheOldContent(int old);
    QString WhereTheKeptContentIs() const;
    void LetGoOfTheKeptCopy();
    void Remove(int folder, QByteArray& name, int& fd);
    void NoteLeftBehind(const QString& path, int systemError);
    void Finish();
    void OpenDevice();
    void DropTheNewFile();

    ReplacementTarget mTarget;
    std::shared_ptr<ReplacementTarget::Held> mHeld; // while a replacement runs
    std::unique_ptr<Waiting> mWaiting; // the new file
    std::unique_ptr<NewFileDevice> mDevice;
    std::unique_ptr<Kept> mKept; // the old content, while the file is written in place
    Route mRoute = Route::NewFile;
    QString mError;
    QStringList mLeftBehind;
};

} // namespace zf
