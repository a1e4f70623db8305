/*
 * Walks a path below a fixed root folder one component at a time and then opens, reads or lists
 * what it ends at. The walk keeps a queue of components still to visit and two parallel stacks,
 * the open folders and their names, which grow and shrink together. A link puts its target's
 * components at the front of the queue, so they are walked by the same rules as the rest.
 * Resolving, reading and listing all go through this one walk.
 */
#include "QuarvelSystem/RootedTree.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {
namespace {

constexpr int mostLinks = 40;

void prependPieces(std::deque<std::string>& pending, std::string_view path) {
  const auto pieces = pathPieces(path);
  // Goes backwards because each piece is put at the front: with "c" pending, the target "a/b" adds
  // "b" and then "a", which leaves a, b, c.
  for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
    pending.emplace_front(*piece);
  }
}

SystemResult<std::string> linkTarget(int directory, const std::string& name) {
  std::string target(PATH_MAX, '\0');
  const ssize_t length = ::readlinkat(directory, name.c_str(), target.data(), target.size());
  if (length < 0) return std::unexpected(errno);
  // readlinkat cuts a long target silently and adds no NUL, so a completely filled buffer may hold
  // only part of it and is refused.
  if (static_cast<std::size_t>(length) >= target.size()) return std::unexpected(ENAMETOOLONG);
  target.resize(static_cast<std::size_t>(length));
  return target;
}

}  // namespace

SystemResult<RootedTree> RootedTree::open(std::string_view root) {
  auto folder = openNoLinks(root, O_PATH | O_DIRECTORY);
  if (!folder) return std::unexpected(folder.error());
  return RootedTree(std::move(*folder));
}

SystemResult<FileDescriptor> RootedTree::openResolved(std::string_view path, int flags,
                                                      std::string* resolved) const {
  // Names reach the kernel as C strings, where a NUL would cut one short and name something else.
  if (path.find('\0') != std::string_view::npos) return std::unexpected(EINVAL);
  std::deque<std::string> pending;
  prependPieces(pending, path);
  // The folders opened so far below the root, and their names.
  std::vector<FileDescriptor> folders;
  std::vector<std::string> names;
  int links = 0;
  while (!pending.empty()) {
    std::string piece = std::move(pending.front());
    pending.pop_front();
    if (piece == ".") continue;
    if (piece == "..") {
      // With nothing on the stacks the walk is at the root, and ".." stays there.
      if (!names.empty()) {
        names.pop_back();
        folders.pop_back();
      }
      continue;
    }
    const int parent = folders.empty() ? root_.get() : folders.back().get();
    const auto status = statAt(parent, piece);
    if (!status) return std::unexpected(status.error());
    if (S_ISLNK(status->st_mode)) {
      // Counted over the whole walk, so a loop of links ends: the 40th link is followed and the
      // 41st gives ELOOP.
      if (++links > mostLinks) return std::unexpected(ELOOP);
      const auto target = linkTarget(parent, piece);
      if (!target) return std::unexpected(target.error());
      if (target->starts_with('/')) {
        folders.clear();
        names.clear();
      }
      // A relative target continues from the folder holding the link, as the link's own name was
      // never pushed. If "sys/dev/block/8:1" links to "../../devices/x", the two ".." drop "block"
      // and "dev", and the result is "sys/devices/x".
      prependPieces(pending, *target);
      continue;
    }
    auto opened = openAt(parent, piece, O_PATH);
    if (!opened) return std::unexpected(opened.error());
    folders.push_back(std::move(*opened));
    names.push_back(std::move(piece));
  }

  if (resolved != nullptr) {
    resolved->clear();
    for (const auto& name : names) {
      if (!resolved->empty()) resolved->push_back('/');
      resolved->append(name);
    }
  }
  if (names.empty()) {
    // The path ended at the root, which has no name to reopen, so "." gives a fresh descriptor
    // with the wanted flags.
    const int fd = ::openat(root_.get(), ".", flags | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    return FileDescriptor(fd);
  }
  // Reopened by name from its folder: O_PATH descriptors cannot be read.
  const int parent = folders.size() < 2 ? root_.get() : folders[folders.size() - 2].get();
  return openAt(parent, names.back(), flags);
}

SystemResult<std::string> RootedTree::resolve(std::string_view path) const {
  std::string resolved;
  auto opened = openResolved(path, O_PATH, &resolved);
  if (!opened) return std::unexpected(opened.error());
  return resolved;
}

SystemResult<std::string> RootedTree::read(std::string_view path, std::size_t limit) const {
  // Non-blocking, so that a pipe in a test tree cannot stall the reading.
  auto file = openResolved(path, O_RDONLY | O_NONBLOCK, nullptr);
  if (!file) return std::unexpected(file.error());
  const auto status = statOf(file->get());
  if (!status) return std::unexpected(status.error());
  // Asked of the open descriptor, so the answer is about the very file that is read next.
  if (!S_ISREG(status->st_mode)) return std::unexpected(EINVAL);
  std::string contents;
  char buffer[16384];
  while (true) {
    const ssize_t count = ::read(file->get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (count == 0) break;
    // Checked before appending, so the contents never exceed the limit; a file of exactly `limit`
    // bytes passes.
    if (contents.size() + static_cast<std::size_t>(count) > limit) return std::unexpected(E2BIG);
    contents.append(buffer, static_cast<std::size_t>(count));
  }
  return contents;
}

SystemResult<std::vector<std::string>> RootedTree::list(std::string_view path,
                                                        std::size_t limit) const {
  auto folder = openResolved(path, O_RDONLY | O_DIRECTORY, nullptr);
  if (!folder) return std::unexpected(folder.error());
  auto stream = DirectoryStream::open(std::move(*folder));
  if (!stream) return std::unexpected(stream.error());
  std::vector<std::string> names;
  while (true) {
    auto entry = stream->next();
    if (!entry) return std::unexpected(entry.error());
    if (!*entry) break;
    // Tested only once another entry has arrived, so a folder with exactly `limit` names succeeds.
    if (names.size() == limit) return std::unexpected(E2BIG);
    names.emplace_back((*entry)->name);
  }
  return names;
}

}  // namespace quarvel
