#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quarvel::testing {

// A private folder made with mkdtemp under $TMPDIR (or /tmp), removed with
// everything in it when the test ends.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/quarvel-file-safety.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // The folder the tests trust must itself be reached without a link.
    path_ = std::filesystem::canonical(pattern);
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // A new folder inside with the given mode (set after creation, so the
  // umask does not change it).
  std::filesystem::path folder(std::string_view name, mode_t mode = 0700) const {
    auto folder = path_ / name;
    std::filesystem::create_directories(folder);
    if (::chmod(folder.c_str(), mode) != 0) throw std::runtime_error("chmod failed");
    return folder;
  }

  std::filesystem::path file(std::string_view name, std::string_view contents) const {
    auto file = path_ / name;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("open failed");
    const bool complete =
        ::write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
    ::close(fd);
    if (!complete) throw std::runtime_error("write failed");
    return file;
  }

 private:
  std::filesystem::path path_;
};

inline std::string readWhole(const std::filesystem::path& file) {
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
inline void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace quarvel::testing
