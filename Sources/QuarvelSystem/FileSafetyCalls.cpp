/*
 * Supplies the real system calls as one table of functions that file code calls through. The
 * wrappers hold no state and pass arguments, results and errno straight through, so code using the
 * table behaves as if it made the calls directly.
 */
#include "QuarvelSystem/FileSafetyCalls.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "QuarvelSystem/LocalVolume.h"

namespace quarvel {

// The table is built on the first call, which the language makes thread-safe, and every caller
// then shares it by reference. It is const, so a replaced member belongs in a copy and never
// affects other users.
const FileSafetyCalls& FileSafetyCalls::system() {
  // The real calls as they are; callers that go on after EINTR do so themselves.
  static const FileSafetyCalls calls{
      .read = [](int descriptor, void* buffer,
                 size_t size) { return ::read(descriptor, buffer, size); },
      .write = [](int descriptor, const void* buffer,
                  size_t size) { return ::write(descriptor, buffer, size); },
      .fsync = [](int descriptor) { return ::fsync(descriptor); },
      .fstatvfs = [](int descriptor,
                     struct statvfs* statistics) { return ::fstatvfs(descriptor, statistics); },
      .localVolume = [](int descriptor) { return isLocalVolume(descriptor); },
      .readlinkat = [](int parent, const char* name, char* buffer,
                       size_t size) { return ::readlinkat(parent, name, buffer, size); },
      .flistxattr = [](int descriptor, char* list,
                       size_t size) { return ::flistxattr(descriptor, list, size); },
      .fgetxattr = systemExtendedAttributeGetter(),
      .fsetxattr = [](int descriptor, const char* name, const void* value, size_t size,
                      int flags) { return ::fsetxattr(descriptor, name, value, size, flags); },
  };
  return calls;
}

}  // namespace quarvel
