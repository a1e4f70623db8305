#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "QuarvelSystem/ProcessHolder.h"

namespace quarvel {

// What the user's other processes refer to: open files, working and root
// folders, executables and mapped files, as absolute paths.
struct CodexProcessReferences {
  std::vector<std::string> paths;
  // Processes of the user whose references the kernel hides from the user
  // (non-dumpable agents, sandboxes). No tool of the user can see them.
  std::int64_t hiddenProcesses = 0;
  // A process of the user could not be read for another reason: the answer
  // is incomplete and cannot clear anything.
  bool unknown = false;
  // Beside `paths`, when known: the process that refers to each one.
  std::vector<ProcessHolder> holders;
};

using CodexProcessReferenceReader = std::function<CodexProcessReferences()>;

// A reader of /proc for the processes of `user` other than `self`.
struct CodexProcessFiles {
  CodexProcessFiles() = delete;

  static CodexProcessReferences read(const std::string& proc, uid_t user, pid_t self);
  static CodexProcessReferenceReader reader(uid_t user, pid_t self);
};

}  // namespace quarvel
