/*
 * Turns an image record into a JSON object and reads one back under the same keys, giving either a
 * complete record or none.
 */
#include "QuarvelCacheCleanup/DockerImage.h"

#include "QuarvelCore/JSONFields.h"

namespace quarvel {

nlohmann::ordered_json DockerImage::toJSON() const {
  return {{"id", id}, {"tags", tags}, {"bytes", bytes}};
}

std::optional<DockerImage> DockerImage::fromJSON(const nlohmann::json& object) {
  if (!object.is_object()) return std::nullopt;
  auto id = json_fields::string(object, "id");
  auto tags = json_fields::strings(object, "tags");
  auto bytes = json_fields::int64(object, "bytes");
  // Tests whether the fields were obtained, not their values, so 0 bytes passes.
  if (!id || !tags || !bytes) return std::nullopt;
  return DockerImage{std::move(*id), std::move(*tags), *bytes};
}

}  // namespace quarvel
