#include "platform/FileReplacement.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using namespace zf;
using namespace zf::test;

namespace {

using Step = ReplacementFile::Step;

// Fails every commit at one step while it lives.
class CommitFault {
public:
    CommitFault(Step step, int error) { ReplacementFile::SetFaultForTesting(step, error); }
    ~CommitFault() { ReplacementFile::SetFaultForTesting(Step::None); }
    CommitFault(const CommitFault&) = delete;
    CommitFault& operator=(const CommitFault&) = delete;
};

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

mode_t ModeOf(const QString& path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return mode_t(-1);
    return st.st_mode & 07777;
}

void SetMode(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// What a link says, as it was written.
QString LinkText(const QString& link)
{
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), buffer, sizeof buffer);
    return n < 0 ? QString() : QFile::decodeName(QByteArray(buffer, n));
}

QString Reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

class FileReplacementTest : public TempDirTest {
protected:
    QStringList Entries(const QString& folder = QString()) const
    {
        return QDir(folder.isEmpty() ? mDir.path() : folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // Replaces the file at path with data, written through the device or,
    // as a library that writes by name does, through the new file's path.
    static void Replace(const QString& path, const QByteArray& data, bool byName = false)
    {
        ReplacementFile file(path);
        file.Open();
        if (byName) {
            QFile named(file.TemporaryPath());
            ASSERT_TRUE(named.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(named.write(data), data.size());
        } else {
            ASSERT_EQ(file.Device().write(data), data.size());
        }
        file.Commit();
    }
};

TEST_F(FileReplacementTest, TheOldFilesPermissionsAreKept)
{
    const mode_t modes[] = { 0600, 0640, 0755, 0444, 0666 };
    for (const bool byName : { false, true }) {
        for (const mode_t mode : modes) {
            SCOPED_TRACE(
                QStringLiteral("%1 %2").arg(mode, 0, 8).arg(byName ? "by name" : "by device").toStdString());
            const QString path = PathFor("out.bin");
            WriteFile(path, "old bytes");
            SetMode(path, mode);
            Replace(path, "new bytes", byName);
            EXPECT_EQ(ReadFile(path), "new bytes");
            EXPECT_EQ(ModeOf(path), mode);
            EXPECT_EQ(Entries(), QStringList { "out.bin" });
        }
    }
}

TEST_F(FileReplacementTest, ANewFileGetsThePermissionsOfAnyNewFile)
{
    for (const mode_t mask : { 022, 077, 002, 0 }) {
        SCOPED_TRACE(mask);
        const Umask umask(mask);
        const QString path = PathFor(QStringLiteral("new%1.bin").arg(mask));
        Replace(path, "data");
        EXPECT_EQ(ReadFile(path), "data");
        EXPECT_EQ(ModeOf(path), 0666 & ~mask);
    }
}

TEST_F(FileReplacementTest, ALinkStaysAndTheFileItNamesIsReplaced)
{
    ASSERT_TRUE(QDir(mDir.path()).mkpath("links"));
    ASSERT_TRUE(QDir(mDir.path()).mkpath("files"));
    const QString links = PathFor("links");
    const QString files = PathFor("files");
    const struct {
        const char* what;
        QStringList chain; // each link's text, from the one written to onwards
    } cases[] = {
        { "absolute link", { files + "/a.bin" } },
        { "relative link into another folder", { "../files/b.bin" } },
        { "relative link beside it", { "c.bin" } },
        { "chain of two", { "hop.lnk", files + "/d.bin" } },
        { "chain of two, relative", { "../files/hop2.lnk", "e.bin" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each link sits in the folder the previous one leads to.
        QString link = links + "/target.lnk";
        QString folder = links;
        QStringList linkPaths;
        for (const QString& text : c.chain) {
            ASSERT_EQ(::symlink(QFile::encodeName(text).constData(), QFile::encodeName(link).constData()), 0);
            linkPaths << link;
            const QString next = text.startsWith('/') ? text : folder + "/" + text;
            folder = QFileInfo(next).absolutePath();
            link = next;
        }
        const QString file = link;
        WriteFile(file, "old");
        SetMode(file, 0600);
        EXPECT_EQ(QFileInfo(ReplacementFile::ResolvedTarget(linkPaths[0])).canonicalFilePath(),
            QFileInfo(file).canonicalFilePath());

        Replace(linkPaths[0], "new");
        for (int i = 0; i < linkPaths.size(); ++i) {
            EXPECT_TRUE(QFileInfo(linkPaths[i]).isSymLink()) << linkPaths[i].toStdString();
            EXPECT_EQ(LinkText(linkPaths[i]), c.chain[i]);
        }
        EXPECT_EQ(ReadFile(file), "new");
        EXPECT_EQ(ModeOf(file), 0600);
        // No new file is left in either folder.
        for (const QString& f : { links, files })
            for (const QString& name : Entries(f))
                EXPECT_FALSE(name.endsWith(".tmp")) << name.toStdString();
        for (const QString& l : linkPaths)
            QFile::remove(l);
        QFile::remove(file);
    }
    EXPECT_TRUE(Entries(links).isEmpty()) << Entries(links).join(", ").toStdString();
    EXPECT_TRUE(Entries(files).isEmpty()) << Entries(files).join(", ").toStdString();
}

// A link that names nothing gets its file where it points, as a write
// through it would; a chain of links that never ends is refused.
TEST_F(FileReplacementTest, ADanglingLinkGetsItsFileAndALoopIsRefused)
{
    const QString link = PathFor("dangling.lnk");
    ASSERT_TRUE(QFile::link("made.bin", link));
    Replace(link, "made");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadFile(PathFor("made.bin")), "made");

    ASSERT_TRUE(QFile::link(PathFor("loop2.lnk"), PathFor("loop1.lnk")));
    ASSERT_TRUE(QFile::link(PathFor("loop1.lnk"), PathFor("loop2.lnk")));
    EXPECT_TRUE(ReplacementFile::ResolvedTarget(PathFor("loop1.lnk")).isEmpty());
    ReplacementFile file(PathFor("loop1.lnk"));
    try {
        file.Open();
        FAIL() << "a loop of links was opened";
    } catch (const IOException& e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("Unable to create the file %1: %2")
                .arg(QDir::toNativeSeparators(PathFor("loop1.lnk")), Reason(ELOOP)));
    }
    EXPECT_EQ(Entries(), QStringList({ "dangling.lnk", "loop1.lnk", "loop2.lnk", "made.bin" }));
}

TEST_F(FileReplacementTest, ANewFileThatCanNotBeMadeIsToldWithItsReason)
{
    const QString path = PathFor("no such folder/out.bin");
    ReplacementFile file(path);
    try {
        file.Open();
        FAIL() << "opened in a missing folder";
    } catch (const IOException& e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("Unable to create the file %1: %2")
                .arg(QDir::toNativeSeparators(path), Reason(ENOENT)));
        EXPECT_EQ(file.ErrorString(), Reason(ENOENT));
    }
    EXPECT_TRUE(Entries().isEmpty());

    ReplacementFile unnamed { QString() };
    EXPECT_THROW(unnamed.Open(), IOException);
    EXPECT_EQ(unnamed.ErrorString(), Reason(ENOENT));
}

// A commit that fails at any step leaves the old file as it was, bytes and
// permissions, and no new file beside it.
TEST_F(FileReplacementTest, AFailedCommitKeepsTheOldFileAndLeavesNothing)
{
    const struct {
        const char* what;
        Step step;
        int error;
    } cases[] = {
        { "sync", Step::Sync, ENOSPC },
        { "permissions", Step::Chmod, EPERM },
        { "rename", Step::Rename, EXDEV },
    };
    const QString path = PathFor("out.bin");
    for (const auto& c : cases) {
        for (const bool byName : { false, true }) {
            SCOPED_TRACE(std::string(c.what) + (byName ? " by name" : " by device"));
            WriteFile(path, "old bytes");
            SetMode(path, 0640);
            const CommitFault fault(c.step, c.error);
            try {
                Replace(path, "new bytes", byName);
                FAIL() << "the commit reported success";
            } catch (const IOException& e) {
                EXPECT_EQ(e.Message(),
                    QStringLiteral("Unable to write the file %1: %2")
                        .arg(QDir::toNativeSeparators(path), Reason(c.error)));
            }
            EXPECT_EQ(ReadFile(path), "old bytes");
            EXPECT_EQ(ModeOf(path), 0640);
            EXPECT_EQ(Entries(), QStringList { "out.bin" });
        }
    }
    // With the fault gone the same replacement goes through.
    Replace(path, "new bytes");
    EXPECT_EQ(ReadFile(path), "new bytes");
    EXPECT_EQ(ModeOf(path), 0640);
}

TEST_F(FileReplacementTest, AnAbandonedReplacementLeavesNothing)
{
    const QString path = PathFor("out.bin");
    WriteFile(path, "old bytes");
    {
        ReplacementFile file(path);
        file.Open();
        ASSERT_EQ(file.Device().write("new bytes"), 9);
        // The new file stands beside the old one, hidden, until it is committed.
        const QStringList during = Entries();
        ASSERT_EQ(during.size(), 2) << during.join(", ").toStdString();
        EXPECT_TRUE(during.contains(QFileInfo(file.TemporaryPath()).fileName()));
        EXPECT_TRUE(QFileInfo(file.TemporaryPath()).fileName().startsWith(".out.bin."));
    }
    EXPECT_EQ(ReadFile(path), "old bytes");
    EXPECT_EQ(Entries(), QStringList { "out.bin" });

    // Discarded by hand, and never opened: the same.
    ReplacementFile discarded(path);
    discarded.Open();
    discarded.Discard();
    {
        ReplacementFile neverOpened(path);
    }
    EXPECT_EQ(Entries(), QStringList { "out.bin" });
    EXPECT_THROW(discarded.Commit(), IOException);
    EXPECT_EQ(ReadFile(path), "old bytes");
}

} // namespace
