#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "QuarvelTrash/TrashSafetyError.h"

namespace quarvel {

// Why one picked entry cannot be reviewed: the rule that refused it, the
// entry, and where known the path inside it at which the rule fired. The text
// is made only when it is shown, in the language of the screen.
struct TrashReviewFailure {
  enum class Reason {
    scope,
    changed,
    hidden,
    package,
    symlink,
    hardLink,
    permissions,  // kept with its message; no review step refuses with it
    ownership,
    sharedWrite,
    locked,
    volume,
    unreadable,
    specialFile,
    entryLimit,
    depthLimit,
    timeLimit,
    metadataLimit,
    sizeOverflow,
  };
  static constexpr std::size_t reasonCount = 18;

  Reason reason = Reason::unreadable;
  std::string folder;  // the picked entry's name, folder or file alike
  // Components joined by "/"; empty for the picked folder itself; absent when
  // the failure concerns the entry as a whole or a moment of the walk.
  std::optional<std::string> relativePath;

  bool operator==(const TrashReviewFailure&) const = default;

  // «folder» · relative/path: sentence, and the notice that nothing moved.
  std::string message(bool english, bool includeNoMoveNotice) const;

  // A failure passes through with its own folder and path. A safety error
  // becomes its reason (unsupported: specialFile, budget: entryLimit) with
  // `folder` and no path; anything else is unreadable.
  static TrashReviewFailure wrapping(const TrashReviewFailure& failure, std::string_view folder);
  static TrashReviewFailure wrapping(TrashSafetyError error, std::string_view folder);
  template <class OtherError>
  static TrashReviewFailure wrapping(const OtherError&, std::string_view folder) {
    return {Reason::unreadable, std::string(folder), std::nullopt};
  }
};

// The case name, which is also its stored form.
std::string_view toString(TrashReviewFailure::Reason reason);
// Exactly a case name; anything else gives no reason.
std::optional<TrashReviewFailure::Reason> trashReviewReasonFromString(std::string_view text);

}  // namespace quarvel
