/*
 * Answers queries about the sealed index file and removes scopes from it. The reading calls share
 * readDatabase(), which opens the folder, takes its lock, gets the key and decodes the file;
 * overviewOf() and pageOf() then build the views from that copy in memory without touching the
 * disk. forget() instead reads, changes and saves inside a single locked() call. An index that
 * does not exist yet is passed on as a null database, which the reading calls answer with an empty
 * view and not an error.
 */
#include "QuarvelMetadataIndex/MetadataIndex.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>

#include "QuarvelCore/Uuid.h"
#include "QuarvelMetadataIndex/IndexDatabase.h"
#include "QuarvelMetadataIndex/IndexSeal.h"
#include "QuarvelMetadataIndex/IndexTextMatch.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {
namespace {

using Error = MetadataIndexError;

// Counted in UTF-8 bytes, not characters: 512 times a composed "é" is exactly 1,024 bytes and
// still passes.
constexpr std::size_t maximumRelativeBytes = 1024;

// Compared with a whole lowercased piece, so entries must be lower case. "Library" is refused at
// any depth of a path, while "library2" is not.
constexpr std::array<std::string_view, 13> protectedNames = {
    "library",     "applications", "auth.json",         "credentials.json", "secrets.json",
    "config.toml", "sessions",     "archived_sessions", "history.jsonl",    "session_index.jsonl",
    "worktrees",   "backups",      "recovery"};

constexpr std::array<std::string_view, 5> packageExtensions = {"app", "bundle", "framework",
                                                               "photoslibrary", "photolibrary"};

// Lower case as Unicode defines it (so the Kelvin sign in "bac\u212Aups" is a
// "k"); ASCII, the usual case, without a detour.
std::string lowercased(std::string_view text) {
  std::string lower;
  if (isAscii(text)) {
    lower.assign(text);
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
  }
  // The root locale keeps the result the same for every user. Under Turkish rules "I" would become
  // a dotless "ı" and a name could miss its ASCII entry in the tables.
  icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lower);
  return lower;
}

bool safePiece(std::string_view piece) {
  if (piece.empty() || piece.front() == '.' || piece == "..") return false;
  const std::string lower = lowercased(piece);
  if (std::ranges::find(protectedNames, lower) != protectedNames.end()) return false;
  // Searched for anywhere in the name, so that "data.sqlite3" and "data.SQLite-wal" are refused as
  // well.
  if (lower.find(".sqlite") != std::string::npos) return false;
  if (piece.starts_with("Quarvel-Trash-")) return false;
  const std::string extension = lowercased(pathExtension(piece));
  return std::ranges::find(packageExtensions, extension) == packageExtensions.end();
}

// The limit itself counts as stale: an age of 86,400 seconds is stale, 86,399 is not. A negative
// age means an observation later than `now`; up to 300 seconds of that is accepted as clock
// difference, more makes the scope stale.
bool isStale(IndexDate observedAt, IndexTime now) {
  const double age = secondsBetween(observedAt, now);
  return age >= static_cast<double>(IndexOverview::staleAfter) || age < -300;
}

// Rows left out by the index alone do not make the source's coverage partial: a finished walk with
// only indexRowsOmitted = 5 gives sourceCoveragePartial false, yet still lists
// "index-sample-limit-or-protected-records" among the reasons.
IndexScopeSummary summaryOf(const index::Scope& scope, IndexTime now) {
  const index::Coverage& c = scope.coverage;
  IndexScopeSummary summary;
  summary.scopeID = scope.id;
  summary.category = scope.category;
  summary.observedAt = scope.observedAt;
  summary.stale = isStale(scope.observedAt, now);
  summary.sourceTraversalFinished = c.traversalFinished;
  // A budget stop shows through the unfinished walk.
  summary.sourceCoveragePartial = !c.traversalFinished || c.omitted > 0 ||
                                  c.candidateRetentionLimited || c.directoryLimit ||
                                  c.logicalBytesOverflow;
  summary.visited = c.visited;
  summary.filesObserved = c.filesObserved;
  summary.logicalBytesObserved = c.logicalBytesObserved;
  summary.recordCount = static_cast<std::int64_t>(scope.records.size());
  summary.omittedByIndex = c.indexRowsOmitted;
  auto& reasons = summary.partialReasons;
  if (c.budgetStopped) reasons.push_back("tranche-budget");
  if (c.omitted > 0) reasons.push_back("source-exclusions-or-read-errors");
  if (c.candidateRetentionLimited) reasons.push_back("candidate-retention-limit");
  if (c.directoryLimit) reasons.push_back("directory-tracking-limit");
  if (c.logicalBytesOverflow) reasons.push_back("logical-size-overflow");
  if (c.indexRowsOmitted > 0) reasons.push_back("index-sample-limit-or-protected-records");
  return summary;
}

}  // namespace

