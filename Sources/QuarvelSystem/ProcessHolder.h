#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "QuarvelSystem/OpenFileReader.h"

namespace quarvel {

// A process an in-use check found holding what it looked at: its program and
// its id, so that a refusal can say which process to close.
struct ProcessHolder {
  std::string program;  // the executable's file name, else the kernel's short name
  pid_t pid = 0;

  bool operator==(const ProcessHolder&) const = default;

  static ProcessHolder of(const ProcessFileReferences& process);
};

// The holders a refusal names: at most five, each process once, in the
// order the check met them.
class ProcessHolders {
 public:
  static constexpr std::size_t limit = 5;

  // False once the list is full (the process may still have been one).
  bool add(ProcessHolder holder);
  bool full() const { return holders_.size() >= limit; }
  const std::vector<ProcessHolder>& list() const { return holders_; }

 private:
  std::vector<ProcessHolder> holders_;
};

}  // namespace quarvel
