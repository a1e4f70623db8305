/*
 * Finds folders below a starting path by file identity or by name, and gives their paths. Both
 * searches hand walkFolders a function that tests each folder met and ends the walk by answering
 * true. Folders still to be listed wait as paths with their status, not as open descriptors, so
 * each is reopened and compared before it is listed. The search for the nearest existing folder
 * does not walk; it climbs from a path towards the root.
 */
#include "QuarvelTrash/FolderByIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <deque>
#include <functional>
#include <utility>

#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"
#include "QuarvelSystem/WalkMount.h"

namespace quarvel {
namespace {

std::string joined(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  return path.append(name);
}

struct Pending {
  std::string path;
  struct statx status {};
  // Steps below the start, which is itself level 0.
  std::size_t level = 0;
};

// Walks the folders below `start` breadth first within `limits`, handing
// each folder met (its path, name and status) to `met` until it answers
// true.
void walkFolders(
    const std::string& start, FolderByIdentity::Limits limits,
    const std::function<bool(const std::string&, std::string_view, const struct statx&)>& met) {
  auto root = openNoLinks(start, O_RDONLY | O_DIRECTORY);
  if (!root) return;
  const auto mount = WalkMount::of(root->get());
  if (!mount) return;
  const struct statx& rootStatus = mount->folder();

  // Counts entries of every kind over the whole walk, including files and entries whose status
  // cannot be read.
  std::size_t stated = 0;
  std::deque<Pending> pending;
  pending.push_back({withoutTrailingSlashes(start), rootStatus, 0});
  FileDescriptor first = std::move(*root);
  while (!pending.empty() && stated < limits.entries) {
    Pending folder = std::move(pending.front());
    pending.pop_front();
    // The first round uses the descriptor the mount was read from; later rounds have none and must
    // reopen by path.
    FileDescriptor opened = first ? std::move(first) : FileDescriptor();
    if (!opened) {
      auto reopened = openNoLinks(folder.path, O_RDONLY | O_DIRECTORY);
      if (!reopened) continue;
      // Still the folder that was stated, and still on the start's mount.
      const auto now = statxOf(reopened->get());
      // Another folder may have taken the path, or a mount covered it, while it waited in the
      // queue.
      if (!now || now->stx_ino != folder.status.stx_ino || mount->crosses(*now)) {
        continue;
      }
      opened = std::move(*reopened);
    }
    auto stream = DirectoryStream::open(std::move(opened));
    if (!stream) continue;
    while (stated < limits.entries) {
      auto entry = stream->next();
      // An error and the end of the listing both finish this folder only; the walk goes on with
      // the next one pending.
      if (!entry || !*entry) break;
      ++stated;
      const auto read = mount->entry(stream->descriptor(), (*entry)->name);
      if (!read) continue;
      const struct statx& status = *read;
      if (!S_ISDIR(status.stx_mode) || mount->crosses(status)) continue;
      std::string path = joined(folder.path, (*entry)->name);
      if (met(path, (*entry)->name, status)) return;
      // With 2 levels, the start's children are queued (0 + 1 < 2). Their own children are met but
      // not queued, since 1 + 1 is not below 2.
      if (folder.level + 1 < limits.levels) {
        pending.push_back({std::move(path), status, folder.level + 1});
      }
    }
  }
}

}  // namespace

std::optional<std::string> FolderByIdentity::find(const std::string& start,
                                                  const std::optional<FileIdentity>& identity,
                                                  std::string_view name, Limits limits) {
  std::optional<std::string> found;
  walkFolders(start, limits,
              [&](const std::string& path, std::string_view entryName, const struct statx& status) {
                // The name counts only when no identity is given.
                if (identity ? FileIdentity::of(status) != *identity : entryName != name) {
                  return false;
                }
                found = path;
                return true;
              });
  return found;
}

std::vector<std::optional<std::string>> FolderByIdentity::findEach(
    const std::string& start, const std::vector<FileIdentity>& identities, Limits limits) {
  std::vector<std::optional<std::string>> found(identities.size());
  std::size_t left = identities.size();
  if (left == 0) return found;
  walkFolders(start, limits,
              [&](const std::string& path, std::string_view, const struct statx& status) {
                const FileIdentity identity = FileIdentity::of(status);
                for (std::size_t index = 0; index < identities.size(); ++index) {
                  // No break follows, so an identity listed twice gets the path in both places and
                  // lowers `left` twice. The first path met is kept.
                  if (!found[index] && identities[index] == identity) {
                    found[index] = path;
                    --left;
                  }
                }
                return left == 0;
              });
  return found;
}

std::string FolderByIdentity::nearestExisting(const std::string& path) {
  std::string current = withoutTrailingSlashes(path);
  // For "/a/b/c" where only "/a" can be opened, this tries "/a/b/c", "/a/b" and "/a". A file, or a
  // folder that cannot be opened, is passed over like a missing one.
  while (current.size() > 1) {
    if (openNoLinks(current, O_RDONLY | O_DIRECTORY)) return current;
    const auto slash = current.rfind('/');
    // A relative path runs out of slashes here and also ends at the root, which is returned
    // without being opened.
    if (slash == std::string::npos) break;
    current = slash == 0 ? std::string("/") : current.substr(0, slash);
  }
  return "/";
}

}  // namespace quarvel
