#include "platform/FileItem.h"

#include "platform/FileReplacement.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zf {

namespace {

FileIdentity IdentityOf(const struct stat& info)
{
    return { quint64(info.st_dev), quint64(info.st_ino) };
}

} // namespace

FileItem::FileItem(QString nativePath)
    : mPath(std::move(nativePath))
{
}

QString FileItem::Name() const
{
    return QFileInfo(mPath).fileName();
}

QString FileItem::DisplayName() const
{
    return Name();
}

QUrl FileItem::URL() const
{
    return QUrl::fromLocalFile(QFileInfo(mPath).absoluteFilePath());
}

bool FileItem::Exists() const
{
    return !mPath.isEmpty() && QFileInfo::exists(mPath);
}

bool FileItem::IsFolder() const
{
    return QFileInfo(mPath).isDir();
}

void FileItem::CheckReplaceable() const
{
    // Through a link, the file replaced is the one at the end of its chain,
    // in that file's own folder, as ReplacementFile writes it. Both are
    // looked at as the system reaches them when the file is written: a ".."
    // after a linked folder leads out of the folder the link names.
    const QString resolved = ReplacementFile::ResolvedTarget(mPath);
    const QString file = resolved.isEmpty() ? mPath : resolved;
    struct stat info { };
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        return;
    if (S_ISDIR(info.st_mode))
        throw IOException(QString::fromLocal8Bit(std::strerror(EISDIR)));
    // A new file takes the old one's place by a rename, which writes the
    // folder, not the file.
    if (::access(QFile::encodeName(ReplacementFile::FolderOf(file)).constData(), W_OK) != 0)
        throw IOException(QString::fromLocal8Bit(std::strerror(errno)));
}

CreatedFile FileItem::CreateNew() const
{
    const auto fail = [this](int error) {
        throw IOException(
            QStringLiteral("Unable to create %1: %2")
                .arg(QDir::toNativeSeparators(mPath), QString::fromLocal8Bit(std::strerror(error))));
    };
    const QString path = ReplacementFile::ResolvedTarget(mPath);
    if (path.isEmpty())
        fail(ELOOP);
    const QByteArray name = QFile::encodeName(path);
    // 0644, as SQLite makes a database file. O_EXCL follows no link at the
    // end of the path: one that appeared since the chain was read is refused.
    const int fd = ::open(name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        fail(errno);
    struct stat info { };
    const bool known = ::fstat(fd, &info) == 0;
    const int error = errno;
    // Closed at once: closing any descriptor of a file drops every lock this
    // process holds on it, so none may stay open beside a database's.
    ::close(fd);
    if (!known) {
        ::unlink(name.constData());
        fail(error);
    }
    return { path, IdentityOf(info) };
}

bool FileItem::Names(const FileIdentity& identity) const
{
    struct stat info { };
    return ::lstat(QFile::encodeName(mPath).constData(), &info) == 0 && IdentityOf(info) == identity;
}

std::optional<FileIdentity> FileItem::Identity() const
{
    struct stat info { };
    if (mPath.isEmpty() || ::stat(QFile::encodeName(mPath).constData(), &info) != 0)
        return std::nullopt;
    return IdentityOf(info);
}

FileItemRef FileItem::Parent() const
{
    return std::make_shared<FileItem>(QFileInfo(mPath).absolutePath());
}

FileItemRef FileItem::Child(const QString& name) const
{
    return std::make_shared<FileItem>(QDir(mPath).filePath(name));
}

FileItemRef FileItem::ExecutableFile()
{
    return std::make_shared<FileItem>(QCoreApplication::applicationFilePath());
}

namespace Desktop {

namespace {

Opener& CurrentOpener()
{
    static Opener opener;
    return opener;
}

} // namespace

bool OpenURL(const QUrl& url)
{
    if (CurrentOpener())
        return CurrentOpener()(url);
    return QDesktopServices::openUrl(url);
}

bool OpenFile(const QString& nativePath)
{
    // Relative paths resolve against the working folder, as the existence
    // test that precedes an open does; a link is followed to its target.
    const QFileInfo info(nativePath);
    const QString target = info.canonicalFilePath();
    return OpenURL(QUrl::fromLocalFile(target.isEmpty() ? info.absoluteFilePath() : target));
}

Opener SetOpener(Opener opener)
{
    Opener previous = CurrentOpener();
    CurrentOpener() = std::move(opener);
    return previous;
}

} // namespace Desktop

} // namespace zf
