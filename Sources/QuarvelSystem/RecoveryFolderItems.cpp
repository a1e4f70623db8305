/*
 * Finds what a staging folder holds beyond the app's own files and remembers the answer in a
 * process-wide map keyed by path. Finding it reads the disk; a later lookup consults only the map,
 * so a path has an answer there only once it was noted. One mutex guards every use of the map.
 */
#include "QuarvelSystem/RecoveryFolderItems.h"

#include <fcntl.h>

#include <map>
#include <mutex>

#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/RecoveryFolder.h"
#include "QuarvelSystem/WalkMount.h"

namespace quarvel {
namespace {

std::mutex itemsLock;
std::map<std::string, std::string, std::less<>>& items() {
  static std::map<std::string, std::string, std::less<>> byPath;
  return byPath;
}

}  // namespace

std::string RecoveryFolderItems::read(int folder, std::string_view name) {
  auto staging = openAt(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!staging) return {};
  const auto mount = WalkMount::of(staging->get());
  const auto names = RecoveryFolder::listing(staging->get());
  if (!mount || !names) return {};
  for (const auto& entry : *names) {
    // Something mounted there is never asked what it is: it is no file of ours.
    const auto status = mount->entry(staging->get(), entry);
    if (status && (mount->crosses(*status) || !RecoveryFolder::isOwnFile(entry, *status))) {
      return entry;
    }
  }
  return {};
}

std::string RecoveryFolderItems::note(int folder, std::string_view name, const std::string& path) {
  // Read before the lock is taken, so slow disk work never holds up a lookup. An empty result is
  // stored too and replaces an earlier name.
  std::string item = read(folder, name);
  const std::lock_guard lock(itemsLock);
  items()[path] = item;
  return item;
}

std::string RecoveryFolderItems::of(const std::string& path) {
  const std::lock_guard lock(itemsLock);
  const auto found = items().find(path);
  return found == items().end() ? std::string() : found->second;
}

void RecoveryFolderItems::clear() {
  const std::lock_guard lock(itemsLock);
  items().clear();
}

}  // namespace quarvel
