#include "support/TestSupport.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTabBar>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include <acl/libacl.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/close_range.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define ZF_CHILD_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZF_CHILD_LEAK_CHECK 1
#endif
#endif

#ifdef ZF_CHILD_LEAK_CHECK
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>

// The leak check of a forked child needs the addresses of what a check
// finds (see TakeLeakBaseline); LSAN_OPTIONS still has the last word. A
// report of the whole test program lists them too.
extern "C" const char* __lsan_default_options()
{
    return "report_objects=1";
}
#endif

namespace zf::test {

void ExecRaw(const StoryDatabase& db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db->Handle(), sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("fixture SQL failed: " + message);
    }
}

QString ShownCaption(QWidget* control)
{
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(control);
    return shown ? shown->text(QAccessible::Name) : QStringLiteral("<not accessible>");
}

QString ShownTabCaption(QTabBar* tabs, int index)
{
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(tabs);
    QAccessibleInterface* tab = bar ? bar->child(index) : nullptr;
    return tab ? tab->text(QAccessible::Name) : QStringLiteral("<not accessible>");
}

StoryDatabase NewDatabase(const QString& path)
{
    auto db = std::make_shared<SQLiteDatabase>(path);
    db->CreateDatabaseFile();
    return db;
}

QString Scalar(const StoryDatabase& db, const QString& sql, const SqlParams& params)
{
    auto rs = db->SelectSQL(sql, params);
    if (rs->AfterLastRow())
        return QStringLiteral("<none>");
    return rs->ColumnAt(0).StringValue();
}

QString StoredLinks(const StoryDatabase& db)
{
    return Scalar(db,
        "SELECT group_concat(Source_Section || ',' || Source_Record_ID || '>' || Target_Section || ',' "
        "|| Target_Record_ID, ' ') FROM (SELECT * FROM Entry_Links ORDER BY ID)");
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("can not read " + path.toStdString());
    return f.readAll();
}

void WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        throw std::runtime_error("can not write " + path.toStdString());
}

QString AccessList(const QString& path, bool folderDefault)
{
    const acl_t list = acl_get_file(
        QFile::encodeName(path).constData(), folderDefault ? ACL_TYPE_DEFAULT : ACL_TYPE_ACCESS);
    if (!list)
        return QStringLiteral("<none>");
    char* text = acl_to_any_text(list, nullptr, ',', TEXT_ABBREVIATE | TEXT_NUMERIC_IDS);
    const QString result = text ? QString::fromLatin1(text) : QStringLiteral("<none>");
    acl_free(text);
    acl_free(list);
    return result;
}

void SetAccessList(const QString& path, const QString& text, bool folderDefault)
{
    const acl_t list = acl_from_text(text.toLatin1().constData());
    ASSERT_NE(list, nullptr) << "not an access list: " << text.toStdString();
    const int rc = acl_set_file(
        QFile::encodeName(path).constData(), folderDefault ? ACL_TYPE_DEFAULT : ACL_TYPE_ACCESS, list);
    const int error = errno;
    acl_free(list);
    if (rc != 0 && error == EOPNOTSUPP)
        FAIL() << "the file system of " << path.toStdString()
               << " keeps no access lists; these tests need one that does (such as ext4)";
    ASSERT_EQ(rc, 0) << "can not set the access list of " << path.toStdString() << ": "
                     << std::strerror(error);
}

namespace {

// Sets (on) or clears (off) the flags; the system error, or 0.
int ChangeFlags(const QString& path, int flags, bool on)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int current = 0;
    int error = ioctl(fd, FS_IOC_GETFLAGS, &current) == 0 ? 0 : errno;
    if (error == 0) {
        current = on ? current | flags : current & ~flags;
        error = ioctl(fd, FS_IOC_SETFLAGS, &current) == 0 ? 0 : errno;
    }
    close(fd);
    return error;
}

} // namespace

FileFlags::FileFlags(QString path, int flags)
    : mPath(std::move(path))
    , mFlags(flags)
{
    const int error = ChangeFlags(mPath, mFlags, true);
    mSet = error == 0;
    if (!mSet)
        ADD_FAILURE() << "can not set the flags of " << mPath.toStdString() << ": " << std::strerror(error)
                      << " (the test needs a file system that keeps them, such as ext4, and the power "
                         "to set them)";
}

FileFlags::~FileFlags()
{
    if (mSet)
        ChangeFlags(mPath, mFlags, false);
}

