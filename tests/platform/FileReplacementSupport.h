#pragma once

#include "platform/FileReplacement.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

// What the replacement tests share: the system calls this test program
// stands in front of (FileReplacementSupport.cpp), the looks at a file they
// take, and their fixture.
namespace zf::test {

// The log the stand-ins of fsync, syncfs, fchmod, fchown, acl_set_fd and
// rename write to, while a SystemCallLog keeps one; none otherwise. Those
// of pwrite and unlinkat write to it only where the log asks for them.
extern std::vector<std::string>* gSystemCalls;
extern bool gWritesAndRemovalsLogged;

// Runs before the next open of `gOpenWatched` that refuses to follow a link
// (the hold on the old file, or its open to be written in place), as
// another program acting between the last look at the file and its open.
extern QByteArray gOpenWatched;
extern std::function<void()> gBeforeOpen;
// Runs just after that open, as another program acting while the file is
// first held.
extern std::function<void()> gAfterOpen;
// Runs once just before the next renameat2, as another program acting
// between the last look at the target and its exchange.
extern std::function<void()> gBeforeRename;
// Runs after each pwrite that wrote something, with its descriptor, as a
// crash or another program acting between two writes.
extern std::function<void(int fd)> gAfterWrite;

// While it lives, counts the removals (unlinkat) of a file this process
// still has open, but through a descriptor that opens nothing (O_PATH): a
// user file system keeps such a file under a hidden name of its own until
// it is closed, and some never remove it.
class RemovalsOfOpenFiles {
public:
    RemovalsOfOpenFiles();
    ~RemovalsOfOpenFiles();
    RemovalsOfOpenFiles(const RemovalsOfOpenFiles&) = delete;
    RemovalsOfOpenFiles& operator=(const RemovalsOfOpenFiles&) = delete;
    int Count() const;
};

// Where not 0, the error renameat2 gives for an exchange (after
// gBeforeRename), for a rename that refuses to replace, and linkat for a
// link: a disk that exchanges no files (NTFS, exFAT, a network share) or
// takes neither flag nor link (FAT through FUSE), whatever disk the test
// runs on.
extern int gExchangeRefused;
extern int gNoReplaceRefused;
extern int gLinkRefused;

// While it lives, notes whether a pread read through the very descriptor
// (the same open file, dup or not) that pwrite wrote the file through: a
// user file system may hand back through it bytes it never wrote. Each
// writer is kept open by a copy of its own until the watch ends; where the
// system can not compare two descriptors (kcmp), Usable() is false.
class ReadsThroughAWriter {
public:
    ReadsThroughAWriter();
    ~ReadsThroughAWriter();
    ReadsThroughAWriter(const ReadsThroughAWriter&) = delete;
    ReadsThroughAWriter& operator=(const ReadsThroughAWriter&) = delete;
    static bool Usable();
    // How many reads went through a writer.
    int Count() const;
};

using Step = ReplacementFile::Step;

// Keeps the log of the system calls above while it lives; with
// `writesAndRemovals`, each write ("write <inode> <bytes taken>") and
// removal ("remove <inode>") besides.
class SystemCallLog {
public:
    explicit SystemCallLog(bool writesAndRemovals = false)
    {
        gSystemCalls = &mCalls;
        gWritesAndRemovalsLogged = writesAndRemovals;
    }
    ~SystemCallLog()
    {
        gSystemCalls = nullptr;
        gWritesAndRemovalsLogged = false;
    }
    SystemCallLog(const SystemCallLog&) = delete;
    SystemCallLog& operator=(const SystemCallLog&) = delete;
    const std::vector<std::string>& Calls() const { return mCalls; }

private:
    std::vector<std::string> mCalls;
};

// A file's inode as the log writes it, "none" where nothing stands.
std::string InodeOf(const QString& path);
// The inode of the file open as fd, "?" where it can not be looked at.
std::string InodeOf(int fd);

// Sets the process's umask while it lives.
class Umask {
public:
    explicit Umask(mode_t mask)
        : mPrevious(::umask(mask))
    {
    }
    ~Umask() { ::umask(mPrevious); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t mPrevious;
};

// A file's permission bits, or -1 where it can not be looked at.
mode_t ModeOf(const QString& path);
void SetMode(const QString& path, mode_t mode);

// What a link says, as it was written.
QString LinkText(const QString& link);

// The system's message for an error number.
QString Reason(int error);

// A file's owner and group, as "uid:gid".
QString OwnersOf(const QString& path);

// What kind of thing stands at a path, not looking through a link.
mode_t KindOf(const QString& path);

// A user of group 100 who belongs to group 2000 besides, with no power
// over files beyond what their permissions and owners give. Ended after
// a while, should anything wait on a pipe.
ChildLimits AsAnOrdinaryUser();

// What the old file holds where it may be written in place: longer than
// the new content, which must not keep its end.
extern const QByteArray kLongerOldBytes;

// A folder of its own, with that owner, group and mode, holding "file.bin"
// (kLongerOldBytes) with its owner, group and mode. Gives the file's path.
QString FolderWithFile(const QString& folder, const QString& folderOwners, mode_t folderMode,
    const QString& owners, mode_t mode);

// What another program may put at a file's path once the file was moved
// away (to "file.bin.old"), and the kind of thing that then stands there.
struct PutInItsPlace {
    const char* what;
    std::function<bool(const QByteArray& path)> put;
    mode_t kind;
};
// Another file, a pipe, a link to the old file.
extern const PutInItsPlace kPutInItsPlace[3];

// As root, who may give any file its owners, a file of user 1001 is
// written in place where the call that gives the owners fails.
extern const ReplacementFault::Faults kOwnersRefused;

// How many descriptors this process has open.
int OpenDescriptorCount();

// True while this process holds a descriptor of the file at path.
bool HoldsOpen(const QString& path);

class FileReplacementTest : public TempDirTest {
protected:
    QStringList Entries(const QString& folder = QString()) const;

    // The file holds the new bytes and is otherwise as it was: the same
    // owners, the same inode where it was written in place (a new one where
    // another was renamed over it), and its folder holds `entries` alone.
    void ExpectReplaced(const QString& file, const QString& owners, const std::string& inode, bool inPlace,
        const QStringList& entries = { "file.bin" }) const;

    // In a child under the limits, for each path: what the checks made
    // before an export's work say of it, then what replacing it does; each
    // as "passed the check" or "replaced", else the error's message, the
    // two joined by '|', a line each.
    static ChildRun CheckAndReplaceInChild(const ChildLimits& limits, const QStringList& paths);

    // Replaces the file at path with data, written through the device or,
    // as a library that writes by name does, through the new file's path.
    static void Replace(const QString& path, const QByteArray& data, bool byName = false);

    // Replaces the file at path with the content in a child run as an
    // ordinary user (AsAnOrdinaryUser): "written", or the error's message.
    static QString ReplaceAsAnOrdinaryUser(const QString& path, const QByteArray& content);
};

} // namespace zf::test
