#pragma once

#include "platform/Errors.h"
#include "platform/FileItem.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <optional>

#include <sys/stat.h>

namespace zf {

// The path made absolute, in the system's separators, as messages name a file.
QString NativeAbsolutePath(const QString& path);

// A new file that takes the place of the file at a path only once it is
// complete, the way every export replaces its target. Until then the old
// file is untouched, and nothing is left of a new file that is never
// committed.
//
// The content takes one of two routes, chosen when the file is opened.
// Where the folder takes a new file and lets it be renamed, and the new
// file can be given everything the old one has (owner, group, access list),
// it is made beside the old file and one rename puts it in place.
// Otherwise (another user's file, a group the user is not in or a namespace
// can not name, a folder that takes no new file or no rename) the complete
// content waits in an unnamed file in the system's temporary folder and is
// then written into the old file itself, which keeps its owners, access
// list, inode and every name it has; its new length is reserved before the
// first byte is written.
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
    // Removes the new file unless it was committed.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the new, empty file and chooses its route. Where it replaces a
    // file, it is made private to its owner and, on the rename route, given
    // the old file's owner, group and access list before anything is written
    // to it: the content is never readable by more people than the old file
    // was. Where nothing stands, it is made as any new file in its folder
    // is. A target that may not be replaced (see CheckReplaceable) or
    // created (see CheckCreatable) is refused and left as it is. Raises
    // IOException ("Unable to create the file ...") with the system's reason.
    void Open();

    // The new file, open for unbuffered writing: a failing write is seen as
    // it happens, with its reason in the device's error text.
    QIODevice& Device() { return mFile; }
    // A path to the new file, for a library that writes a file by its name;
    // it may open, truncate and write it in place.
    QString TemporaryPath() const;

    // Writes all of the data to the new file. On a failure the new file is
    // removed and IOException ("Unable to write the file ...") is raised with
    // the system's reason.
    void Write(const QByteArray& data);

    // Flushes the new file to the disk and renames it over the old one or,
    // where the old file is written in place, copies it into the old file,
    // which must still be the one Open found at the path. On any failure the
    // new file is removed and IOException ("Unable to write the file ...")
    // is raised with the system's reason; the old file stays as it was,
    // unless the copy into it had begun, which the reason then tells.
    void Commit();

    // Removes the new file; the old one stays as it was.
    void Discard();

    // The system's reason for the last failure of Open or Commit.
    const QString& ErrorString() const { return mError; }

    // Raises IOException, with the reason, when the file at path (at the end
    // of its links) can not be replaced: it is no plain file, the user may
    // not write it, or it takes writes only at its end. Says nothing of a
    // path where nothing stands. Open itself refuses the same targets.
    static void CheckReplaceable(const QString& path);
    // Raises IOException ("Unable to create the file ...") with the reason
    // when nothing stands at path (at the end of its links) and its folder
    // takes no new file that could be put there. Says nothing of a path
    // where something stands. Open itself refuses the same targets.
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
    // Steps of Open: Stat (the old file), Chown, AccessList and Mode (the
    // mode alone, where the file system keeps no access lists) on the new
    // file, which then takes the route of writing in place unless it already
    // has what the call would give; Unnamed, the making of an unnamed file,
    // which EOPNOTSUPP turns to a named one removed at once.
    // Steps of Commit: Sync (of the file renamed, or of the old file written
    // in place), Rename, Reserve (the space in the old file) and Copy (each
    // write into it).
    enum class Step { None, Stat, Chown, AccessList, Mode, Unnamed, Sync, Rename, Reserve, Copy };
    static void SetFaultForTesting(Step step, int systemError = EIO);

private:
    [[noreturn]] void Fail(const QString& message, int systemError);
    [[noreturn]] void Fail(const QString& message, const QString& reason);
    int CreateTemporaryFile(const QString& folder, mode_t mode);
    void CreateUnnamedFile();
    bool ANewFileCanTakeItsPlace(const struct stat& old);
    bool TakeTheOldFilesOwners(const struct stat& old);
    bool TakeTheOldFilesAccessList(const struct stat& old);
    bool TakeTheOldFilesMode(mode_t oldMode);
    void WriteInPlace();

    QString mTargetPath; // as given, for messages
    QString mResolvedPath; // the file replaced, at the end of any links
    QString mTemporaryPath; // the new file beside the old one, removed unless committed
    QFile mFile;
    int mDescriptor = -1;
    // The file found at the path, where one stood; written in place when
    // the new file can not take its place.
    std::optional<FileIdentity> mOldFile;
    bool mInPlace = false;
    QString mError;
};

} // namespace zf
