#pragma once

#include "platform/Database.h"
#include "platform/FileReplacement.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

class QTabBar;
class QWidget;

// Readable texts in failure messages (found by argument-dependent lookup on
// QString, which lives in the global namespace).
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace zf::test {

// A folder of its own for each test, removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    QString PathFor(const QString& name) const { return mDir.filePath(name); }
    QTemporaryDir mDir;
};

// Runs SQL straight through the C API, for fixtures (several statements allowed).
void ExecRaw(const StoryDatabase& db, const char* sql);

// A connected database in a new file.
StoryDatabase NewDatabase(const QString& path);

// The first column of the first row as text, or "<none>" when there is no row.
QString Scalar(const StoryDatabase& db, const QString& sql, const SqlParams& params = {});

// The caption a control shows, as a screen reader is given it: Qt's
// accessible name, which reads "&&" as "&" and drops a shortcut marker, as
// the style does when it draws the caption.
QString ShownCaption(QWidget* control);
QString ShownTabCaption(QTabBar* tabs, int index);

// The stored entry links in the order they were made, each as
// "section,record>section,record", separated by spaces.
QString StoredLinks(const StoryDatabase& db);

QByteArray ReadFile(const QString& path);
void WriteFile(const QString& path, const QByteArray& data);

// A file's access list, or with `folderDefault` a folder's default list, in
// the short text form with numeric IDs ("u::rw-,u:1001:---,g::r--,m::r--,
// o::r--"); "<none>" where it can not be read.
QString AccessList(const QString& path, bool folderDefault = false);
// Sets it from that form. Fails the test, saying why, where the file system
// keeps no access lists: a test of them must not pass without them.
void SetAccessList(const QString& path, const QString& text, bool folderDefault = false);

// Sets or clears a file's attribute flags (FS_APPEND_FL, FS_IMMUTABLE_FL)
// while it lives; fails the test, saying why, where they can not be set.
class FileFlags {
public:
    FileFlags(QString path, int flags);
    ~FileFlags();
    FileFlags(const FileFlags&) = delete;
    FileFlags& operator=(const FileFlags&) = delete;
    explicit operator bool() const { return mSet; }

private:
    QString mPath;
    int mFlags;
    bool mSet = false;
};

// Random printable ASCII text of the given length, which hardly compresses.
QString Noise(qsizetype length);

// How a forked child process is held back: `fileSizeLimit` bytes at most in
// any file it writes, where a write beyond fails with EFBIG as one on a full
// disk fails with ENOSPC; `withoutPermissionOverride`: it runs without the
// capabilities that let root read and write any file, act as any file's
// owner and give a file away, so that a file's permissions and owners hold
// for it as for any other user; `groups`: the groups it runs in, the first
// its own group and the rest those it belongs to besides (unchanged when
// empty); `timeLimitSeconds`: it is ended after that long, so that a test
// that would hang fails instead; `user`: the user it runs as, without any
// of root's powers (unchanged when 0); `ownUserNamespace`: it runs as root
// of a user namespace of its own, as a sandboxed desktop runs programs,
// where only its own user and group have names and every other owner shows
// as the overflow ID.
struct ChildLimits {
    qint64 fileSizeLimit = -1; // none
    bool withoutPermissionOverride = false;
    std::vector<gid_t> groups {};
    unsigned timeLimitSeconds = 0; // none
    uid_t user = 0;
    bool ownUserNamespace = false;
    // Where not empty, it runs in a user namespace of its own whose user and
    // group maps the parent writes, as a rootless container's are written
    // ("0 0 1\n1 100000 65535\n": the user is its root, and 65,535 IDs set
    // aside for it are the rest).
    std::string userNamespaceMap {};
};

// The exit code of a child that could not have a user namespace of its own
// here: the test is skipped, saying so.
constexpr int kNoUserNamespace = 123;

// What a child process told: its exit code (127 when it let an exception
// out), or -1, with a failure added, when it could not be run or did not
// exit by itself; and what it put in `report`.
struct ChildRun {
    int code = -1;
    QString report;
};

// Runs `child` in a forked process under the limits. The child works on its
// copy of the test's memory; nothing it changes reaches the test, but for
// the report it fills in. Under AddressSanitizer the child looks for what
// it leaked before it ends, as the test program does at its exit; a leak
// fails the test, its report on standard error.
ChildRun RunInChild(const ChildLimits& limits, const std::function<int(QString& report)>& child);

// The disk filling up: runs `child` under a file-size limit of `bytes`, and
// gives its exit code as RunInChild does.
int ExitCodeUnderFileSizeLimit(qint64 bytes, const std::function<int()>& child);

