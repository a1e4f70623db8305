#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "QuarvelCacheCleanup/DockerProbeError.h"

namespace quarvel {

// One line of Docker's disk-usage report, every field the text Docker
// printed. Identified by `type`.
struct DockerDiskRow {
  std::string type;         // "Type": "Images", "Containers", "Local Volumes", "Build Cache", ...
  std::string total;        // "TotalCount"
  std::string active;       // "Active"
  std::string size;         // "Size", as Docker formats it ("1.2GB")
  std::string reclaimable;  // "Reclaimable", with its percentage ("400MB (33%)")

  const std::string& id() const { return type; }
  bool operator==(const DockerDiskRow&) const = default;

  // "Type", "Size" and "Reclaimable" must be strings. The two counts follow
  // `count`: a string as it is, else a non-negative integer as decimal text;
  // a negative one is `invalid`. Anything else missing or mistyped is `decode`.
  static std::expected<DockerDiskRow, DockerProbeError> decode(const nlohmann::json& object);
  static std::expected<std::string, DockerProbeError> count(const nlohmann::json& object,
                                                            const char* key);
};

}  // namespace quarvel
