#pragma once

#include "platform/Errors.h"
#include "platform/FileItem.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <memory>

#include <sys/acl.h>
#include <sys/stat.h>

namespace zf {

// The path made absolute, in the system's separators, as messages name a file.
QString NativeAbsolutePath(const QString& path);

// A new file that takes the place of the file at a path only once it is
// complete, the way every export replaces its target. Until then the old
// file is untouched, and nothing is left of a new file that is never
// committed.
//
// The old file is held open from the first look at it until the
// replacement ends: everything the route needs (its owners, mode, access
// list, identity) is read from that descriptor, and at the last write the
// path must still name the file held. Anything else found there is left
// alone.
//
// The content takes one of two routes. Where the folder takes a new file
// and lets it be renamed, and the new file can be given everything the old
// one has (owner, group, access list, none of them an ID a user namespace
// can not name), it is made beside the old file and one rename puts it in
// place. Whatever keeps any step of that from working (another user's file,
// a group the user is not in, a folder that takes no new file or no rename,
// no inode or no name for the new file, a target that is a mount point) has
// the complete content written into the old file itself, which keeps its
// owners, access list, inode and every name it has. Until then the content
// waits beside the old file, in a file without a name where the system
// makes one, or, only where the folder takes no new file, in the system's
// temporary folder. Writing in place begins only once the space for all of
// the new content is known to be there.
//
// Only a plain file is replaced: a folder, a pipe, a socket or a device is
// refused, and never opened.
//
// A symbolic link at the path stays: the file at the end of its chain is
// the one replaced, also when nothing stands there yet (a dangling link gets
// its file, as a plain write through it would).
class ReplacementFile {
public:
    explicit ReplacementFile(QString targetPath);
    // Removes the new file unless it was committed, and lets the old go.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Holds the old file, where one stands, creates the new, empty file and
    // chooses its route. On the rename route the new file is made private
    // and given the old file's owner, group and access list before anything
    // is written to it: the content is never readable by more people than
    // the old file was. Where nothing stands, it is made as any new file in
    // its folder is. A target that may not be replaced (see
    // CheckReplaceable) is refused and left as it is. Raises IOException
    // ("Unable to create the file ...", or "Unable to create a temporary
    // file in ..." where the system's temporary folder is the cause) with
    // the system's reason.
    void Open();

    // The new file, open for unbuffered writing: a failing write is seen as
    // it happens, with its reason in the device's error text.
    QIODevice& Device();
    // A path to the new file, for a library that writes a file by its name;
    // it may open, truncate and write it in place. Where the content waits
    // in a file without a name and the system gives no path to it, the
    // content waits in a named file from then on, removed after the copy.
    // Raises IOException as Open does.
    QString TemporaryPath();

    // Writes all of the data to the new file. On a failure the new file is
    // removed and IOException ("Unable to write the file ...", or "Unable to
    // write a temporary file in ...") is raised with the system's reason.
    void Write(const QByteArray& data);

    // Flushes the new file to the disk and renames it over the old one or,
    // where the old file is written in place, copies it into the old file,
    // which the path must still name. On any failure the new file is
    // removed and IOException ("Unable to write the file ...") is raised
    // with the system's reason; the old file stays as it was, unless the
    // copy into it had begun, which the reason then tells.
    void Commit();

    // Removes the new file and lets the old one go; the old one stays as it
    // was.
    void Discard();

    // The system's reason for the last failure of Open or Commit.
    const QString& ErrorString() const { return mError; }
    // The reason of a failure to write the new file, as the user is told
    // it: where the content waits in the system's temporary folder, that
    // folder is the cause and is named.
    QString WriteFailure(const QString& reason) const;

    // Raises IOException, with the reason, when the file at path (at the end
    // of its links) can not be replaced: it is no plain file, the user may
    // not write it, or it takes writes only at its end. Says nothing of a
    // path where nothing stands. Open itself refuses the same targets.
    static void CheckReplaceable(const QString& path);
    // Raises IOException, as Open would, when a replacement of path can not
    // begin: tried the way an export begins it, leaving nothing behind.
    static void CheckCreatable(const QString& path);

    // The file that a replacement of path writes: path itself or, when it is
    // a symbolic link, the end of its chain (which need not exist). Empty
    // when the chain never ends.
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
    // Unnamed, the making of a file without a name to wait in, which
    // EOPNOTSUPP or EISDIR turns to a named one removed at once.
    // Steps of Commit: Sync (of the file renamed, or of the old file written
    // in place), Rename, Reserve (the space in the old file, failing after
    // the system's own call) and Copy (each write into it).
    enum class Step { None, Stat, Create, Chown, AccessList, Mode, Unnamed, Sync, Rename, Reserve, Copy };
    static void SetFaultForTesting(Step step, int systemError = EIO);

private:
    [[noreturn]] void Fail(const QString& message, int systemError);
    [[noreturn]] void Fail(const QString& message, const QString& reason);
    [[noreturn]] void FailInTemporaryFolder(const char16_t* message, int systemError);
    [[noreturn]] void FailNamingTheTemporaryFolder(const QString& failure);
    void HoldTheOldFile(const struct stat& looked);
    bool PathNamesTheHeldFile() const;
    bool MakeAFileToTakeItsPlace();
    int CreateTemporaryFile(const QString& folder, mode_t mode);
    int CreateWaitingFile(const QString& folder);
    void MakeTheWaitingFile();
    bool TakeTheOldFilesOwners();
    bool TakeTheOldFilesAccessList(acl_t list);
    bool TakeTheOldFilesMode();
    void OpenDevice();
    void WriteInPlace();
    void DropTheNewFile();

    class NewFileDevice;

    QString mTargetPath; // as given, for messages
    QString mResolvedPath; // the file replaced, at the end of any links
    QString mTemporaryPath; // the new file's name, where it has one; removed unless committed
    QString mTemporaryFolder; // where the content waits, when that is the system's temporary folder
    std::unique_ptr<QFile> mFile;
    int mDescriptor = -1; // the new file
    // The file found at the path, where one stood, held open until the
    // replacement ends, and what it was when it was first looked at.
    int mOld = -1;
    struct stat mOldInfo { };
    bool mInPlace = false;
    QString mError;
};

} // namespace zf
