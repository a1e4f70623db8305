#pragma once

// The processes below this one, read from /proc. A test that makes itself a
// child subreaper (PR_SET_CHILD_SUBREAPER) also finds here every daemon that
// detached itself from a child on the way.

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "Support/UnguardedScope.h"

namespace quarvel::testing {

// The parent of a process, from /proc/<pid>/stat; -1 when it is gone.
inline pid_t parentOf(pid_t pid) {
  const UnguardedScope scope("test check");
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return -1;
  char state = 0;
  pid_t parent = -1;
  if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2) return -1;
  return parent;
}

// Every living process below this one.
inline std::set<pid_t> descendants() {
  const UnguardedScope scope("test check");
  std::set<pid_t> found;
  bool grew = true;
  while (grew) {
    grew = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t pid = std::stoi(name);
      const pid_t parent = parentOf(pid);
      if ((parent == ::getpid() || found.contains(parent)) && found.insert(pid).second) {
        grew = true;
      }
    }
  }
  return found;
}

// "<pid> <command name>", for a failure message.
inline std::string describeProcess(pid_t pid) {
  const UnguardedScope scope("test check");
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return std::to_string(pid) + " " + name;
}

}  // namespace quarvel::testing
