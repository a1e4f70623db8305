/*
 * Backs up a reviewed pick of Trash items and prints the review next to the result. The shared
 * helper parses the arguments and prepares the plan, the engine copies from that plan, and the
 * step hook lets a run be stopped or held inside the copy.
 */
#include <fcntl.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BackupProbe.h"
#include "DriveTable.h"
#include "ProbeSteps.h"
#include "QuarvelBackup/BackupEngine.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"
#include "TrashProbe.h"

// quarvel-probe backup create: the review of trash-review, then a backup of
// its ready items into <destination>, as the backup sheet runs it.

namespace quarvel::probe::backup_create {

constexpr const char* usage = probe::backupRunUsage;

int create(const std::vector<std::string>& arguments) {
  probe::ProbeSteps steps;
  auto reviewed = probe::reviewBackupRun(arguments, steps, "backup create");
  // The helper has already printed the reason, so only its exit status is passed on.
  if (!reviewed) return reviewed.error();
  auto& [options, retention, drives, root, destination, names] = reviewed->arguments;
  const TrashReviewPlan& plan = reviewed->plan;

  const BackupCancellation cancellation;
  // A drive table replaces the way volumes are examined; without one a default probe is passed.
  // The table is moved out and must not be read afterwards.
  const auto result = BackupEngine::create(
      plan, destination, cancellation, retention,
      drives ? probe::driveTableProbe(std::move(*drives)) : BackupVolumeProbe(), {}, steps.hook());
  if (!result) return probe::printBackupFailure(result.error());
  std::int64_t entries = 0;
  for (const TrashReviewItem& item : plan.items) {
    entries += static_cast<std::int64_t>(item.tree.size());
  }
  const std::string name = probe::lastComponent(result->url);
  // The id is the folder's name without the common prefix, so the prefix length is cut from the
  // front.
  return probe::printDocument({{"plan", probe::planJSON(plan)},
                               {"backup",
                                {{"path", result->url},
                                 {"id", name.substr(BackupManifest::folderPrefix.size())},
                                 {"files", result->files},
                                 {"bytes", result->bytes},
                                 {"entries", entries}}}});
}

const bool registered = registerBackupAction("create", {usage, create});

}  // namespace quarvel::probe::backup_create
