#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelEngine/LocationContext.h"
#include "QuarvelTrash/TrashReviewEnvironment.h"
#include "QuarvelTrash/TrashReviewSwitches.h"

namespace quarvel {

// Whether reviews of the user's own folders are switched on, and which of
// those folders may be the root of one.
struct PersonalTrashPolicy {
  // The first folders below the home that may hold a review's root.
  static constexpr std::array<std::string_view, 3> allowedFirstFolders = {"Documents", "Downloads",
                                                                          "Desktop"};
  // No piece of a root may carry one of these extensions, compared
  // lower-cased: the inside of an app or a library is never reviewed.
  static constexpr std::array<std::string_view, 9> refusedPackageExtensions = {
      "app",          "bundle", "framework", "photoslibrary", "photolibrary",
      "musiclibrary", "pkg",    "xcodeproj", "xcworkspace"};

  // The direct clean-up switch, or a local test build that also switches
  // personal Trash review on.
  static bool enabled(const TrashReviewSwitches& switches);

  // The allowed first folders for this user: the three names, and the
  // documents, download and desktop folders of the user-dirs file where each
  // is one plain, visible name directly inside the home (a Spanish desktop
  // names them "Documentos", "Descargas", "Escritorio").
  static std::vector<std::string> firstFolders(const LocationContext& context);

  // Whether `path` may be the root of a personal review for the user of
  // `context`: an absolute path the path gate allows, one of the allowed
  // first folders of the home or a folder below one, with no empty, hidden,
  // "Library" or package piece on the way, and not synchronised with a cloud
  // service. The home itself never qualifies.
  static bool allowsRoot(std::string_view path, const LocationContext& context,
                         const CloudSyncCheck& synchronised = notSynchronised);
};

// The name's extension in ASCII lower case ("" when it has none).
std::string lowerCasedExtension(std::string_view name);

}  // namespace quarvel
