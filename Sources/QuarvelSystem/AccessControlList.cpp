#include "QuarvelSystem/AccessControlList.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace quarvel {
namespace {

// The kernel's little-endian xattr layout of a POSIX ACL: a 4-byte version
// (2) followed by 8-byte entries {u16 tag, u16 permissions, u32 id}.
constexpr std::uint32_t aclVersion = 2;
constexpr std::uint16_t tagUserObject = 0x01;
constexpr std::uint16_t tagGroupObject = 0x04;
constexpr std::uint16_t tagOther = 0x20;
constexpr std::size_t headerSize = 4;
constexpr std::size_t entrySize = 8;
// Far above any real list; a bigger one certainly carries entries and is not
// read into memory.
constexpr ssize_t largestList = 65536;

std::uint32_t littleEndian(const unsigned char* bytes, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t index = count; index > 0; --index) value = (value << 8) | bytes[index - 1];
  return value;
}

bool absent(int error) {
  return error == ENODATA || error == ENOTSUP || error == EOPNOTSUPP;
}

AccessControlEntries inspect(int descriptor, const char* name, const ExtendedAttributeGetter& get) {
  errno = 0;
  const ssize_t size = get(descriptor, name, nullptr, 0);
  if (size < 0)
    return absent(errno) ? AccessControlEntries::none : AccessControlEntries::unreadable;
  if (size > largestList) return AccessControlEntries::present;
  std::vector<unsigned char> value(static_cast<std::size_t>(size));
  errno = 0;
  // A list that grew since its size was asked fails here with ERANGE.
  const ssize_t length = get(descriptor, name, value.data(), value.size());
  if (length < 0) return AccessControlEntries::unreadable;
  const auto count = static_cast<std::size_t>(length);
  if (count < headerSize || (count - headerSize) % entrySize != 0) {
    return AccessControlEntries::unreadable;
  }
  if (littleEndian(value.data(), 4) != aclVersion) return AccessControlEntries::unreadable;
  for (std::size_t offset = headerSize; offset < count; offset += entrySize) {
    const auto tag = static_cast<std::uint16_t>(littleEndian(value.data() + offset, 2));
    if (tag != tagUserObject && tag != tagGroupObject && tag != tagOther) {
      return AccessControlEntries::present;
    }
  }
  return AccessControlEntries::none;
}

// Access-control lists in other formats (NFSv4 ACLs as the NFS client and
// some file systems show them, rich ACLs): their entries are not parsed, so
// any list at all counts as entries.
AccessControlEntries otherList(int descriptor, const char* name,
                               const ExtendedAttributeGetter& get) {
  errno = 0;
  if (get(descriptor, name, nullptr, 0) >= 0) return AccessControlEntries::present;
  return absent(errno) ? AccessControlEntries::none : AccessControlEntries::unreadable;
}

}  // namespace

ExtendedAttributeGetter systemExtendedAttributeGetter() {
  return [](int descriptor, const char* name, void* value, size_t size) {
    return ::fgetxattr(descriptor, name, value, size);
  };
}

AccessControlEntries accessControlEntries(int descriptor, const ExtendedAttributeGetter& get) {
  auto worst = AccessControlEntries::none;
  for (const char* name : {"system.posix_acl_access", "system.posix_acl_default"}) {
    const auto found = inspect(descriptor, name, get);
    if (found == AccessControlEntries::present) return found;
    if (found == AccessControlEntries::unreadable) worst = found;
  }
  for (const char* name :
       {"system.nfs4_acl", "system.nfs4_dacl", "system.nfs4_sacl", "system.richacl"}) {
    const auto found = otherList(descriptor, name, get);
    if (found == AccessControlEntries::present) return found;
    if (found == AccessControlEntries::unreadable) worst = found;
  }
  return worst;
}

}  // namespace quarvel
