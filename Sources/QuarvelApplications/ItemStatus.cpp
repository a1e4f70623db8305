/*
 * Reads an open descriptor's birth time through statx.
 */
#include "QuarvelApplications/ItemStatus.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "QuarvelSystem/FileSystem.h"

namespace quarvel {

std::optional<std::chrono::system_clock::time_point> birthTime(int descriptor) {
  struct statx status {};
  // The empty path with AT_EMPTY_PATH targets the descriptor itself; statx can succeed without a
  // birth time, hence the mask test.
  if (::statx(descriptor, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BTIME, &status) != 0 ||
      (status.stx_mask & STATX_BTIME) == 0 || status.stx_btime.tv_sec <= 0) {
    return std::nullopt;
  }
  return std::chrono::system_clock::time_point(std::chrono::seconds(status.stx_btime.tv_sec));
}

}  // namespace quarvel
