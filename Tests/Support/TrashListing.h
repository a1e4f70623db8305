#pragma once

// What a test reads back of a move to the Trash: what trash-list prints for
// a home of the test's own, and the staging folders an interrupted move left.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Support/UnguardedScope.h"

namespace quarvel::testing {

// What trash-list prints for a home, and its exit status.
inline std::pair<std::string, int> trashList(const std::string& home) {
  const std::string command =
      "HOME='" + home + "' XDG_DATA_HOME='" + home + "/.local/share' trash-list 2>&1";
  std::string listed;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {"", -1};
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) listed += buffer;
  return {listed, ::pclose(pipe)};
}

// The staging folders a move left in a folder, as full paths in name order.
inline std::vector<std::string> stagingFoldersIn(const std::string& folder) {
  const UnguardedScope scope("test check");
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().native().starts_with(".Quarvel-Trash-")) {
      found.push_back(entry.path().native());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace quarvel::testing
