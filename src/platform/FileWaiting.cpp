#include "platform/DeviceWrite.h"
#include "platform/DiskSpace.h"
#include "platform/FileReplacement.h"
#include "platform/FileReplacementParts.h"
#include "platform/FileSteps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Where the new content waits until the commit: the places the
// replacement's own files go, the waiting file and its move to the other
// place, and the file a library writes by name.

namespace zf {

using namespace FileSteps;
using namespace ReplacementParts;

namespace ReplacementParts {

QString SystemTemporaryFolder()
{
    QString folder = qEnvironmentVariable("TMPDIR");
    if (folder.isEmpty())
        folder = QStringLiteral("/tmp");
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QString InTemporaryFolder(const char16_t* message, const QString& folder, const QString& reason)
{
    // Absolute, without its closing slash.
    return QString::fromUtf16(message).arg(
        QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())), reason);
}

QString WhereTheFolderStands(int folder, const QString& otherwise)
{
    // The path that shows the descriptor leads to the folder where it
    // stands now, moved or not; it is trusted only where it leads there.
    const QString shown = ReadLink(ShownPath(folder));
    struct stat there { };
    struct stat held { };
    if (shown.startsWith(u'/') && ::stat(QFile::encodeName(shown).constData(), &there) == 0
        && ::fstat(folder, &held) == 0 && SameFile(there, held))
        return shown.endsWith(u'/') ? shown : shown + u'/';
    return otherwise;
}

} // namespace ReplacementParts

ReplacementFile::Place ReplacementFile::MakeInAPlace(
    std::initializer_list<bool> temporaryFirst, const std::function<int(int folder)>& make)
{
    // The one rule of where the replacement's own files go: beside the
    // target, where its folder takes a file (one that takes none is no
    // place to try), or in the system's temporary folder, in the order
    // given. The place of the last try is the one a failure names.
    Place place;
    for (const bool inTemporary : temporaryFirst) {
        Descriptor folder(inTemporary ? HoldFolder(SystemTemporaryFolder()) : Duplicate(mHeld->folder));
        if (folder.fd >= 0 && !inTemporary && FolderRefusal(folder.fd) != 0)
            continue;
        place.tried = true;
        place.temporary = inTemporary;
        place.error = folder.fd < 0 ? errno : make(folder.fd);
        if (place.error == 0) {
            place.folder = folder.Release();
            return place;
        }
    }
    if (!place.tried)
        place.error = FolderRefusal(mHeld->folder);
    return place;
}

void ReplacementFile::FailIn(const Place& place, const char16_t* message, const char16_t* inTemporary)
{
    if (place.temporary)
        FailInTemporaryFolder(inTemporary, SystemTemporaryFolder(), place.error);
    Fail(QString::fromUtf16(message), place.error);
}

void ReplacementFile::MakeTheWaitingFile()
{
    // The content waits on the old file's own disk, where its folder takes
    // a file; only where it takes none (or none can be made there) in the
    // system's temporary folder.
    int fd = -1;
    QByteArray name;
    const Place place = MakeInAPlace(
        { false, true }, [&](int folder) { return MakeFileToWaitIn(folder, mHeld->name, fd, name); });
    if (place.error != 0)
        FailIn(place, kUnableToCreate, kUnableToCreateTemporary);
    mWaiting->fd = fd;
    mWaiting->folder = place.folder;
    mWaiting->name = name;
    mWaiting->temporaryFolder = place.temporary ? SystemTemporaryFolder() : QString();
}

bool ReplacementFile::MoveTheWaitingFile(int& error)
{
    // A file that fills its disk takes what it holds to the other place
    // once and goes on there: the old file is then written in place, which
    // needs no more space than the content takes beyond the old one. That
    // holds only on a disk that overwrites in place: elsewhere the file to
    // be exchanged fails as it is, and the old file stays untouched. A new
    // file where nothing stood has no other place.
    if (mWaiting->moved || mRoute == Route::NewFile
        || (mRoute == Route::Exchange && !DiskSpace::OverwritesInPlace(mHeld->old)))
        return false;
    mWaiting->moved = true;
    int moved = -1;
    QByteArray name;
    const Place place = MakeInAPlace({ mWaiting->temporaryFolder.isEmpty() }, [&](int folder) {
        int failure = MakeFileToWaitIn(folder, mHeld->name, moved, name);
        if (failure == 0) {
            const Descriptor content(OpenToRead(mWaiting->fd, mWaiting->folder, mWaiting->name));
            failure = content.fd < 0 ? errno : CopyInto(content.fd, moved, Step::None, std::nullopt);
        }
        if (failure != 0)
            Remove(folder, name, moved);
        return failure;
    });
    // A folder that takes no file is no place to try: the failure of the
    // place the content waits in stands. Else the message names the place
    // of the last try.
    if (!place.tried)
        return false;
    mWaiting->temporaryFolder = place.temporary ? SystemTemporaryFolder() : QString();
    if (place.error != 0) {
        error = place.error;
        return false;
    }
    Remove(mWaiting->folder, mWaiting->name, mWaiting->fd);
    Close(mWaiting->folder);
    mWaiting->fd = moved;
    mWaiting->folder = place.folder;
    mWaiting->name = name;
    mRoute = Route::InPlace;
    return true;
}

