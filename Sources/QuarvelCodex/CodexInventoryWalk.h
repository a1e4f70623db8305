#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelCodex/CodexInventoryCancellation.h"
#include "QuarvelCodex/CodexInventoryItem.h"
#include "QuarvelCodex/CodexInventoryLimits.h"
#include "QuarvelCodex/SeenFileSet.h"
#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/MonotonicClock.h"
#include "QuarvelSystem/WalkMount.h"

namespace quarvel {

// The state one inventory shares across its steps: the entry counter, the
// files already counted, the generated folders found and the limit flag.
// Every look is relative to an open folder and never follows a link.
class CodexInventoryWalk {
 public:
  CodexInventoryWalk(const CodexInventoryLimits& limits,
                     const CodexInventoryCancellation& cancellation, const MonotonicClock& clock,
                     const WalkMount& root, std::chrono::steady_clock::time_point deadline);

  bool cancelled() const { return cancellation_.isCancelled(); }
  // Out of entries or time; sets nothing.
  bool outOfBudget() const;
  void setLimited() { limited_ = true; }
  bool limited() const { return limited_; }
  std::int64_t visited() const { return visited_; }

  // The names of the root's entries in the order the folder lists them, up to
  // the root-item limit. `partial` is set when the listing stopped early; a
  // failed read adds one to `skipped` instead.
  std::vector<std::string> listRoot(DirectoryStream& root, bool& partial, std::int64_t& skipped);

  // Measures one entry of the open root; everything below it inherits its
  // category.
  CodexFootprint inspectRootEntry(int root, std::string_view name, CodexInventoryCategory category);

  std::vector<CodexInventoryItem> takeArtifacts() { return std::move(artifacts_); }

  // The same device, inode and file type.
  static bool sameObject(const struct statx& a, const struct statx& b);
  // The same modification and status-change times, to the nanosecond.
  static bool sameTimes(const struct statx& a, const struct statx& b);

 private:
  CodexFootprint inspectEntry(int parent, std::string_view name, CodexInventoryCategory category,
                              std::int64_t depth, bool insideArtifact);
  CodexFootprint inspectFolder(int parent, std::string_view name, const struct statx& entry,
                               CodexInventoryCategory category, std::int64_t depth,
                               bool insideArtifact);
  CodexFootprint countFile(const struct statx& entry);

  // The limits with negative counts read as 0.
  std::int64_t maximumEntries_;
  std::int64_t maximumDepth_;
  std::int64_t maximumRootItems_;
  std::int64_t maximumArtifacts_;
  const CodexInventoryCancellation& cancellation_;
  const MonotonicClock& clock_;
  const WalkMount& root_;
  std::chrono::steady_clock::time_point deadline_;
  uid_t user_;

  std::int64_t visited_ = 0;
  bool limited_ = false;
  SeenFileSet seen_;
  std::vector<CodexInventoryItem> artifacts_;
  std::string path_;  // the folder being listed, relative to the root
};

}  // namespace quarvel