std::string MetadataIndex::defaultRoot(std::string_view applicationSupport) {
  return withoutTrailingSlashes(std::string(applicationSupport)) + "/Quarvel/MetadataIndex";
}

// The empty second member leaves `analysis` unset; the volume check and the clock keep their
// default initialisers.
MetadataIndex::MetadataIndex(std::string root, std::shared_ptr<const MetadataIndexKeyProvider> keys,
                             LocationContext context)
    : MetadataIndex(std::move(root), std::move(keys), Environment{std::move(context), {}}) {}

MetadataIndex::MetadataIndex(std::string root, std::shared_ptr<const MetadataIndexKeyProvider> keys,
                             Environment environment)
    : root_(std::move(root)), keys_(std::move(keys)), environment_(std::move(environment)) {}

bool MetadataIndex::safeRelative(std::string_view path) {
  // Linux names may be any bytes; only UTF-8 can be stored as JSON text.
  if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos ||
      !isValidUtf8(path) || path.size() > maximumRelativeBytes) {
    return false;
  }
  // Each turn judges one piece and moves past its slash. "a//b" and "a/" both produce an empty
  // piece, which safePiece() refuses; after a trailing slash `start` equals the path's size, which
  // substr() still accepts.
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string_view piece = path.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!safePiece(piece)) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

std::expected<SecureIndexDirectory, MetadataIndexError> MetadataIndex::openDirectory(
    bool create) const {
  return SecureIndexDirectory::open(root_, create, environment_.isLocal);
}

// Writes only after encoding and sealing have succeeded, so a failure in either leaves the stored
// file as it was. Call it while holding the folder's lock, as forget() does, because it replaces
// the whole index with `database`.
std::expected<void, MetadataIndexError> MetadataIndex::save(
    const index::Database& database, const SymmetricKey& key,
    const SecureIndexDirectory& directory) const {
  const auto json = index::encode(database);
  if (!json) return std::unexpected(Error::unavailable);
  auto sealed = index::seal(*json, key);
  if (!sealed) return std::unexpected(sealed.error());
  return directory.write(*sealed);
}

// Opening, parsing and the rule check all end in the same `corrupt`, so a caller cannot tell a
// wrong key from a changed byte.
std::expected<index::Database, MetadataIndexError> MetadataIndex::decode(std::string_view bytes,
                                                                         const SymmetricKey& key) {
  // Whatever fails, nothing of the file is used.
  const auto plaintext = index::open(bytes, key);
  if (!plaintext) return std::unexpected(Error::corrupt);
  auto database = index::parse(*plaintext);
  if (!database || !index::meetsRules(*database)) return std::unexpected(Error::corrupt);
  return std::move(*database);
}