QString Noise(qsizetype length)
{
    auto* random = QRandomGenerator::global();
    QString text;
    text.reserve(length);
    while (text.size() < length)
        text += QChar(char16_t(0x21 + random->bounded(0x5d)));
    return text;
}

namespace {

// Takes from this process, for good, the capabilities that let root past a
// file's permissions and owners. Root's access() checks use the permitted
// set, so both sets lose them.
bool DropPermissionOverride()
{
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    for (const int capability : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER, CAP_CHOWN }) {
        const unsigned bit = 1u << (capability % 32);
        data[capability / 32].effective &= ~bit;
        data[capability / 32].permitted &= ~bit;
        data[capability / 32].inheritable &= ~bit;
    }
    return syscall(SYS_capset, &header, data) == 0;
}

// Writes the text to a file of /proc; false when it can not.
bool WriteProcFile(const char* path, const std::string& text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return written;
}

// Makes this process root of a user namespace of its own, in which only
// its own user and group are named.
bool EnterOwnUserNamespace()
{
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    return unshare(CLONE_NEWUSER) == 0 && WriteProcFile("/proc/self/setgroups", "deny")
        && WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
        && WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// Everything read from the descriptor until its writer closed it.
QByteArray ReadAll(int fd)
{
    QByteArray data;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
            data.append(buffer, n);
        else if (n == 0 || errno != EINTR)
            return data;
    }
}

// What a child tells of the memory it left, in the first byte it writes
// to the pipe, ahead of its report.
enum ChildMemory : char {
    kFreed = 'f',
    kLeaked = 'l',
    // No leak check could run there; what the child leaked is not known.
    kUnchecked = 'u',
};

// Set in a forked child when a child of its own leaked: the failure that
// RunInChild added there ends with the child at _exit, so the child tells
// its parent that it leaked instead.
bool gDescendantLeaked = false;

// Writes all the bytes to the descriptor; false when it does not take them all.
bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

#ifdef ZF_CHILD_LEAK_CHECK

// A forked child has only the thread that forked; what the parent's other
// threads held (Qt's pooled threads keep GLib's per-thread allocations in
// their thread-local storage) is unreachable in the child, as is what the
// parent itself leaves unreachable for a while (fontconfig's parser leaves
// a block that it frees at exit). None of that is the child's: the child
// checks for leaks as it begins, before anything of its own runs, and has
// LeakSanitizer ignore all it finds, and what hangs off it, from then on.
// Only what becomes unreachable after that is the child's leak.

enum class LeakCheck { Clean, Leaked, NotRun };

// The exit code of a copy whose check could not run.
constexpr int kCheckNotRun = 2;

// Runs LeakSanitizer's check in a copy of this process, which has the same
// memory, and gives the report it wrote. LeakSanitizer ends the process
// when it can not stop it to look: where the child hid /proc, in which it
// lists the threads to stop, under a mount of its own, or where ptrace is
// refused (under a stricter Yama setting, say, to a child that gave up
// root's powers). That ends only the copy, and the child goes on unchecked.
LeakCheck CheckForLeaksInCopy(QByteArray& report)
{
    const int reportFd = memfd_create("leak-report", MFD_CLOEXEC);
    if (reportFd < 0) {
        std::fprintf(stderr, "No leak check in this forked child: no file for its report (%s).\n",
            std::strerror(errno));
        return LeakCheck::NotRun;
    }
    const pid_t copy = fork();
    if (copy == 0) {
        // Should the child be ended while it waits (out of time), the copy
        // ends with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A lock that another thread of the parent held at the fork is held
        // for ever here; a check that waits on one is given up. A check
        // takes a second at most.
        alarm(60);
        __sanitizer_set_report_fd(reinterpret_cast<void*>(uintptr_t(reportFd)));
        __sanitizer_set_death_callback([] { _exit(kCheckNotRun); });
        _exit(__lsan_do_recoverable_leak_check() != 0 ? 1 : 0);
    }
    int status = 0;
    pid_t waited = -1;
    if (copy > 0) {
        do
            waited = waitpid(copy, &status, 0);
        while (waited < 0 && errno == EINTR);
    }
    if (lseek(reportFd, 0, SEEK_SET) == 0)
        report = ReadAll(reportFd);
    close(reportFd);
    const int code = waited == copy && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 0 || code == 1)
        return code == 1 ? LeakCheck::Leaked : LeakCheck::Clean;
    std::fprintf(stderr, "%sNo leak check in this forked child: LeakSanitizer could not look at it%s.\n",
        report.constData(), copy < 0 ? " (no copy of it could be made)" : "");
    return LeakCheck::NotRun;
}

