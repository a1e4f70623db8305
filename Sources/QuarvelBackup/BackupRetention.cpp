#include "QuarvelBackup/BackupRetention.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "QuarvelBackup/BackupRetirement.h"
#include "QuarvelBackup/RetiredBackupRecovery.h"
#include "QuarvelCore/Uuid.h"
#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {
namespace {

bool usableRetention(const BackupManifest& manifest) {
  return manifest.retentionDays >= BackupEngine::shortestRetention &&
         manifest.retentionDays <= BackupEngine::longestRetention &&
         std::isfinite(manifest.completedAt);
}

double expiryOf(const BackupManifest& manifest) {
  return manifest.completedAt +
         static_cast<double>(manifest.retentionDays) * BackupRetention::secondsPerDay;
}

std::string joined(std::string_view folder, std::string_view name) {
  std::string path = withoutTrailingSlashes(std::string(folder));
  if (!path.ends_with('/')) path += '/';
  return path.append(name);
}

// The folder a path names an entry of, as a URL without its last component.
std::string parentOf(std::string_view path) {
  const std::string whole = withoutTrailingSlashes(std::string(path));
  const auto slash = whole.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : whole.substr(0, slash);
}

// Counts a whole backup, and lists it when it is expired at `moment`; one
// with an unusable retention is skipped.
void count(BackupRetentionReport& report, std::string url, BackupManifest manifest, double moment) {
  if (!usableRetention(manifest)) {
    ++report.skipped;
    return;
  }
  ++report.completeCount;
  const double expiresAt = expiryOf(manifest);
  if (moment >= expiresAt) {
    report.expired.push_back({std::move(url), std::move(manifest), expiresAt});
  }
}

}  // namespace

std::expected<BackupRetentionReport, BackupError> BackupRetention::scan(
    std::string_view destination, std::chrono::system_clock::time_point now, const Clock& uptime,
    const FileSafetyCalls& calls) {
  auto folder = BackupEngine::directory(destination, calls);
  if (!folder) return std::unexpected(folder.error());
  auto stream = DirectoryStream::open(std::move(*folder));
  if (!stream) return std::unexpected(BackupError::io);
  const auto base = statxOf(stream->descriptor());
  if (!base) return std::unexpected(BackupError::io);
  // The destination is on a local volume, where what the kernel holds of an
  // entry is its whole status; something mounted under a backup's name is
  // skipped without asking the file system mounted there.
  const auto folderNamed = [&](const std::string& name) {
    const auto status = statxHeldAt(stream->descriptor(), name);
    return status && !crossesMount(*base, *status) && S_ISDIR(status->stx_mode);
  };

  const auto clock = uptime ? uptime : [] { return std::chrono::steady_clock::now(); };
  const auto deadline = clock() + longestScan;
  const double moment = BackupManifest::referenceSeconds(now);
  BackupRetentionReport report;
  std::size_t examined = 0;
  // A retired folder, whole or not, must never hide behind the budget: its
  // backup may exist nowhere else under its own name. It is no backup: it
  // counts as skipped until the recovery finds it whole.
  const auto noteRetired = [&](const std::string& name) {
    if (!folderNamed(name)) return false;
    RetiredBackup retired;
    retired.url = joined(destination, name);
    report.retired.push_back(std::move(retired));
    ++report.skipped;
    return true;
  };
  while (true) {
    const auto entry = stream->next();
    if (!entry) return std::unexpected(BackupError::io);
    if (!*entry) break;
    if (++examined > mostEntries || clock() > deadline) {
      report.limited = true;
      if (BackupManifest::retiredName((*entry)->name)) noteRetired(std::string((*entry)->name));
      break;
    }
    // The name is only valid until the next read.
    const std::string name((*entry)->name);
    if (BackupManifest::retiredName(name)) {
      if (!noteRetired(name)) ++report.skipped;
      continue;
    }
    if (!BackupManifest::publishedName(name)) {
      ++report.skipped;
      continue;
    }
    if (!folderNamed(name)) {
      ++report.skipped;
      continue;
    }
    std::string url = joined(destination, name);
    auto manifest = BackupEngine::load(url, calls);
    if (!manifest) {
      ++report.skipped;
      continue;
    }
    count(report, std::move(url), std::move(*manifest), moment);
  }
  // Past the budget, the rest of the listing is read for retired names
  // alone, in a pass of its own: a name costs nothing to look at, and only a
  // retired folder is stated.
  if (report.limited) {
    while (true) {
      const auto entry = stream->next();
      if (!entry || !*entry) break;
      if (BackupManifest::retiredName((*entry)->name)) noteRetired(std::string((*entry)->name));
    }
  }
  std::ranges::stable_sort(report.expired, {}, &ExpiredBackup::expiresAt);
  return report;
}

void BackupRetention::recover(BackupRetentionReport& report,
                              std::chrono::system_clock::time_point now,
                              const BackupEngine::Progress& progress,
                              const BackupEngine::StepHook& hook, const FileSafetyCalls& calls) {
  const auto total = static_cast<std::int64_t>(report.retired.size());
  std::int64_t done = 0;
  const double moment = BackupManifest::referenceSeconds(now);
  std::vector<RetiredBackup> kept;
  for (RetiredBackup& retired : report.retired) {
    if (progress) progress(done, total);
    ++done;
    if (retired.state != RetiredBackup::State::found) {
      kept.push_back(std::move(retired));
      continue;
    }
    if (!RetiredBackupRecovery::recover(retired, hook, calls)) continue;
    if (retired.manifest && (retired.state == RetiredBackup::State::renamedBack ||
                             retired.state == RetiredBackup::State::keptRetired)) {
      --report.skipped;  // whole: a backup after all, counted as one
      count(report, retired.url, *retired.manifest, moment);
    }
    kept.push_back(std::move(retired));
  }
  report.retired = std::move(kept);
  std::ranges::stable_sort(report.expired, {}, &ExpiredBackup::expiresAt);
  if (progress) progress(total, total);
}

std::expected<void, BackupOperationError> BackupRetention::approveRemoval(
    const ExpiredBackup& backup, const BackupDestinationRecord& destination,
    std::chrono::system_clock::time_point now, const BackupCancellation& cancellation,
    const BackupVolumeProbe& probe, const BackupEngine::StepHook& hook,
    const FileSafetyCalls& calls) {
  const auto refused = [](BackupCause cause) {
    return std::unexpected(BackupOperationError(std::move(cause)));
  };
  const auto folder = destination.resolve(probe, calls);
  if (!folder) return refused(folder.error());
  if (parentOf(backup.url) != withoutTrailingSlashes(*folder)) {
    return refused(BackupError::changed);
  }
  const auto loaded = BackupEngine::load(backup.url, calls);
  if (!loaded) return refused(causeOfLoad(loaded.error()));
  if (*loaded != backup.manifest) return refused(BackupError::changed);

  const double moment = BackupManifest::referenceSeconds(now);
  const BackupManifest& manifest = backup.manifest;
  if (moment < manifest.completedAt) return refused(BackupError::changed);
  if (!usableRetention(manifest)) return refused(BackupError::invalid);
  // No longer expired: the clock went back since the listing.
  if (moment < expiryOf(manifest)) return refused(BackupError::changed);

  auto removed =
      BackupRetirement::removeApproved(backup.url, manifest, cancellation, {}, hook, calls);
  if (!removed) return std::unexpected(BackupOperationError(std::move(removed.error())));
  return {};
}

}  // namespace quarvel
