#pragma once

#include <optional>
#include <string>

namespace quarvel {

// The safe short name of a process. A process chooses its own name, so the
// name is bounded, may not look like a path, and control or format characters
// are spelled out as "\u{HEX}" instead of being shown.
struct ProcessDisplayName {
  static std::optional<std::string> sanitized(const std::optional<std::string>& name);
};

}  // namespace quarvel
