#pragma once

#include <sys/types.h>

// What a file written in place needs of its disk: the space for the new
// content, known before a byte of the old content is overwritten.
namespace zf::DiskSpace {

// True where the file system of the file (or folder) open as fd writes an
// overwritten block where it stood, so that space reserved in a file is
// space its overwrite can use, and an overwrite needs no more space than
// the content takes beyond the old one. Told by its type; a type not known
// to (a copy-on-write disk, an overlay that passes the call to a layer it
// does not name, a network or user file system) is not trusted. XFS is
// trusted, although a file there that shares its blocks with another (a
// reflinked copy) has each shared block written anew, which neither its
// reservation nor its free space tells.
bool OverwritesInPlace(int fd);

// Makes sure the file can take `length` bytes of new content before a byte
// of the old one is overwritten: 0, or the system error that tells why it
// can not, with the file's content, length and allocation as they were.
// Where the file system is known to overwrite in place, the space is
// reserved in the file; a reservation that fails part-way gives back what
// it took. Elsewhere (a copy-on-write disk, an overlay, a network or user
// file system, anything not known) a reservation promises nothing, and the
// space the system reports as available must cover the new length.
// `injectedFault`, where not 0, is the error it fails with, for the tests:
// a reservation, where one is made, fails with it once the system's own
// call has taken its space, and gives that back; elsewhere it fails in
// place of the look at the free space.
int Ensure(int fd, off_t length, int injectedFault = 0);

} // namespace zf::DiskSpace
