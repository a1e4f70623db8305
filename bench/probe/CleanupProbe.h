#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProbeOutput.h"
#include "QuarvelCacheCleanup/CacheCleanupBatch.h"

// What cleanup-review and cleanup-move share: their common options, the
// review prepared as the window's model prepares it, and its JSON. Each
// document is printed compact on one line and flushed, so that a script can
// read the review before the move starts.
namespace quarvel::probe {

struct CleanupReviewOptions {
  StorageAreaKind kind = StorageAreaKind::python;
  std::string home;
  std::optional<std::string> rowsFile;
  bool sandbox = false;
};

// Takes a common option at `arguments[index]` with its value, moving `index`
// to its last value: true when it was one, false when it is another, an
// error text when it is malformed.
std::expected<bool, std::string> takeReviewOption(const std::vector<std::string>& arguments,
                                                  std::size_t& index,
                                                  CleanupReviewOptions& options);

// The policy of the home as its own locations give it (no XDG variable).
CacheCleanupPolicy cleanupPolicy(const CleanupReviewOptions& options);

// The batch: with a rows file, its rows as they stand; otherwise a read of
// the kind's clean-up candidates under the home and the selectable rows of
// it. An error text when the rows file cannot be used.
std::expected<CacheCleanupBatchPlan, std::string> prepareCleanupReview(
    const CleanupReviewOptions& options, const CacheCleanupPolicy& policy);

nlohmann::ordered_json reviewJSON(const CleanupReviewOptions& options,
                                  const CacheCleanupBatchPlan& batch);

// {"results":[...]}: each batch's moves, item by item, as the clean-up
// subcommands print them.
nlohmann::ordered_json batchResultsJSON(const std::vector<CacheCleanupBatchResult>& results);

// "device:inode", as the reviews print an identity.
std::string identityText(const FileIdentity& identity);

}  // namespace quarvel::probe
