#pragma once

// A folder tree made for one test and removed with everything in it, and a
// way to run a check as another user: the one helper of every test program.
// Paths come back as std::filesystem::path; "tree / relative" joins as text.

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Support/UnguardedScope.h"

namespace quarvel::testing {

// The unprivileged user of permission cases: root ignores permission bits, so
// checks that the kernel makes run as this user in a forked child.
inline constexpr uid_t otherUser = 65534;

class TemporaryFolder {
 public:
  enum class Access { owner, everyone };

  // Access::everyone puts the tree under /tmp with mode 0755, so that the
  // other user can reach it; $TMPDIR may be private to the test's user.
  explicit TemporaryFolder(Access access = Access::owner)
      : TemporaryFolder(defaultBase(access), access) {}

  // A tree in a given folder, for a check that depends on where it lies.
  TemporaryFolder(const std::string& base, Access access) {
    const UnguardedScope scope("test fixture");
    std::string pattern = base + "/quarvel-test.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // The real path, so that tests which refuse links in any component are
    // not fooled by a link above the tree.
    path_ = std::filesystem::canonical(pattern);
    if (access == Access::everyone) ::chmod(path_.c_str(), 0755);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  ~TemporaryFolder() {
    const UnguardedScope scope("test fixture");
    std::error_code ignored;
    // Give back rights a test took away, so that removal works as any user.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
        ::chmod(it->path().c_str(), 0700);
      }
    }
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }
  // Joined as text: a relative path that starts with "/" stays below the tree.
  std::filesystem::path operator/(const std::string& relative) const {
    return path_.native() + "/" + relative;
  }

  // A folder inside, with its parents; with a mode, that mode is set after
  // creation so that the umask does not change it.
  std::filesystem::path folder(const std::string& relative, std::optional<mode_t> mode = {}) const {
    const UnguardedScope scope("test fixture");
    const std::filesystem::path full = *this / relative;
    std::filesystem::create_directories(full);
    if (mode && ::chmod(full.c_str(), *mode) != 0) throw std::runtime_error("chmod failed");
    return full;
  }

  // A file inside, with its parents, holding `content`; created with `mode`
  // as the umask leaves it.
  std::filesystem::path file(const std::string& relative, std::string_view content = "",
                             mode_t mode = 0644) const {
    const UnguardedScope scope("test fixture");
    const std::filesystem::path full = *this / relative;
    std::filesystem::create_directories(full.parent_path());
    const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) throw std::runtime_error("open failed");
    const bool complete =
        ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ::close(fd);
    if (!complete) throw std::runtime_error("write failed");
    return full;
  }

  std::filesystem::path link(const std::string& target, const std::string& relative) const {
    const UnguardedScope scope("test fixture");
    const std::filesystem::path full = *this / relative;
    std::filesystem::create_directories(full.parent_path());
    std::filesystem::create_symlink(target, full);
    return full;
  }

 private:
  static std::string defaultBase(Access access) {
    const char* tmp = std::getenv("TMPDIR");
    return access == Access::owner && tmp && *tmp ? tmp : "/tmp";
  }

  std::filesystem::path path_;
};

// Whether `path` leads to something, as std::filesystem::exists says, as
// the test's own check.
inline bool pathExists(const std::filesystem::path& path) {
  const UnguardedScope scope("test check");
  std::error_code error;
  return std::filesystem::exists(path, error);
}

inline std::string readWhole(const std::string& file) {
  const UnguardedScope scope("test check");
  std::string contents;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("open failed");
  char buffer[65536];
  ssize_t count;
  while ((count = ::read(fd, buffer, sizeof buffer)) > 0) contents.append(buffer, count);
  ::close(fd);
  return contents;
}

// Runs a command line with sh; the paths tests pass hold no quotes.
// The names directly inside a folder, sorted; none when it is missing.
inline std::vector<std::string> namesIn(const std::string& folder) {
  const UnguardedScope scope("test check");
  std::vector<std::string> names;
  std::error_code missing;
  for (const auto& entry : std::filesystem::directory_iterator(folder, missing)) {
    names.push_back(entry.path().filename().native());
  }
  std::ranges::sort(names);
  return names;
}

inline void run(const std::string& command) {
  const UnguardedScope scope("test command");
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// Runs the check in a forked child and returns its exit status, so that what
// the check changes about the process (user, mounts) dies with the child.
inline int runInChild(const std::function<int()>& check) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(check());
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return 251;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 252;
}

// Runs the check in a forked child as the other user (when the test runs as
// root); 250 means the switch of user failed. Not as root, permission bits
// already bind, so the child keeps its user.
inline int runAsOtherUser(const std::function<int()>& check) {
  return runInChild([&] {
    if (::geteuid() == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setresgid(otherUser, otherUser, otherUser) != 0 ||
          ::setresuid(otherUser, otherUser, otherUser) != 0) {
        return 250;
      }
    }
    return check();
  });
}

// Runs the check in a forked child that has a private mount namespace, so
// that the bind mounts and tmpfs it makes vanish with it and are never seen
// by the machine. 249 means no namespace could be made (not root): a test of
// mount boundaries fails then instead of passing without its case.
inline int runInPrivateMounts(const std::function<int()>& check) {
  return runInChild([&] {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return 249;
    }
    return check();
  });
}

// Inside runInPrivateMounts: a bind mount of `source` on `target`, or of a
// fresh tmpfs when source is empty. False when the mount failed.
inline bool mountForTest(const std::string& source, const std::string& target) {
  if (source.empty()) return ::mount("tmpfs", target.c_str(), "tmpfs", 0, "size=1m") == 0;
  return ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

}  // namespace quarvel::testing
