#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "Support/TemporaryFolder.h"

namespace quarvel::testing {

// A temporary folder laid out like /proc, removed when the test ends.
class FakeProcTree {
 public:
  std::filesystem::path root() const { return folder_.path(); }

  struct Process {
    std::int32_t pid = 0;
    std::string name = "proc";
    std::uint64_t userTicks = 0;
    std::uint64_t systemTicks = 0;
    std::uint64_t startTicks = 0;
    std::uint64_t residentPages = 0;
  };

  // Writes /proc/<pid>/stat as the kernel would: a line with all 52 fields.
  void add(const Process& p) {
    write(std::to_string(p.pid) + "/stat",
          std::to_string(p.pid) + " (" + p.name + ") S 1 1 1 0 -1 4194560 120 0 0 0 " +
              std::to_string(p.userTicks) + " " + std::to_string(p.systemTicks) + " 0 0 20 0 1 0 " +
              std::to_string(p.startTicks) + " 10485760 " + std::to_string(p.residentPages) +
              " 18446744073709551615 1 1 0 0 0 0 0 4096 0 0 0 0 17 3 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
  }

  void write(const std::string& relative, const std::string& contents) {
    folder_.file(relative, contents);
  }

  void remove(const std::string& relative) { std::filesystem::remove_all(folder_ / relative); }

 private:
  TemporaryFolder folder_;
};

}  // namespace quarvel::testing
