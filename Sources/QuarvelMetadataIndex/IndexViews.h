#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuarvelMetadataIndex/IndexDate.h"

namespace quarvel {

// What the index answers: metadata samples that need review, never a complete
// inventory, never grounds for deleting anything. No view holds a source
// folder's path; relative paths only when the caller asks for them. Each
// toJSON() writes the fields in declaration order, dates as RFC 3339 text,
// absent optional values left out.

struct IndexScopeSummary {
  std::string scopeID;
  std::string category;
  IndexDate observedAt{};
  bool stale = false;
  bool sourceTraversalFinished = false;
  bool sourceCoveragePartial = false;
  std::int64_t visited = 0;
  std::int64_t filesObserved = 0;
  std::int64_t logicalBytesObserved = 0;
  std::int64_t recordCount = 0;
  std::int64_t omittedByIndex = 0;
  std::vector<std::string> partialReasons;

  bool operator==(const IndexScopeSummary&) const = default;
  nlohmann::ordered_json toJSON() const;
};

struct IndexOverview {
  static constexpr std::int64_t staleAfter = 86'400;

  std::int64_t schemaVersion = 1;
  bool initialized = false;
  IndexDate generatedAt{};
  std::vector<IndexScopeSummary> scopes;
  bool metadataOnly = true;
  bool inventoryComplete = false;
  bool automaticDeletionAllowed = false;
  std::int64_t staleAfterSeconds = staleAfter;

  bool operator==(const IndexOverview&) const = default;
  nlohmann::ordered_json toJSON() const;
};

struct IndexRecordView {
  std::string recordID;
  std::string scopeID;
  std::string kind;
  std::int64_t logicalBytes = 0;
  std::optional<std::int64_t> modificationAgeDaysAtObservation;
  std::vector<std::string> reasons;
  IndexDate observedAt{};
  bool stale = false;
  std::string classification = "requires-review";
  std::optional<std::string> relativePath;

  bool operator==(const IndexRecordView&) const = default;
  nlohmann::ordered_json toJSON() const;
};

struct IndexQueryPage {
  std::int64_t schemaVersion = 1;
  std::int64_t page = 1;
  std::int64_t totalPages = 1;
  std::int64_t totalMatches = 0;
  bool hasNext = false;
  std::vector<IndexRecordView> records;
  bool automaticDeletionAllowed = false;
  bool absenceMeansDeleted = false;

  bool operator==(const IndexQueryPage&) const = default;
  nlohmann::ordered_json toJSON() const;
};

// The overview and one query page from a single read of the index.
struct IndexContextPage {
  IndexOverview overview;
  IndexQueryPage page;

  bool operator==(const IndexContextPage&) const = default;
  nlohmann::ordered_json toJSON() const;
};

}  // namespace quarvel
