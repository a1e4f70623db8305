#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "QuarvelCodex/CodexProjectCleanup.h"
#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/WalkMount.h"
#include "QuarvelTrash/TrashTreeStamp.h"

namespace quarvel {
namespace {

constexpr std::array<std::string_view, 14> protectedNames = {
    ".git",      ".hg",         ".svn",          ".codex",
    "auth.json", "config.toml", "history.jsonl", "recuperacion.json",
    ".env",      ".npmrc",      ".netrc",        "credentials.json",
    "id_rsa",    "id_ed25519"};
constexpr std::array<std::string_view, 3> protectedPrefixes = {".quarvel-", "quarvel-backup-",
                                                               ".env."};
constexpr std::size_t longestLink = 1024;

std::string lowered(std::string_view text) {
  std::string result(text);
  std::ranges::transform(result, result.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return result;
}

bool isProtectedName(std::string_view name) {
  const std::string lower = lowered(name);
  return std::ranges::find(protectedNames, lower) != protectedNames.end() ||
         std::ranges::any_of(protectedPrefixes,
                             [&](std::string_view prefix) { return lower.starts_with(prefix); }) ||
         lower.ends_with(".pem");
}

// The link's bytes with invalid UTF-8 replaced, so that two unreadable names
// compare as the text the stamp keeps.
std::string replacingInvalid(std::string_view bytes) {
  std::string text;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = byte < 0x80           ? 1
                               : (byte >> 5) == 0x6  ? 2
                               : (byte >> 4) == 0xE  ? 3
                               : (byte >> 3) == 0x1E ? 4
                                                     : 0;
    bool valid = length != 0 && i + length <= bytes.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      valid = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
    }
    if (valid) {
      text.append(bytes.substr(i, length));
      i += length;
    } else {
      text.append("\xEF\xBF\xBD");
      ++i;
    }
  }
  return text;
}

class Walk {
 public:
  Walk(const WalkMount& root, std::size_t maximumEntries, std::size_t maximumDepth,
       const CodexSnapshotSettings& settings)
      : root_(root),
        maximumEntries_(maximumEntries),
        maximumDepth_(maximumDepth),
        settings_(settings),
        deadline_(settings.clock() + settings.duration) {}

  CodexCleanupResult<void> visit(int parent, const std::string& name, const std::string& relative,
                                 std::size_t depth) {
    pathBytes_ += relative.size();
    if (pathBytes_ > settings_.pathBytes) return refuse(CodexCleanupFailure::budget);
    if (entries_ >= maximumEntries_ || depth > maximumDepth_) {
      return refuse(CodexCleanupFailure::budget);
    }
    if (settings_.clock() >= deadline_) return refuse(CodexCleanupFailure::budget);
    ++entries_;
    if (!relative.empty() && isProtectedName(name)) return refuse(CodexCleanupFailure::contents);

    // A mount point's file system is never asked: the kernel's reading
    // tells it apart.
    auto status = root_.entry(parent, name);
    if (!status) return refuse(CodexCleanupFailure::contents);
    // Another volume or mount, a bind mount of this file system included.
    if (root_.crosses(*status) || status->stx_uid != ::geteuid() ||
        TrashTreeStamp::locked(*status)) {
      return refuse(CodexCleanupFailure::contents);
    }
    const mode_t type = status->stx_mode & S_IFMT;
    const bool link = type == S_IFLNK;
    // The picked folder itself must be one: a file or a link in its place is
    // not what was asked for.
    const bool top = relative.empty();
    if (!(type == S_IFDIR || (!top && (type == S_IFREG || link)))) {
      return refuse(CodexCleanupFailure::contents);
    }
    if (!link && (status->stx_mode & 022) != 0) return refuse(CodexCleanupFailure::contents);

    TrashTreeStamp stamp = TrashTreeStamp::of(*status);
    if (link) {
      char buffer[longestLink + 1];
      const ssize_t length = ::readlinkat(parent, name.c_str(), buffer, sizeof buffer);
      if (length < 0 || static_cast<std::size_t>(length) > longestLink) {
        return refuse(CodexCleanupFailure::contents);
      }
      stamp.symbolicLinkTarget = replacingInvalid({buffer, static_cast<std::size_t>(length)});
    }
    if (type == S_IFREG) {
      if (status->stx_nlink != 1) return refuse(CodexCleanupFailure::contents);
      // Sparse files can claim sizes whose sum leaves the 64-bit range.
      if (__builtin_add_overflow(logicalBytes_, status->stx_size, &logicalBytes_)) {
        return refuse(CodexCleanupFailure::budget);
      }
    }
    tree_[relative] = stamp;
    if (settings_.visited) settings_.visited(relative);

    if (type == S_IFDIR) {
      if (auto listed = visitChildren(parent, name, relative, depth, stamp); !listed) return listed;
    }

    auto again = TrashTreeStamp::at(parent, name);
    if (!again || !again->sameApartFromLinkTarget(stamp))
      return refuse(CodexCleanupFailure::changed);
    return {};
  }

