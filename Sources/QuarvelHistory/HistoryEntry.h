#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "QuarvelCore/DiagnosticStatus.h"
#include "QuarvelCore/Uuid.h"
#include "QuarvelDiagnostics/DashboardResult.h"
#include "QuarvelDiagnostics/DiagnosticSection.h"
#include "QuarvelHistory/ReferenceDate.h"

namespace quarvel {

class Localizer;

// The summary of one saved reading: which reading, when, its status, three
// coverage flags and a few aggregate metrics of its section. It never holds
// names, paths, process ids or candidate lists.
struct HistoryEntry {
  using Metrics = std::map<std::string, std::int64_t>;
  using KeySet = std::set<std::string, std::less<>>;

  Uuid id;
  ReferenceDate capturedAt;  // when the reading completed
  ReferenceDate savedAt;     // when the user saved it
  DiagnosticSection section = DiagnosticSection::storage;
  std::string diagnosticID;
  DiagnosticStatus status = DiagnosticStatus::unavailable;
  bool incomplete = false;  // the reading's guidance was incomplete or cancelled
  bool cancelled = false;
  bool truncated = false;  // a traversal or sampling limit was reached
  Metrics metrics;

  bool operator==(const HistoryEntry&) const = default;

  // The entry of a result, or no value when the result does not belong to the
  // section or the entry would not be valid.
  static std::optional<HistoryEntry> fromResult(const Uuid& id, const DashboardResult& result,
                                                DiagnosticSection section, ReferenceDate capturedAt,
                                                ReferenceDate savedAt);

  bool isValid() const;

  // Catalog key of the entry's one-line verdict.
  std::string_view titleKey() const;

  // The display text of one metric; "Unavailable" when the entry lacks it.
  std::string value(std::string_view key, const Localizer& localizer) const;

  // The report id that belongs to each section ("storage.capacity", ...).
  static std::string_view sectionDiagnosticID(DiagnosticSection section);
  static const KeySet& allowedKeys(DiagnosticSection section);
  // Metric key to the catalog key of its label.
  static const std::map<std::string_view, std::string_view>& labelKeys();

  // The ten keys in field order; dates as seconds since 2001-01-01 UTC.
  nlohmann::ordered_json toJSON() const;
  // All ten keys are required; unknown keys are ignored.
  static std::expected<HistoryEntry, std::string> fromJSON(const nlohmann::json& json);
};

}  // namespace quarvel
