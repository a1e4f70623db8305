#pragma once

// A test program that mounts file systems takes a mount namespace of its
// own, before main, so that its mounts are seen only by itself and the
// processes it starts. Another test's process then never meets this one's
// stalled mounts: trash-list, for one, examines every mount point of the
// machine and would wait on them for as long as they hang. The mounts also
// go with the program, however it ends.
//
// It must happen while the program has one thread: a thread that takes a
// namespace takes it alone. Without the right to (not root), or once a
// thread runs, the program stays in the machine's namespace, as before.

#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>

#include <cstring>

namespace quarvel::testing {

inline int threadsOfThisProcess() {
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(tasks)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) ++count;
  }
  ::closedir(tasks);
  return count;
}

inline bool takePrivateMountNamespace() {
  if (threadsOfThisProcess() != 1) return false;
  if (::unshare(CLONE_NEWNS) != 0) return false;
  // The copied mounts keep the machine's propagation: made private, what is
  // mounted here stays here.
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

inline const bool privateMountNamespace = takePrivateMountNamespace();

}  // namespace quarvel::testing
