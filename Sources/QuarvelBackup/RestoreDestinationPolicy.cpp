#include "QuarvelBackup/RestoreDestinationPolicy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "QuarvelCore/Uuid.h"
#include "QuarvelDiagnostics/FolderInspection.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {
namespace {

// The path less its last two components, as "/" + pieces; none when it has
// fewer.
std::optional<std::string> baseOf(std::string_view path) {
  const auto pieces = pathPieces(path);
  if (pieces.size() < 2) return std::nullopt;
  std::string base;
  for (std::size_t index = 0; index + 2 < pieces.size(); ++index) {
    base.append("/").append(pieces[index]);
  }
  return base.empty() ? "/" : base;
}

// The marker's text when it is a regular file of the user, 1 to 128 bytes,
// read whole in one call, that holds exactly one UUID text. Opened without
// blocking, so that a named pipe in its place is refused, not waited on.
std::optional<std::string> markerToken(const std::string& folder) {
  const std::string path = folder + "/" + std::string(TrashDemoScope::markerName);
  const auto marker = openNoLinks(path, O_RDONLY | O_NONBLOCK);
  if (!marker) return std::nullopt;
  const auto status = statOf(marker->get());
  if (!status || !S_ISREG(status->st_mode) || status->st_uid != ::geteuid() ||
      status->st_size < 1 || status->st_size > static_cast<off_t>(TrashDemoScope::longestMarker)) {
    return std::nullopt;
  }
  char bytes[TrashDemoScope::longestMarker] = {};
  ssize_t count;
  do {
    count = ::read(marker->get(), bytes, sizeof bytes);
  } while (count < 0 && errno == EINTR);
  if (count != status->st_size) return std::nullopt;
  // A UUID text is ASCII, so bytes that are not UTF-8 never pass.
  std::string token(bytes, static_cast<std::size_t>(count));
  if (!Uuid::fromString(token)) return std::nullopt;
  return token;
}

}  // namespace

std::optional<TrashDemoScope> RestoreDestinationPolicy::original(
    std::string_view path, const TrashReviewSwitches& switches, const LocationContext& context) {
  if (!path.starts_with('/') || path.find('\0') != std::string_view::npos) return std::nullopt;
  const auto pieces = pathPieces(path);
  if (std::ranges::find(pieces, std::string_view("..")) != pieces.end()) return std::nullopt;
  const std::string folder(path);

  if (auto scope = TrashDemoScope::selection(folder, switches, context);
      scope && scope->validate(folder)) {
    return scope;
  }

  const auto sandbox = TrashDemoScope::configured(switches, context);
  if (!sandbox || pieces.size() < 2 || pieces.back() != sandboxFolderName) return std::nullopt;
  const auto base = baseOf(folder);
  if (!base || base != baseOf(sandbox->root)) return std::nullopt;
  if (!pieces[pieces.size() - 2].starts_with(runFolderPrefix)) return std::nullopt;
  if (!FolderInspection::validated(folder, std::nullopt, context)) return std::nullopt;
  auto token = markerToken(folder);
  if (!token) return std::nullopt;

  TrashDemoScope scope{folder, std::move(*token), false, false, context.home, context.environment};
  if (!scope.validate(folder)) return std::nullopt;
  return scope;
}

}  // namespace quarvel
