#include <fcntl.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BackupProbe.h"
#include "DriveTable.h"
#include "ProbeSteps.h"
#include "QuarvelFileSafety/BackupEngine.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"
#include "TrashProbe.h"

// quarvel-probe backup create: the review of trash-review, then a backup of
// its ready items into <destination>, as the backup sheet runs it.

namespace {

using namespace quarvel;
using probe::printUsage;

constexpr const char* usage = probe::backupRunUsage;

int create(const std::vector<std::string>& arguments) {
  const auto wrong = [](const std::string& why) {
    return printUsage(why + "; usage: quarvel-probe backup create " + usage);
  };
  probe::ProbeSteps steps;
  auto run = probe::takeBackupRunArguments(arguments, steps);
  if (!run) return wrong(run.error());
  auto& [options, retention, drives, root, destination, names] = *run;

  auto plan = probe::prepareTrashReview(root, names, options);
  if (!plan) return probe::printFailure(plan.error());
  steps.reach("reviewed");

  const BackupCancellation cancellation;
  const auto result = BackupEngine::create(
      *plan, destination, cancellation, retention,
      drives ? probe::driveTableProbe(std::move(*drives)) : BackupVolumeProbe(), {}, steps.hook());
  if (!result) return probe::printBackupFailure(result.error());
  std::int64_t entries = 0;
  for (const TrashReviewItem& item : plan->items) {
    entries += static_cast<std::int64_t>(item.tree.size());
  }
  const std::string name = probe::lastComponent(result->url);
  return probe::printDocument({{"plan", probe::planJSON(*plan)},
                               {"backup",
                                {{"path", result->url},
                                 {"id", name.substr(BackupManifest::folderPrefix.size())},
                                 {"files", result->files},
                                 {"bytes", result->bytes},
                                 {"entries", entries}}}});
}

const bool registered = probe::registerBackupAction("create", {usage, create});

}  // namespace
