#include "QuarvelTrash/StrandedMoves.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"
#include "QuarvelSystem/RecoveryFolder.h"
#include "QuarvelSystem/SmallFileRead.h"
#include "QuarvelTrash/TrashMover.h"

namespace quarvel {
namespace {

constexpr std::size_t receiptLimit = 65'536;
constexpr std::size_t infoLimit = 65'536;
constexpr std::string_view infoSuffix = ".trashinfo";

std::string joined(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// The original path the receipt in the staging folder records, if readable.
std::optional<std::string> originalPath(int staging) {
  const auto text = readSmallFile(staging, RecoveryFolder::receiptName, receiptLimit);
  if (!text) return std::nullopt;
  const auto receipt = nlohmann::json::parse(*text, nullptr, false);
  if (!receipt.is_object()) return std::nullopt;
  const auto parent = receipt.find("originalParent");
  const auto name = receipt.find("originalName");
  if (parent == receipt.end() || name == receipt.end() || !parent->is_string() ||
      !name->is_string()) {
    return std::nullopt;
  }
  const auto& folder = parent->get_ref<const std::string&>();
  const auto& item = name->get_ref<const std::string&>();
  if (!folder.starts_with('/') || item.empty() || item.find('/') != std::string::npos) {
    return std::nullopt;
  }
  return joined(folder, item);
}

// The "Path=" line the mover writes for `path`.
std::string pathLine(const std::string& path) {
  const std::string info = TrashMover::infoText(path, "");
  const auto start = info.find("Path=");
  return info.substr(start, info.find('\n', start) - start);
}

bool describes(const std::string& info, const std::string& line) {
  for (std::size_t at = 0; at < info.size();) {
    auto end = info.find('\n', at);
    if (end == std::string::npos) end = info.size();
    if (std::string_view(info).substr(at, end - at) == line) return true;
    at = end + 1;
  }
  return false;
}

// Removes, in the Trash folder at `trashPath`, every info file whose path
// line is `line` and whose files/ entry does not exist.
void removeUnrestorable(const std::string& trashPath, const struct statx& staging,
                        const std::string& line) {
  auto trash = openNoLinks(trashPath, O_RDONLY | O_DIRECTORY);
  if (!trash) return;
  const auto status = statxOf(trash->get());
  if (!status || !S_ISDIR(status->stx_mode) || status->stx_uid != ::geteuid() ||
      (status->stx_mode & 022) != 0 || !sameMount(*status, staging)) {
    return;
  }
  auto info = openDirectoryAt(trash->get(), "info");
  auto files = openDirectoryAt(trash->get(), "files");
  if (!info || !files) return;
  const int infoFolder = info->get();
  FileDescriptor listed(::fcntl(infoFolder, F_DUPFD_CLOEXEC, 0));
  if (listed.get() < 0) return;
  auto stream = DirectoryStream::open(std::move(listed));
  if (!stream) return;
  std::vector<std::string> stranded;
  for (;;) {
    auto next = stream->next();
    if (!next || !*next) break;
    const std::string_view name = (*next)->name;
    if (!name.ends_with(infoSuffix) || name.size() == infoSuffix.size()) continue;
    const auto entry = name.substr(0, name.size() - infoSuffix.size());
    const auto text = readSmallFile(infoFolder, name, infoLimit);
    if (!text || !describes(*text, line)) continue;
    const auto present = statAt(files->get(), entry);
    if (present || present.error() != ENOENT) continue;
    stranded.emplace_back(name);
  }
  bool removed = false;
  for (const auto& name : stranded) removed |= ::unlinkat(infoFolder, name.c_str(), 0) == 0;
  if (removed) ::fsync(infoFolder);
}

// The top folder of the mount that holds the folder at `folderPath`.
std::optional<std::string> mountTop(const std::string& folderPath, const struct statx& staging) {
  const auto pieces = walkablePathPieces(folderPath);
  if (!pieces) return std::nullopt;
  std::optional<std::string> top;
  std::string path = "/";
  auto root = openNoLinks(path, O_RDONLY | O_DIRECTORY);
  if (!root) return std::nullopt;
  if (const auto status = statxOf(root->get()); status && sameMount(*status, staging)) top = path;
  for (const auto piece : *pieces) {
    path = joined(path, piece);
    auto folder = openNoLinks(path, O_RDONLY | O_DIRECTORY);
    if (!folder) return std::nullopt;
    const auto status = statxOf(folder->get());
    if (!status) return std::nullopt;
    if (!sameMount(*status, staging)) {
      top.reset();
    } else if (!top) {
      top = path;
    }
  }
  return top;
}

void removeUnrestorableInfo(int folder, const std::string& folderPath, std::string_view name,
                            const std::string& homeTrash) {
  auto staging = openAt(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!staging) return;
  const auto status = statxOf(staging->get());
  const auto original = originalPath(staging->get());
  if (!status || !original) return;
  const std::string line = pathLine(*original);
  if (!homeTrash.empty()) removeUnrestorable(withoutTrailingSlashes(homeTrash), *status, line);
  if (const auto top = mountTop(folderPath, *status)) {
    const std::string uid = std::to_string(::geteuid());
    removeUnrestorable(joined(*top, ".Trash/" + uid), *status, line);
    removeUnrestorable(joined(*top, ".Trash-" + uid), *status, line);
  }
}

}  // namespace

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

SystemResult<StrandedMoves> StrandedMoves::find(const std::string& folderPath,
                                                const std::string& homeTrash) {
  auto folder = openNoLinks(folderPath, O_RDONLY | O_DIRECTORY);
  if (!folder) {
    if (folder.error() == ENOENT) return StrandedMoves{};
    return std::unexpected(folder.error());
  }
  return find(folder->get(), folderPath, homeTrash);
}

SystemResult<StrandedMoves> StrandedMoves::find(int folder, const std::string& folderPath,
                                                const std::string& homeTrash) {
  const auto found = RecoveryFolder::find(folder);
  if (!found) return std::unexpected(found.error());
  StrandedMoves stranded;
  for (const auto& name : found->recovery) stranded.recovered(folder, folderPath, name, homeTrash);
  for (const auto& name : found->leftovers) stranded.leftovers.push_back(joined(folderPath, name));
  return stranded;
}

void StrandedMoves::consider(int folder, const std::string& folderPath, std::string_view name,
                             const std::string& homeTrash) {
  const auto kind = RecoveryFolder::classify(folder, name);
  if (!kind) return;
  if (*kind == RecoveryFolder::Kind::leftover) {
    leftovers.push_back(joined(folderPath, name));
  } else {
    recovered(folder, folderPath, name, homeTrash);
  }
}

void StrandedMoves::recovered(int folder, const std::string& folderPath, std::string_view name,
                              const std::string& homeTrash) {
  removeUnrestorableInfo(folder, folderPath, name, homeTrash);
  recoveryFolders.push_back(joined(folderPath, name));
}

}  // namespace quarvel
