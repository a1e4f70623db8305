/*
 * Decides which entries an exploration reads and how it treats each folder, from options copied at
 * construction. The checks on names and depth come before those that need a full path or a mount
 * comparison.
 */
#include "QuarvelEngine/ExplorationEntryRules.h"

#include <unistd.h>

#include <utility>

#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {

ExplorationEntryRules::ExplorationEntryRules(const LargeFolderOptions& options,
                                             ExplorationPathGate gate, std::string root)
    : excludeDependencies_(options.excludeDependencies),
      restrictToCurrentUser_(options.restrictToCurrentUser),
      maxDepth_(options.effectiveMaxDepth()),
      user_(::geteuid()),
      gate_(std::move(gate)),
      root_(std::move(root)) {}

bool ExplorationEntryRules::readsEntryBelow(std::string_view name, std::string_view relativePath,
                                            int depth) const {
  // The name must not be empty, since front() of an empty view is undefined.
  if (name.front() == '.' || name == "Library") return false;
  if (!gate_.readsPath(depth)) return true;
  std::string full;
  // The extra byte is for the slash, so the path is built with at most one allocation.
  full.reserve(root_.size() + 1 + relativePath.size());
  full += root_;
  full += '/';
  full += relativePath;
  return gate_.allowsEntry(full, depth);
}

ExplorationEntryRules::Folder ExplorationEntryRules::folder(std::string_view name,
                                                            const struct statx& parent,
                                                            const struct statx& status,
                                                            int depth) const {
  // The first rule that matches names the outcome: node_modules at the depth limit is excluded,
  // not tooDeep, when dependencies are left out.
  if (excludeDependencies_ && (name == "node_modules" || name == "vendor")) return Folder::excluded;
  if (isPackageFolderName(name)) return Folder::package;
  // With a limit of 3, a folder at depth 2 goes on to the mount check and one at depth 3 stops
  // here.
  if (depth >= maxDepth_) return Folder::tooDeep;
  // A mount point is never opened: opening an automount point would mount it.
  if (crossesMount(parent, status)) return Folder::acrossMount;
  return Folder::entered;
}

}  // namespace quarvel
