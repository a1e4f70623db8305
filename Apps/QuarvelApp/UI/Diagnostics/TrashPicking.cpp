/*
 * Decides which entries of an exploration can be ticked for the Trash and turns ticked names back
 * into entries. canSelect() is the gate, shownNames() lists what the current page offers,
 * entries() looks the chosen names up in the progress, and review() hands the result to the
 * engine. Nothing is stored here: the selection is the caller's set of names.
 */
#include "UI/Diagnostics/TrashPicking.h"

#include "QuarvelTrash/TrashDemoEngine.h"
#include "UI/Diagnostics/DiagnosticsBlock.h"
#include "UI/Diagnostics/ResultPaging.h"

namespace quarvel {

using diagnosticsBlock::qt;

bool TrashPicking::canSelect(bool scopeExists, bool busy, bool preparing,
                             const std::optional<FolderScanProgress>& progress) {
  // The check on progress must come before the ones that read through it.
  return scopeExists && !busy && !preparing && progress && progress->traversalFinished &&
         !progress->directoryLimit && progress->recoveryDirectories.empty();
}

bool TrashPicking::pickable(const std::string& name) {
  // Invalid bytes do not survive the round trip: a lone 0xFF becomes U+FFFD, which converts back
  // to three other bytes, so the comparison fails.
  return QString::fromStdString(name).toStdString() == name;
}

bool TrashPicking::pickable(const FolderSize& folder) {
  return folder.identity.has_value() && pickable(folder.path);
}

QSet<QString> TrashPicking::shownNames(const std::optional<FolderScanProgress>& progress,
                                       std::size_t directFilePage, bool busy) {
  QSet<QString> names;
  if (!progress) return names;
  for (const FolderSize& folder : progress->largestFolders) {
    if (pickable(folder)) names.insert(qt(folder.path));
  }
  if (progress->directFileCount < 1) return names;
  const DirectFilePaging paging =
      DirectFilePaging::of(progress->directFiles.size(), directFilePage, busy);
  for (std::size_t index = paging.first; index < paging.first + paging.count; ++index) {
    const std::string& name = progress->directFiles[index].path;
    if (pickable(name)) names.insert(qt(name));
  }
  return names;
}

std::optional<TrashPicking::Entries> TrashPicking::entries(const FolderScanProgress& progress,
                                                           const QSet<QString>& selected) {
  Entries picked;
  for (const FolderSize& folder : progress.largestFolders) {
    if (pickable(folder.path) && selected.contains(qt(folder.path))) {
      picked.folders.push_back(folder);
    }
  }
  for (const ImmediateFile& file : progress.directFiles) {
    if (pickable(file.path) && selected.contains(qt(file.path))) picked.files.push_back(file);
  }
  // A picked name without a listed entry makes the counts differ: 3 names with 2 matches give
  // nothing, rather than a review of fewer entries than were ticked.
  if (picked.folders.size() + picked.files.size() != static_cast<std::size_t>(selected.size())) {
    return std::nullopt;
  }
  return picked;
}

std::expected<TrashReviewPlan, TrashReviewFailure> TrashPicking::review(
    const TrashDemoScope& scope, const FileIdentity& rootIdentity,
    const std::vector<FolderSize>& folders, const std::vector<ImmediateFile>& files,
    const TrashAdvancedOptions& options) {
  auto plan = TrashDemoEngine::reviewSelection(scope, rootIdentity, folders, files, options);
  if (plan) return std::move(*plan);
  const std::string& root = scope.root;
  // Takes the last path component: "/a/b" gives "b". Without a slash, npos + 1 wraps to 0 and the
  // whole string is used.
  return std::unexpected(
      TrashReviewFailure::wrapping(plan.error(), root.substr(root.find_last_of('/') + 1)));
}

}  // namespace quarvel
