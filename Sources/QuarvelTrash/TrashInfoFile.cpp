/*
 * Builds and writes the text that describes a trashed entry, and clears away what an interrupted
 * move left behind. The clean-up knows a finished info file by its content: it has `text` encode
 * the path again and asks for that exact line and the move's line, so a change to the format
 * changes what can be recognised. `removeOrphans` offers the candidate Trash folders to `removeIn`
 * one by one, and a folder that fails a check is passed over without an error.
 */
#include "QuarvelTrash/TrashInfoFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "QuarvelSystem/DurableFile.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"
#include "QuarvelSystem/RecoveryFolder.h"
#include "QuarvelSystem/SmallFileRead.h"

namespace quarvel {
namespace {

constexpr std::size_t infoLimit = 65'536;

// Only a whole line counts: "Path=/a" is not found in "Path=/a/b". A last line without a newline
// is still compared.
bool hasLine(const std::string& text, std::string_view line) {
  for (std::size_t at = 0; at < text.size();) {
    auto end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (std::string_view(text).substr(at, end - at) == line) return true;
    at = end + 1;
  }
  return false;
}

// The "Path=" line the mover writes for `path`.
std::string pathLine(const std::string& path) {
  // The date and the id do not affect this line, so they can stay empty. A newline inside the path
  // is encoded as %0A, so the first raw one after "Path=" ends the line.
  const std::string info = TrashInfoFile::text(path, "", "");
  const auto start = info.find("Path=");
  return info.substr(start, info.find('\n', start) - start);
}

// In the Trash folder at `trashPath`: the orphan info files of the move.
void removeIn(const std::string& trashPath, const struct statx& staging, const std::string& moveId,
              const std::string& line) {
  auto trash = openNoLinks(trashPath, O_RDONLY | O_DIRECTORY);
  if (!trash) return;
  const auto status = statxOf(trash->get());
  // The mover puts entries in the Trash by rename, which cannot cross mounts, so a Trash on
  // another mount than the staging folder is left alone.
  if (!status || !S_ISDIR(status->stx_mode) || status->stx_uid != ::geteuid() ||
      (status->stx_mode & 022) != 0 || !sameMount(*status, staging)) {
    return;
  }
  auto info = openDirectoryAt(trash->get(), "info");
  auto files = openDirectoryAt(trash->get(), "files");
  if (!info || !files) return;
  const int infoFolder = info->get();
  const auto names = RecoveryFolder::listing(infoFolder);
  if (!names) return;
  const std::string moveLine = std::string(TrashInfoFile::moveKey) + moveId;
  const std::string writing = std::string(DurableFile::stagingPrefix) + moveId;
  bool removed = false;
  for (const auto& name : *names) {
    // A write cut short may hold only part of its text, so this file is known by its name alone
    // and must be a regular file within the size limit.
    if (name == writing) {
      const auto entry = statxAt(infoFolder, name);
      if (entry && S_ISREG(entry->stx_mode) && entry->stx_size <= infoLimit) {
        removed |= ::unlinkat(infoFolder, name.c_str(), 0) == 0;
      }
      continue;
    }
    const std::string_view view = name;
    if (!view.ends_with(TrashInfoFile::suffix) || view.size() == TrashInfoFile::suffix.size()) {
      continue;
    }
    const auto text = readSmallFile(infoFolder, name, infoLimit);
    if (!text || !hasLine(*text, moveLine) || !hasLine(*text, line)) continue;
    const auto entry = view.substr(0, view.size() - TrashInfoFile::suffix.size());
    // Only ENOENT shows that the entry never arrived: for "report.trashinfo" that is "report"
    // missing from files/. After any other error the info file stays, since removing it could
    // leave a trashed entry that nothing describes.
    const auto present = statAt(files->get(), entry);
    if (present || present.error() != ENOENT) continue;
    removed |= ::unlinkat(infoFolder, name.c_str(), 0) == 0;
  }
  // One flush covers all the removals above.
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
    path = childPath(path, piece);
    auto folder = openNoLinks(path, O_RDONLY | O_DIRECTORY);
    if (!folder) return std::nullopt;
    const auto status = statxOf(folder->get());
    if (!status) return std::nullopt;
    // Leaving the mount forgets the top found so far, and entering it again sets a new one. With
    // the staging folder in /mnt/usb/work and a volume mounted at /mnt/usb, "/" and "/mnt" give
    // none, "/mnt/usb" becomes the top and "work" leaves it unchanged.
    if (!sameMount(*status, staging)) {
      top.reset();
    } else if (!top) {
      top = path;
    }
  }
  return top;
}

}  // namespace

std::string TrashInfoFile::text(std::string_view originalPath, std::string_view deletionDate,
                                std::string_view moveId) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string text = "[Trash Info]\nPath=";
  for (const char byte : originalPath) {
    // A plain char may be negative for bytes above 0x7F, which would spoil the ranges and the
    // table index below. A space (0x20) becomes "%20", and the bytes C3 A9 become "%C3%A9".
    const auto value = static_cast<unsigned char>(byte);
    const bool plain = (value >= 'a' && value <= 'z') || (value >= 'A' && value <= 'Z') ||
                       (value >= '0' && value <= '9') || value == '-' || value == '.' ||
                       value == '_' || value == '~' || value == '/';
    if (plain) {
      text += byte;
    } else {
      text += '%';
      text += hex[value >> 4];
      text += hex[value & 0xF];
    }
  }
  text.append("\nDeletionDate=").append(deletionDate).append("\n");
  if (!moveId.empty()) text.append(moveKey).append(moveId).append("\n");
  return text;
}

SystemResult<void> TrashInfoFile::write(int infoFolder, std::string_view infoName,
                                        std::string_view text, std::string_view moveId) {
  // The move's id goes along to name the hidden file, which `removeIn` looks for after an
  // interruption.
  return DurableFile::create(infoFolder, infoName, text, 0600, FileSafetyCalls::system(), moveId);
}

void TrashInfoFile::removeOrphans(const std::string& moveId, const std::string& originalPath,
                                  const std::string& homeTrash, const std::string& stagingParent,
                                  const struct statx& staging) {
  // Without an id nothing would tie a file to one move, and the hidden file's name would shrink to
  // the bare prefix.
  if (moveId.empty()) return;
  const std::string line = pathLine(originalPath);
  if (!homeTrash.empty()) removeIn(withoutTrailingSlashes(homeTrash), staging, moveId, line);
  // Both forms are searched because the mover falls back from the first to the second. For user
  // 1000 and top "/mnt/usb" they are "/mnt/usb/.Trash/1000" and "/mnt/usb/.Trash-1000".
  if (const auto top = mountTop(stagingParent, staging)) {
    const std::string uid = std::to_string(::geteuid());
    removeIn(childPath(*top, ".Trash/" + uid), staging, moveId, line);
    removeIn(childPath(*top, ".Trash-" + uid), staging, moveId, line);
  }
}

}  // namespace quarvel
