#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuarvelCore/DiagnosticStatus.h"
#include "QuarvelCore/FileCandidate.h"
#include "QuarvelEngine/AnalysisCoverage.h"

namespace quarvel {

enum class AnalysisPageError { invalidPage };

// One numbered page of a finished analysis's candidates, with the whole
// coverage repeated so that every page stands on its own.
struct AnalysisPage {
  static constexpr std::int64_t largestSize = 200;

  std::int64_t schemaVersion = 1;
  std::string analysisID;
  DiagnosticStatus status = DiagnosticStatus::unavailable;
  std::int64_t page = 1;  // counted from 1
  std::int64_t pageSize = 1;
  std::int64_t totalPages = 1;  // at least 1: an empty result has one empty page
  bool hasNext = false;
  AnalysisCoverage coverage;
  std::vector<FileCandidate> candidates;
  bool automaticDeletionAllowed = false;

  bool operator==(const AnalysisPage&) const = default;

  // Every field, in field order.
  nlohmann::ordered_json toJSON() const;
};

}  // namespace quarvel
