/*
 * Checks text on the way in and replaces a file atomically on the way out. Writing splits the path
 * into folder and name, then does all its work relative to one open folder descriptor, so the
 * staging file and the rename stay in the same folder. The order is write, sync, close, rename,
 * sync the folder.
 */
#include "QuarvelDiagnostics/PlainTextDiagnosticDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "QuarvelCore/Uuid.h"
#include "QuarvelSystem/FileDescriptor.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {

std::expected<PlainTextDiagnosticDocument, PlainTextDiagnosticDocument::ReadError>
PlainTextDiagnosticDocument::read(std::optional<std::string_view> contents) {
  if (!contents || !isValidUtf8(*contents)) return std::unexpected(ReadError::corruptFile);
  return PlainTextDiagnosticDocument{std::string(*contents)};
}

std::expected<void, int> PlainTextDiagnosticDocument::write(const std::string& path) const {
  const std::string target = withoutTrailingSlashes(path);
  const auto slash = target.find_last_of('/');
  if (!target.starts_with('/') || slash == std::string::npos || slash + 1 == target.size()) {
    return std::unexpected(EINVAL);
  }
  // "/a.txt" has its slash at 0, where substr would give an empty folder, so "/" is named
  // outright; "/tmp/a.txt" gives "/tmp".
  const std::string folderPath = slash == 0 ? std::string("/") : target.substr(0, slash);
  const std::string name = target.substr(slash + 1);

  FileDescriptor folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return std::unexpected(errno);

  // The staging name is new and hidden; O_EXCL never reuses an entry, and the
  // mode is an ordinary new file's under the user's umask.
  std::string staging;
  FileDescriptor file;
  for (int attempt = 0; attempt < 8 && !file; ++attempt) {
    staging = "." + name + "." + Uuid::unique().toString() + ".tmp";
    file = FileDescriptor(::openat(folder.get(), staging.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    // Only a name collision earns another random name, up to eight tries; other errors would just
    // repeat.
    if (!file && errno != EEXIST) return std::unexpected(errno);
  }
  if (!file) return std::unexpected(EEXIST);

  // The error arrives by value, so errno is read before unlinkat can overwrite it.
  const auto fail = [&](int error) -> std::expected<void, int> {
    ::unlinkat(folder.get(), staging.c_str(), 0);
    return std::unexpected(error);
  };
  if (auto written = writeAll(file.get(), text); !written) return fail(written.error());
  if (::fsync(file.get()) != 0) return fail(errno);
  // Closing can report a delayed write error, so it is checked before the old file is replaced.
  if (::close(file.release()) != 0) return fail(errno);
  if (::renameat(folder.get(), staging.c_str(), folder.get(), name.c_str()) != 0) {
    return fail(errno);
  }
  // The staging name is gone by now, so a failure here leaves the new file in place and skips the
  // clean-up.
  if (::fsync(folder.get()) != 0) return std::unexpected(errno);
  return {};
}

}  // namespace quarvel
