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
    ReplacementFile::CheckReplaceable(mPath);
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
        fail(errno);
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
    return { path, FileIdentity::Of(info) };
}

bool FileItem::Names(const FileIdentity& identity) const
{
    struct stat info { };
    return ::lstat(QFile::encodeName(mPath).constData(), &info) == 0 && FileIdentity::Of(info) == identity;
}

std::optional<FileIdentity> FileItem::Identity() const
{
    struct stat info { };
    if (mPath.isEmpty() || ::stat(QFile::encodeName(mPath).constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity::Of(info);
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