// False when the child's leaks can not be told from the parent's.
bool gBaselineTaken = false;

void TakeLeakBaseline()
{
    QByteArray report;
    const LeakCheck check = CheckForLeaksInCopy(report);
    gBaselineTaken = check == LeakCheck::Clean;
    if (check != LeakCheck::Leaked)
        return;
    // With report_objects each leak's stack is followed by its objects,
    // one a line: "0x6020000001f0 (16 bytes)".
    for (const QByteArray& line : report.split('\n')) {
        uintptr_t address = 0;
        size_t bytes = 0;
        char end = 0;
        if (std::sscanf(line.constData(), "0x%" SCNxPTR " (%zu bytes%c", &address, &bytes, &end) == 3
            && end == ')') {
            __lsan_ignore_object(reinterpret_cast<void*>(address));
            gBaselineTaken = true;
        }
    }
    if (!gBaselineTaken)
        std::fprintf(stderr,
            "No leak check in this forked child: it needs LeakSanitizer's report_objects, which "
            "LSAN_OPTIONS turns off.\n");
}

// Looks for what the child's work leaked; the report goes to standard
// error, which the parent shares.
ChildMemory CheckChildLeaks()
{
    if (!gBaselineTaken)
        return kUnchecked;
    // Standard error may be a file already past the child's file-size
    // limit, and so may the report file; only the soft limit was set.
    rlimit size {};
    if (getrlimit(RLIMIT_FSIZE, &size) == 0) {
        size.rlim_cur = size.rlim_max;
        setrlimit(RLIMIT_FSIZE, &size);
    }
    QByteArray report;
    const LeakCheck check = CheckForLeaksInCopy(report);
    // Only a leak's report is shown: a clean child's would only say that
    // the parent's other threads could not be stopped.
    if (check == LeakCheck::Leaked)
        WriteAll(STDERR_FILENO, report.constData(), size_t(report.size()));
    return check == LeakCheck::Leaked ? kLeaked : check == LeakCheck::Clean ? kFreed : kUnchecked;
}

#else

void TakeLeakBaseline()
{
}

ChildMemory CheckChildLeaks()
{
    return kFreed;
}

#endif

// Runs a command of the system's own tools, its output dropped; true where
// it succeeded.
bool RunQuietly(const QString& command)
{
    return std::system((command + QStringLiteral(" >/dev/null 2>&1")).toLocal8Bit().constData()) == 0;
}

// Marks the running test skipped, saying why; the caller goes on.
void SkipSaying(const QString& why)
{
    GTEST_SKIP() << why.toStdString();
}

} // namespace

