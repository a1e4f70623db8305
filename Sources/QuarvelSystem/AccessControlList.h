#pragma once

#include <sys/types.h>

#include <functional>

namespace quarvel {

// What an open file's POSIX access-control lists hold. Linux keeps them in the
// extended attributes "system.posix_acl_access" and "system.posix_acl_default"
// (folders only). Entries for the owner, the owning group and others only
// restate the mode bits; anything else (named users or groups, a mask) grants
// access the mode does not show, and so does any default list that carries
// more than those three. An NFSv4 list ("system.nfs4_acl", "system.nfs4_dacl",
// "system.nfs4_sacl") or a rich ACL ("system.richacl") counts as entries
// whatever it holds.
enum class AccessControlEntries {
  none,        // no list, or one holding only the owner, group and other entries
  present,     // a named user or group, a mask, or an unknown entry
  unreadable,  // the attribute could not be read or is not a well-formed list
};

// fgetxattr's shape, so that tests can feed any answer.
using ExtendedAttributeGetter =
    std::function<ssize_t(int descriptor, const char* name, void* value, size_t size)>;

ExtendedAttributeGetter systemExtendedAttributeGetter();

// A file system without ACL support (ENOTSUP) can hold no entries and counts
// as none; every other failure is unreadable.
AccessControlEntries accessControlEntries(
    int descriptor, const ExtendedAttributeGetter& get = systemExtendedAttributeGetter());

}  // namespace quarvel