  TrashReviewItem item(std::string name) {
    TrashReviewItem item;
    item.name = std::move(name);
    item.tree = std::move(tree_);
    item.fileCount = static_cast<std::int64_t>(entries_);
    item.logicalBytes = logicalBytes_;
    item.isDirectory = true;
    return item;
  }

 private:
  CodexCleanupResult<void> visitChildren(int parent, const std::string& name,
                                         const std::string& relative, std::size_t depth,
                                         const TrashTreeStamp& stamp) {
    auto folder = openDirectoryAt(parent, name);
    if (!folder) return refuse(CodexCleanupFailure::contents);
    auto opened = TrashTreeStamp::ofOpen(folder->get());
    if (!opened || opened->identity != stamp.identity) return refuse(CodexCleanupFailure::changed);
    const int descriptor = folder->get();
    auto stream = DirectoryStream::open(std::move(*folder));
    if (!stream) return refuse(CodexCleanupFailure::contents);
    while (true) {
      auto entry = stream->next();
      if (!entry) return refuse(CodexCleanupFailure::contents);
      if (!*entry) break;
      const std::string child((*entry)->name);
      const std::string path = relative.empty() ? child : relative + "/" + child;
      if (auto visited = visit(descriptor, child, path, depth + 1); !visited) return visited;
    }
    auto after = TrashTreeStamp::ofOpen(descriptor);
    if (!after || *after != *opened) return refuse(CodexCleanupFailure::changed);
    return {};
  }

  const WalkMount root_;  // the project's
  const std::size_t maximumEntries_;
  const std::size_t maximumDepth_;
  const CodexSnapshotSettings& settings_;
  const std::chrono::steady_clock::time_point deadline_;
  std::size_t pathBytes_ = 0;
  std::size_t entries_ = 0;
  std::int64_t logicalBytes_ = 0;
  std::map<std::string, TrashTreeStamp> tree_;
};

}  // namespace

CodexCleanupResult<TrashReviewItem> CodexProjectCleanup::snapshot(
    const std::string& root, std::string_view name, bool isDirectory, std::size_t maximumEntries,
    std::size_t maximumDepth, const CodexSnapshotSettings& settings) {
  if (!isDirectory || std::ranges::find(eligibleFolders, name) == eligibleFolders.end()) {
    return refuse(CodexCleanupFailure::scope);
  }
  auto folder = openNoLinks(root, O_RDONLY | O_DIRECTORY);
  if (!folder) return refuse(CodexCleanupFailure::contents);
  const auto mount = WalkMount::of(folder->get());
  if (!mount) return refuse(CodexCleanupFailure::contents);
  Walk walk(*mount, maximumEntries, maximumDepth, settings);
  const std::string entry(name);
  if (auto visited = walk.visit(folder->get(), entry, "", 0); !visited) {
    return std::unexpected(visited.error());
  }
  return walk.item(entry);
}

}  // namespace quarvel
