#pragma once

// A finished backup of a small reviewed tree, for the checks, the retirement
// and the restore that start from one; and a readable picture of a tree to
// prove it unchanged.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "BackupCreationFixtures.h"
#include "QuarvelBackup/BackupRetirement.h"

namespace quarvel {
namespace testing {

// "Domain.case" of a cause, so that a table can name any error type.
inline std::string named(const BackupCause& cause) {
  return std::string(domainOf(cause)) + "." + std::string(caseOf(cause));
}

// Every entry below `folder` (the folder itself as "."): a folder as "dir
// MODE", a link as "-> TARGET", a file as "MODE:" + its bytes.
inline std::map<std::string, std::string> picture(const std::string& folder) {
  std::map<std::string, std::string> entries;
  const auto describe = [](const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) throw std::runtime_error("lstat: " + path.native());
    const std::string mode = std::to_string(status.st_mode & 07777);
    if (S_ISLNK(status.st_mode)) return "-> " + std::filesystem::read_symlink(path).native();
    if (S_ISDIR(status.st_mode)) return "dir " + mode;
    return mode + ":" + readWhole(path);
  };
  entries["."] = describe(folder);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // Lexically: relative() would resolve a link and name its target.
    entries[entry.path().lexically_relative(folder).native()] = describe(entry.path());
  }
  return entries;
}

// The first name that begins with `prefix`; empty when none does.
inline std::string startingWith(const std::vector<std::string>& names, std::string_view prefix) {
  for (const auto& name : names) {
    if (name.starts_with(prefix)) return name;
  }
  return "";
}

// Writes `bytes` at `offset` of an existing file, keeping its size where
// they fit.
inline void overwrite(const std::string& file, off_t offset, std::string_view bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) throw std::runtime_error("open failed: " + file);
  const bool done =
      ::pwrite(fd, bytes.data(), bytes.size(), offset) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  if (!done) throw std::runtime_error("pwrite failed: " + file);
}

// A new file at an absolute path.
inline void writeFile(const std::string& path, std::string_view bytes = "", mode_t mode = 0600) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) throw std::runtime_error("open failed: " + path);
  const bool done = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  if (!done) throw std::runtime_error("write failed: " + path);
}

// A new modification time, contents untouched.
inline void touch(const std::string& path, std::int64_t seconds = 1'600'000'000) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throw std::runtime_error("utimensat failed: " + path);
  }
}

class BackupRestoreTest : public BackupCreationTest {
 protected:
  // Proyecto/{a.txt, enlace -> a.txt, sub/{b.bin (2 MiB + 3), c.txt}} and
  // report.pdf, each with its own mode and time.
  void makeItems() {
    home.file("Documents/Proyecto/a.txt", "alpha", 0640);
    home.file("Documents/Proyecto/sub/b.bin", std::string(2 * 1024 * 1024 + 3, 'b'), 0600);
    home.file("Documents/Proyecto/sub/c.txt", "ce", 0444);
    home.link("a.txt", "Documents/Proyecto/enlace");
    home.folder("Documents/Proyecto/sub", 0750);
    home.file("Documents/report.pdf", "%PDF-1.7", 0644);
    touch(original("Proyecto/sub/c.txt"), 1'500'000'000);
    touch(original("Proyecto/sub"), 1'400'000'000);
    touch(original("Proyecto"), 1'300'000'000);
  }

  // A backup of Proyecto and report.pdf on the drive; its folder and
  // manifest are kept in `backup` and `manifest`.
  void backUp() {
    makeItems();
    plan = review({"Proyecto"}, {"report.pdf"}, {.includeProjectItems = true});
    backUpAgain();
  }

  // Another backup of the same plan, in place of whatever the drive holds.
  void backUpAgain() {
    for (const auto& name : namesIn(drive)) std::filesystem::remove_all(drive + "/" + name);
    const auto created = create(plan);
    if (!created) throw std::runtime_error("backup creation failed");
    backup = created->url;
    auto loaded = BackupEngine::load(backup);
    if (!loaded) throw std::runtime_error("the backup does not load");
    manifest = std::move(*loaded);
  }

  std::string inBackup(const std::string& relative) const { return backup + "/" + relative; }

  std::expected<BackupRetirement::CheckedBackup, BackupCause> check() const {
    return BackupRetirement::check(backup, manifest, cancellation);
  }

  TrashReviewPlan plan;
  std::string backup;
  BackupManifest manifest;
};

}  // namespace testing
}  // namespace quarvel