// Points the system's temporary folder (TMPDIR) at a folder of its own
// while it lives, where a test sees what waits there.
class TemporaryFolder {
public:
    // `make`: the folder is made where it is missing.
    explicit TemporaryFolder(const QString& path, bool make = true)
        : mHad(qEnvironmentVariableIsSet("TMPDIR"))
        , mPrevious(qgetenv("TMPDIR"))
    {
        if (make)
            QDir().mkpath(path);
        qputenv("TMPDIR", QFile::encodeName(path));
    }
    ~TemporaryFolder()
    {
        if (mHad)
            qputenv("TMPDIR", mPrevious);
        else
            qunsetenv("TMPDIR");
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

private:
    bool mHad;
    QByteArray mPrevious;
};

// A small disk of a test's own, mounted at a folder. `kind`: "tmpfs",
// "ext4", "btrfs", "fusefat", "ntfs", "exfat" or "bindfs", of `bytes`;
// tmpfs with the mount `options` given besides, the others but bindfs on an
// image file beside the folder, made by the system's own tools. The last
// four are served through FUSE, which knows no O_TMPFILE and no rename's
// flags, and renames a file removed while still open to a hidden name of
// its own until it is closed. "fusefat" is a FAT image served by fusefat: a
// disk without modes, owners or links, whose hidden names fusefat mangles
// and so never removes; every user may do anything there, although all it
// holds shows as root's, mode 0700. "ntfs" is an NTFS image served by
// ntfs-3g, with links but without modes or owners: every user may do
// anything there, and all it holds shows as root's, open to all. "exfat" is
// an exFAT image served by mount.exfat-fuse from a loop device, let go once
// the disk is unmounted: as "ntfs", but without links, and no owner can be
// given. "bindfs" shows a folder beside it (folder + ".source") through
// bindfs, with the links, modes and owners of the disk that folder is on:
// the test's own, or where `bytes` is set, a tmpfs of that size. A btrfs
// may be `mixed` (data and metadata share their space, as mkfs.btrfs
// --mixed makes a small one), and its folder may be a subvolume of it with
// a quota (a qgroup limit of `quotaBytes`). Where `overlayLower` is set,
// the folder is an overlay of that folder (made where missing) under an
// upper layer on the disk, as a container's root is: what is changed
// through it lands on the disk.
struct SmallDisk {
    QString kind;
    qint64 bytes = 0;
    QString options {};
    bool mixed = false;
    qint64 quotaBytes = 0; // none
    QString overlayLower {};
};

// In a forked child that is root: gives the child a mount namespace of its
// own and mounts the disk at folder (made where missing, then open to all,
// but for a tmpfs, whose mode is one of its options, 0777 unless they say
// otherwise). The disk itself, where the folder is not its top (a
// subvolume, an overlay), is mounted at folder + ".disk". Empty, or why
// the system refused, for the test to be skipped saying so. The daemon
// that serves a FUSE disk is the child's own child, and ends with it.
QString MountSmallDisk(const QString& folder, const SmallDisk& disk);

// In the child that mounted it: unmounts a disk on an image file (not a
// subvolume or an overlay) and mounts its image again, where the folder
// then shows what the image kept, not what a FUSE daemon or the system's
// caches held; a FUSE daemon is waited for to end first. A bindfs is
// mounted again over its folder as it stands. Empty, or why not (a file
// still open on the disk, say).
QString RemountSmallDisk(const QString& folder, const SmallDisk& disk);

// The exit code of a child that the system refused a disk, or anything else
// the test needs of it, its report saying what.
constexpr int kNoDisk = 122;

// Runs `child` as RunInChild does, under the limits, with the disk mounted
// at folder in a mount namespace of the child's own. Where the system
// refuses the disk, or the child returns kNoDisk, the test is skipped,
// saying why (the run's code is then kNoDisk, for a test to return at or
// to go on to its next disk).
ChildRun RunWithSmallDisk(const QString& folder, const SmallDisk& disk, const ChildLimits& limits,
    const std::function<int(QString& report)>& child);

// Leaves every ReplacementFile failing at one step, or at several, each
// with its system error, while it lives.
class ReplacementFault {
public:
    using Faults = std::vector<std::pair<ReplacementFile::Step, int>>;
    ReplacementFault(ReplacementFile::Step step, int error)
        : ReplacementFault(Faults { { step, error } })
    {
    }
    explicit ReplacementFault(const Faults& faults)
    {
        for (const auto& [step, error] : faults)
            ReplacementFile::SetFaultForTesting(step, error);
    }
    ~ReplacementFault() { ReplacementFile::SetFaultForTesting(ReplacementFile::Step::None); }
    ReplacementFault(const ReplacementFault&) = delete;
    ReplacementFault& operator=(const ReplacementFault&) = delete;
};

} // namespace zf::test
