#include "QuarvelSystem/RecoveryFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileSystem.h"

namespace quarvel {
namespace {

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The 36-character text form of a UUID: 8-4-4-4-12 hexadecimal digits.
bool isUuidText(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? text[i] != '-' : !isHexDigit(text[i])) return false;
  }
  return true;
}

bool sameEntry(const struct statx& a, const struct statx& b) {
  return a.stx_ino == b.stx_ino && a.stx_dev_major == b.stx_dev_major &&
         a.stx_dev_minor == b.stx_dev_minor;
}

// True only when the opened staging folder lists its receipt, a regular
// file, and nothing else.
bool holdsOnlyReceipt(int folder, std::string_view name, const struct statx& status) {
  auto opened = openAt(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!opened) return false;
  const auto openedStatus = statxOf(opened->get());
  if (!openedStatus || !sameEntry(*openedStatus, status)) return false;
  const int descriptor = opened->get();
  auto stream = DirectoryStream::open(std::move(*opened), *openedStatus);
  if (!stream) return false;
  bool receipt = false;
  for (;;) {
    auto next = stream->next();
    if (!next) return false;
    if (!*next) break;
    if ((*next)->name != RecoveryFolder::receiptName) return false;
    const auto receiptStatus = statxAt(descriptor, (*next)->name);
    if (!receiptStatus || !S_ISREG(receiptStatus->stx_mode)) return false;
    receipt = true;
  }
  return receipt;
}

}  // namespace

bool RecoveryFolder::hasName(std::string_view name) {
  return name.starts_with(prefix) && isUuidText(name.substr(prefix.size()));
}

std::optional<RecoveryFolder::Kind> RecoveryFolder::classify(int folder, std::string_view name,
                                                             const struct statx& status) {
  if (!hasName(name)) return std::nullopt;
  if (!S_ISDIR(status.stx_mode) || status.stx_uid != ::geteuid() || (status.stx_mode & 077) != 0) {
    return std::nullopt;
  }
  return holdsOnlyReceipt(folder, name, status) ? Kind::leftover : Kind::recovery;
}

std::optional<RecoveryFolder::Kind> RecoveryFolder::classify(int folder, std::string_view name) {
  if (!hasName(name)) return std::nullopt;
  const auto status = statxAt(folder, name);
  if (!status) return std::nullopt;
  return classify(folder, name, *status);
}

SystemResult<RecoveryFolder::Found> RecoveryFolder::find(int folder) {
  FileDescriptor duplicate(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (duplicate.get() < 0) return std::unexpected(errno);
  auto stream = DirectoryStream::open(std::move(duplicate));
  if (!stream) return std::unexpected(stream.error());
  Found found;
  for (;;) {
    auto next = stream->next();
    if (!next) return std::unexpected(next.error());
    if (!*next) break;
    const std::string_view name = (*next)->name;
    if (!hasName(name)) continue;
    const auto kind = classify(folder, name);
    if (!kind) continue;
    (*kind == Kind::recovery ? found.recovery : found.leftovers).emplace_back(name);
  }
  return found;
}

}  // namespace quarvel
