#pragma once

// The window thread guard: every UI test program links it, and while a test
// runs it fails that test when the window's thread (the thread that armed it,
// the GUI thread) opens, stats, lists, reads the links or real path of a path
// of the user or of /proc, or connects to a local socket — whether Quarvel's
// code or Qt's makes the call. Such a call can wait on a file system that has
// stopped answering, on another process or on the bus, and the window must
// never wait (the work belongs in a task whose page shows its busy state).
//
// What it watches: open/openat/creat/fopen (and their 64-bit and checked
// forms), opendir, getdents64, the stat family with statx and statfs/statvfs,
// readlink/readlinkat, access/faccessat, realpath, the raw syscall() for
// openat2 and statx, and connect() on an AF_UNIX socket. A path relative to a
// folder descriptor is resolved through /proc/self/fd. Out of its scope are
// the system's own installed folders (/usr, /etc, /lib…, /dev, /sys, /run
// but not /run/user or /run/media) and this process's own /proc/self; every
// other place (the home, /tmp, /media, /proc and other processes' entries in
// it) is in.
//
// Calls that may still be made there are listed in one place
// (AllowedCalls.cpp), each by the library or function that makes them, with
// its reason. A test's own set-up and checks run in a named unguarded scope
// (Support/UnguardedScope.h).

#include <string>
#include <vector>

#include "Support/UnguardedScope.h"

namespace quarvel::testing {

struct GuardViolation {
  std::string call;   // "statx", "syscall(openat2)", "connect"
  std::string path;   // as resolved: absolute, or the socket's address
  std::vector<std::string> stack;  // innermost first, the guard's own frames left out

  std::string text() const;
};

// One allowed maker of calls: a library (matched against the file name of
// any frame's object) or a function (matched against the start of any
// frame's demangled name).
struct AllowedCall {
  enum class Kind { library, function };
  Kind kind;
  const char* name;
  const char* reason;
};

// The list, and which entry a stack matches (none when no entry does).
const std::vector<AllowedCall>& allowedCalls();
const AllowedCall* allowedBy(const std::vector<std::string>& frameObjects,
                             const std::vector<std::string>& frameNames);

// Whether a resolved path is in the guard's scope.
bool guardedPath(const std::string& path);

// Arms the guard for the calling thread; `report` gets each violation, on
// that thread. Disarming stops it; a forked child is never armed.
using GuardReport = void (*)(const GuardViolation&);
void armWindowThreadGuard(GuardReport report);
void disarmWindowThreadGuard();

// Gathers the violations of the armed guard while it lives, in place of
// reporting them (failing the running test): for the guard's own tests.
class CollectedViolations {
 public:
  CollectedViolations();
  CollectedViolations(const CollectedViolations&) = delete;
  CollectedViolations& operator=(const CollectedViolations&) = delete;
  ~CollectedViolations();

  // What was gathered since the last take().
  std::vector<GuardViolation> take();

 private:
  GuardReport previous_;
};

// For every test of the program: armed when the test starts (before its
// fixture is made), disarmed when it ends; each distinct violation fails the
// running test with its call, path and stack. Called once by main(), after
// the application object exists, on the thread that will run the tests.
void guardEveryTest();

}  // namespace quarvel::testing
