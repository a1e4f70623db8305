/*
 * Chooses the folder a review may act in and proves that choice again later. `selection` tries the
 * sandbox from the switches first and the personal policy second; the scope it gives keeps the
 * home and environment it was chosen under. `validate` rebuilds its location context from those
 * stored values, then runs the checks its two flags call for: privacy and a marker for a sandbox,
 * ownership rules and a local writable volume for the others. Both branches end in the root's
 * identity, which the caller compares with the recorded one.
 */
#include "QuarvelTrash/TrashDemoScope.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "QuarvelCore/Uuid.h"
#include "QuarvelDiagnostics/FolderInspection.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/LocalVolume.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "QuarvelTrash/PersonalTrashPolicy.h"
#include "QuarvelTrash/TrashTreeStamp.h"

namespace quarvel {
namespace {

// The sandbox marker holds exactly the token: a regular file of the user, 1
// to 128 bytes, read whole in one call. Opened without blocking, so that a
// named pipe in its place is refused rather than waited on.
bool markerMatches(int root, std::string_view token) {
  auto marker = openAt(root, TrashDemoScope::markerName, O_RDONLY | O_NONBLOCK);
  if (!marker) return false;
  auto status = statOf(marker->get());
  if (!status || !S_ISREG(status->st_mode) || status->st_uid != ::geteuid()) return false;
  if (status->st_size < 1 || status->st_size > static_cast<off_t>(TrashDemoScope::longestMarker)) {
    return false;
  }
  char bytes[TrashDemoScope::longestMarker];
  ssize_t count;
  // A signal that arrives before any byte is read gives EINTR, which says nothing about the
  // marker, so the read is repeated.
  do {
    count = ::read(marker->get(), bytes, sizeof bytes);
  } while (count < 0 && errno == EINTR);
  // A failed read gives -1, which cannot equal a size of at least 1, so errors are refused here as
  // well. So is a file whose length changed after its status was taken. The comparison below trims
  // nothing: a 36-byte token followed by a newline reads as 37 bytes and does not match.
  if (count != status->st_size) return false;
  return std::string_view(bytes, static_cast<std::size_t>(count)) == token;
}

bool onLocalWritableVolume(int descriptor) {
  struct statvfs statistics {};
  if (::fstatvfs(descriptor, &statistics) != 0 || (statistics.f_flag & ST_RDONLY) != 0) {
    return false;
  }
  // A question that could not be answered counts as not local.
  const auto local = isLocalVolume(descriptor);
  return local && *local;
}

}  // namespace

LocationContext TrashDemoScope::locationContext() const {
  return {home, environment, ::geteuid()};
}

std::optional<TrashDemoScope> TrashDemoScope::configured(const TrashReviewSwitches& switches,
                                                         const LocationContext& context) {
  if (!switches.localValidation || !switches.trashDemoRoot || !switches.trashDemoToken) {
    return std::nullopt;
  }
  if (!Uuid::fromString(*switches.trashDemoToken)) return std::nullopt;
  return TrashDemoScope{
      *switches.trashDemoRoot, *switches.trashDemoToken, false, false, context.home,
      context.environment};
}

std::optional<TrashDemoScope> TrashDemoScope::selection(const std::optional<std::string>& path,
                                                        const TrashReviewSwitches& switches,
                                                        const LocationContext& context,
                                                        const CloudSyncCheck& synchronised) {
  if (!path) return std::nullopt;
  // A sandbox with another root does not end the search: the personal policy is still asked about
  // the path.
  if (auto sandbox = configured(switches, context); sandbox && sandbox->root == *path) {
    return sandbox;
  }
  if (PersonalTrashPolicy::enabled(switches) &&
      PersonalTrashPolicy::allowsRoot(*path, context, synchronised)) {
    return TrashDemoScope{*path, "", false, true, context.home, context.environment};
  }
  return std::nullopt;
}

std::expected<FileIdentity, TrashSafetyError> TrashDemoScope::validate(
    std::string_view candidate, const CloudSyncCheck& synchronised) const {
  const auto refused = std::unexpected(TrashSafetyError::scope);
  const LocationContext context = locationContext();
  if (candidate != root) return refused;
  if (!FolderInspection::validated(root, std::nullopt, context)) return refused;

  // The status comes from the folder opened without a link anywhere, not
  // from its path a second time.
  auto folder = openNoLinks(root, O_RDONLY | O_DIRECTORY);
  if (!folder) return refused;
  // Owner, mode, volume, marker and identity all come from this one descriptor, so a folder
  // swapped in at the path meanwhile cannot supply some of the answers.
  auto status = statxOf(folder->get());
  if (!status || !S_ISDIR(status->stx_mode) || status->stx_uid != ::geteuid()) return refused;

  if (userTrash || personal) {
    // Neither group nor others may write: 0755 passes, 0775 is refused.
    if ((status->stx_mode & 022) != 0) return refused;
    if (userTrash) {
      if (root != PlatformLocations::current(home, environment, ::geteuid()).trash) return refused;
    } else if (!PersonalTrashPolicy::allowsRoot(root, context, synchronised)) {
      return refused;
    }
    if (!onLocalWritableVolume(folder->get())) return refused;
  } else {
    // A sandbox must be closed to everyone else, reading included: 0700 passes, 0750 is refused.
    if ((status->stx_mode & 077) != 0) return refused;
    if (!markerMatches(folder->get(), token)) return refused;
  }
  return TrashTreeStamp::of(*status).identity;
}

}  // namespace quarvel
