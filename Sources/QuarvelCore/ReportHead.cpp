/*
 * Reads and writes the parts that reports share: the four head fields and the optional cancelled
 * flag. The two are handled by separate calls so that a report can put its own fields between
 * them. Reading returns the first error as text; writing appends to the caller's JSON, whose
 * ordered type makes the order of calls the order of keys.
 */
#include "QuarvelCore/ReportHead.h"

#include <utility>

#include "QuarvelCore/JSONFields.h"

namespace quarvel {

std::expected<ReportHead, std::string> readReportHead(const nlohmann::json& json) {
  ReportHead head;
  auto schemaVersion = json_fields::int64(json, "schemaVersion");
  if (!schemaVersion) return std::unexpected(schemaVersion.error());
  head.schemaVersion = *schemaVersion;
  auto diagnosticID = json_fields::string(json, "diagnosticID");
  if (!diagnosticID) return std::unexpected(diagnosticID.error());
  head.diagnosticID = std::move(*diagnosticID);
  auto statusText = json_fields::string(json, "status");
  if (!statusText) return std::unexpected(statusText.error());
  auto status = diagnosticStatusFromString(*statusText);
  // A status text that matches no known value fails the read instead of falling back to the
  // default of unavailable.
  if (!status) return std::unexpected("unknown status");
  head.status = *status;
  auto message = json_fields::string(json, "message");
  if (!message) return std::unexpected(message.error());
  head.message = std::move(*message);
  return head;
}

void writeReportHead(nlohmann::ordered_json& json, const ReportHead& head) {
  json["schemaVersion"] = head.schemaVersion;
  json["diagnosticID"] = head.diagnosticID;
  json["status"] = std::string(toString(head.status));
  json["message"] = head.message;
}

// An empty flag and false are written alike, as no key.
void writeCancelled(nlohmann::ordered_json& json, const std::optional<bool>& cancelled) {
  if (cancelled.value_or(false)) json["cancelled"] = true;
}

// Success has two forms: an empty optional when the key is absent, and the stored boolean
// otherwise, with false kept as false.
std::expected<std::optional<bool>, std::string> readCancelled(const nlohmann::json& json) {
  if (!json.is_object() || !json.contains("cancelled")) return std::optional<bool>();
  auto cancelled = json_fields::boolean(json, "cancelled");
  if (!cancelled) return std::unexpected(cancelled.error());
  return std::optional<bool>(*cancelled);
}

}  // namespace quarvel
