#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelSystem/FileDescriptor.h"
#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

// A folder read as if it were "/": the system's own root, or a tree laid out
// like it in a test. Paths are relative to it ("sys/dev/block/8:1"). Links on
// the way are followed here, one component at a time, and never by the
// kernel: an absolute target starts again at this root and ".." stops at it,
// so nothing outside the tree is ever read.
class RootedTree {
 public:
  static SystemResult<RootedTree> open(std::string_view root);

  // The path a relative path names once every link on the way is followed,
  // as components joined by "/" ("" for the root itself). ELOOP after 40
  // links.
  SystemResult<std::string> resolve(std::string_view path) const;

  // The whole contents of a file; E2BIG when it holds more than `limit`
  // bytes. Kernel attribute files report no real size, so the file is read
  // to its end.
  SystemResult<std::string> read(std::string_view path, std::size_t limit) const;

  // The names in a folder, at most `limit` of them (E2BIG beyond).
  SystemResult<std::vector<std::string>> list(std::string_view path, std::size_t limit) const;

 private:
  explicit RootedTree(FileDescriptor root) : root_(std::move(root)) {}

  // Follows the path and opens what it names with `flags`.
  SystemResult<FileDescriptor> openResolved(std::string_view path, int flags,
                                            std::string* resolved) const;

  FileDescriptor root_;
};

}  // namespace quarvel
