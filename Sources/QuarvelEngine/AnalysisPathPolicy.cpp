#include "QuarvelEngine/AnalysisPathPolicy.h"

#include <algorithm>
#include <array>

#include "QuarvelEngine/LocationDiscovery.h"

namespace quarvel {
namespace {

// A root as written and as its first one or two pieces ("/" has none).
struct Root {
  std::string_view path;
  std::string_view first;
  std::string_view second;

  constexpr Root(const char* written) : path(written) {
    const std::string_view rest = path.substr(1);
    const std::size_t slash = rest.find('/');
    first = rest.substr(0, slash);
    if (slash != std::string_view::npos) second = rest.substr(slash + 1);
  }
  constexpr std::size_t pieces() const { return first.empty() ? 0 : second.empty() ? 1 : 2; }
};

// Refused only when the path is exactly one of these.
constexpr std::array<Root, 8> refusedExactly = {
    "/", "/Volumes", "/Users", "/private",
    // Linux: the folders that hold other users' homes and mounted volumes.
    "/home", "/media", "/mnt", "/run/media"};

// Refused together with everything below them.
constexpr std::array<Root, 24> protectedRoots = {
    "/System", "/Library", "/Applications", "/bin", "/sbin", "/usr", "/etc", "/var", "/dev",
    "/private/etc", "/private/var", "/private/preboot",
    // Linux system roots.
    "/proc", "/sys", "/run", "/boot", "/lib", "/lib32", "/lib64", "/libx32", "/srv", "/snap",
    "/root", "/lost+found"};

// What the rules read of a path: how many pieces its normal form has (empty
// and "." pieces left out) and the first three of them. Gathered in one pass
// without allocating, since a walk asks about every entry it meets.
struct PathOutline {
  bool climbs = false;  // holds a ".." piece
  std::size_t count = 0;
  std::array<std::string_view, 3> first{};

  bool isAtOrBelow(const Root& root) const {
    const std::size_t pieces = root.pieces();
    return count >= pieces && (pieces < 1 || first[0] == root.first) &&
           (pieces < 2 || first[1] == root.second);
  }
  bool is(const Root& root) const { return count == root.pieces() && isAtOrBelow(root); }
};

// Calls `visit` with every non-empty piece of a path, in order.
template <typename Visit>
void forEachPiece(std::string_view path, Visit visit) {
  std::size_t start = 0;
  while (start < path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) visit(path.substr(start, end - start));
    start = end + 1;
  }
}

PathOutline outline(std::string_view path) {
  PathOutline result;
  forEachPiece(path, [&](std::string_view piece) {
    if (piece == ".") return;
    if (piece == "..") result.climbs = true;
    if (result.count < result.first.size()) result.first[result.count] = piece;
    ++result.count;
  });
  return result;
}

// The path as "/" and its pieces, without "." pieces.
std::string normalForm(std::string_view path) {
  std::string normal;
  forEachPiece(path, [&](std::string_view piece) {
    if (piece != ".") normal.append("/").append(piece);
  });
  return normal.empty() ? std::string("/") : normal;
}

// Whether the home folder is root's own: "/root", give or take slashes.
bool isRootsHome(std::string_view home) {
  if (!home.starts_with('/')) return false;
  std::size_t count = 0;
  bool root = false;
  forEachPiece(home, [&](std::string_view piece) { root = ++count == 1 && piece == "root"; });
  return root;
}

bool isAtOrBelow(std::string_view path, std::string_view root) {
  return path == root ||
         (path.starts_with(root) && path.size() > root.size() && path[root.size()] == '/');
}

}  // namespace

AnalysisPathPolicy::Verdict AnalysisPathPolicy::judge(std::string_view path,
                                                      std::string_view home) {
  if (!path.starts_with('/') || path.find('\0') != std::string_view::npos) return Verdict::refused;
  const PathOutline pieces = outline(path);
  if (pieces.climbs) return Verdict::refused;
  for (const Root& root : refusedExactly) {
    if (pieces.is(root)) return Verdict::refused;
  }
  // Every user's Library folder, whatever the user's name.
  if (pieces.count >= 3 && pieces.first[0] == "Users" && pieces.first[2] == "Library") {
    return Verdict::refused;
  }
  const bool homeIsRoots = isRootsHome(home);
  for (const Root& root : protectedRoots) {
    // Root's own home is protected unless it is the user's home.
    if (root.path == "/root" && homeIsRoots) continue;
    if (pieces.isAtOrBelow(root)) return Verdict::protectedRoot;
  }
  return Verdict::allowed;
}

bool AnalysisPathPolicy::insideTemporaryFolder(std::string_view path,
                                               const std::optional<std::string>& temporaryFolder) {
  if (!temporaryFolder || !temporaryFolder->starts_with('/') || *temporaryFolder == "/") {
    return false;
  }
  // A temporary folder that is itself a protected root (or "/") would open the
  // whole root; the exception is meant for a folder below one.
  for (const Root& root : protectedRoots) {
    if (isAtOrBelow(root.path, *temporaryFolder)) return false;
  }
  return isAtOrBelow(normalForm(path), *temporaryFolder);
}

bool AnalysisPathPolicy::allows(std::string_view path, std::string_view home,
                                const std::optional<std::string>& temporaryFolder) {
  switch (judge(path, home)) {
    case Verdict::allowed: return true;
    case Verdict::refused: return false;
    case Verdict::protectedRoot: return insideTemporaryFolder(path, temporaryFolder);
  }
  return false;
}

bool AnalysisPathPolicy::allows(std::string_view path, const LocationContext& context) {
  switch (judge(path, context.home)) {
    case Verdict::allowed: return true;
    case Verdict::refused: return false;
    case Verdict::protectedRoot:
      return insideTemporaryFolder(
          path, LocationDiscovery::resolve(DiscoveryCategory::temporary, context));
  }
  return false;
}

}  // namespace quarvel
