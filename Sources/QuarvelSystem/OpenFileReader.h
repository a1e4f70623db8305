#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelSystem/MonotonicClock.h"

namespace quarvel {

// How a process refers to a file.
enum class FileReferenceKind { fd, cwd, root, exe, map };
std::string_view toString(FileReferenceKind kind);

struct FileReference {
  FileReferenceKind via = FileReferenceKind::fd;
  std::string path;  // absolute, with the kernel's " (deleted)" suffix removed

  bool operator==(const FileReference&) const = default;
};

// One process of the user as the process table showed it.
struct ProcessFileReferences {
  pid_t pid = 0;
  std::string name;                       // "Name:" of its status (the kernel's short name)
  std::optional<std::string> executable;  // absent for kernel threads and hidden processes
  // The kernel refused to show its links (EACCES/EPERM), as it does for
  // non-dumpable processes; `references` then holds only what it did show.
  bool hidden = false;
  std::vector<FileReference> references;
};

// Why a read ended before it had seen every process; each one leaves the
// answer unknown, never idle.
enum class OpenFileReadStop { deadline, processLimit, referenceLimit, readError };
std::string_view toString(OpenFileReadStop stop);

struct OpenFileReadSummary {
  int processes = 0;  // processes of the user that were read
  int hidden = 0;     // of those, the ones the kernel hid
  std::optional<OpenFileReadStop> stop;
  bool stoppedByVisitor = false;
};

struct OpenFileReaderLimits {
  int processes = 4095;
  int references = 30000;
  std::chrono::steady_clock::duration time = std::chrono::seconds(3);
};

// The one reader of which processes hold which files, from the process table
// (/proc or a fixture tree laid out like it): for each process of `user`
// other than `self`, its descriptors, working folder, root, executable and
// mapped files. A process that ends mid-read is skipped; one the kernel hides
// is reported as hidden, and every other unreadable entry stops the read.
class OpenFileReader {
 public:
  struct Setup {
    std::string procRoot = "/proc";
    std::optional<uid_t> user;  // default: the effective user
    std::optional<pid_t> self;  // default: this process
    MonotonicClock clock = systemMonotonicClock();
    OpenFileReaderLimits limits;
  };

  OpenFileReader();
  explicit OpenFileReader(Setup setup);

  // Returns false to stop the read (the first holder found, say).
  using Visitor = std::function<bool(const ProcessFileReferences&)>;

  // Visits the processes in ascending order of id. The time limit counts
  // from this call.
  OpenFileReadSummary read(const Visitor& visitor) const;

 private:
  Setup setup_;
  uid_t user_;
  pid_t self_;
};

}  // namespace quarvel
