#pragma once

#include "platform/Errors.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

#include <sys/stat.h>

namespace zf {

// A file on disk as it was made: its device and inode. A file that is put
// at the same path afterwards, by a rename or anew, is another one.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    static FileIdentity Of(const struct stat& info) { return { quint64(info.st_dev), quint64(info.st_ino) }; }
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A file New made: where it stands, and which file it is.
struct CreatedFile {
    QString path;
    FileIdentity identity;
};

// A file or folder on disk, named by its native path.
class FileItem {
public:
    explicit FileItem(QString nativePath);

    QString Name() const; // the last component, with its extension
    QString DisplayName() const; // as the desktop shows it (here: the name)
    const QString& NativePath() const { return mPath; }
    QUrl URL() const; // a file URL, never interpreted as anything else
    bool Exists() const;
    bool IsFolder() const;
    // Raises IOException, with the reason, when no export can replace what
    // stands at this path, as ReplacementFile::CheckReplaceable judges it.
    void CheckReplaceable() const;
    // Creates the file, empty, only where nothing stands. Through a symbolic
    // link it is made at the end of the link's chain, where a write through
    // the link would put it, and the link stays. A file already there is
    // refused, never opened. Raises IOException ("Unable to create ...")
    // with the system's reason.
    CreatedFile CreateNew() const;
    // True while the path itself (not a link's target) names that file.
    bool Names(const FileIdentity& identity) const;
    // The file the path leads to, through any links, as opening it would
    // find it; none where nothing stands.
    std::optional<FileIdentity> Identity() const;

    std::shared_ptr<FileItem> Parent() const;
    std::shared_ptr<FileItem> Child(const QString& name) const;

    // The running program's own executable file.
    static std::shared_ptr<FileItem> ExecutableFile();

private:
    QString mPath;
};

using FileItemRef = std::shared_ptr<FileItem>;

// Hands files and URLs to the desktop's default applications. Tests replace
// the opener to see what would be opened.
namespace Desktop {

bool OpenURL(const QUrl& url);
// Opens a local file with its default application. The path is only ever a
// local path: it is never run, never passed to a shell, never taken as a URL.
bool OpenFile(const QString& nativePath);

using Opener = std::function<bool(const QUrl&)>;
Opener SetOpener(Opener opener); // null restores QDesktopServices

} // namespace Desktop

} // namespace zf
