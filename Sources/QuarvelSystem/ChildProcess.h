#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "QuarvelSystem/PlatformLocations.h"
#include "QuarvelSystem/PrivateFolder.h"
#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

// What becomes of the child's standard output or standard error.
struct ChildStream {
  enum class Kind { discard, keep, descriptor };
  Kind kind = Kind::discard;
  std::size_t cap = 0;  // keep: the most bytes accepted; one more is an overflow
  int descriptor = -1;  // descriptor: the caller's open file, borrowed

  static ChildStream discarded() { return {}; }
  static ChildStream kept(std::size_t cap) { return {Kind::keep, cap, -1}; }
  static ChildStream to(int descriptor) { return {Kind::descriptor, 0, descriptor}; }
};

// A private folder made for the run and removed after it, whose path the
// named variables receive over the request's environment.
struct ChildPrivateFolder {
  std::string prefix;
  PrivateFolderPlaces places;
  std::vector<std::string> variables;
};

struct ChildRequest {
  std::string executable;                    // absolute, from ToolExecutables; started as is
  std::vector<std::string> arguments;        // after the program name
  Environment environment;                   // the child's whole environment; nothing is inherited
  std::optional<std::string> workingFolder;  // absolute; absent: this process's own
  std::optional<ChildPrivateFolder> privateFolder;
  std::optional<int> input;  // borrowed; absent: /dev/null
  ChildStream output;
  ChildStream error;
  std::chrono::nanoseconds timeout{0};  // from the moment the child has started
  std::chrono::nanoseconds grace{0};    // between the terminate request and the kill
};

struct ChildOutcome {
  enum class End {
    exited,      // the child ended on its own and its kept streams were read to the end
    timedOut,    // the deadline passed first: the child's process group was stopped
    overflowed,  // a kept stream passed its cap while the child ran: the group was stopped
  };
  End end = End::exited;
  int status = 0;  // the wait status of the child
  std::string output;
  std::string error;
  // Which kept stream passed its cap. With End::exited that happened after
  // the child had ended, and what was kept of it is cap + 1 bytes.
  bool outputOverflow = false;
  bool errorOverflow = false;

  bool exitedWithZero() const;
};

// The one way the system starts a child process. posix_spawn of the absolute
// path with exactly the given arguments and environment, in a process group
// of its own, with default signal handling and only descriptors 0-2. Kept
// streams are read through pipes up to their caps. The deadline is on the
// monotonic clock. Stopping sends SIGTERM to the whole group, waits the
// grace, then sends SIGKILL, so no grandchild outlives the run holding a
// pipe; what is left of the group when the child ends on its own is killed
// too. The child is always reaped and the private folder always removed
// before this returns.
//
// Errors: EINVAL for a relative executable or working folder, a NUL byte or
// a malformed variable name; the private folder's errors (PrivateFolder::create); the
// errno of a pipe or of posix_spawn (ENOENT, EACCES, ENOEXEC, ...; a working
// folder that can't be entered gives its own errno).
struct ChildProcess {
  static SystemResult<ChildOutcome> run(const ChildRequest& request);
};

}  // namespace quarvel
