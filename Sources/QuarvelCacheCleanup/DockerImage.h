#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarvel {

// One local image as Docker reports it. Equal only when all three fields are;
// identified by `id`.
struct DockerImage {
  std::string id;                 // normally "sha256:" and 64 lower-case hexadecimal digits
  std::vector<std::string> tags;  // in Docker's order; empty when untagged
  std::int64_t bytes = 0;         // never negative

  bool operator==(const DockerImage&) const = default;

  // {"id", "tags", "bytes"}.
  nlohmann::ordered_json toJSON() const;
  static std::optional<DockerImage> fromJSON(const nlohmann::json& object);
};

}  // namespace quarvel
