#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

// The counters of the kernel's /proc/meminfo, whose lines read
// "Name:   1234 kB", in bytes by name. Lines of another shape and counters too
// large for bytes are left out; a name met twice keeps its first value.
class MeminfoCounters {
 public:
  static MeminfoCounters parse(std::string_view text);

  // No value when the counter is absent.
  std::optional<std::uint64_t> bytes(std::string_view name) const;

 private:
  std::map<std::string, std::uint64_t, std::less<>> bytes_;
};

}  // namespace quarvel
