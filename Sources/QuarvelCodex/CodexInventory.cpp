#include "QuarvelCodex/CodexInventory.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "QuarvelCodex/CodexInventoryWalk.h"
#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"
#include "QuarvelSystem/WalkMount.h"

namespace quarvel {
namespace {

using Clock = std::chrono::steady_clock;

// An absolute path with no "." or ".." piece and no NUL byte, neither "/" nor
// the home folder itself, however many slashes either is written with.
bool isAcceptableRoot(const std::string& root, const std::string& home) {
  const auto pieces = walkablePathPieces(root);
  if (!pieces) return false;
  return !std::ranges::equal(*pieces, pathPieces(home));
}

// The root looked up again by its path, without following a link anywhere:
// through its parent, so that the root itself is seen and not its target.
SystemResult<struct statx> statxOfPath(const std::string& root) {
  const std::string_view last = pathPieces(root).back();
  // Everything before the last piece: "/" at least.
  auto parent = openNoLinks(std::string_view(root).substr(0, last.data() - root.data()),
                            O_PATH | O_DIRECTORY);
  if (!parent) return std::unexpected(parent.error());
  return statxAt(parent->get(), last);
}

bool isRecognized(int root, const WalkMount& mount) {
  return std::ranges::any_of(CodexInventory::rootMarkers, [&](std::string_view marker) {
    const auto status = mount.entry(root, marker);
    return status && !mount.crosses(*status) &&
           (S_ISDIR(status->stx_mode) || S_ISREG(status->stx_mode));
  });
}

Clock::duration budget(double seconds) {
  if (std::isnan(seconds) || seconds <= 0) return Clock::duration::zero();
  // Anything past a century is no budget at all; the cast must not overflow.
  const double capped = std::min(seconds, 3.2e9);
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(capped));
}

}  // namespace

std::optional<std::string> CodexInventory::defaultRoot(const std::string& home,
                                                       const Environment& environment) {
  const auto found = environment.find("CODEX_HOME");
  if (found != environment.end() && !found->second.empty()) {
    if (found->second.starts_with('/')) return found->second;
    return std::nullopt;
  }
  const std::string base = withoutTrailingSlashes(home);
  return (base == "/" ? std::string() : base) + "/.codex";
}

std::expected<CodexInventoryReport, CodexInventoryError> CodexInventory::scan(
    const std::string& root, const CodexInventoryLimits& limits,
    const CodexInventoryCancellation& cancellation, const std::string& home,
    const MonotonicClock& clock) {
  if (!isAcceptableRoot(root, home)) return std::unexpected(CodexInventoryError::unsafeRoot);
  auto folder = openNoLinks(root, O_RDONLY | O_DIRECTORY);
  if (!folder) return std::unexpected(CodexInventoryError::unavailable);
  const auto mount = WalkMount::of(folder->get());
  if (!mount || mount->folder().stx_uid != ::geteuid()) {
    return std::unexpected(CodexInventoryError::unsafeRoot);
  }
  const struct statx& rootStatus = mount->folder();
  if (!isRecognized(folder->get(), *mount)) {
    return std::unexpected(CodexInventoryError::unrecognized);
  }

  const Clock::time_point start = clock();
  const Clock::time_point deadline = start + budget(limits.seconds);
  const int duplicate = ::fcntl(folder->get(), F_DUPFD_CLOEXEC, 0);
  if (duplicate < 0) return std::unexpected(CodexInventoryError::io);
  auto stream = DirectoryStream::open(FileDescriptor(duplicate), statusOf(rootStatus));
  if (!stream) return std::unexpected(CodexInventoryError::io);

  CodexInventoryWalk walk(limits, cancellation, clock, *mount, deadline);
  CodexInventoryReport report;
  report.root = root;
  bool partial = false;
  const std::vector<std::string> names = walk.listRoot(*stream, partial, report.total.skipped);

  for (const std::string& name : names) {
    const CodexInventoryCategory category = classify(name);
    const bool cancelled = walk.cancelled();
    if (cancelled || walk.outOfBudget()) {
      if (!cancelled) walk.setLimited();
      CodexFootprint unmeasured;
      unmeasured.limited = true;
      report.items.push_back({name, category, unmeasured, false});
      partial = true;
      continue;
    }
    CodexFootprint footprint = walk.inspectRootEntry(folder->get(), name, category);
    report.total += footprint;
    report.items.push_back({name, category, footprint, true});
  }

  const auto after = statxOf(folder->get());
  const auto again = statxOfPath(root);
  if (!after || !CodexInventoryWalk::sameTimes(*after, rootStatus) || !again ||
      !CodexInventoryWalk::sameObject(*again, rootStatus)) {
    ++report.total.changed;
  }
  // Read once, so that the flag and the report agree.
  const bool cancelled = walk.cancelled();
  report.total.limited = report.total.limited || partial || walk.limited() || cancelled;

  std::ranges::stable_sort(report.items, [](const auto& a, const auto& b) {
    if (a.footprint.logicalBytes != b.footprint.logicalBytes) {
      return a.footprint.logicalBytes > b.footprint.logicalBytes;
    }
    return a.path < b.path;
  });
  report.projectArtifacts = walk.takeArtifacts();
  std::ranges::stable_sort(report.projectArtifacts, [](const auto& a, const auto& b) {
    return a.footprint.logicalBytes > b.footprint.logicalBytes;
  });
  report.visited = walk.visited();
  report.cancelled = cancelled;
  report.elapsed = std::max(0.0, std::chrono::duration<double>(clock() - start).count());
  return report;
}

}  // namespace quarvel