// Has three outcomes: an error, an empty optional when the folder or the index file does not
// exist, or the decoded database.
std::expected<std::optional<index::Database>, MetadataIndexError> MetadataIndex::readDatabase()
    const {
  using Result = std::expected<std::optional<index::Database>, MetadataIndexError>;
  auto directory = openDirectory(false);
  if (!directory) {
    if (directory.error() == Error::notInitialized) return std::optional<index::Database>();
    return std::unexpected(directory.error());
  }
  // Asked before the lock and the key, so an index that was never written is answered without
  // needing either.
  const auto exists = directory->hasIndex();
  if (!exists) return std::unexpected(exists.error());
  if (!*exists) return std::optional<index::Database>();
  // Reading passes false here; forget(), which writes, passes true.
  return directory->locked(false, [&]() -> Result {
    const auto bytes = directory->read();
    if (!bytes) return std::unexpected(bytes.error());
    // It was there a moment ago.
    if (!*bytes) return std::unexpected(Error::corrupt);
    if (!keys_) return std::unexpected(Error::keyUnavailable);
    // Only an existing key will do: a newly made one could not open a file sealed earlier.
    const auto key = keys_->existingKey();
    if (!key) return std::unexpected(key.error());
    auto database = decode(**bytes, *key);
    if (!database) return std::unexpected(database.error());
    return std::optional<index::Database>(std::move(*database));
  });
}

// A null database gives initialized = false. One that exists but holds no scopes, as after
// forgetting the last one, gives true with an empty list.
IndexOverview MetadataIndex::overviewOf(const index::Database* database, IndexTime now) {
  IndexOverview overview;
  overview.initialized = database != nullptr;
  overview.generatedAt = indexDate(now);
  if (database != nullptr) {
    for (const auto& scope : database->scopes) overview.scopes.push_back(summaryOf(scope, now));
  }
  return overview;
}

// Checks the arguments, gathers every match, sorts them all and only then cuts out the page,
// because the order and the totals depend on the full set.
std::expected<IndexQueryPage, MetadataIndexError> MetadataIndex::pageOf(
    const index::Database* database, const std::optional<std::string>& scopeID,
    const std::optional<std::string>& text, std::int64_t page, std::int64_t size, bool includePaths,
    IndexTime now) {
  if (size < 1 || size > largestPageSize || page < 1) return std::unexpected(Error::invalidQuery);
  if (text && text->size() > maximumTextBytes) return std::unexpected(Error::invalidQuery);
  // With no index there is no stored scope, so naming one is an invalid query, whereas leaving it
  // out gives an empty first page.
  if (scopeID) {
    // Exact text: a stored upper-case id is not named by its lower case.
    const bool stored = database != nullptr && std::ranges::any_of(database->scopes, [&](auto& s) {
                          return s.id == *scopeID;
                        });
    if (!Uuid::fromString(*scopeID) || !stored) return std::unexpected(Error::invalidQuery);
  }

  std::vector<IndexRecordView> matches;
  if (database != nullptr) {
    // No text means no filter, but a text that is present and empty matches no record. The text is
    // folded once here for all paths.
    const std::optional<IndexTextMatch> match =
        text ? std::optional<IndexTextMatch>(IndexTextMatch(*text)) : std::nullopt;
    for (const auto& scope : database->scopes) {
      if (scopeID && scope.id != *scopeID) continue;
      const bool stale = isStale(scope.observedAt, now);
      for (const auto& record : scope.records) {
        // Paths filter even when they are not returned.
        if (match && !match->foundIn(record.relativePath)) continue;
        IndexRecordView view;
        view.recordID = record.id;
        view.scopeID = scope.id;
        view.kind = record.kind;
        view.logicalBytes = record.logicalBytes;
        view.modificationAgeDaysAtObservation = record.modificationAgeDaysAtObservation;
        view.reasons = record.reasons;
        view.observedAt = scope.observedAt;
        view.stale = stale;
        if (includePaths) view.relativePath = record.relativePath;
        matches.push_back(std::move(view));
      }
    }
  }
  // Equal sizes are ordered by recordID, so the order does not hang on how scopes and records are
  // stored, and successive pages of an unchanged index fit together.
  std::ranges::stable_sort(matches, [](const IndexRecordView& a, const IndexRecordView& b) {
    if (a.logicalBytes != b.logicalBytes) return a.logicalBytes > b.logicalBytes;
    return a.recordID < b.recordID;
  });

  IndexQueryPage result;
  result.page = page;
  result.totalMatches = static_cast<std::int64_t>(matches.size());
  // Rounds up: 101 matches at size 50 give (101 + 49) / 50 = 3 pages. No matches would give 0,
  // raised to 1 so that page 1 of an empty result is valid.
  result.totalPages = std::max<std::int64_t>(1, (result.totalMatches + size - 1) / size);
  if (page > result.totalPages) return std::unexpected(Error::invalidQuery);
  result.hasNext = page < result.totalPages;
  // The page is already known to be at most totalPages, so the product cannot overflow or pass the
  // end. Page 3 of 101 matches at size 50 runs from 100 to min(101, 150) = 101, one record.
  const auto first = static_cast<std::size_t>(size * (page - 1));
  const auto last = std::min(matches.size(), first + static_cast<std::size_t>(size));
  for (std::size_t i = first; i < last; ++i) result.records.push_back(std::move(matches[i]));
  return result;
}

