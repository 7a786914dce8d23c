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
// complete, the way every export replaces its target. The new file is made
// beside the file it replaces, so that one rename puts it in place; until
// then the old file is untouched, and a new file that is never committed is
// removed.
//
// The file put in place belongs to whom the old one belonged, and the same
// people may read it. Where this user can not give a new file the old one's
// owner, group or access list (another user's file, a group the user is not
// in), the old file takes the finished content into itself instead, which
// keeps all of these, its inode and every name it has.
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

    // Creates the new, empty file. Where it replaces a file, it is made
    // private to its owner and given the old file's owner, group and access
    // list before anything is written to it: the content is never readable
    // by more people than the old file was. Where nothing stands, it is made
    // as any new file in its folder is. A target that may not be replaced
    // (see CheckReplaceable) is refused and left as it is. Raises
    // IOException ("Unable to create the file ...") with the system's reason.
    void Open();

    // The new file, open for unbuffered writing: a failing write is seen as
    // it happens, with its reason in the device's error text.
    QIODevice& Device() { return mFile; }
    // The new file's path, for a library that writes a file by its name; it
    // may open, truncate and write it in place.
    const QString& TemporaryPath() const { return mTemporaryPath; }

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

    // Raises IOException, with the reason, when no replacement can be
    // written at path: the file at the end of its links is no plain file, the
    // user may not write it, it takes writes only at its end, or its folder
    // takes no new file. Says nothing of a path where nothing stands, which
    // Open tells of. Open itself refuses the same targets.
    static void CheckReplaceable(const QString& path);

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
    // that system error, as a full disk or a lost folder would, until it is
    // set back to Step::None. Tests run as root, where nothing else fails
    // there. Stat, Chown and Chmod (the access list or the mode) are steps
    // of Open; EPERM at Chown or Chmod is a file whose owners this user can
    // not give, which is then written in place. Sync (of the file renamed,
    // or of the old file written in place), Rename and Copy (each write into
    // the old file) are steps of Commit.
    enum class Step { None, Stat, Chown, Chmod, Sync, Rename, Copy };
    static void SetFaultForTesting(Step step, int systemError = EIO);

private:
    [[noreturn]] void Fail(const QString& message, int systemError);
    [[noreturn]] void Fail(const QString& message, const QString& reason);
    void CreateTemporaryFile(mode_t mode);
    void TakeTheOldFilesOwners(const struct stat& old);
    int TakeTheOldFilesAccessList(mode_t oldMode);
    void WriteInPlace();

    QString mTargetPath; // as given, for messages
    QString mResolvedPath; // the file replaced, at the end of any links
    QString mTemporaryPath;
    QFile mFile;
    int mDescriptor = -1;
    // The file found at the path, where one stood; written in place when
    // the new file can not take its owners.
    std::optional<FileIdentity> mOldFile;
    bool mInPlace = false;
    QString mError;
};

} // namespace zf
