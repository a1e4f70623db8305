/*
 * Recognises the app's staging folders by name, owner and mode, and sorts them into leftovers,
 * which hold only the app's own small files, and recovery folders, which may hold something of the
 * user's. find() filters a folder's entries by name and passes each match to classify(), which
 * looks at its status and then inside it. A doubt about the contents counts as recovery, so only a
 * complete listing of known files makes a leftover.
 */
#include "QuarvelSystem/RecoveryFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/WalkMount.h"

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
    // At the four hyphen positions only a hyphen will do, and at the other 32 only a hex digit.
    if (hyphen ? text[i] != '-' : !isHexDigit(text[i])) return false;
  }
  return true;
}

// True only when the opened staging folder lists nothing but the app's own
// files: nothing of the user's can be in it.
// Something mounted in it is not one of the app's files, and is never asked
// what it is.
bool holdsNothingOfTheUser(int folder, std::string_view name, const struct statx& status) {
  auto opened = openAt(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!opened) return false;
  const auto mount = WalkMount::of(opened->get());
  // The name is opened after its status was taken, so the opened folder is compared with that
  // status in case the name now leads elsewhere.
  if (!mount || !RecoveryFolder::sameFolder(status, mount->folder())) return false;
  // The number is kept because the stream takes over the descriptor on the next line, and entries
  // are still looked up relative to it.
  const int descriptor = opened->get();
  auto stream = DirectoryStream::open(std::move(*opened), mount->folder());
  if (!stream) return false;
  for (;;) {
    auto next = stream->next();
    // A read error is not the end of the listing: unseen entries might be the user's, so the
    // answer is false. An empty folder reaches the end at once and gives true.
    if (!next) return false;
    if (!*next) return true;
    const auto entry = mount->entry(descriptor, (*next)->name);
    if (!entry || mount->crosses(*entry) || !RecoveryFolder::isOwnFile((*next)->name, *entry)) {
      return false;
    }
  }
}

}  // namespace

bool RecoveryFolder::hasName(std::string_view name) {
  return name.starts_with(prefix) && isUuidText(name.substr(prefix.size()));
}

// The result is a view into the given name and is valid only as long as that text; a name of
// another form gives an empty view.
std::string_view RecoveryFolder::idOf(std::string_view name) {
  return hasName(name) ? name.substr(prefix.size()) : std::string_view();
}

// The mask 077 covers all group and other bits, so 0700 passes and 0750, which leaves 050, does
// not.
bool RecoveryFolder::isPrivateFolder(mode_t mode, uid_t owner) {
  return S_ISDIR(mode) && owner == ::geteuid() && (mode & 077) == 0;
}

// The same device and inode are not enough: both statuses must also show a private folder, so a
// mode or owner changed in between counts as a mismatch.
bool RecoveryFolder::sameFolder(const struct statx& classified, const struct statx& opened) {
  return opened.stx_ino == classified.stx_ino && opened.stx_dev_major == classified.stx_dev_major &&
         opened.stx_dev_minor == classified.stx_dev_minor &&
         isPrivateFolder(opened.stx_mode, opened.stx_uid) &&
         isPrivateFolder(classified.stx_mode, classified.stx_uid);
}

bool RecoveryFolder::isOwnFile(std::string_view name, const struct statx& status) {
  if (!S_ISREG(status.stx_mode) || status.stx_size > leftoverFileLimit) return false;
  // The bare writing prefix is refused; at least one more character must follow it.
  return name == receiptName ||
         (name.starts_with(writingPrefix) && name.size() > writingPrefix.size());
}

SystemResult<std::vector<std::string>> RecoveryFolder::listing(int folder) {
  // Opening "." anew gives this listing its own read position, so it starts at the beginning and
  // leaves the caller's descriptor where it was.
  FileDescriptor opened(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (opened.get() < 0) return std::unexpected(errno);
  auto stream = DirectoryStream::open(std::move(opened));
  if (!stream) return std::unexpected(stream.error());
  std::vector<std::string> names;
  for (;;) {
    auto next = stream->next();
    // Names read before an error are dropped, so a caller never takes a partial listing for a
    // whole one.
    if (!next) return std::unexpected(next.error());
    if (!*next) return names;
    names.emplace_back((*next)->name);
  }
}

std::optional<RecoveryFolder::Kind> RecoveryFolder::classify(int folder, std::string_view name,
                                                             const struct statx& status) {
  if (!hasName(name)) return std::nullopt;
  if (!isPrivateFolder(status.stx_mode, status.stx_uid)) return std::nullopt;
  // A false answer also covers a folder that couldn't be opened or read, which is therefore kept
  // as recovery.
  return holdsNothingOfTheUser(folder, name, status) ? Kind::leftover : Kind::recovery;
}

std::optional<RecoveryFolder::Kind> RecoveryFolder::classify(int folder, std::string_view name) {
  if (!hasName(name)) return std::nullopt;
  // Something mounted under such a name is no staging folder of ours.
  const auto mount = WalkMount::of(folder);
  if (!mount) return std::nullopt;
  const auto status = mount->entry(folder, name);
  // The mount test comes before the folder is opened for a look inside.
  if (!status || mount->crosses(*status)) return std::nullopt;
  return classify(folder, name, *status);
}

SystemResult<RecoveryFolder::Found> RecoveryFolder::find(int folder) {
  // The stream takes ownership of what it is given, so it gets a duplicate and the caller keeps
  // its own descriptor.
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
    // An entry that can't be classified is left out of both lists and doesn't end the search.
    if (!kind) continue;
    (*kind == Kind::recovery ? found.recovery : found.leftovers).emplace_back(name);
  }
  return found;
}

}  // namespace quarvel
