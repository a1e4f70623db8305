#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelCore/ReaderRecords.h"
#include "QuarvelEngine/FolderScanProgress.h"
#include "QuarvelEngine/LargeFolderOptions.h"
#include "QuarvelEngine/LocationContext.h"
#include "QuarvelEngine/ReadOnlyAnalysisResult.h"
#include "QuarvelMetadataIndex/IndexDate.h"
#include "QuarvelMetadataIndex/IndexViews.h"
#include "QuarvelMetadataIndex/MetadataIndexError.h"
#include "QuarvelMetadataIndex/MetadataIndexKeyProvider.h"
#include "QuarvelMetadataIndex/SecureIndexDirectory.h"

namespace quarvel {

namespace index {
struct Database;
}

// The exploration a refresh runs: the engine's single-tranche analysis.
using IndexAnalysis = std::function<std::expected<ReadOnlyAnalysisResult, ReaderError>(
    const std::string& path, const LargeFolderOptions& options,
    const std::shared_ptr<DiagnosticCancellation>& cancellation,
    const std::function<void(const FolderScanProgress&)>& progress)>;

// A refresh fails with an index error, or with the exploration's own error
// when the walk could not start.
using IndexRefreshError = std::variant<MetadataIndexError, ReaderError>;

// The handle on the encrypted metadata index: bounded metadata samples
// (sizes, ages, relative paths, never contents) of analysed folders, kept in
// one AES-256-GCM sealed file in a private folder, under a key from the key
// provider. Every operation opens the folder, takes its lock and gets the key
// afresh, and keeps nothing between calls; concurrent operations, in this
// process or others, exclude one another only through the folder's lock, so
// a conflicting one fails at once with `busy`. Operations block: call them
// off the main thread. An immutable value, safe to copy to any thread.
class MetadataIndex {
 public:
  struct Environment {
    // Whose folders may be indexed (the path gate) and explored.
    LocationContext context;
    // The exploration; the engine's analysis over `context` when empty.
    IndexAnalysis analysis;
    // Whether an open folder is on a local volume.
    SecureIndexDirectory::VolumeCheck isLocal = SecureIndexDirectory::systemVolumeCheck;
    // The current time, for `forget`, which has no time argument.
    std::function<IndexTime()> clock = [] { return std::chrono::system_clock::now(); };
  };

  static constexpr std::int64_t largestPageSize = 100;
  static constexpr std::size_t maximumTextBytes = 256;

  // The index folder below the application's support folder.
  static std::string defaultRoot(std::string_view applicationSupport);

  // Touches nothing on disk.
  MetadataIndex(std::string root, std::shared_ptr<const MetadataIndexKeyProvider> keys,
                LocationContext context);
  MetadataIndex(std::string root, std::shared_ptr<const MetadataIndexKeyProvider> keys,
                Environment environment);

  const std::string& root() const { return root_; }

  // Whether a relative path may ever be stored or shown: not empty, relative,
  // UTF-8 without NUL, at most 1,024 bytes, and no piece that is empty,
  // hidden, a protected name, a database, a Trash staging folder or a package.
  static bool safeRelative(std::string_view path);

  // The exploration settings of a refresh given none: one small tranche.
  static LargeFolderOptions defaultRefreshOptions();

  // Explores `source` (one bounded tranche), keeps up to 200 records of its
  // largest folders, file candidates and direct files as the source's one
  // scope, seals the index again and returns the new overview. `category` is
  // "manual", "downloads", "temporary" or "home". Given options are used as
  // they are except that other users' entries are always skipped.
  std::expected<IndexOverview, IndexRefreshError> refresh(
      const std::string& source, const std::string& category, IndexTime now,
      std::optional<LargeFolderOptions> options,
      const std::shared_ptr<DiagnosticCancellation>& cancellation) const;

  // One summary per stored scope; an index that does not exist yet is not
  // initialised.
  std::expected<IndexOverview, MetadataIndexError> overview(IndexTime now) const;

  // Records of one scope (or all), whose relative path contains `text` when
  // one is given, largest first, one page of `size` (1...100) records.
  std::expected<IndexQueryPage, MetadataIndexError> query(const std::optional<std::string>& scopeID,
                                                          const std::optional<std::string>& text,
                                                          std::int64_t page, std::int64_t size,
                                                          bool includePaths, IndexTime now) const;

  // The overview and one query page from one read.
  std::expected<IndexContextPage, MetadataIndexError> contextQuery(
      const std::optional<std::string>& scopeID, const std::optional<std::string>& text,
      std::int64_t page, std::int64_t size, bool includePaths, IndexTime now) const;

  // Removes one scope and returns the overview of the others.
  std::expected<IndexOverview, MetadataIndexError> forget(const std::string& scopeID) const;

 private:
  std::expected<void, MetadataIndexError> save(const index::Database& database,
                                               const SymmetricKey& key,
                                               const SecureIndexDirectory& directory) const;
  std::expected<std::optional<index::Database>, MetadataIndexError> readDatabase() const;
  static std::expected<index::Database, MetadataIndexError> decode(std::string_view bytes,
                                                                   const SymmetricKey& key);
  std::expected<void, MetadataIndexError> validateSource(const std::string& source) const;
  std::expected<SecureIndexDirectory, MetadataIndexError> openDirectory(bool create) const;

  static IndexOverview overviewOf(const index::Database* database, IndexTime now);
  static std::expected<IndexQueryPage, MetadataIndexError> pageOf(
      const index::Database* database, const std::optional<std::string>& scopeID,
      const std::optional<std::string>& text, std::int64_t page, std::int64_t size,
      bool includePaths, IndexTime now);

  std::string root_;
  std::shared_ptr<const MetadataIndexKeyProvider> keys_;
  Environment environment_;
};

}  // namespace quarvel