qint64 ReplacementFile::WriteAt(const char* data, qint64 size, qint64 offset, QString& error)
{
    for (;;) {
        const ssize_t n = ::pwrite(mWaiting->fd, data, size_t(size), off_t(offset));
        if (n >= 0)
            return n;
        int failure = errno;
        if (failure == EINTR)
            continue;
        if ((failure == ENOSPC || failure == EDQUOT) && MoveTheWaitingFile(failure))
            continue;
        error = WriteFailure(Reason(failure));
        return -1;
    }
}

void ReplacementFile::OpenDevice()
{
    if (mDevice->isOpen())
        mDevice->close();
    mDevice->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

QString ReplacementFile::TemporaryPath()
{
    if (!mWaiting || mWaiting->fd < 0)
        return QString();
    // The new file itself, reached through its descriptor, where the system
    // shows descriptors as files and that one leads to it.
    if (ShownAsAFile(mWaiting->fd))
        return QFile::decodeName(ShownPath(mWaiting->fd));
    // Else a file of the user's own, in a folder no one else may change.
    if (mWaiting->byNameFolder.isEmpty()) {
        const QString temporary = SystemTemporaryFolder();
        QByteArray folder = QFile::encodeName(temporary) + "zf-XXXXXX";
        if (!::mkdtemp(folder.data()))
            FailInTemporaryFolder(kUnableToCreateTemporary, temporary, errno);
        const QByteArray file = folder + '/' + (mHeld->name.isEmpty() ? QByteArray("content") : mHeld->name);
        mWaiting->byName = ::open(file.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (mWaiting->byName < 0) {
            const int error = errno;
            if (::rmdir(folder.constData()) != 0)
                NoteLeftBehind(QFile::decodeName(folder), errno);
            FailInTemporaryFolder(kUnableToCreateTemporary, temporary, error);
        }
        mWaiting->byNameFolder = folder;
        mWaiting->byNameFile = file;
    }
    return QFile::decodeName(mWaiting->byNameFile);
}

void ReplacementFile::TakeTheContentWrittenByName()
{
    if (mWaiting->byNameFolder.isEmpty())
        return;
    const QString write = QString::fromUtf16(kUnableToWrite);
    const QByteArray& file = mWaiting->byNameFile;
    struct stat named { };
    struct stat made { };
    if (::lstat(file.constData(), &named) != 0 || ::fstat(mWaiting->byName, &made) != 0
        || !SameFile(named, made))
        Fail(write, QString::fromUtf16(kReplacedMeanwhile));
    std::vector<char> buffer(64 * 1024);
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(mWaiting->byName, buffer.data(), buffer.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail(write, errno);
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            QString error;
            const qint64 written = WriteAt(buffer.data() + done, n - done, offset + done, error);
            if (written < 0 && !mWaiting->temporaryFolder.isEmpty())
                FailNamingTheTemporaryFolder(error);
            if (written < 0)
                Fail(write, error);
            done += written;
        }
        offset += n;
    }
    if (::ftruncate(mWaiting->fd, offset) != 0)
        Fail(write, errno);
    // Its content is the new file's now: what can not be removed of it is
    // told, and the export goes on.
    Close(mWaiting->byName);
    if (::unlink(file.constData()) != 0 && errno != ENOENT)
        NoteLeftBehind(QFile::decodeName(file), errno);
    if (::rmdir(mWaiting->byNameFolder.constData()) != 0 && errno != ENOENT)
        NoteLeftBehind(QFile::decodeName(mWaiting->byNameFolder), errno);
    mWaiting->byNameFolder.clear();
    mWaiting->byNameFile.clear();
}

void ReplacementFile::Write(const QByteArray& data)
{
    if (WriteAll(*mDevice, data.constData(), data.size()) == data.size())
        return;
    // The device's text already tells of the temporary folder.
    if (!mWaiting->temporaryFolder.isEmpty())
        FailNamingTheTemporaryFolder(mDevice->errorString());
    Fail(QString::fromUtf16(kUnableToWrite), mDevice->errorString());
}

} // namespace zf
