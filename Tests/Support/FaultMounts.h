#pragma once

// Drives that refuse writes, for the tests of what a write that cannot
// happen stops. Each is made inside runInPrivateMounts, so it vanishes with
// the child.

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>

#include "Support/TemporaryFolder.h"

namespace quarvel::testing {

// `folder` made read-only by a bind mount on itself.
inline bool mountReadOnlyForTest(const std::string& folder) {
  return ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
         ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// A fresh tmpfs on `folder`, filled to the last byte by the file "filler".
// False when the mount failed.
inline bool mountFullForTest(const std::string& folder) {
  if (!mountForTest("", folder)) return false;
  const int filler = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (filler < 0) return false;
  const std::string block(65'536, 'x');
  while (::write(filler, block.data(), block.size()) > 0) {
  }
  return ::close(filler) == 0;
}

}  // namespace quarvel::testing
