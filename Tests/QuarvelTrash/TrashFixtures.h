#pragma once

// Small builders for the Trash review tests: a user context whose home is a
// test folder, the immutable attribute, and entries that TemporaryFolder does
// not make.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "QuarvelEngine/FileIdentity.h"
#include "QuarvelEngine/LocationContext.h"
#include "Support/TemporaryFolder.h"

namespace quarvel::testing {

// The user the path gate judges for: `home` as the home folder and the
// test's own TMPDIR, and nothing else of the real environment.
inline LocationContext contextFor(const std::string& home) {
  LocationContext context;
  context.home = home;
  if (const char* temporary = std::getenv("TMPDIR")) context.environment["TMPDIR"] = temporary;
  return context;
}

// Sets or clears the immutable (or append-only) attribute, as chattr does.
inline void setAttribute(const std::string& path, int attribute, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) throw std::runtime_error("open failed: " + path);
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | attribute) : (flags & ~attribute);
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  if (!done) throw std::runtime_error("chattr failed: " + path);
}

// The attribute for the life of the object, so that the tree can be removed.
class ScopedAttribute {
 public:
  ScopedAttribute(std::string path, int attribute) : path_(std::move(path)), attribute_(attribute) {
    setAttribute(path_, attribute_, true);
  }
  ~ScopedAttribute() {
    try {
      setAttribute(path_, attribute_, false);
    } catch (...) {
    }
  }
  ScopedAttribute(const ScopedAttribute&) = delete;
  ScopedAttribute& operator=(const ScopedAttribute&) = delete;

 private:
  std::string path_;
  int attribute_;
};

inline FileIdentity identityOf(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) throw std::runtime_error("lstat failed: " + path);
  return FileIdentity::of(status);
}

inline void makeFifo(const std::string& path) {
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + path);
}

inline void hardLink(const std::string& existing, const std::string& path) {
  if (::link(existing.c_str(), path.c_str()) != 0) throw std::runtime_error("link failed: " + path);
}

// Gives the entry (a link itself, not its target) to the other user.
inline void giveToOtherUser(const std::string& path) {
  if (::lchown(path.c_str(), otherUser, otherUser) != 0) {
    throw std::runtime_error("lchown failed: " + path);
  }
}

// "d1/d2/.../dN".
inline std::string nestedFolders(int levels) {
  std::string path;
  for (int level = 1; level <= levels; ++level) {
    if (!path.empty()) path += '/';
    path += 'd' + std::to_string(level);
  }
  return path;
}

}  // namespace quarvel::testing
