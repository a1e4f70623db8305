/*
 * Takes the file's kind, size and link count from one status, reads to the end, and returns the
 * bytes only if their number equals that size.
 */
#include "QuarvelSystem/SmallFileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "QuarvelSystem/FileSystem.h"

namespace quarvel {

std::optional<std::string> readSmallFile(int folder, std::string_view name, std::size_t limit) {
  // O_NONBLOCK: a pipe put in a file's place must not hold the reading.
  auto file = openAt(folder, name, O_RDONLY | O_NONBLOCK);
  if (!file) return std::nullopt;
  return readSmallFile(*file, limit);
}

std::optional<std::string> readSmallFile(const FileDescriptor& file, std::size_t limit,
                                         HardLinks hardLinks) {
  auto status = statOf(file.get());
  if (!status || !S_ISREG(status->st_mode) || status->st_size < 0 ||
      static_cast<std::size_t>(status->st_size) > limit) {
    return std::nullopt;
  }
  // A file whose last name was removed after it was opened has 0 links, so it is refused here as
  // well.
  if (hardLinks == HardLinks::refused && status->st_nlink != 1) return std::nullopt;
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(status->st_size));
  char piece[8192];
  while (true) {
    const ssize_t count = ::read(file.get(), piece, sizeof piece);
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (count == 0) break;
    bytes.append(piece, static_cast<std::size_t>(count));
    // A file that grows during the reading is stopped here, so the string passes the limit by at
    // most one piece.
    if (bytes.size() > limit) return std::nullopt;
  }
  // With a stated size of 100 and a limit of 4096, 120 bytes read pass the check in the loop and
  // are refused here.
  if (bytes.size() != static_cast<std::size_t>(status->st_size)) return std::nullopt;
  return bytes;
}

}  // namespace quarvel