ChildRun RunInChild(const ChildLimits& limits, const std::function<int(QString& report)>& child)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        ADD_FAILURE() << "pipe failed: " << std::strerror(errno);
        return {};
    }
    // Where the parent writes the maps of the child's user namespace: the
    // child tells it has one, the parent that its maps are written.
    const bool mapped = !limits.userNamespaceMap.empty();
    int entered[2] = { -1, -1 };
    int written[2] = { -1, -1 };
    if (mapped && (pipe(entered) != 0 || pipe(written) != 0)) {
        ADD_FAILURE() << "pipe failed: " << std::strerror(errno);
        return {};
    }
    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed: " << std::strerror(errno);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return {};
    }
    if (pid == 0) {
        gDescendantLeaked = false;
        // First, while the child has all of its parent's powers and nothing
        // of its own has run.
        TakeLeakBaseline();
        close(pipeEnds[0]);
        if (limits.fileSizeLimit >= 0) {
            // Past the limit a write fails instead of ending the process.
            signal(SIGXFSZ, SIG_IGN);
            // The soft limit only: the leak check lifts it again.
            rlimit limit {};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = std::min(rlim_t(limits.fileSizeLimit), limit.rlim_max);
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (limits.timeLimitSeconds > 0)
            alarm(limits.timeLimitSeconds);
        // Set while the capability to change them is still held.
        if (!limits.groups.empty()
            && (setgroups(limits.groups.size() - 1, limits.groups.data() + 1) != 0
                || setgid(limits.groups.front()) != 0))
            _exit(124);
        if (limits.withoutPermissionOverride && !DropPermissionOverride())
            _exit(126);
        if (limits.user != 0) {
            if (setresuid(limits.user, limits.user, limits.user) != 0)
                _exit(124);
            // A change of user makes the process's own /proc files root's;
            // its maps are written there.
            prctl(PR_SET_DUMPABLE, 1);
        }
        if (limits.ownUserNamespace && !EnterOwnUserNamespace())
            _exit(kNoUserNamespace);
        if (mapped) {
            char answer = 0;
            if (unshare(CLONE_NEWUSER) != 0 || write(entered[1], "e", 1) != 1
                || read(written[0], &answer, 1) != 1 || answer != 'w')
                _exit(kNoUserNamespace);
        }
        int code = 127;
        QString report;
        try {
            code = child(report);
        } catch (...) {
        }
        // The child ends with _exit, at which LeakSanitizer does not look.
        const ChildMemory memory = CheckChildLeaks();
        // The report is a few lines, far below what the pipe holds, so the
        // child ends without waiting for it to be read.
        const QByteArray telling = QByteArray(1, gDescendantLeaked ? kLeaked : memory) + report.toUtf8();
        if (!WriteAll(pipeEnds[1], telling.constData(), size_t(telling.size())))
            code = 125;
        _exit(code);
    }
    close(pipeEnds[1]);
    if (mapped) {
        char answer = 0;
        const std::string proc = "/proc/" + std::to_string(pid) + "/";
        const bool done = read(entered[0], &answer, 1) == 1
            && WriteProcFile((proc + "uid_map").c_str(), limits.userNamespaceMap)
            && WriteProcFile((proc + "gid_map").c_str(), limits.userNamespaceMap);
        (void)!write(written[1], done ? "w" : "x", 1);
        for (const int fd : { entered[0], entered[1], written[0], written[1] })
            close(fd);
    }
    const QByteArray told = ReadAll(pipeEnds[0]);
    close(pipeEnds[0]);
    ChildRun run;
    run.report = QString::fromUtf8(told.mid(1));
    if (told.startsWith(kLeaked)) {
        ADD_FAILURE() << "the child process leaked memory; its report is on standard error";
        gDescendantLeaked = true;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        ADD_FAILURE() << "waitpid failed: " << std::strerror(errno);
        return run;
    }
    if (!WIFEXITED(status)) {
        ADD_FAILURE() << "the child process did not exit by itself"
                      << (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM ? " (it ran out of time)" : "");
        return run;
    }
    run.code = WEXITSTATUS(status);
    if (run.code == 126)
        ADD_FAILURE() << "the child process could not give up its capabilities";
    if (run.code == 124)
        ADD_FAILURE() << "the child process could not set its groups or user";
    return run;
}

int ExitCodeUnderFileSizeLimit(qint64 bytes, const std::function<int()>& child)
{
    ChildLimits limits;
    limits.fileSizeLimit = bytes;
    return RunInChild(limits, [&child](QString&) { return child(); }).code;
}

