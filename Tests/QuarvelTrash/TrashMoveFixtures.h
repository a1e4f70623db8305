#pragma once

// Builders and readers for the tests of the careful capture, the Trash mover
// and plan execution: a personal folder of a home of the test's own, with its
// data folder's Trash, and what a test reads back of the disk.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuarvelTrash/ScopedTrashCapture.h"
#include "QuarvelTrash/TrashDemoEngine.h"
#include "QuarvelTrash/TrashDemoScope.h"
#include "QuarvelSystem/FileSystem.h"
#include "Support/TemporaryFolder.h"
#include "Support/TrashListing.h"
#include "TrashFixtures.h"
#include "Support/UnguardedScope.h"

namespace quarvel {

inline void PrintTo(CacheCleanupError error, std::ostream* out) {
  *out << toString(error);
}

}  // namespace quarvel

namespace quarvel::testing {

// What a tree holds, by path relative to `path` ("" for the entry itself):
// a folder as "dir", a file as "file:" and its bytes, a link as "link:" and
// its target. Links are never followed.
inline std::map<std::string, std::string> contentsOf(const std::string& path) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> contents;
  const auto describe = [](const fs::path& entry) -> std::string {
    const auto status = fs::symlink_status(entry);
    if (fs::is_symlink(status)) return "link:" + fs::read_symlink(entry).native();
    if (fs::is_directory(status)) return "dir";
    return "file:" + readWhole(entry);
  };
  contents[""] = describe(path);
  if (contents[""] == "dir") {
    for (const auto& entry : fs::recursive_directory_iterator(path)) {
      contents[fs::relative(entry.path(), path).native()] = describe(entry.path());
    }
  }
  return contents;
}

inline bool exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// The stamp of an entry by its path, its link not followed, as a scan takes
// it: what a mover is told it may take.
inline TrashTreeStamp stampOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  auto parent = openNoLinks(path.substr(0, slash), O_RDONLY | O_DIRECTORY);
  if (!parent) throw std::runtime_error("no folder: " + path);
  auto stamp = TrashTreeStamp::at(parent->get(), path.substr(slash + 1));
  if (!stamp) throw std::runtime_error("no entry: " + path);
  return *stamp;
}



// The Path= line of a Trash info file, percent-decoded.
inline std::optional<std::string> infoPath(const std::string& infoFile) {
  const std::string text = readWhole(infoFile);
  const std::size_t start = text.find("\nPath=");
  if (start == std::string::npos) return std::nullopt;
  const std::size_t end = text.find('\n', start + 1);
  const std::string encoded = text.substr(start + 6, end - start - 6);
  std::string decoded;
  for (std::size_t index = 0; index < encoded.size(); ++index) {
    if (encoded[index] == '%' && index + 2 < encoded.size()) {
      decoded += static_cast<char>(std::stoi(encoded.substr(index + 1, 2), nullptr, 16));
      index += 2;
    } else {
      decoded += encoded[index];
    }
  }
  return decoded;
}

// A home of the test's own whose Documents folder (mode 0700) is a personal
// review scope, and whose data folder holds the home Trash.
class PersonalFolder {
 public:
  PersonalFolder() {
    const UnguardedScope fixture("test fixture");
    home.folder("Documents", 0700);
    home.folder(".local/share", 0700);
    context = contextFor(home.path());
    scope = *TrashDemoScope::selection(documents(), {.directCleanupEnabled = true}, context);
  }

  std::string documents() const { return home.path().native() + "/Documents"; }
  std::string trash() const { return home.path().native() + "/.local/share/Trash"; }
  // The move journal, in the home's data folder as the app keeps it.
  std::string moves() const { return home.path().native() + "/.local/share/Quarvel/Moves"; }
  std::string entry(const std::string& name) const { return documents() + "/" + name; }

  // The review of folders and files of Documents, as the exploration lists them.
  TrashReviewPlan review(const std::vector<std::string>& folders,
                         const std::vector<std::string>& files,
                         const TrashAdvancedOptions& options = {}) const {
    const UnguardedScope fixture("test fixture");
    std::vector<FolderSize> folderRows;
    std::vector<ImmediateFile> fileRows;
    for (const std::string& name : folders)
      folderRows.push_back({name, 0, identityOf(entry(name))});
    for (const std::string& name : files) fileRows.push_back({name, 0, identityOf(entry(name))});
    auto plan = TrashDemoEngine::reviewSelection(scope, identityOf(documents()), folderRows,
                                                 fileRows, options);
    if (!plan) throw std::runtime_error("the review failed");
    if (!plan->blocked.empty())
      throw std::runtime_error("an entry is blocked: " + plan->blocked[0].folder);
    return *plan;
  }

  TemporaryFolder home;
  LocationContext context;
  TrashDemoScope scope;
};

// Another user's file at `path`, made here and given to that user, whose
// lock that user's process holds while this object lives.
class LockHeldByOtherUser {
 public:
  explicit LockHeldByOtherUser(const std::string& path) {
    const int made = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (made < 0 || ::write(made, "{}", 2) != 2 || ::close(made) != 0 ||
        ::chown(path.c_str(), otherUser, otherUser) != 0 || ::pipe(ready_) != 0) {
      throw std::runtime_error("the other user's file could not be made");
    }
    holder_ = ::fork();
    if (holder_ == 0) {
      // Opened before the user changes: the path need not be reachable by it.
      const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (::geteuid() == 0 && (::setresgid(otherUser, otherUser, otherUser) != 0 ||
                               ::setresuid(otherUser, otherUser, otherUser) != 0)) {
        ::_exit(2);
      }
      if (file < 0 || ::flock(file, LOCK_EX) != 0) ::_exit(3);
      char byte = 'r';
      (void)::write(ready_[1], &byte, 1);
      ::pause();
      ::_exit(0);
    }
    char byte = 0;
    if (::read(ready_[0], &byte, 1) != 1) throw std::runtime_error("the lock was not taken");
  }
  ~LockHeldByOtherUser() {
    ::kill(holder_, SIGKILL);
    ::waitpid(holder_, nullptr, 0);
    ::close(ready_[0]);
    ::close(ready_[1]);
  }
  LockHeldByOtherUser(const LockHeldByOtherUser&) = delete;
  LockHeldByOtherUser& operator=(const LockHeldByOtherUser&) = delete;

 private:
  pid_t holder_ = -1;
  int ready_[2] = {-1, -1};
};

// The recovery receipt in a staging folder, parsed.
inline nlohmann::json receiptIn(const std::string& stagingFolder) {
  return nlohmann::json::parse(readWhole(stagingFolder + "/RECUPERACION.json"));
}

}  // namespace quarvel::testing
