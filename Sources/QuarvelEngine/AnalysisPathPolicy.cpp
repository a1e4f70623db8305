#include "QuarvelEngine/AnalysisPathPolicy.h"

#include <algorithm>
#include <array>

#include "QuarvelEngine/LocationDiscovery.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {
namespace {

// Refused only when the path is exactly one of these.
constexpr std::array<std::string_view, 8> refusedExactly = {
    "/", "/Volumes", "/Users", "/private",
    // Linux: the folders that hold other users' homes and mounted volumes.
    "/home", "/media", "/mnt", "/run/media"};

// Refused together with everything below them.
constexpr std::array<std::string_view, 24> protectedRoots = {
    "/System", "/Library", "/Applications", "/bin", "/sbin", "/usr", "/etc", "/var", "/dev",
    "/private/etc", "/private/var", "/private/preboot",
    // Linux system roots.
    "/proc", "/sys", "/run", "/boot", "/lib", "/lib32", "/lib64", "/libx32", "/srv", "/snap",
    "/root", "/lost+found"};

bool isAtOrBelow(std::string_view path, std::string_view root) {
  return path == root ||
         (path.starts_with(root) && path.size() > root.size() && path[root.size()] == '/');
}

}  // namespace

AnalysisPathPolicy::Verdict AnalysisPathPolicy::judge(std::string_view path, std::string_view home,
                                                      std::string& normal) {
  if (!path.starts_with('/') || path.find('\0') != std::string_view::npos) return Verdict::refused;
  const auto pieces = pathPieces(path);
  if (std::ranges::find(pieces, "..") != pieces.end()) return Verdict::refused;

  std::vector<std::string_view> kept;
  for (std::string_view piece : pieces) {
    if (piece != ".") kept.push_back(piece);
  }
  normal.clear();
  for (std::string_view piece : kept) normal.append("/").append(piece);
  if (normal.empty()) normal = "/";

  if (std::ranges::find(refusedExactly, normal) != refusedExactly.end()) return Verdict::refused;
  // Every user's Library folder, whatever the user's name.
  if (kept.size() >= 3 && kept[0] == "Users" && kept[2] == "Library") return Verdict::refused;
  const auto homePieces = pathPieces(home);
  const bool isRootsHome =
      home.starts_with('/') && homePieces.size() == 1 && homePieces[0] == "root";
  for (std::string_view root : protectedRoots) {
    // Root's own home is protected unless it is the user's home.
    if (root == "/root" && isRootsHome) continue;
    if (isAtOrBelow(normal, root)) return Verdict::protectedRoot;
  }
  return Verdict::allowed;
}

bool AnalysisPathPolicy::insideTemporaryFolder(const std::string& normal,
                                               const std::optional<std::string>& temporaryFolder) {
  if (!temporaryFolder || !temporaryFolder->starts_with('/') || *temporaryFolder == "/") {
    return false;
  }
  // A temporary folder that is itself a protected root (or "/") would open the
  // whole root; the exception is meant for a folder below one.
  for (std::string_view root : protectedRoots) {
    if (isAtOrBelow(root, *temporaryFolder)) return false;
  }
  return isAtOrBelow(normal, *temporaryFolder);
}

bool AnalysisPathPolicy::allows(std::string_view path, std::string_view home,
                                const std::optional<std::string>& temporaryFolder) {
  std::string normal;
  switch (judge(path, home, normal)) {
    case Verdict::allowed: return true;
    case Verdict::refused: return false;
    case Verdict::protectedRoot: return insideTemporaryFolder(normal, temporaryFolder);
  }
  return false;
}

bool AnalysisPathPolicy::allows(std::string_view path, const LocationContext& context) {
  std::string normal;
  switch (judge(path, context.home, normal)) {
    case Verdict::allowed: return true;
    case Verdict::refused: return false;
    case Verdict::protectedRoot:
      return insideTemporaryFolder(
          normal, LocationDiscovery::resolve(DiscoveryCategory::temporary, context));
  }
  return false;
}

}  // namespace quarvel