std::expected<IndexOverview, MetadataIndexError> MetadataIndex::overview(IndexTime now) const {
  const auto database = readDatabase();
  if (!database) return std::unexpected(database.error());
  // The first * takes the value out of the expected, the second out of the optional. The pointer
  // refers to the local `database`, which outlives the call.
  return overviewOf(*database ? &**database : nullptr, now);
}

std::expected<IndexQueryPage, MetadataIndexError> MetadataIndex::query(
    const std::optional<std::string>& scopeID, const std::optional<std::string>& text,
    std::int64_t page, std::int64_t size, bool includePaths, IndexTime now) const {
  // A damaged index is reported before any argument error.
  const auto database = readDatabase();
  if (!database) return std::unexpected(database.error());
  return pageOf(*database ? &**database : nullptr, scopeID, text, page, size, includePaths, now);
}

std::expected<IndexContextPage, MetadataIndexError> MetadataIndex::contextQuery(
    const std::optional<std::string>& scopeID, const std::optional<std::string>& text,
    std::int64_t page, std::int64_t size, bool includePaths, IndexTime now) const {
  // One read, so both halves describe the same state.
  const auto database = readDatabase();
  if (!database) return std::unexpected(database.error());
  const index::Database* read = *database ? &**database : nullptr;
  // An invalid query fails the whole call; no overview is returned alone.
  auto queried = pageOf(read, scopeID, text, page, size, includePaths, now);
  if (!queried) return std::unexpected(queried.error());
  return IndexContextPage{overviewOf(read, now), std::move(*queried)};
}

std::expected<IndexOverview, MetadataIndexError> MetadataIndex::forget(
    const std::string& scopeID) const {
  using Result = std::expected<IndexOverview, MetadataIndexError>;
  // Checked before the disk is touched, unlike in query(), where the index is read first.
  if (!Uuid::fromString(scopeID)) return std::unexpected(Error::invalidQuery);
  auto directory = openDirectory(false);
  // A folder that cannot be opened is an error here, even if it merely does not exist, since there
  // is nothing to forget.
  if (!directory) return std::unexpected(directory.error());
  // One lock spans reading, removing and saving. If it were released in between, a scope saved by
  // another process could be overwritten with the older copy.
  return directory->locked(true, [&]() -> Result {
    const auto bytes = directory->read();
    if (!bytes) return std::unexpected(bytes.error());
    if (!*bytes) return std::unexpected(Error::invalidQuery);
    if (!keys_) return std::unexpected(Error::keyUnavailable);
    const auto key = keys_->existingKey();
    if (!key) return std::unexpected(key.error());
    auto database = decode(**bytes, *key);
    if (!database) return std::unexpected(database.error());
    const auto removed =
        std::erase_if(database->scopes, [&](const index::Scope& s) { return s.id == scopeID; });
    // Ids are compared as exact text, so a valid UUID in another letter case removes nothing; the
    // call then ends before the file is rewritten.
    if (removed == 0) return std::unexpected(Error::invalidQuery);
    if (auto saved = save(*database, *key, *directory); !saved) {
      return std::unexpected(saved.error());
    }
    return overviewOf(&*database, environment_.clock());
  });
}

}  // namespace quarvel
