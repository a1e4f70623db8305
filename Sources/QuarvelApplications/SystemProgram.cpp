#include "QuarvelApplications/SystemProgram.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>

#include "QuarvelApplications/ApplicationInventoryScan.h"
#include "QuarvelSystem/FileSystem.h"

namespace quarvel {
namespace {

constexpr std::array<std::string_view, 2> programFolders{"/usr/bin", "/usr/games"};

std::string joined(const std::vector<std::string>& pieces) {
  std::string path;
  for (const std::string& piece : pieces) path += "/" + piece;
  return path.empty() ? "/" : path;
}

// A folder below the root, resolved as if the root were "/": an absolute
// link on the way starts again at the root, and nothing leads above it. A
// separate /usr is crossed into: only names are read here, never contents.
std::optional<FileDescriptor> folderInRoot(int root, const std::vector<std::string>& pieces) {
  std::string relative = ".";
  for (const std::string& piece : pieces) relative += "/" + piece;
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
  long fd = -1;
  for (int attempt = 0; attempt < 8; ++attempt) {
    fd = ::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
    if (fd >= 0 || (errno != EINTR && errno != EAGAIN)) break;
  }
  if (fd < 0) return std::nullopt;
  return FileDescriptor(static_cast<int>(fd));
}

// The target of a link, when it fits in a path.
std::optional<std::string> linkTarget(int folder, const std::string& name) {
  std::array<char, 4097> target{};
  const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), 4096);
  if (length < 1 || length > 4095) return std::nullopt;
  return std::string(target.data(), static_cast<std::size_t>(length));
}

// The chain from `path` to the regular file it leads to, or empty.
std::vector<std::string> chainFrom(int root, std::string path) {
  std::vector<std::string> chain;
  for (int step = 0; step <= programLinkSteps; ++step) {
    auto pieces = normalizedPieces(path);
    if (pieces.empty()) return {};
    chain.push_back(joined(pieces));
    const std::string name = pieces.back();
    pieces.pop_back();
    auto folder = folderInRoot(root, pieces);
    if (!folder) return {};
    auto status = statAt(folder->get(), name);
    if (!status) return {};
    if (S_ISREG(status->st_mode)) return chain;
    if (!S_ISLNK(status->st_mode)) return {};
    auto target = linkTarget(folder->get(), name);
    if (!target) return {};
    path = target->starts_with('/') ? *target : joined(pieces) + "/" + *target;
  }
  return {};
}

}  // namespace

std::vector<std::string> systemProgramChain(int root, std::string_view program) {
  if (program.empty() || program.find('\0') != std::string_view::npos) return {};
  if (program.starts_with('/')) {
    const std::string path = joined(normalizedPieces(program));
    for (std::string_view folder : programFolders) {
      const std::string inside = std::string(folder) + "/";
      if (path.starts_with(inside) && path.find('/', inside.size()) == std::string::npos) {
        return chainFrom(root, path);
      }
    }
    return {};
  }
  if (program.find('/') != std::string_view::npos || program == "." || program == "..") return {};
  for (std::string_view folder : programFolders) {
    auto chain = chainFrom(root, std::string(folder) + "/" + std::string(program));
    if (!chain.empty()) return chain;
  }
  return {};
}

}  // namespace quarvel
