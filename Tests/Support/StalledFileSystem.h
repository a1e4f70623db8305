#pragma once

// A FUSE file system that never answers: mounted straight on /dev/fuse, with
// nobody ever reading the device, so the kernel's first request (its INIT)
// and every request after it wait for good. Looking up or examining the
// mount's root, listing it, opening anything below it: each blocks the
// calling thread in the kernel, as a hung network share or a dead sshfs
// would. Tests use it to show that the window keeps answering while a worker
// is stuck, and that a read gives up on such a place.
//
// Mounting needs root (CI runs as root) and /dev/fuse; `fuseMissing()` says
// why a test cannot run, for its GTEST_SKIP. The mount lives in the test
// program's own mount namespace (PrivateMountNamespace.h), and the destructor
// still always takes it down: it detaches the mount (MNT_DETACH, which
// never waits on the file system) and aborts the FUSE connection through
// fusectl, which fails every waiting request at once and frees the threads
// stuck on it; closing the device would abort it too, but a forked child may
// still hold a copy.
//
//   auto stalled = testing::StalledFileSystem::mount(folder);
//   ASSERT_TRUE(stalled) << stalled.error();
//   ... // anything under `folder` now hangs until `stalled` is destroyed

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "Support/PrivateMountNamespace.h"
#include "Support/UnguardedScope.h"

namespace quarvel::testing {

// Why no stalled file system can be mounted here, or nothing when one can.
inline std::optional<std::string> fuseMissing() {
  if (::access("/dev/fuse", R_OK | W_OK) != 0) {
    return "no /dev/fuse on this machine: the stalled-mount tests need FUSE";
  }
  return std::nullopt;
}

class StalledFileSystem {
 public:
  // Mounts it on `mountPoint`, an existing folder. The error says what failed.
  static std::expected<StalledFileSystem, std::string> mount(const std::string& mountPoint) {
    const int device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device < 0) return std::unexpected("cannot open /dev/fuse: " + error());
    const std::string options =
        "fd=" + std::to_string(device) + ",rootmode=40000,user_id=0,group_id=0,allow_other";
    if (::mount("quarvel-stalled", mountPoint.c_str(), "fuse", MS_NOSUID | MS_NODEV,
                options.c_str()) != 0) {
      const std::string failure = "cannot mount FUSE on " + mountPoint + ": " + error();
      ::close(device);
      return std::unexpected(failure);
    }
    StalledFileSystem mounted(mountPoint, device);
    mounted.connection_ = connectionOf(mountPoint);
    if (!mounted.connection_) return std::unexpected("the FUSE mount is not in mountinfo");
    return mounted;
  }

  StalledFileSystem(StalledFileSystem&& other) noexcept
      : mountPoint_(std::move(other.mountPoint_)),
        device_(std::exchange(other.device_, -1)),
        detached_(other.detached_),
        connection_(std::exchange(other.connection_, std::nullopt)) {}
  StalledFileSystem& operator=(StalledFileSystem&&) = delete;
  StalledFileSystem(const StalledFileSystem&) = delete;
  StalledFileSystem& operator=(const StalledFileSystem&) = delete;
  ~StalledFileSystem() { release(); }

  const std::string& mountPoint() const { return mountPoint_; }
  // The connection's device, for a server that answers its requests.
  int device() const { return device_; }

  // Takes the mount down and frees whoever waits on it, the device kept
  // open (a server reading it then fails); safe to call twice.
  void detach() {
    if (device_ < 0 || detached_) return;
    detached_ = true;
    ::umount2(mountPoint_.c_str(), MNT_DETACH);
    if (connection_) abort(*connection_);
  }

  // The same, and the device closed; safe to call twice.
  void release() {
    if (device_ < 0) return;
    detach();
    ::close(device_);
    device_ = -1;
  }

 private:
  StalledFileSystem(std::string mountPoint, int device)
      : mountPoint_(std::move(mountPoint)), device_(device) {}

  static std::string error() { return std::strerror(errno); }

  // mountinfo escapes blanks, tabs, line feeds and backslashes as octal.
  static std::string unescaped(const std::string& field) {
    std::string plain;
    for (std::size_t i = 0; i < field.size(); ++i) {
      if (field[i] == '\\' && i + 3 < field.size()) {
        plain += static_cast<char>(std::strtol(field.substr(i + 1, 3).c_str(), nullptr, 8));
        i += 3;
      } else {
        plain += field[i];
      }
    }
    return plain;
  }

  // The fusectl name of the connection mounted on `mountPoint`: its device
  // number as the kernel counts it, read from mountinfo, because examining
  // the mount itself would already hang.
  static std::optional<unsigned> connectionOf(const std::string& mountPoint) {
    std::optional<unsigned> found;
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return found;
    std::string text;
    char buffer[8192];
    ssize_t count;
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, count);
    ::close(fd);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string id, parent, device, root, point;
      fields >> id >> parent >> device >> root >> point;
      if (unescaped(point) != mountPoint || line.find(" - fuse ") == std::string::npos) continue;
      const auto colon = device.find(':');
      if (colon == std::string::npos) continue;
      const unsigned major = std::stoul(device.substr(0, colon));
      const unsigned minor = std::stoul(device.substr(colon + 1));
      found = (major << 20) | minor;  // the last mount on that point wins
    }
    return found;
  }

  static bool writeAbort(const std::string& connections, unsigned connection) {
    const std::string file = connections + "/" + std::to_string(connection) + "/abort";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, "1", 1) == 1;
    ::close(fd);
    return written;
  }

  // Through the system's fusectl when it is mounted, else through one mounted
  // for the moment on a private folder (fusectl has one instance, so it shows
  // every connection wherever it is mounted).
  static void abort(unsigned connection) {
    const UnguardedScope scope("taking a test mount down");
    if (writeAbort("/sys/fs/fuse/connections", connection)) return;
    char folder[] = "/tmp/quarvel-fusectl.XXXXXX";
    if (::mkdtemp(folder) == nullptr) return;
    if (::mount("fusectl", folder, "fusectl", 0, nullptr) == 0) {
      writeAbort(folder, connection);
      ::umount2(folder, MNT_DETACH);
    }
    ::rmdir(folder);
  }

  std::string mountPoint_;
  int device_ = -1;
  bool detached_ = false;
  std::optional<unsigned> connection_;
};

}  // namespace quarvel::testing
