/*
 * Prepares a clean-up review for a home folder and turns reviews and move results into JSON. Rows
 * come either from a file or from a scan of the home, and both routes end in the same batch
 * preparation, which yields plans and blocked rows. The policy and the scan take their locations
 * from one helper, so they agree on where the home's folders are. Failures while reading a rows
 * file come back as text in the expected value and do not escape as JSON exceptions.
 */
#include "CleanupProbe.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "QuarvelCacheCleanup/MavenCacheMarkers.h"
#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelStorageAreas/StorageAreaInventory.h"
#include "QuarvelSystem/PlatformLocations.h"

namespace quarvel::probe {
namespace {

using nlohmann::ordered_json;

// Built from the given home and the effective user, with an empty argument where the process's own
// variables could otherwise redirect folders. Policy and scan must both go through here, or rows
// could be judged against other folders than those that were read.
PlatformLocations homeLocations(const std::string& home) {
  return PlatformLocations::current(home, {}, ::geteuid());
}

// A row as storage-areas prints it; absent fields keep their defaults.
std::optional<StorageAreaRow> rowFrom(const ordered_json& json) {
  // The path is the one field a row cannot do without, since it also serves as the id when none is
  // given. {"path": "/h/c"} alone gives id "/h/c", empty name and owner, 0 entries and not
  // running.
  if (!json.is_object() || !json.contains("path") || !json["path"].is_string()) {
    return std::nullopt;
  }
  StorageAreaRow row;
  row.path = json["path"].get<std::string>();
  row.id = json.value("id", row.path);
  row.name = json.value("name", std::string());
  row.owner = json.value("owner", std::string());
  // The sizes and the identity are set only when their key is present, so that unknown stays
  // distinct from 0. An explicit null is not the same as a missing key: the conversion throws, and
  // rowsFromFile turns that into an error.
  if (json.contains("bytes")) row.bytes = json["bytes"].get<std::int64_t>();
  if (json.contains("contributionBytes")) {
    row.contributionBytes = json["contributionBytes"].get<std::int64_t>();
  }
  if (json.contains("observedIdentity")) {
    row.observedIdentity = json["observedIdentity"].get<std::string>();
  }
  // A missing state is parsed as "unavailable", while a name the parser does not know rejects the
  // row.
  const auto state = storageReadStateFromString(json.value("state", std::string("unavailable")));
  if (!state) return std::nullopt;
  row.state = *state;
  row.entries = json.value("entries", std::int64_t{0});
  row.running = json.value("running", false);
  return row;
}

std::expected<std::vector<StorageAreaRow>, std::string> rowsFromFile(const std::string& file) {
  std::ifstream input(file, std::ios::binary);
  if (!input) return std::unexpected("cannot read " + file);
  std::stringstream text;
  text << input.rdbuf();
  // Covers more than the parse: a missing "rows" key and a field of the wrong type throw from the
  // same JSON exception family. An empty file ends here too, as a parse error.
  try {
    const auto document = ordered_json::parse(text.str());
    // Accepts both {"rows": [...]} and a bare list. Both branches refer into the document, so it
    // must outlive this reference.
    const ordered_json& listed = document.is_object() ? document.at("rows") : document;
    if (!listed.is_array()) return std::unexpected("no list of rows in " + file);
    std::vector<StorageAreaRow> rows;
    for (const auto& entry : listed) {
      auto row = rowFrom(entry);
      // One malformed row fails the whole file, so a review is never prepared from part of a list.
      if (!row) return std::unexpected("a row of " + file + " is malformed");
      rows.push_back(std::move(*row));
    }
    return rows;
  } catch (const ordered_json::exception& error) {
    return std::unexpected(file + ": " + error.what());
  }
}

}  // namespace

// Both numbers are needed, because an inode number is unique only within its device. Device 16 and
// inode 42 give "16:42".
std::string identityText(const FileIdentity& identity) {
  return std::to_string(identity.device) + ":" + std::to_string(identity.inode);
}

std::expected<bool, std::string> takeReviewOption(const std::vector<std::string>& arguments,
                                                  std::size_t& index,
                                                  CleanupReviewOptions& options) {
  const std::string& option = arguments[index];
  if (option == "--sandbox-policy") {
    options.sandbox = true;
    return true;
  }
  // Answers before the index is touched, so the caller can offer the same argument to another
  // parser.
  if (option != "--home" && option != "--rows") return false;
  if (index + 1 >= arguments.size()) return std::unexpected(option + " needs a value");
  // Leaves the index on the value, and the caller's loop steps past it: with --home at 1 and its
  // folder at 2, the index becomes 2 and the next round starts at 3. A repeated option overwrites
  // the earlier value.
  const std::string& value = arguments[++index];
  if (option == "--home") {
    if (!value.starts_with('/')) return std::unexpected("--home needs an absolute path");
    options.home = value;
  } else {
    options.rowsFile = value;
  }
  return true;
}

CacheCleanupPolicy cleanupPolicy(const CleanupReviewOptions& options) {
  return CacheCleanupPolicy::forLocations(homeLocations(options.home), options.sandbox);
}

std::expected<CacheCleanupBatchPlan, std::string> prepareCleanupReview(
    const CleanupReviewOptions& options, const CacheCleanupPolicy& policy) {
  std::vector<StorageAreaRow> rows;
  // Rows from a file skip the selectable filter that scanned rows go through, and reach the
  // preparation unfiltered.
  if (options.rowsFile) {
    auto read = rowsFromFile(*options.rowsFile);
    if (!read) return std::unexpected(read.error());
    rows = std::move(*read);
  } else {
    const PlatformLocations locations = homeLocations(options.home);
    StorageAreaOptions readOptions(options.home, locations.temporary.value_or(""));
    readOptions.temporaryCleanupOnly = readOptions.cleanupCandidatesOnly = true;
    StorageAreaEnvironment environment;
    // Replaces the inventory's own lookup, so that the scan sees the same locations as the policy.
    environment.locations = [](const std::string& home) { return homeLocations(home); };
    const DiagnosticCancellation cancellation;
    const auto report =
        StorageAreaInventory(environment).scan(options.kind, readOptions, cancellation);
    rows = CacheCleanupBatch::selectable(report.rows, options.kind, policy);
  }
  CacheCleanupEnvironment environment;
  auto batch = CacheCleanupBatch::prepare(rows, options.kind, policy, {}, environment);
  // The Java screen's review: a Maven marker's killed move blocks the area.
  if (options.kind == StorageAreaKind::java) {
    // Uses the same environment as the batch. Only the stranded part of the scan is taken over;
    // the marker plans themselves are not part of this batch.
    const auto markers = MavenCacheMarkers::scan(options.home, MavenCacheMarkers::mostMarkers,
                                                 MavenCacheMarkers::mostEntries,
                                                 MavenCacheMarkers::longestSeconds, environment);
    CacheCleanupBatch::blockBeside(batch, markers.stranded);
  }
  return batch;
}

ordered_json reviewJSON(const CleanupReviewOptions& options, const CacheCleanupBatchPlan& batch) {
  ordered_json plans = ordered_json::array();
  for (const auto& plan : batch.plans) {
    ordered_json items = ordered_json::array();
    for (const auto& item : plan.items) {
      items.push_back({{"name", item.name},
                       {"path", plan.root + "/" + item.name},
                       {"entries", item.tree.size()},
                       {"fileCount", item.fileCount},
                       {"logicalBytes", item.logicalBytes}});
    }
    plans.push_back({{"rowID", plan.row.id},
                     {"name", plan.row.name},
                     {"owner", plan.row.owner},
                     {"provider", toString(plan.provider)},
                     {"root", plan.root},
                     {"rootIdentity", identityText(plan.rootIdentity)},
                     {"protectedForeignReferences", plan.protectedForeignReferences},
                     {"items", std::move(items)}});
  }
  ordered_json blocked = ordered_json::array();
  for (const auto& block : batch.blocked) {
    ordered_json row = {
        {"rowID", block.row.id}, {"path", block.row.path}, {"reason", toString(block.reason)}};
    // The key is left out when there is no folder, so readers must treat it as optional.
    if (!block.recoveryFolder.empty()) row["recoveryFolder"] = block.recoveryFolder;
    blocked.push_back(std::move(row));
  }
  return {{"kind", toString(options.kind)},
          {"home", options.home},
          {"sandbox", options.sandbox},
          {"plans", std::move(plans)},
          {"blocked", std::move(blocked)},
          {"recoveryFolders", batch.stranded.recoveryFolders},
          {"leftovers", batch.stranded.leftovers},
          {"protectedForeignReferences", batch.protectedForeignReferences()}};
}

ordered_json batchResultsJSON(const std::vector<CacheCleanupBatchResult>& results) {
  ordered_json listed = ordered_json::array();
  for (const auto& result : results) {
    ordered_json outcomes = ordered_json::array();
    // Walks by index because outcomes and originalPaths are matched by position. If there are 3
    // outcomes but 2 paths, the third is printed with an empty originalPath.
    for (std::size_t index = 0; index < result.outcomes.size(); ++index) {
      const auto& outcome = result.outcomes[index];
      outcomes.push_back(
          {{"name", outcome.name},
           {"originalPath",
            index < result.originalPaths.size() ? result.originalPaths[index] : std::string()},
           {"moved", outcome.moved},
           {"recoveryPath", outcome.recoveryURL ? ordered_json(*outcome.recoveryURL) : nullptr},
           {"failure",
            outcome.cacheFailure ? ordered_json(toString(*outcome.cacheFailure)) : nullptr}});
    }
    listed.push_back({{"id", result.id},
                      {"name", result.name},
                      {"attempted", result.attempted},
                      {"moved", result.moved()},
                      {"outcomes", std::move(outcomes)}});
  }
  // The inner braces form a pair that starts with a string, which the JSON library reads as an
  // object member and not as a nested list.
  return {{"results", std::move(listed)}};
}

}  // namespace quarvel::probe
