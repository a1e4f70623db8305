#pragma once

#include <string>

namespace quarvel {

// A folder the inventory found; its path is also its identifier.
struct PythonInventoryItem {
  std::string path;          // absolute
  bool environment = false;  // from an environment or projects location

  const std::string& id() const { return path; }

  bool operator==(const PythonInventoryItem&) const = default;
};

}  // namespace quarvel
