#include "platform/FileOwners.h"

#include "platform/FileSteps.h"

#include <QFile>
#include <QList>

#include <cerrno>

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <unistd.h>

using namespace zf::FileSteps;

namespace zf::FileOwners {

namespace {

// True where this process's user namespace names every ID there is, as the
// first namespace does: the overflow ID is then an ID like any other. Told
// by the map of /proc (`file`); a namespace whose map can not be read is
// taken to leave some unnamed.
bool NamespaceNamesEveryId(const char* file)
{
    QFile map(QString::fromLatin1(file));
    if (!map.open(QIODevice::ReadOnly))
        return false;
    quint64 named = 0;
    for (const QByteArray& line : map.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 3)
            named += fields[2].toULongLong();
    }
    return named >= 0xFFFFFFFFull;
}

// The ID a user namespace shows for every user (or group) it can not name,
// read from the file of /proc that sets it.
id_t OverflowId(const char* file)
{
    QFile setting(QString::fromLatin1(file));
    bool ok = false;
    const uint value = setting.open(QIODevice::ReadOnly) ? setting.readAll().trimmed().toUInt(&ok) : 0;
    return ok ? id_t(value) : id_t(65534);
}

} // namespace

bool UnknownId(id_t id, bool group)
{
    if (id == id_t(-1))
        return true;
    static const id_t users = OverflowId("/proc/sys/kernel/overflowuid");
    static const id_t groups = OverflowId("/proc/sys/kernel/overflowgid");
    // Read each time: a process may enter a namespace after the first look.
    return id == (group ? groups : users)
        && !NamespaceNamesEveryId(group ? "/proc/self/gid_map" : "/proc/self/uid_map");
}

bool NamesAnUnknownId(acl_t list)
{
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(list, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        if (::acl_get_tag_type(entry, &tag) != 0 || (tag != ACL_USER && tag != ACL_GROUP))
            continue;
        auto* id = static_cast<id_t*>(::acl_get_qualifier(entry));
        const bool unknown = !id || UnknownId(*id, tag == ACL_GROUP);
        ::acl_free(id);
        if (unknown)
            return true;
    }
    return false;
}

AccessList AccessListOf(int held, int folder, const QByteArray& name)
{
    if (ShownAsAFile(held))
        return AccessList(::acl_get_file(ShownPath(held).constData(), ACL_TYPE_ACCESS));
    int fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return AccessList(nullptr);
    struct stat a { };
    struct stat b { };
    AccessList list;
    if (::fstat(fd, &a) == 0 && ::fstat(held, &b) == 0 && SameFile(a, b))
        list = AccessList(::acl_get_fd(fd));
    else
        list.error = ESTALE;
    ::close(fd);
    return list;
}

bool TakeOwners(int fd, const struct stat& old)
{
    // The owner and group go first, since the access list names the group's
    // rights.
    int error = FaultAt(ReplacementFile::Step::Chown);
    if (error == 0 && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        error = errno;
    if (error == 0)
        return true;
    // A call that failed changed nothing: the new file may have them already.
    struct stat now { };
    return ::fstat(fd, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid;
}

bool TakeMode(int fd, mode_t mode)
{
    int error = FaultAt(ReplacementFile::Step::Mode);
    if (error == 0 && ::fchmod(fd, mode & 0777) != 0)
        error = errno;
    struct stat now { };
    return error == 0 || (::fstat(fd, &now) == 0 && (now.st_mode & 0777) == (mode & 0777));
}

bool TakeAccessList(int fd, acl_t list, mode_t mode)
{
    // Set whole, which also sets the mode bits and drops whatever the new
    // file took from its folder's default list.
    int error = FaultAt(ReplacementFile::Step::AccessList);
    if (error == 0 && !list)
        error = EOPNOTSUPP;
    if (error == 0 && ::acl_set_fd(fd, list) != 0)
        error = errno;
    if (error == 0)
        return true;
    if (error == EOPNOTSUPP && (!list || ::acl_equiv_mode(list, nullptr) == 0)) {
        // A file system that keeps no access lists hands out one made from
        // the mode, or none, and refuses to set it: the mode is all there is
        // to give.
        return TakeMode(fd, mode);
    }
    if (!list)
        return false;
    // A call that failed changed nothing: the new file may have the list
    // already.
    const AccessList own(::acl_get_fd(fd));
    return own.list && ::acl_cmp(own.list, list) == 0;
}

bool WhatTheOldFileHas(int old, int folder, const QByteArray& name, struct stat& info, AccessList& list)
{
    if (::fstat(old, &info) != 0 || UnknownId(info.st_uid, false) || UnknownId(info.st_gid, true))
        return false;
    list = AccessListOf(old, folder, name);
    // No list where the file system keeps none: the mode is then all it has.
    return list.list ? !NamesAnUnknownId(list.list) : list.error == EOPNOTSUPP;
}

} // namespace zf::FileOwners
