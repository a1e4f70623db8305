#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "QuarvelEngine/ExplorationPathGate.h"
#include "QuarvelEngine/LargeFolderOptions.h"

namespace quarvel {

// Which entries an exploration reads and which folders it enters, asked in
// the walk's own order by the walk and, on its helper threads, by its
// read-ahead, so that the read-ahead never goes where the walk does not. A
// copy owns everything it reads.
class ExplorationEntryRules {
 public:
  ExplorationEntryRules(const LargeFolderOptions& options, ExplorationPathGate gate,
                        std::string root);

  // Hidden names, "Library" and what the path gate refuses are skipped for
  // safety without reading their status. `fullPath` is the entry's path.
  bool readsEntry(std::string_view name, std::string_view fullPath, int depth) const {
    return name.front() != '.' && name != "Library" && gate_.allowsEntry(fullPath, depth);
  }
  // The same with the entry's path below the root; the full path is made only
  // when the gate has something left to read in it.
  bool readsEntryBelow(std::string_view name, std::string_view relativePath, int depth) const;

  // restrictToCurrentUser keeps out entries of other owners.
  bool ownerAllowed(const struct statx& status) const {
    return !restrictToCurrentUser_ || status.stx_uid == user_;
  }

  enum class Folder { excluded, package, tooDeep, acrossMount, entered };
  // The folder rule up to the opening: dependency folders, packages, the
  // depth limit and mount points, in that order.
  Folder folder(std::string_view name, const struct statx& parent, const struct statx& status,
                int depth) const;

 private:
  bool excludeDependencies_;
  bool restrictToCurrentUser_;
  int maxDepth_;
  uid_t user_;
  ExplorationPathGate gate_;
  std::string root_;
};

}  // namespace quarvel
