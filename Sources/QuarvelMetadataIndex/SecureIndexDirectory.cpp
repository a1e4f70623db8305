#include "QuarvelMetadataIndex/SecureIndexDirectory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "QuarvelCore/Uuid.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/LocalVolume.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {
namespace {

using Error = MetadataIndexError;

// A file whose contents may be trusted: a regular file of the user's, with no
// group or other bits and no second name.
bool valid(int descriptor) {
  const auto status = statOf(descriptor);
  return status && S_ISREG(status->st_mode) && status->st_uid == ::geteuid() &&
         (status->st_mode & 077) == 0 && status->st_nlink == 1;
}

// Closes the temporary file and removes its name on every way out of a write;
// after the rename the name is gone and the removal finds nothing.
class TemporaryName {
 public:
  TemporaryName(int folder, std::string name, FileDescriptor file)
      : folder_(folder), name_(std::move(name)), file_(std::move(file)) {}
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  ~TemporaryName() {
    file_.reset();
    ::unlinkat(folder_, name_.c_str(), 0);
  }
  int fd() const { return file_.get(); }
  const std::string& name() const { return name_; }

 private:
  int folder_;
  std::string name_;
  FileDescriptor file_;
};

}  // namespace

SystemResult<bool> SecureIndexDirectory::systemVolumeCheck(int descriptor) {
  return isLocalVolume(descriptor);
}

std::expected<SecureIndexDirectory, MetadataIndexError> SecureIndexDirectory::open(
    std::string_view root, bool create, const VolumeCheck& isLocal) {
  // An absolute path without NUL, "." or ".." pieces, at least two levels
  // below "/", judged before anything is opened.
  const auto pieces = walkablePathPieces(root);
  if (!pieces || pieces->size() < 2) return std::unexpected(Error::unsafeStorage);

  const int rootFd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) return std::unexpected(Error::unavailable);
  FileDescriptor current(rootFd);
  for (const std::string_view piece : *pieces) {
    auto next = openDirectoryAt(current.get(), piece);
    if (!next && next.error() == ENOENT) {
      if (!create) return std::unexpected(Error::notInitialized);
      const std::string name(piece);
      const bool made = ::mkdirat(current.get(), name.c_str(), 0700) == 0;
      if (!made && errno != EEXIST) return std::unexpected(Error::unavailable);
      next = openDirectoryAt(current.get(), piece);
      if (!next) return std::unexpected(Error::unavailable);
      // The umask may have taken owner bits; a folder made here is 0700.
      if (made) ::fchmod(next->get(), 0700);
    } else if (!next) {
      // A link, a file, or no permission on the way.
      return std::unexpected(Error::unavailable);
    }
    current = std::move(*next);
  }

  const auto status = statOf(current.get());
  if (!status || status->st_uid != ::geteuid() || (status->st_mode & 077) != 0) {
    return std::unexpected(Error::unsafeStorage);
  }
  const auto local = isLocal ? isLocal(current.get()) : isLocalVolume(current.get());
  if (!local || !*local) return std::unexpected(Error::unsafeStorage);
  return SecureIndexDirectory(std::move(current));
}

std::expected<bool, MetadataIndexError> SecureIndexDirectory::hasIndex() const {
  const auto status = statAt(fd(), indexName);
  if (status) return true;
  if (status.error() == ENOENT) return false;
  return std::unexpected(Error::unavailable);
}

std::expected<std::optional<std::string>, MetadataIndexError> SecureIndexDirectory::read() const {
  auto file = openAt(fd(), indexName, O_RDONLY);
  if (!file) {
    if (file.error() == ENOENT) return std::optional<std::string>();
    return std::unexpected(Error::unsafeStorage);
  }
  if (!valid(file->get())) return std::unexpected(Error::corrupt);
  const auto status = statOf(file->get());
  if (!status || status->st_size < static_cast<off_t>(minimumIndexBytes) ||
      status->st_size > static_cast<off_t>(maximumIndexBytes)) {
    return std::unexpected(Error::corrupt);
  }
  const auto expected = static_cast<std::size_t>(status->st_size);

  std::string contents;
  contents.reserve(expected);
  char buffer[8192];
  for (;;) {
    const ssize_t count = ::read(file->get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::unexpected(Error::unavailable);
    if (count == 0) break;
    contents.append(buffer, static_cast<std::size_t>(count));
    if (contents.size() > maximumIndexBytes) return std::unexpected(Error::capacity);
  }
  // A file that grew or shrank while it was read is not the file that was
  // checked.
  if (contents.size() != expected) return std::unexpected(Error::corrupt);
  return std::optional<std::string>(std::move(contents));
}

std::expected<void, MetadataIndexError> SecureIndexDirectory::write(std::string_view data) const {
  if (data.size() > maximumIndexBytes) return std::unexpected(Error::capacity);
  std::string name = std::string(temporaryPrefix) + Uuid::unique().toString();
  auto created = openAt(fd(), name, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (!created) return std::unexpected(Error::unavailable);
  const TemporaryName temporary(fd(), std::move(name), std::move(*created));

  if (!valid(temporary.fd())) return std::unexpected(Error::unsafeStorage);
  if (!writeAll(temporary.fd(), data)) return std::unexpected(Error::unavailable);
  if (::fsync(temporary.fd()) != 0) return std::unexpected(Error::unavailable);

  const auto exists = hasIndex();
  if (!exists) return std::unexpected(exists.error());
  if (*exists) {
    // A link, a folder or someone else's file is never replaced.
    const auto current = openAt(fd(), indexName, O_RDONLY);
    if (!current || !valid(current->get())) return std::unexpected(Error::unsafeStorage);
  }
  const std::string target(indexName);
  if (::renameat(fd(), temporary.name().c_str(), fd(), target.c_str()) != 0) {
    return std::unexpected(Error::unavailable);
  }
  // The rename reaches the disk only with its folder.
  ::fsync(fd());
  return {};
}

std::expected<FileDescriptor, MetadataIndexError> SecureIndexDirectory::acquireLock(
    bool write) const {
  const auto exists = hasIndex();
  if (!exists) return std::unexpected(exists.error());
  // Only the first write of a new index makes the lock file; an index without
  // one was not made here.
  const int create = write && !*exists ? O_CREAT : 0;
  auto lock = openAt(fd(), lockName, O_RDWR | create, 0600);
  if (!lock) return std::unexpected(Error::unsafeStorage);
  if (!valid(lock->get())) return std::unexpected(Error::unsafeStorage);
  if (::flock(lock->get(), (write ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    return std::unexpected(Error::busy);
  }
  return std::move(*lock);
}

void SecureIndexDirectory::releaseLock(FileDescriptor& lock) {
  ::flock(lock.get(), LOCK_UN);
  lock.reset();
}

}  // namespace quarvel
