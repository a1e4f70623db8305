#pragma once

#include <sys/stat.h>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelCore/FileCandidatesReport.h"
#include "QuarvelCore/ReaderRecords.h"
#include "QuarvelEngine/FolderScanControl.h"
#include "QuarvelEngine/FolderScanProgress.h"
#include "QuarvelEngine/LargeFolderOptions.h"
#include "QuarvelEngine/LocationContext.h"
#include "QuarvelSystem/FolderReadAhead.h"
#include "QuarvelSystem/MonotonicClock.h"
#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

struct LargeFolderScanResult {
  FileCandidatesReport report;
  FolderScanProgress progress;  // as last published
};

// Explores one folder of any size in a single depth-first pass over directory
// descriptors, without following a link, leaving its volume or entering
// protected, hidden or package folders. It measures every first-level folder,
// lists the largest root files, keeps the best large or old files, counts
// every omission by its reason and notices the staging folders an interrupted
// careful move to the Trash leaves behind. It runs in tranches: after a budget
// of entries or seconds it publishes a paused progress and waits on its control.
class LargeFolderScanner {
 public:
  // Receives every published snapshot on the scanning thread, which waits for
  // it: copy what you keep and hand it on. It may call pause() or resume() on
  // the control.
  using ProgressCallback = std::function<void(const FolderScanProgress&)>;

  // What the walk asks of the system, replaceable in tests. Empty status
  // functions mean the walk's own readings: an entry's from what the kernel
  // holds (read again in full on a volume that is not local, unless it lies
  // across a mount; see WalkMount), an open descriptor's by statx.
  struct Environment {
    MonotonicClock clock = coarseMonotonicClock();
    // The status of an entry, relative to its folder's descriptor.
    std::function<SystemResult<struct statx>(int directory, std::string_view name)> statEntry;
    // The status of a folder the walk has just opened, before it enters it.
    std::function<SystemResult<struct statx>(int descriptor)> statOpenedFolder;
    // The read-ahead that warms the kernel's caches ahead of the walk; none:
    // the walk alone. It never changes what the walk finds.
    std::optional<FolderReadAhead::Settings> readAhead = FolderReadAhead::Settings{};
    // The status call of the read-ahead's helpers (empty: the real statx).
    FolderReadAhead::StatusCall readAheadStatus;
    // Told what the read-ahead did, once the walk has ended (benchmarks).
    std::function<void(const FolderReadAhead::Figures&)> readAheadFigures;
  };

  // `context` is the user whose folders the path gate judges.
  LargeFolderScanner(std::string path, LargeFolderOptions options,
                     std::shared_ptr<DiagnosticCancellation> cancellation,
                     std::shared_ptr<FolderScanControl> control, ProgressCallback progress,
                     LocationContext context);

  LargeFolderScanner& withEnvironment(Environment environment);

  // Runs the whole exploration on the calling thread. Fails only before the
  // walk starts: fileReadNoPermission when the path is refused or cannot be
  // opened without following links, fileReadInvalidFileName when it is not a
  // plain absolute path. Once the root is open it always returns a result,
  // partial or not. `now` serves only to compute file ages.
  std::expected<LargeFolderScanResult, ReaderError> scan(
      std::chrono::system_clock::time_point now) const;

  const std::string& path() const { return path_; }
  const LargeFolderOptions& options() const { return options_; }

 private:
  std::string path_;
  LargeFolderOptions options_;
  std::shared_ptr<DiagnosticCancellation> cancellation_;
  std::shared_ptr<FolderScanControl> control_;
  ProgressCallback progress_;
  LocationContext context_;
  Environment environment_;
};

}  // namespace quarvel