namespace {

// The daemon that serves each FUSE disk mounted, by folder, with the
// process that mounted it and is its parent: a copy of that process forked
// later (a child of the test's child) holds this too, and leaves them be.
struct FuseDaemon {
    pid_t pid;
    pid_t mounter;
    QString program;
};
std::map<QString, FuseDaemon> gFuseDaemons;

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// How a child process ended, for a message.
QString HowItEnded(int status)
{
    return WIFSIGNALED(status) ? QStringLiteral("it was ended by signal %1").arg(WTERMSIG(status))
                               : QStringLiteral("it exited with code %1").arg(WEXITSTATUS(status));
}

// Waits for a child process to end, for ten seconds at most, then ends it;
// its wait status, or -1 where it had to be ended.
int WaitBriefly(pid_t pid)
{
    for (int tries = 0; tries < 2000; ++tries) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return status;
        ::usleep(5000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

// The last line of what a program wrote to a file, for a message.
QString LastLineOf(int fd)
{
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return QString();
    const QList<QByteArray> lines = ReadAll(fd).trimmed().split('\n');
    return QString::fromLocal8Bit(lines.last().trimmed());
}

// The kinds of disk a FUSE daemon serves.
bool ServedThroughFuse(const QString& kind)
{
    return kind == QLatin1String("fusefat") || kind == QLatin1String("ntfs") || kind == QLatin1String("exfat")
        || kind == QLatin1String("bindfs");
}

// Attaches the image to a free loop device, whose name it gives, for a
// daemon that serves nothing but a block device. The device lets go of the
// image by itself once the last one who holds it closes it
// (LO_FLAGS_AUTOCLEAR): the daemon, as it ends, or the kernel, as the disk
// is unmounted, or this process, which must hold the returned descriptor
// until the daemon has opened the device. Nothing is then left attached,
// even where the test's child is ended before it could unmount. -1, with
// why, where it can not.
int AttachLoopDevice(const QString& image, QString& device, QString& why)
{
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
        why = QStringLiteral("no loop devices here: /dev/loop-control: ") + ErrorText(errno);
        return -1;
    }
    const int backing = ::open(QFile::encodeName(image).constData(), O_RDWR | O_CLOEXEC);
    if (backing < 0) {
        why = QStringLiteral("can not open the image %1: %2").arg(image, ErrorText(errno));
        ::close(control);
        return -1;
    }
    int fd = -1;
    // Another program may take the free device between the two calls.
    for (int tries = 0; tries < 10 && fd < 0 && why.isEmpty(); ++tries) {
        const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
        if (number < 0) {
            why = QStringLiteral("no free loop device: ") + ErrorText(errno);
            break;
        }
        device = QStringLiteral("/dev/loop%1").arg(number);
        fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            why = QStringLiteral("can not open %1: %2").arg(device, ErrorText(errno));
            break;
        }
        loop_config config {};
        config.fd = __u32(backing);
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (::ioctl(fd, LOOP_CONFIGURE, &config) != 0) {
            const int error = errno;
            ::close(fd);
            fd = -1;
            if (error != EBUSY)
                why = QStringLiteral("can not attach the image to %1: %2").arg(device, ErrorText(error));
        }
    }
    if (fd < 0 && why.isEmpty())
        why = QStringLiteral("every free loop device was taken before the image could be attached");
    ::close(backing);
    ::close(control);
    return fd;
}

// What the daemon of a FUSE disk at folder serves: the image beside it, or
// for bindfs, the folder it shows.
QString FuseSource(const QString& kind, const QString& folder)
{
    return folder + (kind == QLatin1String("bindfs") ? QStringLiteral(".source") : QStringLiteral(".img"));
}

// Serves the source (FuseSource) at folder through FUSE with the daemon of
// the disk's kind, which runs in the foreground as this process's child and
// is ended with it: a daemon that went off on its own would live in the
// mount namespace it serves, and keep it, and so itself, alive for ever.
// The disk is open to every user (allow_other): FUSE lets in no one but
// the user and group that mounted it otherwise, not even root run in
// another group. Empty, or why not.
QString MountFuse(const QString& kind, const QString& source, const QString& folder)
{
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return QStringLiteral("no FUSE here: /dev/fuse: ") + ErrorText(errno);
    // The daemons need absolute paths.
    const QString path = QFileInfo(folder).absoluteFilePath();
    const QString served = QFileInfo(source).absoluteFilePath();
    // Each kind's daemon, and what keeps it in the foreground.
    QString program;
    QStringList arguments;
    // The loop device of a daemon that serves nothing else, held until the
    // daemon holds it.
    int loop = -1;
    // What the daemon is sent should this process end first.
    int endSignal = SIGKILL;
    if (kind == QLatin1String("fusefat")) {
        // fusefat mounts a FAT read-only unless told "rw+". It asks the
        // kernel for no checks of modes, which FAT does not keep: every
        // user may do anything there.
        program = QStringLiteral("fusefat");
        arguments = QStringList { "-f", "-o", "rw+,allow_other", served, path };
    } else if (kind == QLatin1String("ntfs")) {
        program = QStringLiteral("ntfs-3g");
        arguments = QStringList { "-o", "no_detach,allow_other", served, path };
    } else if (kind == QLatin1String("exfat")) {
        // It refuses an image file ("Block device required"). Only -d keeps
        // it in the foreground (what -o names goes to the mount alone), at
        // the price of a few lines for each call it serves.
        QString device;
        QString why;
        loop = AttachLoopDevice(served, device, why);
        if (loop < 0)
            return why;
        program = QStringLiteral("mount.exfat-fuse");
        arguments = QStringList { "-d", "-o", "allow_other", device, path };
        // A disk on a block device asks its daemon for a last word as it
        // goes, and waits for the answer. Killed, as the last process in
        // the mount namespace, the daemon would drop the disk on its way
        // out and wait on itself for ever, holding the loop device; told
        // to end, it lets go of FUSE first and unmounts the disk itself.
        endSignal = SIGTERM;
    } else {
        program = QStringLiteral("bindfs");
        arguments = QStringList { "-f", "-o", "allow_other", served, path };
    }
    std::vector<QByteArray> argumentData { QFile::encodeName(program) };
    for (const QString& argument : arguments)
        argumentData.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& argument : argumentData)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const QByteArray folderName = QFile::encodeName(path);
    struct stat before { };
    // What the daemon writes, for a message where it fails. Its exit code
    // does not tell: fusefat exits with 0 where the folder is missing.
    const int output = ::memfd_create("fuse-output", MFD_CLOEXEC);
    int execFailed[2] = { -1, -1 };
    QString why;
    if (::stat(folderName.constData(), &before) != 0)
        why = QStringLiteral("can not look at ") + folder;
    else if (output < 0 || ::pipe2(execFailed, O_CLOEXEC) != 0)
        why = QStringLiteral("no pipe for %1: %2").arg(program, ErrorText(errno));
    if (!why.isEmpty()) {
        for (const int fd : { output, loop })
            if (fd >= 0)
                ::close(fd);
        return why;
    }
    const pid_t parent = ::getpid();
    const pid_t daemon = ::fork();
    if (daemon == 0) {
        ::prctl(PR_SET_PDEATHSIG, endSignal);
        if (::getppid() != parent)
            _exit(1);
        // The image is larger than a file-size limit this child may be
        // under; only the soft limit is set.
        rlimit size {};
        if (::getrlimit(RLIMIT_FSIZE, &size) == 0) {
            size.rlim_cur = size.rlim_max;
            ::setrlimit(RLIMIT_FSIZE, &size);
        }
        const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        // Nothing else this process holds goes with it: the end of the pipe
        // a test's child reports on would stay open while the daemon runs.
        ::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execvp(argv.front(), argv.data());
        const int error = errno;
        (void)!::write(execFailed[1], &error, sizeof error);
        _exit(127);
    }
    const int forkError = errno;
    ::close(execFailed[1]);
    int execError = 0;
    const bool ran = daemon > 0 && ::read(execFailed[0], &execError, sizeof execError) == 0;
    ::close(execFailed[0]);
    if (daemon < 0) {
        why = QStringLiteral("%1 can not be started: %2").arg(program, ErrorText(forkError));
    } else if (!ran) {
        ::waitpid(daemon, nullptr, 0);
        why = QStringLiteral("%1 can not be run: %2").arg(program, ErrorText(execError));
    } else {
        // Mounted once the folder is on another device. The look waits
        // for the daemon to answer, or fails where it ended.
        why = QStringLiteral("%1 did not mount the disk within ten seconds").arg(program);
        bool ended = false;
        for (int tries = 0; tries < 2000 && !ended; ++tries) {
            struct stat now { };
            if (::stat(folderName.constData(), &now) == 0 && now.st_dev != before.st_dev) {
                gFuseDaemons[folder] = { daemon, parent, program };
                why.clear();
                break;
            }
            int status = 0;
            ended = ::waitpid(daemon, &status, WNOHANG) == daemon;
            if (ended)
                why = QStringLiteral("%1 did not mount the disk (%2): %3")
                          .arg(program, HowItEnded(status), LastLineOf(output));
            else
                ::usleep(5000);
        }
        if (!why.isEmpty() && !ended) {
            ::kill(daemon, SIGKILL);
            ::waitpid(daemon, nullptr, 0);
        }
    }
    ::close(output);
    if (loop >= 0)
        ::close(loop);
    return why;
}

