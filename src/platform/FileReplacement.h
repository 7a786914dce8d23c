#pragma once

#include "platform/Errors.h"

#include <QFile>
#include <QString>

#include <cerrno>

namespace zf {

// The path made absolute, in the system's separators, as messages name a file.
QString NativeAbsolutePath(const QString& path);

// A new file that takes the place of the file at a path only once it is
// complete, the way every export replaces its target. The new file is made
// beside the file it replaces, so that one rename puts it in place; until
// then the old file is untouched, and a new file that is never committed is
// removed.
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

    // Creates the new, empty file, private to its owner, and gives it the
    // old file's permissions (a new file's where there is none) before
    // anything is written to it: the content is never readable by more
    // people than the old file was. An old file the user may not write is
    // refused and left as it is ("Existing file ... is not writable").
    // Raises IOException ("Unable to create the file ...") with the system's
    // reason.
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

    // Flushes the new file to the disk and renames it over the old one. On
    // any failure the old file stays as it was, the new one is removed and
    // IOException ("Unable to write the file ...") is raised with the
    // system's reason.
    void Commit();

    // Removes the new file; the old one stays as it was.
    void Discard();

    // The system's reason for the last failure of Open or Commit.
    const QString& ErrorString() const { return mError; }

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
    // there. Stat and Chmod are steps of Open, Sync and Rename of Commit.
    enum class Step { None, Stat, Chmod, Sync, Rename };
    static void SetFaultForTesting(Step step, int systemError = EIO);

private:
    [[noreturn]] void Fail(const QString& message, int systemError);
    [[noreturn]] void Fail(const QString& message, const QString& reason);
    void TakeTheOldFilesMode();

    QString mTargetPath; // as given, for messages
    QString mResolvedPath; // the file replaced, at the end of any links
    QString mTemporaryPath;
    QFile mFile;
    int mDescriptor = -1;
    QString mError;
};

} // namespace zf
