/*
 * Turns one parsed JSON object into a row, field by field in a fixed order, and stops at the first
 * field that fails. An object with several faults thus reports only the first: a missing "Type"
 * hides a negative "Active".
 */
#include "QuarvelCacheCleanup/DockerDiskRow.h"

#include <cstdint>
#include <limits>

namespace quarvel {
namespace {

std::expected<std::string, DockerProbeError> text(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) {
    return std::unexpected(DockerProbeError::decode);
  }
  return found->get<std::string>();
}

}  // namespace

std::expected<std::string, DockerProbeError> DockerDiskRow::count(const nlohmann::json& object,
                                                                  const char* key) {
  auto found = object.find(key);
  if (found == object.end()) return std::unexpected(DockerProbeError::decode);
  if (found->is_string()) return found->get<std::string>();
  // This test has to come before `is_number_integer`, which is true for unsigned values too. Read
  // as signed, 2^63 would turn negative and be reported as `invalid` instead of `decode`.
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    // A signed 64-bit count, as the decoder reads it.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::unexpected(DockerProbeError::decode);
    }
    return std::to_string(value);
  }
  if (found->is_number_integer()) {
    const auto value = found->get<std::int64_t>();
    // A negative count has a readable type but an impossible value, hence an error of its own: -1
    // is `invalid`, while `true` is `decode`.
    if (value < 0) return std::unexpected(DockerProbeError::invalid);
    return std::to_string(value);
  }
  // Floating-point numbers end here as well, so even 3.0 is refused rather than rounded.
  return std::unexpected(DockerProbeError::decode);
}

std::expected<DockerDiskRow, DockerProbeError> DockerDiskRow::decode(const nlohmann::json& object) {
  if (!object.is_object()) return std::unexpected(DockerProbeError::decode);
  auto type = text(object, "Type");
  // The helper's error is passed on unchanged, which keeps `invalid` and `decode` apart for the
  // caller.
  if (!type) return std::unexpected(type.error());
  auto total = count(object, "TotalCount");
  if (!total) return std::unexpected(total.error());
  auto active = count(object, "Active");
  if (!active) return std::unexpected(active.error());
  auto size = text(object, "Size");
  if (!size) return std::unexpected(size.error());
  auto reclaimable = text(object, "Reclaimable");
  if (!reclaimable) return std::unexpected(reclaimable.error());
  return DockerDiskRow{std::move(*type), std::move(*total), std::move(*active), std::move(*size),
                       std::move(*reclaimable)};
}

}  // namespace quarvel
