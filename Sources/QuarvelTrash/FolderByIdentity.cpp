#include "QuarvelTrash/FolderByIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <deque>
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
  std::size_t level = 0;
};

}  // namespace

std::optional<std::string> FolderByIdentity::find(const std::string& start,
                                                  const std::optional<FileIdentity>& identity,
                                                  std::string_view name, Limits limits) {
  auto root = openNoLinks(start, O_RDONLY | O_DIRECTORY);
  if (!root) return std::nullopt;
  const auto mount = WalkMount::of(root->get());
  if (!mount) return std::nullopt;
  const struct statx& rootStatus = mount->folder();
  const auto wanted = [&](std::string_view entryName, const struct statx& status) {
    return identity ? FileIdentity::of(status) == *identity : entryName == name;
  };

  std::size_t stated = 0;
  std::deque<Pending> pending;
  pending.push_back({withoutTrailingSlashes(start), rootStatus, 0});
  FileDescriptor first = std::move(*root);
  while (!pending.empty() && stated < limits.entries) {
    Pending folder = std::move(pending.front());
    pending.pop_front();
    FileDescriptor opened = first ? std::move(first) : FileDescriptor();
    if (!opened) {
      auto reopened = openNoLinks(folder.path, O_RDONLY | O_DIRECTORY);
      if (!reopened) continue;
      // Still the folder that was stated, and still on the start's mount.
      const auto now = statxOf(reopened->get());
      if (!now || now->stx_ino != folder.status.stx_ino || mount->crosses(*now)) {
        continue;
      }
      opened = std::move(*reopened);
    }
    auto stream = DirectoryStream::open(std::move(opened));
    if (!stream) continue;
    while (stated < limits.entries) {
      auto entry = stream->next();
      if (!entry || !*entry) break;
      ++stated;
      const auto read = mount->entry(stream->descriptor(), (*entry)->name);
      if (!read) continue;
      const struct statx& status = *read;
      if (!S_ISDIR(status.stx_mode) || mount->crosses(status)) continue;
      const std::string path = joined(folder.path, (*entry)->name);
      if (wanted((*entry)->name, status)) return path;
      if (folder.level + 1 < limits.levels) pending.push_back({path, status, folder.level + 1});
    }
  }
  return std::nullopt;
}

std::string FolderByIdentity::nearestExisting(const std::string& path) {
  std::string current = withoutTrailingSlashes(path);
  while (current.size() > 1) {
    if (openNoLinks(current, O_RDONLY | O_DIRECTORY)) return current;
    const auto slash = current.rfind('/');
    if (slash == std::string::npos) break;
    current = slash == 0 ? std::string("/") : current.substr(0, slash);
  }
  return "/";
}

}  // namespace quarvel
