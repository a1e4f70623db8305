/*
 * Reads the walk's mount from its start folder and decides for each entry whether the held status
 * is enough.
 */
#include "QuarvelSystem/WalkMount.h"

#include "QuarvelSystem/LocalVolume.h"

namespace quarvel {

SystemResult<WalkMount> WalkMount::of(int folder) {
  const auto status = statxOf(folder);
  if (!status) return std::unexpected(status.error());
  return WalkMount(*status, isLocalVolume(folder).value_or(false));
}

SystemResult<struct statx> WalkMount::entry(int directory, std::string_view name,
                                            unsigned int extraMask) const {
  auto held = statxHeldAt(directory, name, extraMask);
  // Entries across the mount must return before statxAt, which could wait on the mounted file
  // system.
  if (!held || local_ || crosses(*held)) return held;
  return statxAt(directory, name, extraMask);
}

}  // namespace quarvel
