/*
 * Collects the staging folders lying directly in one folder, split into those that may still hold
 * an item and mere leftovers. The path form of find opens the folder and hands the descriptor to
 * the other form, which sorts a single listing; consider does the same for one name while a caller
 * walks the folder itself. Each path is stored first and then passed to the sightings. Results of
 * several folders are merged with add.
 */
#include "QuarvelTrash/StrandedMoves.h"

#include <fcntl.h>

#include <algorithm>

#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"
#include "QuarvelSystem/RecoveryFolder.h"
#include "QuarvelSystem/RecoveryFolderItems.h"
#include "QuarvelTrash/MoveRecovery.h"

namespace quarvel {
namespace {

}  // namespace

// Compares text only, so a path matches when it is spelled as it was stored, folder path and name
// joined; another spelling of the same folder does not.
bool StrandedMoves::names(std::string_view path) const {
  return std::ranges::find(recoveryFolders, path) != recoveryFolders.end() ||
         std::ranges::find(leftovers, path) != leftovers.end();
}

void StrandedMoves::add(const StrandedMoves& other) {
  // Two walks of one area may meet the same folder.
  const auto append = [](std::vector<std::string>& into, const std::vector<std::string>& from) {
    for (const auto& path : from) {
      if (std::ranges::find(into, path) == into.end()) into.push_back(path);
    }
  };
  append(recoveryFolders, other.recoveryFolders);
  append(leftovers, other.leftovers);
}

SystemResult<StrandedMoves> StrandedMoves::find(const std::string& folderPath) {
  auto folder = openNoLinks(folderPath, O_RDONLY | O_DIRECTORY);
  if (!folder) {
    // A folder that does not exist has nothing stranded in it. Any other errno is passed on,
    // because an empty result would let blocks() answer false for a folder nobody could read.
    if (folder.error() == ENOENT) return StrandedMoves{};
    return std::unexpected(folder.error());
  }
  return find(folder->get(), folderPath);
}

SystemResult<StrandedMoves> StrandedMoves::find(int folder, const std::string& folderPath) {
  const auto found = RecoveryFolder::find(folder);
  if (!found) return std::unexpected(found.error());
  StrandedMoves stranded;
  for (const auto& name : found->recovery) {
    stranded.recoveryFolders.push_back(childPath(folderPath, name));
    RecoverySightings::note(stranded.recoveryFolders.back());
    RecoveryFolderItems::note(folder, name, stranded.recoveryFolders.back());
  }
  for (const auto& name : found->leftovers) {
    stranded.leftovers.push_back(childPath(folderPath, name));
    RecoverySightings::note(stranded.leftovers.back());
  }
  return stranded;
}

// Appends without looking for a duplicate, unlike add: considering one name twice lists it twice.
void StrandedMoves::consider(int folder, const std::string& folderPath, std::string_view name) {
  const auto kind = RecoveryFolder::classify(folder, name);
  if (!kind) return;
  auto& into = *kind == RecoveryFolder::Kind::leftover ? leftovers : recoveryFolders;
  into.push_back(childPath(folderPath, name));
  RecoverySightings::note(into.back());
  // Only a folder that may hold an item has its contents noted as well, the same split find makes
  // between its two loops.
  if (*kind == RecoveryFolder::Kind::recovery) RecoveryFolderItems::note(folder, name, into.back());
}

}  // namespace quarvel
