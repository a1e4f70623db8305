#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "QuarvelEngine/FileIdentity.h"
#include "QuarvelEngine/LocationContext.h"
#include "QuarvelTrash/TrashReviewEnvironment.h"
#include "QuarvelTrash/TrashReviewSwitches.h"
#include "QuarvelTrash/TrashSafetyError.h"

namespace quarvel {

// Where a Trash review, a backup, a restore in place or a deletion after a
// backup may act: one folder proven to hold the user's own entries. Despite
// the name it is the scope of every review; only `configured` gives the local
// test sandbox. A plain value, copied into each task; `validate` proves it
// again before every step that acts.
//
// Kinds: the sandbox (neither flag), a personal folder (`personal`) and the
// user's Trash (`userTrash`, whose rules win when both are set; nothing here
// builds one, but `validate` honours it).
struct TrashDemoScope {
  std::string root;   // absolute path of the folder
  std::string token;  // sandbox only: the text its marker must hold
  bool userTrash = false;
  bool personal = false;
  std::string home;  // the user's home when the scope was built
  // The environment the home's own folders were named by when the scope was
  // built (user-dirs, the data folder that holds the Trash, TMPDIR).
  Environment environment;

  // The marker file directly inside a sandbox root.
  static constexpr std::string_view markerName = ".quarvel-trash-demo";
  static constexpr std::size_t longestMarker = 128;

  LocationContext locationContext() const;

  // The sandbox of a local test build: its root and a token that reads as a
  // UUID, kept exactly as written. The folder is not examined here.
  static std::optional<TrashDemoScope> configured(const TrashReviewSwitches& switches,
                                                  const LocationContext& context);

  // The scope a review of `path` may act in: the sandbox when `path` is
  // exactly its root, else a personal scope when personal reviews are on and
  // the policy allows the folder. Paths are compared exactly, as written.
  static std::optional<TrashDemoScope> selection(
      const std::optional<std::string>& path, const TrashReviewSwitches& switches,
      const LocationContext& context, const CloudSyncCheck& synchronised = notSynchronised);

  // Proves that the scope still holds for `root` and gives the root's
  // identity, to compare with the one recorded earlier. Every failure is
  // `scope`, without detail.
  std::expected<FileIdentity, TrashSafetyError> validate(
      std::string_view root, const CloudSyncCheck& synchronised = notSynchronised) const;
};

}  // namespace quarvel
