#pragma once

#include <QByteArray>

#include <utility>

#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/types.h>

// Who a file belongs to and who may read it: read from a file held, and
// given to a new file that takes its place.

namespace zf::FileOwners {

// True for a user's (or group's) ID that tells nothing of whom it names:
// -1, which a user namespace gives in an access list, or, inside one that
// leaves IDs unnamed, the overflow ID it shows for each of them. Outside
// such a namespace the overflow ID is a real user (nobody) or group.
bool UnknownId(id_t id, bool group);

// True where the access list names a user or group by an ID that tells
// nothing of whom it names.
bool NamesAnUnknownId(acl_t list);

// An access list, freed when it goes.
struct AccessList {
    acl_t list = nullptr;
    int error = 0; // why there is none
    AccessList() = default;
    explicit AccessList(acl_t l)
        : list(l)
        , error(l ? 0 : errno)
    {
    }
    AccessList(AccessList&& other) noexcept
        : list(std::exchange(other.list, nullptr))
        , error(other.error)
    {
    }
    AccessList& operator=(AccessList&& other) noexcept
    {
        std::swap(list, other.list);
        error = other.error;
        return *this;
    }
    ~AccessList()
    {
        if (list)
            ::acl_free(list);
    }
};

// The access list of the file held by `held`, a descriptor that opened
// nothing: read through the path that shows it as a file, which opens
// nothing either; or, where the system shows no such path, through a
// descriptor opened for reading and checked to be the file held. That open
// writes nothing, but it is an open all the same: a watcher sees it, and it
// breaks another process's write lease. EOPNOTSUPP where the file system
// keeps no lists.
AccessList AccessListOf(int held, int folder, const QByteArray& name);

// Gives the file the owner and group of `old`. True where it has them.
bool TakeOwners(int fd, const struct stat& old);

bool TakeMode(int fd, mode_t mode);

// Gives the file the access list (none where the file system keeps none)
// and the mode of the old file. True where it has them.
bool TakeAccessList(int fd, acl_t list, mode_t mode);

// What the old file held as `old` has now: its status and access list.
// False where someone it names is not known (an owner, group or list entry
// a user namespace can not name, which shows as an ID that may name
// someone else there, who would get the file), or its list can not be read.
bool WhatTheOldFileHas(int old, int folder, const QByteArray& name, struct stat& info, AccessList& list);

} // namespace zf::FileOwners
