#include "QuarvelHistory/FileHistoryPersistence.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "QuarvelCore/Uuid.h"
#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {
namespace {

constexpr std::string_view stagingPrefix = ".history-";
constexpr std::string_view stagingSuffix = ".tmp";
constexpr std::size_t chunkBytes = 4096;

const auto storeFailure = std::unexpected(HistoryError::fileWriteUnknown);

bool isPrivateToUser(const struct stat& status) {
  return status.st_uid == ::getuid() && (status.st_mode & 077) == 0;
}

// The history folder, made first when asked (only the last component). No
// value when it does not exist and was not to be made.
std::expected<std::optional<FileDescriptor>, HistoryError> openFolder(const std::string& path,
                                                                      bool create) {
  if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return storeFailure;
  FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
  if (!folder) {
    if (!create && errno == ENOENT) return std::optional<FileDescriptor>();
    return storeFailure;  // a link in place of the folder included
  }
  const auto status = statOf(folder.get());
  if (!status || !isPrivateToUser(*status)) return storeFailure;
  return std::optional<FileDescriptor>(std::move(folder));
}

enum class StagingCleanup { complete, folderTooLarge };

// Unlinks the staging leftovers of interrupted writes among the folder's first
// entries. folderTooLarge when the folder holds more entries than are examined.
std::expected<StagingCleanup, HistoryError> removeStagingFiles(int folder) {
  FileDescriptor duplicate(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (!duplicate) return storeFailure;
  // The duplicate shares the folder's read position; start from the top.
  if (::lseek(duplicate.get(), 0, SEEK_SET) != 0) return storeFailure;
  auto stream = DirectoryStream::open(std::move(duplicate));
  if (!stream) return storeFailure;
  // The stream leaves out "." and "..", which count towards the limit.
  std::size_t examined = 2;
  while (true) {
    auto entry = stream->next();
    if (!entry) return storeFailure;
    if (!entry->has_value()) return StagingCleanup::complete;
    if (++examined > FileHistoryPersistence::maximumFolderEntries) {
      return StagingCleanup::folderTooLarge;
    }
    const std::string name((*entry)->name);
    if (!FileHistoryPersistence::isStagingName(name)) continue;
    if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) return storeFailure;
  }
}

std::expected<std::string, HistoryError> readAll(int file) {
  std::string bytes;
  char buffer[chunkBytes];
  while (true) {
    const ssize_t count = ::read(file, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return storeFailure;
    if (count == 0) return bytes;
    // The file may have grown since its size was checked.
    if (bytes.size() + static_cast<std::size_t>(count) > FileHistoryPersistence::maximumBytes) {
      return storeFailure;
    }
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
}

}  // namespace

bool FileHistoryPersistence::isStagingName(std::string_view name) {
  constexpr std::size_t uuidLength = 36;
  if (name.size() != stagingPrefix.size() + uuidLength + stagingSuffix.size()) return false;
  if (!name.starts_with(stagingPrefix) || !name.ends_with(stagingSuffix)) return false;
  return Uuid::fromString(name.substr(stagingPrefix.size(), uuidLength)).has_value();
}

std::string FileHistoryPersistence::defaultDirectory(std::string_view applicationSupport,
                                                     bool localValidation) {
  return withoutTrailingSlashes(std::string(applicationSupport)) +
         (localValidation ? "/QuarvelLargeFolderValidationHistory" : "/QuarvelHistory");
}

std::expected<std::optional<std::string>, HistoryError> FileHistoryPersistence::read() {
  auto folder = openFolder(directory_, false);
  if (!folder) return std::unexpected(folder.error());
  if (!folder->has_value()) return std::optional<std::string>();
  const int folderFD = (*folder)->get();

  auto cleanup = removeStagingFiles(folderFD);
  if (!cleanup) return std::unexpected(cleanup.error());
  if (*cleanup == StagingCleanup::folderTooLarge) return storeFailure;

  // Non-blocking, so that a FIFO in place of the file is refused, not waited on.
  auto file = openAt(folderFD, fileName, O_RDONLY | O_NONBLOCK);
  if (!file) {
    if (file.error() == ENOENT) return std::optional<std::string>();
    return storeFailure;
  }
  const auto status = statOf(file->get());
  if (!status || !S_ISREG(status->st_mode) || !isPrivateToUser(*status) ||
      status->st_size > static_cast<off_t>(maximumBytes)) {
    return storeFailure;
  }
  auto bytes = readAll(file->get());
  if (!bytes) return std::unexpected(bytes.error());
  return std::optional<std::string>(std::move(*bytes));
}

std::expected<void, HistoryError> FileHistoryPersistence::write(const std::string& bytes) {
  if (bytes.size() > maximumBytes) return storeFailure;
  auto folder = openFolder(directory_, true);
  if (!folder) return std::unexpected(folder.error());
  const int folderFD = (*folder)->get();

  const auto uuid = Uuid::random();
  if (!uuid) return storeFailure;
  const std::string stagingName =
      std::string(stagingPrefix) + uuid->toString() + std::string(stagingSuffix);
  auto staging = openAt(folderFD, stagingName, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (!staging) return storeFailure;

  std::expected<void, HistoryError> result;
  if (!writeAll(staging->get(), bytes)) result = storeFailure;
  if (result && ::fsync(staging->get()) != 0) result = storeFailure;
  const bool renamed = result && ::renameat(folderFD, stagingName.c_str(), folderFD,
                                            std::string(fileName).c_str()) == 0;
  if (result && !renamed) result = storeFailure;
  staging->reset();
  if (!renamed) ::unlinkat(folderFD, stagingName.c_str(), 0);
  // The rename is durable only once the folder itself is flushed.
  if (result && ::fsync(folderFD) != 0) result = storeFailure;
  return result;
}

std::expected<void, HistoryError> FileHistoryPersistence::remove() {
  auto folder = openFolder(directory_, false);
  if (!folder) return std::unexpected(folder.error());
  if (!folder->has_value()) return {};
  const int folderFD = (*folder)->get();

  if (::unlinkat(folderFD, std::string(fileName).c_str(), 0) != 0 && errno != ENOENT) {
    return storeFailure;
  }
  // A crowded folder only limits the clean-up: the history itself is gone, and
  // clearing it is the user's way out of a history that cannot be read.
  auto cleanup = removeStagingFiles(folderFD);
  if (!cleanup) return std::unexpected(cleanup.error());
  return {};
}

}  // namespace quarvel
