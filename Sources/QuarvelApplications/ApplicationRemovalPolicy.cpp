/*
 * Decides which installations may go to the Trash and from which folders. The two factories build
 * the list of roots, with the demo folder last; parent() then judges an installation by its
 * recorded values and path text alone, and validate() opens a folder and asks the system about its
 * present state. A pass from one says nothing about what the other checks. Every rule in parent()
 * refuses with the same error, so a caller cannot tell which one applied.
 */
#include "QuarvelApplications/ApplicationRemovalPolicy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <ranges>

#include "QuarvelCore/Uuid.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"
#include "QuarvelSystem/LocalVolume.h"
#include "QuarvelTrash/TrashTreeStamp.h"

namespace quarvel {
namespace {

// The non-empty pieces of a path split on "/".
std::vector<std::string_view> pieces(std::string_view path) {
  // Empty pieces are dropped, so "/a//b" gives "a" and "b". The views point into the characters of
  // `path`, which must outlive them.
  std::vector<std::string_view> found;
  for (auto piece : path | std::views::split('/')) {
    if (!piece.empty()) found.emplace_back(piece.begin(), piece.end());
  }
  return found;
}

// The endings are compared as they stand, so both sides must already be in lower case.
bool endsWithAny(std::string_view lowerName, const std::vector<std::string>& endings) {
  return std::ranges::any_of(
      endings, [&](const std::string& ending) { return lowerName.ends_with(ending); });
}

void appendDemoRoot(ApplicationRemovalPolicy& policy,
                    const ApplicationRemovalDemoSwitches& switches) {
  if (auto demo = ApplicationRemovalPolicy::demoRoot(switches)) {
    policy.roots.push_back({*demo,
                            {std::string(ApplicationRemovalPolicy::bundleEnding),
                             std::string(ApplicationRemovalPolicy::desktopEntryEnding),
                             std::string(ApplicationRemovalPolicy::appImageEnding)}});
  }
}

}  // namespace

std::optional<std::string> ApplicationRemovalPolicy::demoRoot(
    const ApplicationRemovalDemoSwitches& switches) {
  if (!switches.localValidation || !switches.root || !switches.token) return std::nullopt;
  const std::string& token = *switches.token;
  if (!Uuid::fromString(token)) return std::nullopt;
  const std::string root = withoutTrailingSlashes(*switches.root);
  auto marker = openNoLinks(root + "/" + std::string(markerName), O_RDONLY);
  if (!marker) return std::nullopt;
  struct stat status {};
  // The size must match to the byte: a 36-character token followed by a newline makes a 37-byte
  // file, which is refused.
  if (::fstat(marker->get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_uid != ::geteuid() || status.st_size != static_cast<off_t>(token.size())) {
    return std::nullopt;
  }
  // The count is compared again after the read, so a file that grew or shrank since fstat is
  // refused too. A token longer than the buffer can never match.
  std::array<char, 128> buffer{};
  const ssize_t count = ::read(marker->get(), buffer.data(), buffer.size());
  if (count < 0 || static_cast<std::size_t>(count) != token.size() ||
      std::string_view(buffer.data(), static_cast<std::size_t>(count)) != token) {
    return std::nullopt;
  }
  return root;
}

ApplicationRemovalPolicy ApplicationRemovalPolicy::forLinux(
    const LocationContext& context, const std::string& dataHome,
    const ApplicationRemovalDemoSwitches& switches) {
  ApplicationRemovalPolicy policy;
  policy.context = context;
  const std::string home = withoutTrailingSlashes(context.home);
  // An empty value adds no root here; joined as it is, it would name "/applications" at the top of
  // the file system.
  if (!dataHome.empty()) {
    policy.movesFolder = withoutTrailingSlashes(dataHome) + "/Quarvel/Moves";
    policy.roots.push_back(
        {withoutTrailingSlashes(dataHome) + "/applications", {std::string(desktopEntryEnding)}});
  }
  if (!home.empty()) {
    policy.roots.push_back(
        {home + "/Applications", {std::string(appImageEnding), std::string(bundleEnding)}});
  }
  appendDemoRoot(policy, switches);
  return policy;
}

ApplicationRemovalPolicy ApplicationRemovalPolicy::forMacOS(
    const LocationContext& context, const ApplicationRemovalDemoSwitches& switches) {
  ApplicationRemovalPolicy policy;
  policy.context = context;
  policy.roots.push_back({"/Applications", {std::string(bundleEnding)}});
  const std::string home = withoutTrailingSlashes(context.home);
  if (!home.empty()) policy.roots.push_back({home + "/Applications", {std::string(bundleEnding)}});
  appendDemoRoot(policy, switches);
  return policy;
}

std::expected<std::string, ApplicationRemovalError> ApplicationRemovalPolicy::parent(
    const InstalledApplication& application) const {
  const auto refused = std::unexpected(ApplicationRemovalError::protected_);
  const std::string& path = application.path();
  // Also makes the later dereference of bundleID valid.
  if (!application.metadataReadable || !application.bundleID) return refused;
  if (application.kind != ApplicationKind::mac && application.kind != ApplicationKind::web) {
    return refused;
  }
  // Homebrew's own installations go through Homebrew.
  if (application.brewToken || application.systemProtected) return refused;
  // A system call would end the path at the NUL and so act on another item than the one judged
  // here.
  if (path.find('\0') != std::string::npos) return refused;
  // The root test below compares text only: "/Applications/../etc/x.app" starts with an allowed
  // root but lies outside it, so such pieces must be refused first.
  const auto allPieces = pieces(path);
  if (std::ranges::any_of(allPieces, [](std::string_view p) { return p == "." || p == ".."; })) {
    return refused;
  }
  if (path.starts_with("/System/")) return refused;
  const std::string& bundleID = *application.bundleID;
  if (bundleID.starts_with("com.apple.") && application.kind != ApplicationKind::web) {
    return refused;
  }
  // The factories leave ownBundleID and ownPath empty; the caller sets them, and an unset one
  // skips its test.
  if (ownBundleID && bundleID == *ownBundleID) return refused;
  if (asciiLowered(bundleID).find("quarvel") != std::string::npos) return refused;
  if (asciiLowered(application.name).starts_with("quarvel")) return refused;
  if (ownPath && path == *ownPath) return refused;

  // The added slash keeps "/ApplicationsOld/x.app" from matching "/Applications". The first root
  // that matches decides alone: when its endings refuse the item, later roots are not tried, so
  // the order matters where one root lies inside another.
  const auto root = std::ranges::find_if(roots, [&](const ApplicationRemovalRoot& candidate) {
    return !candidate.path.empty() && path.starts_with(candidate.path + "/");
  });
  if (root == roots.end()) return refused;
  // At most four folders may stand between the root and the item: "/Applications/Tools/x.app"
  // gives two pieces, "Tools" and "x.app". The root itself gives none and is refused.
  const auto below = pieces(std::string_view(path).substr(root->path.size() + 1));
  if (below.empty() || below.size() > 5) return refused;
  if (!endsWithAny(asciiLowered(below.back()), root->endings)) return refused;
  if (std::ranges::any_of(below, [](std::string_view p) { return p.starts_with('.'); })) {
    return refused;
  }
  // Nothing inside another installation.
  for (std::size_t index = 0; index + 1 < below.size(); ++index) {
    // The last piece, the item itself, is left out of this loop. The bundle ending is tested
    // separately because a root for desktop entries does not list it, yet "x.app/y.desktop" must
    // still be refused.
    if (endsWithAny(asciiLowered(below[index]), root->endings) ||
        asciiLowered(below[index]).ends_with(bundleEnding)) {
      return refused;
    }
  }
  return withoutTrailingSlashes(path.substr(0, path.rfind('/')));
}

std::expected<FileIdentity, ApplicationRemovalError> ApplicationRemovalPolicy::validate(
    const std::string& folder) const {
  const auto refused = std::unexpected(ApplicationRemovalError::permissions);
  auto opened = openNoLinks(folder, O_RDONLY | O_DIRECTORY);
  if (!opened) return refused;
  // All the checks but the path comparison ask this one descriptor, so they and the returned
  // identity describe the same folder even if the path is renamed meanwhile.
  const int descriptor = opened->get();
  auto status = statxOf(descriptor);
  struct statvfs volume {};
  if (!status || ::fstatvfs(descriptor, &volume) != 0) return refused;
  auto local = isLocalVolume(descriptor);
  if (!local || !*local || (volume.f_flag & ST_RDONLY) != 0) return refused;
  if (TrashTreeStamp::locked(*status)) return refused;
  // Mode 0755 passes; 0775 leaves 020 after the mask and is refused. "/Applications" skips only
  // this test, not the access check that follows.
  if (folder != "/Applications" &&
      (status->stx_uid != ::geteuid() || (status->stx_mode & 022) != 0)) {
    return refused;
  }
  // The empty path with AT_EMPTY_PATH tests the open folder itself, and AT_EACCESS judges by the
  // effective user, as geteuid above does. Taking an entry out of a folder needs both write and
  // search permission. A kernel without this call fails it, which refuses as well.
  if (::syscall(SYS_faccessat2, descriptor, "", W_OK | X_OK, AT_EMPTY_PATH | AT_EACCESS) != 0) {
    return refused;
  }
  return TrashTreeStamp::of(*status).identity;
}

}  // namespace quarvel
