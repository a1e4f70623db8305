/*
 * Decides whether a folder may serve as the root of a Codex project cleanup and returns its file
 * identity when it may. Checks on the path's text run first and touch no disk. The folder is then
 * opened once, and the later checks of owner, volume and Git layout go through that descriptor, so
 * they concern one folder even if its path is renamed meanwhile. A failed check gives a scope
 * refusal.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <ranges>

#include "QuarvelCodex/CodexInventory.h"
#include "QuarvelCodex/CodexProjectCleanup.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/LocalVolume.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {
namespace {

// The views point into the path's own text, so that text must outlive them. Empty pieces are
// dropped: "/a//b/" gives "a" and "b".
std::vector<std::string_view> pieces(std::string_view path) {
  std::vector<std::string_view> result;
  for (auto piece : path | std::views::split('/')) {
    if (!piece.empty()) result.emplace_back(piece.begin(), piece.end());
  }
  return result;
}

// The Trash folders other volumes keep for one user: ".Trash-<uid>".
bool isVolumeTrash(std::string_view piece) {
  constexpr std::string_view prefix = ".Trash-";
  // The bare prefix is refused here because all_of over no characters would be true.
  if (!piece.starts_with(prefix) || piece.size() == prefix.size()) return false;
  return std::ranges::all_of(piece.substr(prefix.size()),
                             [](char c) { return c >= '0' && c <= '9'; });
}

bool ownedWithoutSharedWrite(const struct stat& status) {
  // 022 covers the write bits of group and others: mode 0755 passes, 0775 does not.
  return status.st_uid == ::geteuid() && (status.st_mode & 022) == 0;
}

// Any entry by that name, a dangling link included.
bool exists(int directory, const char* name) {
  struct stat status;
  return ::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

std::vector<std::string> CodexProjectCleanup::protectedRoots(const std::string& home,
                                                             const Environment& environment) {
  const std::string base = withoutTrailingSlashes(home);
  std::vector<std::string> roots{base + "/.codex"};
  if (auto codex = CodexInventory::defaultRoot(home, environment)) {
    roots.push_back(withoutTrailingSlashes(*codex));
  }
  // The folder of the user's Trash, not only the files inside it.
  const std::string trash = PlatformLocations::forLinux(home, environment, ::geteuid()).trash;
  // A slash at index 0 would add an empty root, and structuralRootIdentity would then find every
  // absolute path to be inside it.
  if (const auto slash = trash.rfind('/'); slash != std::string::npos && slash > 0) {
    roots.push_back(trash.substr(0, slash));
  }
  return roots;
}

CodexCleanupResult<FileIdentity> CodexProjectCleanup::structuralRootIdentity(
    const std::string& path, const std::vector<std::string>& protectedRoots) {
  const auto scope = refuse(CodexCleanupFailure::scope);
  if (!path.starts_with('/')) return scope;
  const auto parts = pieces(path);
  // The prefix comparisons below work on text, which ".." could lead elsewhere.
  if (std::ranges::find(parts, "..") != parts.end()) return scope;
  if (std::ranges::any_of(path, [](char c) { return static_cast<unsigned char>(c) < 32; })) {
    return scope;
  }
  if (path == "/") return scope;
  for (const std::string& root : protectedRoots) {
    // The added slash keeps siblings apart: "/h/.codex-old" is not inside "/h/.codex".
    if (path == root || path.starts_with(root + "/")) return scope;
  }
  for (std::string_view part : parts) {
    if (std::ranges::find(protectedComponents, part) != protectedComponents.end() ||
        isVolumeTrash(part)) {
      return scope;
    }
  }

  auto folder = openNoLinks(path, O_RDONLY | O_DIRECTORY);
  if (!folder) return scope;
  auto status = statOf(folder->get());
  if (!status || !S_ISDIR(status->st_mode) || !ownedWithoutSharedWrite(*status)) return scope;
  auto local = isLocalVolume(folder->get());
  struct statvfs volume;
  // A failed query about the volume refuses just as a clear "not local" does.
  if (!local || !*local || ::fstatvfs(folder->get(), &volume) != 0 ||
      (volume.f_flag & ST_RDONLY) != 0) {
    return scope;
  }
  auto git = statAt(folder->get(), ".git");
  // Git gives linked worktrees a .git file instead of a folder, so they stop here.
  if (!git || !S_ISDIR(git->st_mode) || !ownedWithoutSharedWrite(*git)) return scope;
  auto gitFolder = openDirectoryAt(folder->get(), ".git");
  if (!gitFolder) return scope;
  // "worktrees" means other checkouts may depend on this repository.
  if (exists(gitFolder->get(), "worktrees") || exists(gitFolder->get(), "commondir") ||
      exists(folder->get(), ".codex")) {
    return scope;
  }
  if (path.find("/Mobile Documents/") != std::string::npos ||
      path.find("/CloudStorage/") != std::string::npos) {
    return scope;
  }
  return FileIdentity::of(*status);
}

}  // namespace quarvel
