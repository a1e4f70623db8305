#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace quarvel::testing {

// A temporary folder laid out like /proc, removed when the test ends.
class FakeProcTree {
 public:
  FakeProcTree() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quarvel-proc.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
  }
  ~FakeProcTree() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  FakeProcTree(const FakeProcTree&) = delete;
  FakeProcTree& operator=(const FakeProcTree&) = delete;

  const std::filesystem::path& root() const { return root_; }

  struct Process {
    std::int32_t pid = 0;
    std::string name = "proc";
    std::uint64_t userTicks = 0;
    std::uint64_t systemTicks = 0;
    std::uint64_t startTicks = 0;
    std::uint64_t residentPages = 0;
  };

  // Writes /proc/<pid>/stat as the kernel would, a realistic line with all
  // 52 fields.
  void add(const Process& p) {
    write(std::to_string(p.pid) + "/stat",
          std::to_string(p.pid) + " (" + p.name + ") S 1 1 1 0 -1 4194560 120 0 0 0 " +
              std::to_string(p.userTicks) + " " + std::to_string(p.systemTicks) + " 0 0 20 0 1 0 " +
              std::to_string(p.startTicks) + " 10485760 " + std::to_string(p.residentPages) +
              " 18446744073709551615 1 1 0 0 0 0 0 4096 0 0 0 0 17 3 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
  }

  void write(const std::string& relative, const std::string& contents) {
    auto path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
  }

  void remove(const std::string& relative) { std::filesystem::remove_all(root_ / relative); }

 private:
  std::filesystem::path root_;
};

}  // namespace quarvel::testing
