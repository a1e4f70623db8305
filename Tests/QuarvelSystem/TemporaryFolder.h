#pragma once

// A folder tree made for one test and removed with everything in it, and a
// way to run a check as another user. Header-only so that the tests of later
// libraries can use it too.

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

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
    std::string pattern = base + "/quarvel-test.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // The real path, so that tests which refuse links in any component are
    // not fooled by a link above the tree.
    path_ = std::filesystem::canonical(pattern).string();
    if (access == Access::everyone) ::chmod(path_.c_str(), 0755);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  ~TemporaryFolder() {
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

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  std::string folder(const std::string& relative) const {
    const std::string full = *this / relative;
    std::filesystem::create_directories(full);
    return full;
  }

  std::string file(const std::string& relative, const std::string& content = "") const {
    const std::string full = *this / relative;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary) << content;
    return full;
  }

  std::string link(const std::string& target, const std::string& relative) const {
    const std::string full = *this / relative;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::filesystem::create_symlink(target, full);
    return full;
  }

 private:
  static std::string defaultBase(Access access) {
    const char* tmp = std::getenv("TMPDIR");
    return access == Access::owner && tmp && *tmp ? tmp : "/tmp";
  }

  std::string path_;
};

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

}  // namespace quarvel::testing