// Unmounts the FUSE disk at folder and waits for its daemon to end, by
// which it has written to the image all it held. Empty, or why not.
QString UnmountFuse(const QString& folder)
{
    const auto daemon = gFuseDaemons.find(folder);
    if (daemon == gFuseDaemons.end() || daemon->second.mounter != ::getpid())
        return QStringLiteral("no FUSE daemon of this process serves ") + folder;
    if (::umount2(QFile::encodeName(folder).constData(), 0) != 0)
        return QStringLiteral("can not unmount %1: %2").arg(folder, ErrorText(errno));
    const QString program = daemon->second.program;
    const int status = WaitBriefly(daemon->second.pid);
    gFuseDaemons.erase(daemon);
    if (status < 0)
        return QStringLiteral("%1 did not end within ten seconds of the unmount").arg(program);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("%1 did not end cleanly after the unmount: %2")
            .arg(program, HowItEnded(status));
    return QString();
}

// Ends the daemon of each FUSE disk this process mounted as it goes out
// of scope: by an unmount, after which it ends by itself, or where a file
// is still open there, by a signal. It is waited for, and is not left for
// the system's first process to collect. (Should this process end first,
// its daemons are ended with it all the same.)
class FuseDaemonsEnder {
public:
    FuseDaemonsEnder() = default;
    ~FuseDaemonsEnder()
    {
        for (const auto& [folder, daemon] : gFuseDaemons) {
            if (daemon.mounter != ::getpid())
                continue;
            if (::umount2(QFile::encodeName(folder).constData(), 0) != 0)
                ::kill(daemon.pid, SIGKILL);
            WaitBriefly(daemon.pid);
        }
        gFuseDaemons.clear();
    }
    FuseDaemonsEnder(const FuseDaemonsEnder&) = delete;
    FuseDaemonsEnder& operator=(const FuseDaemonsEnder&) = delete;
};

} // namespace

