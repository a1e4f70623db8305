#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "QuarvelBackup/BackupEngine.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"
#include "QuarvelSystem/Sha256Digest.h"

// The file primitives of the backup engine: exclusive writing, link targets,
// hashing and extended attributes.

namespace quarvel {
namespace {

// A call of the seam, again as long as a signal interrupts it.
template <typename Call>
auto uninterrupted(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

// Removes the file `write` made, and only that one: the name must still
// lead to the file behind the descriptor.
void removeCreated(int parent, std::string_view name, int file) {
  const auto made = statOf(file);
  const auto named = statAt(parent, name);
  if (made && named && made->st_dev == named->st_dev && made->st_ino == named->st_ino) {
    ::unlinkat(parent, std::string(name).c_str(), 0);
  }
}

}  // namespace

std::expected<void, BackupError> BackupEngine::write(std::string_view bytes, int parent,
                                                     std::string_view name,
                                                     const FileSafetyCalls& calls) {
  // openAt refuses a name that would reach into another folder.
  auto file = openAt(parent, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (!file) return std::unexpected(BackupError::io);
  const auto failed = [&] {
    removeCreated(parent, name, file->get());
    return std::unexpected(BackupError::io);
  };
  while (!bytes.empty()) {
    const ssize_t written =
        uninterrupted([&] { return calls.write(file->get(), bytes.data(), bytes.size()); });
    if (written <= 0) return failed();
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  // The file's bytes, then its name in the folder.
  if (uninterrupted([&] { return calls.fsync(file->get()); }) != 0) return failed();
  if (uninterrupted([&] { return calls.fsync(parent); }) != 0) return failed();
  return {};
}

std::expected<std::string, BackupError> BackupEngine::linkText(int parent, std::string_view name,
                                                               const FileSafetyCalls& calls) {
  // The link itself, as an O_PATH descriptor: its target is read with an
  // empty name, so the name never travels through another folder.
  const auto link = openEntryItself(parent, name);
  if (!link) return std::unexpected(BackupError::unsupported);
  // One byte more than the longest accepted target, so that a longer one is
  // seen filling the buffer instead of being cut short.
  std::string target(longestLinkText + 1, '\0');
  const ssize_t length = calls.readlinkat(link->get(), "", target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) > longestLinkText) {
    return std::unexpected(BackupError::unsupported);
  }
  target.resize(static_cast<std::size_t>(length));
  if (!isValidUtf8(target)) return std::unexpected(BackupError::unsupported);
  return target;
}

std::expected<std::string, BackupError> BackupEngine::hashFile(
    int descriptor, const BackupCancellation& cancellation, const FileSafetyCalls& calls) {
  Sha256Digest digest;
  const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(chunkSize);
  while (true) {
    if (auto running = cancellation.check(); !running) return std::unexpected(running.error());
    const ssize_t count = calls.read(descriptor, buffer.get(), chunkSize);
    if (count < 0) return std::unexpected(BackupError::io);
    if (count == 0) break;
    digest.update(buffer.get(), static_cast<std::size_t>(count));
  }
  return digest.finish();
}

std::expected<std::vector<std::string>, BackupError> BackupEngine::attributeNames(
    int descriptor, BackupError refusal, const FileSafetyCalls& calls) {
  const ssize_t listSize = calls.flistxattr(descriptor, nullptr, 0);
  if (listSize < 0 || static_cast<std::size_t>(listSize) > longestAttributeList) {
    return std::unexpected(refusal);
  }
  std::vector<std::string> names;
  if (listSize == 0) return names;
  std::string list(static_cast<std::size_t>(listSize), '\0');
  if (calls.flistxattr(descriptor, list.data(), list.size()) != listSize) {
    return std::unexpected(BackupError::changed);
  }
  std::string_view rest(list);
  while (!rest.empty()) {
    const auto end = std::min(rest.find('\0'), rest.size());
    if (end > 0) names.emplace_back(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return names;
}

std::expected<BackupEngine::AttributeDigests, BackupError> BackupEngine::copyAttributes(
    int source, int destination, const FileSafetyCalls& calls) {
  const auto names = attributeNames(source, BackupError::unsupported, calls);
  if (!names) return std::unexpected(names.error());
  AttributeDigests digests;
  std::size_t total = 0;
  std::string value;
  std::string readBack;
  for (const std::string& name : *names) {
    if (!isValidUtf8(name) || digests.size() >= mostAttributes) {
      return std::unexpected(BackupError::unsupported);
    }

    const ssize_t size = calls.fgetxattr(source, name.c_str(), nullptr, 0);
    if (size < 0 || static_cast<std::size_t>(size) > largestAttribute) {
      return std::unexpected(BackupError::unsupported);
    }
    total += static_cast<std::size_t>(size);
    if (total > largestAttributeTotal) return std::unexpected(BackupError::unsupported);

    value.assign(static_cast<std::size_t>(size), '\0');
    if (calls.fgetxattr(source, name.c_str(), value.data(), value.size()) != size) {
      return std::unexpected(BackupError::unsupported);
    }
    if (calls.fsetxattr(destination, name.c_str(), value.data(), value.size(), 0) != 0) {
      return std::unexpected(BackupError::unsupported);
    }
    // One byte of room beyond the value, so that a longer one reads back as
    // a different length rather than a failure.
    readBack.assign(value.size() + 1, '\0');
    const ssize_t copied =
        calls.fgetxattr(destination, name.c_str(), readBack.data(), readBack.size());
    if (copied != size || std::string_view(readBack).substr(0, value.size()) != value) {
      return std::unexpected(BackupError::changed);
    }
    digests[name] = Sha256Digest::of(value);
  }
  return digests;
}

}  // namespace quarvel
