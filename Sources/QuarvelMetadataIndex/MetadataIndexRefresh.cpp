/*
 * Scans one source folder and stores the sampled entries as that folder's scope in the sealed
 * index. Cheap checks of the category, path and folder come first, then the long scan, and only
 * then the locked part: read, decode, change one scope in memory, save. An error before the save
 * returns early and leaves the index file untouched. The scan delivers its data in two ways, the
 * returned analysis and the last progress snapshot, and both feed one RecordBuilder with one row
 * limit.
 */
#include <fcntl.h>
#include <unistd.h>

#include <unordered_set>

#include "QuarvelCore/Uuid.h"
#include "QuarvelEngine/AnalysisPathPolicy.h"
#include "QuarvelEngine/LocalDiagnosticEngine.h"
#include "QuarvelMetadataIndex/IndexDatabase.h"
#include "QuarvelMetadataIndex/IndexSeal.h"
#include "QuarvelMetadataIndex/MetadataIndex.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {
namespace {

using Error = MetadataIndexError;

// One sampled entry before it becomes a record.
struct Row {
  std::string key;  // "folder:" or "file:" and the path: decides duplicates, feeds the id
  // Borrowed from the progress snapshot or the report, so a row must not outlive them.
  const std::string& path;
  std::string kind;
  std::int64_t logicalBytes;
  std::optional<std::int64_t> age;
  std::vector<std::string> reasons;
};

// Turns the three passes' rows into at most 200 records; every unsafe row and
// every row past the limit is counted, a repeated key is dropped silently.
class RecordBuilder {
 public:
  RecordBuilder(const SymmetricKey& key, const std::string& scopeID)
      : key_(key), scopeID_(scopeID) {}

  // False means only that an identifier could not be computed; refused and repeated rows return
  // true so that the caller goes on.
  bool add(Row row) {
    // The key is noted before the other checks, so a refused row that comes again is counted once.
    // The first row with a key wins.
    if (!seen_.insert(row.key).second) return true;
    if (records_.size() >= index::maximumRecords || row.logicalBytes < 0 ||
        !MetadataIndex::safeRelative(row.path)) {
      ++refused_;
      return true;
    }
    // The scope's id is part of the input, so one relative path under two source folders does not
    // give the same input.
    auto id = index::recordID(key_, scopeID_ + ":" + row.key);
    if (!id) return false;
    records_.push_back({std::move(*id), row.path, std::move(row.kind), row.logicalBytes, row.age,
                        std::move(row.reasons)});
    return true;
  }

  std::vector<index::Record> takeRecords() { return std::move(records_); }
  std::int64_t refused() const { return refused_; }

 private:
  const SymmetricKey& key_;
  const std::string& scopeID_;
  std::unordered_set<std::string> seen_;
  std::vector<index::Record> records_;
  std::int64_t refused_ = 0;
};

}  // namespace

// Used whole when the caller gives no options; a caller's own options replace all of these except
// restrictToCurrentUser, which refresh() sets again.
LargeFolderOptions MetadataIndex::defaultRefreshOptions() {
  LargeFolderOptions options(false);
  options.restrictToCurrentUser = true;
  options.blockEntries = 250;
  options.trancheEntries = 50'000;
  options.trancheSeconds = 8.0;
  options.maxDepth = 32;
  options.maxCandidates = 10'000;
  options.maxPathBytes = 16'777'216;
  return options;
}

std::expected<void, MetadataIndexError> MetadataIndex::validateSource(
    const std::string& source) const {
  // The empty test must stay before substr(1), which throws on an empty string. The leading slash
  // is cut because the rest is judged as a relative path: "/data/x" is tested as "data/x".
  if (source.size() > index::maximumSourcePathBytes ||
      !AnalysisPathPolicy::allows(source, environment_.context) || source.empty() ||
      !safeRelative(std::string_view(source).substr(1))) {
    return std::unexpected(Error::invalidQuery);
  }
  const auto folder = openNoLinks(source, O_RDONLY | O_DIRECTORY);
  if (!folder) return std::unexpected(Error::unavailable);
  // Owner and volume are asked of the open descriptor, so they describe the very folder that was
  // opened, whatever its path names later.
  const auto status = statOf(folder->get());
  const auto local = environment_.isLocal ? environment_.isLocal(folder->get())
                                          : SecureIndexDirectory::systemVolumeCheck(folder->get());
  // A status or volume check that fails counts as a refusal, not as unavailable.
  if (!status || status->st_uid != ::geteuid() || !local || !*local) {
    return std::unexpected(Error::invalidQuery);
  }
  return {};
}