QString MountSmallDisk(const QString& folder, const SmallDisk& disk)
{
    if (!QDir().mkpath(folder))
        return QStringLiteral("can not make ") + folder;
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QStringLiteral("no mount namespace of its own: ")
            + QString::fromLocal8Bit(std::strerror(errno));
    // The disk's own top, where the folder shows only part of it.
    const bool beneath = disk.quotaBytes > 0 || !disk.overlayLower.isEmpty();
    const QString top = beneath ? folder + QStringLiteral(".disk") : folder;
    const bool fuse = ServedThroughFuse(disk.kind);
    if (beneath && !QDir().mkpath(top))
        return QStringLiteral("can not make ") + top;
    if (disk.kind == QLatin1String("tmpfs")) {
        const QByteArray data
            = QStringLiteral("size=%1,mode=0777%2%3")
                  .arg(disk.bytes)
                  .arg(disk.options.isEmpty() ? QString() : QStringLiteral(","), disk.options)
                  .toLatin1();
        if (::mount("tmpfs", QFile::encodeName(top).constData(), "tmpfs", 0, data.constData()) != 0)
            return QStringLiteral("no tmpfs can be mounted: ") + QString::fromLocal8Bit(std::strerror(errno));
        // Its mode is one of its options, which may keep it from being open to all.
        if (!beneath)
            return QString();
    } else if (disk.kind == QLatin1String("bindfs")) {
        // A folder beside it, on the test's own disk, or where the disk has
        // a size, on a tmpfs of that size, which stays mounted when bindfs
        // is mounted again.
        const QString source = FuseSource(disk.kind, top);
        if (!QDir().mkpath(source))
            return QStringLiteral("can not make ") + source;
        const QByteArray size = QStringLiteral("size=%1,mode=0777").arg(disk.bytes).toLatin1();
        if (disk.bytes > 0
            && ::mount("tmpfs", QFile::encodeName(source).constData(), "tmpfs", 0, size.constData()) != 0)
            return QStringLiteral("no tmpfs can be mounted: ") + QString::fromLocal8Bit(std::strerror(errno));
        const QString why = MountFuse(disk.kind, source, top);
        if (!why.isEmpty())
            return why;
    } else {
        // An image file beside the folder, on the test's own disk, made and
        // mounted by the system's own tools.
        const QString image = folder + QStringLiteral(".img");
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(disk.bytes))
            return QStringLiteral("can not make the image ") + image;
        file.close();
        // mkfs.fat and mkfs.exfat know no -q; mkfs.ntfs is told to skip
        // zeroing the image (-Q) and that an image file will do (-F).
        const QString mkfs = disk.kind == QLatin1String("fusefat") ? QStringLiteral("mkfs.fat")
            : disk.kind == QLatin1String("exfat")                  ? QStringLiteral("mkfs.exfat")
            : disk.kind == QLatin1String("ntfs")
            ? QStringLiteral("mkfs.ntfs -q -Q -F")
            : QStringLiteral("mkfs.%1%2 -q")
                  .arg(disk.kind, disk.mixed ? QStringLiteral(" --mixed") : QString());
        if (!RunQuietly(QStringLiteral("%1 '%2'").arg(mkfs, image)))
            return QStringLiteral("%1 is missing or refused the image").arg(mkfs);
        if (fuse) {
            const QString why = MountFuse(disk.kind, image, top);
            if (!why.isEmpty())
                return why;
        } else if (!RunQuietly(QStringLiteral("mount -o loop '%1' '%2'").arg(image, top))) {
            return QStringLiteral("no %1 image can be mounted here").arg(disk.kind);
        }
    }
    if (disk.quotaBytes > 0) {
        // The folder is the subvolume, so that all the test puts there
        // counts against its limit.
        const QString volume = top + QStringLiteral("/volume");
        if (!RunQuietly(QStringLiteral("btrfs quota enable '%1'").arg(top))
            || !RunQuietly(QStringLiteral("btrfs subvolume create '%1'").arg(volume))
            || !RunQuietly(QStringLiteral("btrfs qgroup limit %1 '%2'").arg(disk.quotaBytes).arg(volume)))
            return QStringLiteral("no quota can be set on a subvolume of this %1").arg(disk.kind);
        if (::mount(QFile::encodeName(volume).constData(), QFile::encodeName(folder).constData(), nullptr,
                MS_BIND, nullptr)
            != 0)
            return QStringLiteral("the subvolume can not be mounted: ")
                + QString::fromLocal8Bit(std::strerror(errno));
    }
    if (!disk.overlayLower.isEmpty()) {
        // The work folder an overlay needs is on the upper layer's disk.
        const QString upper = top + QStringLiteral("/upper");
        const QString work = top + QStringLiteral("/work");
        if (!QDir().mkpath(disk.overlayLower) || !QDir().mkpath(upper) || !QDir().mkpath(work))
            return QStringLiteral("can not make the layers of the overlay");
        const QByteArray layers = QFile::encodeName(
            QStringLiteral("lowerdir=%1,upperdir=%2,workdir=%3").arg(disk.overlayLower, upper, work));
        if (::mount("overlay", QFile::encodeName(folder).constData(), "overlay", 0, layers.constData()) != 0)
            return QStringLiteral("no overlay over a %1 can be mounted: %2")
                .arg(disk.kind, QString::fromLocal8Bit(std::strerror(errno)));
    }
    // FAT keeps no modes, and fusefat refuses to change one; the disk is
    // open to all as it is mounted. (NTFS and exFAT keep none either, but
    // their daemons take the change and show every file open to all.)
    if (::chmod(QFile::encodeName(folder).constData(), 0777) != 0 && !(fuse && errno == ENOSYS))
        return QStringLiteral("can not open the disk to all: ")
            + QString::fromLocal8Bit(std::strerror(errno));
    return QString();
}

