/*
 * Decides which folder may be the root of a personal review by working on the path's text.
 * firstFolders builds the names accepted directly below the home; allowsRoot cuts the rest of the
 * path at its slashes, wants the first piece among those names and puts every piece through
 * isAllowedPiece. The cloud check comes last, so it is asked only about a path that passed all the
 * other tests. No state is kept: the names are built again from the context on each call.
 */
#include "QuarvelTrash/PersonalTrashPolicy.h"

#include <algorithm>

#include "QuarvelEngine/AnalysisPathPolicy.h"
#include "QuarvelEngine/LocationDiscovery.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {
namespace {

// The user-dirs keys of the three allowed first folders.
constexpr std::array<std::string_view, 3> userDirsKeys = {"XDG_DOCUMENTS_DIR", "XDG_DOWNLOAD_DIR",
                                                          "XDG_DESKTOP_DIR"};

bool isAllowedPiece(std::string_view piece) {
  if (piece.empty() || piece.starts_with('.') || piece == "Library") return false;
  const std::string extension = lowerCasedExtension(piece);
  return std::ranges::find(PersonalTrashPolicy::refusedPackageExtensions, extension) ==
         PersonalTrashPolicy::refusedPackageExtensions.end();
}

}  // namespace

std::string lowerCasedExtension(std::string_view name) {
  std::string extension(pathExtension(name));
  for (char& character : extension) {
    // Only ASCII letters change, whatever the locale; the bytes of other UTF-8 characters stay as
    // they are.
    if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
  }
  return extension;
}

bool PersonalTrashPolicy::enabled(const TrashReviewSwitches& switches) {
  if (switches.directCleanupEnabled) return true;
  return switches.localValidation && switches.personalTrashEnabled;
}

std::vector<std::string> PersonalTrashPolicy::firstFolders(const LocationContext& context) {
  std::vector<std::string> names(allowedFirstFolders.begin(), allowedFirstFolders.end());
  const std::string home = withoutTrailingSlashes(context.home);
  for (std::string_view key : userDirsKeys) {
    const auto folder = LocationDiscovery::userDirectory(key, context);
    if (!folder || !folder->starts_with(home + "/")) continue;
    // With the home "/home/ana", "/home/ana/Descargas" leaves "Descargas"; "/home/ana/Media/Docs"
    // leaves "Media/Docs", which is skipped because allowsRoot compares single pieces.
    const std::string name = folder->substr(home.size() + 1);
    if (name.empty() || name.starts_with('.') || name.find('/') != std::string::npos) continue;
    if (std::ranges::find(names, name) == names.end()) names.push_back(name);
  }
  return names;
}

bool PersonalTrashPolicy::allowsRoot(std::string_view path, const LocationContext& context,
                                     const CloudSyncCheck& synchronised) {
  if (!path.starts_with('/') || !AnalysisPathPolicy::allows(path, context)) return false;
  // Without a real home every absolute path would pass as "below" it.
  const std::string home = withoutTrailingSlashes(context.home);
  if (!home.starts_with('/') || home == "/") return false;
  // The added slash keeps a sibling such as "/home/ana2" from counting as below "/home/ana".
  if (!path.starts_with(home + "/")) return false;

  // The rest, split at every "/" with empty pieces kept: "Documents//x" has one.
  const std::string_view rest = path.substr(home.size() + 1);
  // There is at least one piece, so front() below is valid; "Documents/" gives "Documents" and "",
  // and the empty one is refused.
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t slash = rest.find('/', start);
    pieces.push_back(rest.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  const auto first = firstFolders(context);
  if (std::ranges::find(first, pieces.front()) == first.end()) return false;
  if (!std::ranges::all_of(pieces, isAllowedPiece)) return false;
  return !synchronised || !synchronised(path);
}

}  // namespace quarvel
