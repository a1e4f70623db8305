#include "QuarvelDiagnostics/FolderInspection.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "QuarvelEngine/AnalysisPathPolicy.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"
#include "QuarvelSystem/WalkMount.h"

namespace quarvel {
namespace {

// One name inside a folder: not empty, not "." or "..", no "/" and no NUL.
bool isPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::string appended(std::string_view root, std::string_view name) {
  std::string path = withoutTrailingSlashes(std::string(root));
  if (path != "/") path += '/';
  return path.append(name);
}

}  // namespace

std::optional<std::string> FolderInspection::validated(std::string_view root,
                                                       std::optional<std::string_view> child,
                                                       const LocationContext& context) {
  if (!root.starts_with('/') || !AnalysisPathPolicy::allows(root, context)) return std::nullopt;
  const auto pieces = pathPieces(root);
  if (std::ranges::find(pieces, "..") != pieces.end()) return std::nullopt;
  if (child && !isPlainName(*child)) return std::nullopt;

  // One component at a time from "/", so that a link anywhere on the way
  // stops the walk; at most two descriptors are open at once.
  auto current = openNoLinks("/", O_RDONLY | O_DIRECTORY);
  if (!current) return std::nullopt;
  for (std::string_view piece : pieces) {
    if (piece == ".") continue;  // the same folder again
    auto next = openDirectoryAt(current->get(), piece);
    if (!next) return std::nullopt;
    *current = std::move(*next);
  }
  if (!child) return std::string(root);

  // A child across a mount boundary (another volume, a bind mount, an
  // automount point) is refused before it is opened, on the kernel's reading
  // of it (its file system is never asked), and again once opened in case
  // something was mounted there meanwhile.
  const auto mount = WalkMount::of(current->get());
  if (!mount) return std::nullopt;
  auto seen = mount->entry(current->get(), *child);
  if (!seen || mount->crosses(*seen)) return std::nullopt;
  auto opened = openDirectoryAt(current->get(), *child);
  if (!opened) return std::nullopt;
  auto childStatus = statxOf(opened->get());
  if (!childStatus || mount->crosses(*childStatus)) return std::nullopt;
  std::string path = appended(root, *child);
  if (!AnalysisPathPolicy::allows(path, context)) return std::nullopt;
  return path;
}

std::optional<std::string> FolderInspection::validatedFile(std::string_view root,
                                                           std::string_view name,
                                                           const LocationContext& context) {
  if (!isPlainName(name) || name.starts_with('.')) return std::nullopt;
  if (!validated(root, std::nullopt, context)) return std::nullopt;
  auto folder = openNoLinks(root, O_RDONLY | O_DIRECTORY);
  if (!folder) return std::nullopt;
  const auto mount = WalkMount::of(folder->get());
  if (!mount) return std::nullopt;
  auto entry = mount->entry(folder->get(), name);
  if (!entry || mount->crosses(*entry) || !S_ISREG(entry->stx_mode)) return std::nullopt;
  return appended(root, name);
}

}  // namespace quarvel
