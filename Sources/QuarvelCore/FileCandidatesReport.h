#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuarvelCore/DiagnosticStatus.h"
#include "QuarvelCore/FileCandidate.h"

namespace quarvel {

// The result of a file-candidate reading, also produced by the large-folder
// exploration. Carries the report head of DiagnosticReport but no metrics.
struct FileCandidatesReport {
  static constexpr const char* identifier = "files.candidates";

  std::int64_t schemaVersion = 1;
  std::string diagnosticID = identifier;
  DiagnosticStatus status = DiagnosticStatus::unavailable;
  std::string message;
  std::int64_t visitedEntries = 0;
  std::int64_t omittedEntries = 0;
  bool truncated = false;
  std::int64_t matchingCount = 0;  // candidates found before the list was cut
  std::vector<FileCandidate> candidates;
  std::optional<bool> cancelled;  // the readings set it only to true

  bool operator==(const FileCandidatesReport&) const = default;

  // Keys in field order; "cancelled" is written only when true.
  nlohmann::ordered_json toJSON() const;

  // The same text as toJSON().dump(indent), written one candidate at a time
  // so that a long list is never held as a JSON tree.
  void writeJSON(std::ostream& out, int indent = -1) const;

  // Every key but "cancelled" is required; schemaVersion is kept as stored.
  static std::expected<FileCandidatesReport, std::string> fromJSON(const nlohmann::json& json);
};

}  // namespace quarvel
