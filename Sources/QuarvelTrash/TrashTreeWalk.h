#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "QuarvelSystem/FileDescriptor.h"
#include "QuarvelSystem/MonotonicClock.h"
#include "QuarvelSystem/WalkMount.h"
#include "QuarvelTrash/TrashAdvancedOptions.h"
#include "QuarvelTrash/TrashReviewFailure.h"
#include "QuarvelTrash/TrashTreeStamp.h"

namespace quarvel {

// One folder snapshot in progress: the stamps recorded so far and the
// counters and budgets they use up. Used once, by TrashDemoEngine::snapshot.
class TrashTreeWalk {
 public:
  // `root` is the scope root's status and `item` the picked folder's; `name`
  // is the picked folder's name, which every failure carries.
  TrashTreeWalk(std::string name, const TrashAdvancedOptions& options, const struct statx& root,
                const struct statx& item, MonotonicClock clock);

  // Walks the picked folder, already open; `item` above is its status.
  std::expected<void, TrashReviewFailure> run(FileDescriptor folder);

  std::map<std::string, TrashTreeStamp>& tree() { return tree_; }
  std::int64_t fileCount() const { return fileCount_; }
  std::int64_t logicalBytes() const { return logicalBytes_; }

 private:
  using Reason = TrashReviewFailure::Reason;

  std::unexpected<TrashReviewFailure> fail(Reason reason,
                                           std::optional<std::string> relativePath) const;
  bool charge(std::size_t bytes);

  // One open folder at `relative`, `depth` levels below the picked one, with
  // the status just read from its descriptor.
  std::expected<void, TrashReviewFailure> folder(FileDescriptor descriptor,
                                                 const struct statx& status,
                                                 const std::string& relative, int depth);

  std::string name_;
  TrashAdvancedOptions options_;
  struct statx root_;
  struct statx item_;
  WalkMount mount_;  // the picked folder's, whose entries are read without asking a mount point
  MonotonicClock clock_;
  std::chrono::steady_clock::time_point deadline_;
  uid_t user_;
  std::map<std::string, TrashTreeStamp> tree_;
  std::int64_t fileCount_ = 0;
  std::int64_t logicalBytes_ = 0;
  std::int64_t budget_ = 0;
  std::unique_ptr<char[]> linkTarget_;  // one buffer for every link, not one per level
};

}  // namespace quarvel
