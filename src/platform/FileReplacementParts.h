#pragma once

#include "platform/FileReplacement.h"
#include "platform/FileSteps.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

// What the units of a replacement share: the texts of its failures, the
// places content may wait in, and what a replacement holds while it runs.

namespace zf::ReplacementParts {

// What a failure says: %1 the file, %2 the system's reason.
constexpr const char16_t* kUnableToCreate = u"Unable to create the file %1: %2";
constexpr const char16_t* kUnableToWrite = u"Unable to write the file %1: %2";
// The same where the system's temporary folder (%1) is the cause.
constexpr const char16_t* kUnableToCreateTemporary = u"Unable to create a temporary file in %1: %2";
constexpr const char16_t* kUnableToWriteTemporary = u"Unable to write a temporary file in %1: %2";

// Told where another file stands where the held one stood, or where nothing
// stood and a file stands now.
constexpr const char16_t* kReplacedMeanwhile = u"Another file has taken its place since the export began";
// Added to the reason of a failure once writing in place has begun, where
// its old content could be neither put back nor kept.
constexpr const char16_t* kMayBeIncomplete = u"; the file may now be incomplete";
// Added where the old content could not be put back but is kept (%1).
constexpr const char16_t* kOldContentKept = u"; the old content is kept in %1";
// A file of the replacement's own (%1) that it could not remove, with the
// system's reason (%2): added to a failure's reason, or told beside
// "written".
constexpr const char16_t* kNotRemoved = u"could not remove %1: %2";

// The system's temporary folder as the environment names it, with its
// slash: TMPDIR where it is set, else /tmp. Taken as written, so that a
// folder that is missing is told as missing rather than replaced by another.
QString SystemTemporaryFolder();

// A failure whose cause is the system's temporary folder, naming it.
QString InTemporaryFolder(const char16_t* message, const QString& folder, const QString& reason);

// Where the folder held as `folder` stands now, with its slash, as the
// system shows it; `otherwise` where it shows none.
QString WhereTheFolderStands(int folder, const QString& otherwise);

} // namespace zf::ReplacementParts

namespace zf {

// What stood at the target when it was claimed, held until the last
// replacement of it ends.
struct ReplacementTarget::Held {
    QString resolved; // the file replaced, at the end of any links
    int folder = -1; // the folder it stands in, held without a right to it
    QByteArray name; // its name there
    int old = -1; // the file that stood there, held without being opened; -1 where none
    struct stat oldInfo { };
    QStringList leftBehind; // what its replacements could not remove of their own

    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held()
    {
        FileSteps::Close(folder);
        FileSteps::Close(old);
    }
};

// A place a file of the replacement's own is made in: beside the target,
// where its folder takes a file, or the system's temporary folder.
struct ReplacementFile::Place {
    bool temporary = false; // the system's temporary folder, which messages then name
    bool tried = false; // false where no place took part: a folder beside that takes no file
    int folder = -1; // held, where a file was made there
    int error = 0; // why none was, at the last place tried
};

// The new file, and where it waits.
struct ReplacementFile::Waiting {
    int fd = -1;
    int folder = -1; // the folder it waits in
    QByteArray name; // its name there, where it has one; removed unless committed
    QString temporaryFolder; // where it waits in the system's temporary folder, which messages then name
    bool moved = false; // moved once, from a disk it filled
    // Where a library writes the content by name: a file in a private
    // folder, whose content the new file takes at the commit.
    QByteArray byNameFolder;
    QByteArray byNameFile;
    int byName = -1;

    Waiting() = default;
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
    ~Waiting()
    {
        FileSteps::Close(fd);
        FileSteps::Close(folder);
        FileSteps::Close(byName);
    }
};

// The old content of a file written in place, kept under a visible name
// until the new content is on the disk; removed then, or once the old file
// has it back, unless it is all that is left of it.
struct ReplacementFile::Kept {
    int fd = -1;
    int folder = -1;
    QByteArray name;
    bool temporary = false; // kept in the system's temporary folder
    bool lastCopy = false; // the old file could not take it back

    Kept() = default;
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;
    ~Kept()
    {
        FileSteps::Close(fd);
        FileSteps::Close(folder);
    }
};

// The new file as a device, written at its position through the
// replacement, which moves the content to another disk where the one it
// waits on fills up. A failed write's text is the one the user is told
// (WriteFailure).
class ReplacementFile::NewFileDevice : public QIODevice {
public:
    explicit NewFileDevice(ReplacementFile& owner)
        : mOwner(owner)
    {
    }

    bool isSequential() const override { return false; }
    qint64 size() const override
    {
        struct stat st { };
        return mOwner.mWaiting && ::fstat(mOwner.mWaiting->fd, &st) == 0 ? qint64(st.st_size) : 0;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        QString error;
        const qint64 written = mOwner.WriteAt(data, size, pos(), error);
        if (written < 0)
            setErrorString(error);
        return written;
    }

private:
    ReplacementFile& mOwner;
};

} // namespace zf