std::expected<IndexOverview, IndexRefreshError> MetadataIndex::refresh(
    const std::string& sourceGiven, const std::string& category, IndexTime now,
    std::optional<LargeFolderOptions> options,
    const std::shared_ptr<DiagnosticCancellation>& cancellationGiven) const {
  using Result = std::expected<IndexOverview, MetadataIndexError>;
  if (!index::isCategory(category)) return std::unexpected(Error::invalidQuery);
  // The folder as a file URL names it: without trailing slashes.
  const std::string source = withoutTrailingSlashes(sourceGiven);
  if (auto valid = validateSource(source); !valid) return std::unexpected(valid.error());

  LargeFolderOptions chosen = options.value_or(defaultRefreshOptions());
  chosen.restrictToCurrentUser = true;
  // Without a caller's token a private one is made, because the test after the scan reads it in
  // either case.
  const auto cancellation =
      cancellationGiven ? cancellationGiven : std::make_shared<DiagnosticCancellation>();

  // The exploration runs outside the lock: two refreshes may explore at once,
  // and the second to reach the lock fails with busy.
  FolderScanProgress progress(0, 0, 0);
  // Each snapshot replaces the one before, so after the scan this holds the last one, or the zeros
  // it began with if none came.
  const auto record = [&](const FolderScanProgress& snapshot) { progress = snapshot; };
  auto analysis = environment_.analysis
                      ? environment_.analysis(source, chosen, cancellation, record)
                      : LocalDiagnosticEngine(environment_.context)
                            .analyze(source, chosen, cancellation, record);
  if (!analysis) return std::unexpected(analysis.error());
  const AnalysisCoverage& coverage = analysis->coverage;
  // A budget stop cancels the token too; only the user's cancel, or a walk
  // that ended early for another reason, leaves nothing to store.
  const bool accepted = (!cancellation->isCancelled() || coverage.stoppedAtBudget) &&
                        (coverage.traversalFinished || coverage.stoppedAtBudget);
  // After a user's cancel the token is cancelled and stoppedAtBudget is false, so nothing is
  // stored. After a budget stop both are true, and the partial result is stored with budgetStopped
  // set.
  if (!accepted) return std::unexpected(Error::unavailable);

  auto directory = openDirectory(true);
  if (!directory) return std::unexpected(directory.error());
  // The exclusive lock spans everything from the read to the save; otherwise another refresh could
  // save in between and its scope would be lost.
  auto outcome = directory->locked(true, [&]() -> Result {
    // Two layers: an error, or an optional that is empty when no index file exists. In the second
    // case the database below starts empty.
    const auto bytes = directory->read();
    if (!bytes) return std::unexpected(bytes.error());
    if (!keys_) return std::unexpected(Error::keyUnavailable);
    // A new key only for a new index: an existing file keeps its own.
    auto key = *bytes ? keys_->existingKey() : keys_->createOrLoadKey();
    if (!key) return std::unexpected(key.error());
    index::Database database;
    if (*bytes) {
      // A refresh never overwrites a file it cannot read.
      auto decoded = decode(**bytes, *key);
      if (!decoded) return std::unexpected(decoded.error());
      database = std::move(*decoded);
    }

    // Paths are compared as exact text, which is why trailing slashes were removed: "/data/x/" and
    // "/data/x" must meet in one scope.
    const auto found = std::ranges::find(database.scopes, source, &index::Scope::sourcePath);
    // Only a new folder can hit the limit; refreshing a stored one replaces its scope and leaves
    // the count unchanged.
    if (found == database.scopes.end() && database.scopes.size() >= index::maximumScopes) {
      return std::unexpected(Error::capacity);
    }
    // An older observation never replaces a newer one.
    if (found != database.scopes.end() && indexDate(now) < found->observedAt) {
      // Equal times pass, so a second refresh at the same index time still replaces the first.
      return std::unexpected(Error::invalidQuery);
    }
    // A known folder keeps its id. This is a copy because the erase below compares against it
    // while it moves the scopes that found points into.
    const std::string scopeID =
        found != database.scopes.end() ? found->id : Uuid::unique().toString();

    RecordBuilder builder(*key, scopeID);
    bool made = true;
    // The order of the three passes decides who gets the limited places: folders, then candidates,
    // then direct files. Once an add fails, the && skips all later ones.
    for (const FolderSize& folder : progress.largestFolders) {
      made = made && builder.add({"folder:" + folder.path,
                                  folder.path,
                                  "folder",
                                  folder.logicalBytes,
                                  std::nullopt,
                                  {"observed-folder-size"}});
    }
    for (const FileCandidate& candidate : analysis->report.candidates) {
      made = made && builder.add({"file:" + candidate.relativePath, candidate.relativePath, "file",
                                  candidate.logicalBytes, candidate.ageDays, candidate.reasons});
    }
    // A direct file that was also a candidate has the same "file:" key, so it is dropped here and
    // the candidate's age and reasons stay.
    for (const ImmediateFile& file : progress.directFiles) {
      made = made && builder.add({"file:" + file.path,
                                  file.path,
                                  "file",
                                  file.logicalBytes,
                                  std::nullopt,
                                  {"immediate-file"}});
    }
    // One failed identifier gives up the whole refresh, so no partial list is stored.
    if (!made) return std::unexpected(Error::unavailable);

    index::Scope scope;
    scope.id = scopeID;
    scope.sourcePath = source;
    scope.category = category;
    scope.observedAt = indexDate(now);
    // Most figures come from the last snapshot, the rest from the report and the coverage.
    // sourceRetained counts candidates before duplicates and refused rows are taken out, so it can
    // exceed the stored file records. refused() is final only after all three passes.
    scope.coverage = {
        .visited = progress.visited,
        .filesObserved = progress.filesObserved,
        .logicalBytesObserved = progress.logicalBytesObserved,
        .logicalBytesOverflow = progress.logicalBytesOverflow,
        .traversalFinished = progress.traversalFinished,
        .sourceRetained = static_cast<std::int64_t>(analysis->report.candidates.size()),
        .sourceMatched = progress.matches,
        .omitted = analysis->report.omittedEntries,
        .candidateRetentionLimited = progress.candidateLimit,
        .directoryLimit = progress.directoryLimit,
        .cancelled = coverage.cancelled,
        .budgetStopped = coverage.stoppedAtBudget,
        .indexRowsOmitted = builder.refused(),
    };
    scope.records = builder.takeRecords();

    // A refreshed folder moves to the end of the order.
    std::erase_if(database.scopes, [&](const index::Scope& s) { return s.id == scopeID; });
    database.scopes.push_back(std::move(scope));
    if (auto saved = save(database, *key, *directory); !saved) {
      return std::unexpected(saved.error());
    }
    return overviewOf(&database, now);
  });
  if (!outcome) return std::unexpected(outcome.error());
  return std::move(*outcome);
}

}  // namespace quarvel