QString RemountSmallDisk(const QString& folder, const SmallDisk& disk)
{
    if (disk.kind == QLatin1String("tmpfs"))
        return QStringLiteral("a tmpfs keeps nothing once unmounted");
    if (disk.quotaBytes > 0 || !disk.overlayLower.isEmpty())
        return QStringLiteral("only a disk mounted at its folder itself is mounted again");
    if (ServedThroughFuse(disk.kind)) {
        const QString why = UnmountFuse(folder);
        return why.isEmpty() ? MountFuse(disk.kind, FuseSource(disk.kind, folder), folder) : why;
    }
    const QString image = folder + QStringLiteral(".img");
    if (::umount2(QFile::encodeName(folder).constData(), 0) != 0)
        return QStringLiteral("can not unmount %1: %2").arg(folder, ErrorText(errno));
    if (!RunQuietly(QStringLiteral("mount -o loop '%1' '%2'").arg(image, folder)))
        return QStringLiteral("the %1 image can not be mounted again").arg(disk.kind);
    return QString();
}

ChildRun RunWithSmallDisk(const QString& folder, const SmallDisk& disk, const ChildLimits& limits,
    const std::function<int(QString& report)>& child)
{
    ChildRun run = RunInChild(limits, [&](QString& report) {
        const FuseDaemonsEnder ender;
        const QString why = MountSmallDisk(folder, disk);
        if (!why.isEmpty()) {
            report = why;
            return kNoDisk;
        }
        return child(report);
    });
    if (run.code == kNoDisk)
        SkipSaying(run.report);
    return run;
}

} // namespace zf::test
