#pragma once

#include "platform/FileReplacement.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <utility>

#include <sys/stat.h>
#include <sys/types.h>

// The system calls a replacement is made of, each on a folder or a file held
// by a descriptor, and the test seam that makes them fail.

namespace zf::FileSteps {

// The steps the test seam makes fail, each with its system error.
std::map<ReplacementFile::Step, int>& CurrentFaults();

// The system error the seam sets for this step, or 0.
int FaultAt(ReplacementFile::Step step);

QString Reason(int systemError);

bool SameFile(const struct stat& a, const struct stat& b);

// True while `name` in the folder, not looking through a link, is the file
// open as `fd`.
bool NamesFile(int folder, const QByteArray& name, int fd);

// The link's text, or an empty string (with errno set) when it can not be read.
QString ReadLink(const QByteArray& link);

// The path under which the system shows a descriptor as a file.
QByteArray ShownPath(int fd);

// True where that path leads to the file open as fd: not where /proc is
// missing, or something else is mounted there.
bool ShownAsAFile(int fd);

void Close(int& fd);

// True where the file takes writes only at its end, and so also no rename
// over it, nor (a folder) the removal of an entry. Told by statx, which
// opens nothing and needs no right to read the file.
bool AppendOnly(int folder, const char* name, int flags = 0);

// 0 where the folder held takes a new file and lets it be renamed over
// another and removed; else the system error that making or renaming it
// gives. An append-only folder takes a new file but neither of the others,
// and would keep a new file that can not be put in place.
int FolderRefusal(int folder);

// Copies the first `length` bytes of `from` (all of it where negative)
// into `to` from its start, cuts `to` to that length where it is longer
// and, with `sync`, flushes it; each write fails first with the seam's
// error for `step`, the flush with that for `sync`. A file that already
// has the length is not cut: some disks refuse a cut that shortens nothing.
// 0, or the system error of the step that failed.
int CopyInto(int from, int to, ReplacementFile::Step step, std::optional<ReplacementFile::Step> sync,
    off_t length = -1);

// A descriptor of its own to read the file open as fd from, opened anew by
// `name` in the folder (where it has one) or through the path that shows it,
// and checked to be that file; else a copy of fd. A user file system may
// read back through the descriptor that wrote a file what it never wrote.
// -1 with errno set where there is none.
int OpenToRead(int fd, int folder, const QByteArray& name);

// A hidden name after the target's, so that a file that must have a name
// for a moment says where it came from. Made of the target's first 64
// characters and a random part, it fits every disk's limit.
QByteArray HiddenName(const QByteArray& target);

// The visible name of a file that keeps the target's old content:
// "<target>.old-xxxxxxxx", of the target's first 64 characters as the
// hidden name is.
QByteArray KeptName(const QByteArray& target);

// Tries names made by `candidate` until `take` (0, or the system error)
// takes one that no file has yet (EEXIST tries another): 0 with the name
// set, or the system error.
int WithANewName(const std::function<QByteArray()>& candidate,
    const std::function<int(const QByteArray&)>& take, QByteArray& name);

// A new file in the folder, open for reading and writing, with a name made
// by `candidate` (set in `name`), never a file that stands there already:
// -1 with errno set where none can be. Only a name the file is found by
// again is taken, since only that name can remove it.
int MakeNamedFile(int folder, const std::function<QByteArray()>& candidate, mode_t mode, QByteArray& name);

// A new file without a name in the folder, open for reading and writing;
// -1 with errno set where the system makes none. With `linkable`, only one
// that can be given a name later (through the path that shows it).
int MakeUnnamedFile(int folder, mode_t mode, bool linkable);

// Gives the file without a name open as fd the name in the folder; never
// replaces a file that stands there. 0, or the system error.
int LinkUnnamed(int fd, int folder, const QByteArray& name);

// Renames `from` to `to` in the folder, never over a file that stands
// there; where the disk takes no exclusive rename, after a look that
// nothing does. 0, or the system error (EEXIST where a file stands there).
int RenameAlone(int folder, const QByteArray& from, const QByteArray& to);

// The file system makes no file without a name, and says so with either.
bool NoUnnamedFiles(int error);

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
int HoldFolder(const QString& folder);

int Duplicate(int fd);

// A file for content to wait in, private to this user: without a name where
// the system makes such a file, so that nothing is left of it whatever
// happens; elsewhere under a hidden name after `target`, removed at once
// where the disk lets it go with its descriptor, else kept (in `name`) for
// RemoveNamed to remove. 0, or the system error.
int MakeFileToWaitIn(int folder, const QByteArray& target, int& fd, QByteArray& name);

// Closes the file open as fd, then removes `name` from the folder where it
// still names that file, and clears it. Closed first: a user file system
// keeps a file removed while open under a name of its own, which it may
// never remove. 0, or why not: ESTALE where the name names another file
// now, which keeps it.
int RemoveNamed(int folder, QByteArray& name, int& fd);

// Flushes the folder's entries to the disk, so that a name made or removed
// there survives a crash; a folder that takes no flush is left as it is.
void SyncFolder(int folder);

// The disk exchanges no two files: the exchange's errors that say so.
bool NoExchanges(int error);

// True where the file or folder open as fd is on an overlay.
bool OnAnOverlay(int fd);

// True where the file or folder open as fd is on a user file system (FUSE).
bool OnAUserFileSystem(int fd);

} // namespace zf::FileSteps
