#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "QuarvelCore/ReaderInterfaces.h"

namespace quarvel {

// Installed memory, swap in use and the kernel's memory-pressure level.
// Swap and pressure are absent when their kernel files are missing or
// malformed; only the installed memory can fail the read.
class SystemMemoryReader : public MemoryReading {
 public:
  struct Environment {
    std::string procRoot = "/proc";
    // Installed memory in bytes, absent when unknown; sysconf when empty.
    std::function<std::optional<std::uint64_t>()> physicalMemory;
  };

  SystemMemoryReader();
  explicit SystemMemoryReader(Environment environment);

  std::expected<MemorySnapshot, ReaderError> read() override;

 private:
  Environment environment_;
};

}  // namespace quarvel
