#include <sys/stat.h>

#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BackupProbe.h"
#include "DriveTable.h"
#include "ProbeCommand.h"
#include "ProbeSteps.h"
#include "QuarvelFileSafety/PermanentRemoval.h"
#include "TrashProbe.h"

// quarvel-probe delete-after-backup: the review of trash-review, the record
// of <destination> as the preferences panel makes it, then the deletion of
// the ready items after a verified backup, as the delete-with-backup sheet
// runs it. The steps a script may stop at are those of backup creation,
// "reviewed", "delete-verified", the careful capture's and "delete-entry".

namespace {

using namespace quarvel;
using probe::printUsage;

constexpr const char* usage =
    "[--retention DAYS] [--drive-facts FILE] [--project-items] [--shared-write] "
    "[--kill-at STEP[@N]] [--wait-at STEP[@N] FILE] <root> <destination> <name>...";

bool exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

int deleteAfterBackup(const std::vector<std::string>& arguments) {
  const auto wrong = [](const std::string& why) {
    return printUsage(why + "; usage: quarvel-probe delete-after-backup " + usage);
  };
  TrashAdvancedOptions options;
  std::int64_t retention = 90;
  std::optional<probe::DriveTable> drives;
  probe::ProbeSteps steps;
  std::size_t next = 0;
  for (; next < arguments.size() && arguments[next].starts_with("--"); ++next) {
    const std::string& option = arguments[next];
    const auto step = steps.take(arguments, next);
    if (!step) return wrong(step.error());
    if (*step) continue;
    if (option == "--project-items") {
      options.includeProjectItems = true;
    } else if (option == "--shared-write") {
      options.allowOwnedSharedWrite = true;
    } else if (option == "--retention" && next + 1 < arguments.size()) {
      const std::string& text = arguments[++next];
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), retention);
      if (error != std::errc() || end != text.data() + text.size()) {
        return wrong("--retention takes a whole number of days");
      }
    } else if (option == "--drive-facts" && next + 1 < arguments.size()) {
      auto table = probe::readDriveTable(arguments[++next]);
      if (!table) return wrong(table.error());
      drives = std::move(*table);
    } else {
      return wrong("unknown option " + option);
    }
  }
  if (arguments.size() - next < 3) return wrong("missing arguments");
  const std::string& root = arguments[next];
  const std::string& destination = arguments[next + 1];
  const std::vector<std::string> names(arguments.begin() + static_cast<std::ptrdiff_t>(next) + 2,
                                       arguments.end());

  auto plan = probe::prepareTrashReview(root, names, options);
  if (!plan) return probe::printFailure(plan.error());
  steps.reach("reviewed");

  const BackupVolumeProbe volumeProbe =
      drives ? probe::driveTableProbe(std::move(*drives)) : BackupVolumeProbe();
  auto record = BackupDestinationRecord::make(destination, volumeProbe);
  if (!record) return probe::printBackupFailure(BackupOperationError(std::move(record.error())));

  const BackupCancellation cancellation;
  const auto result =
      PermanentRemoval::execute(*plan, *record, retention, cancellation, volumeProbe, steps.hook());
  if (!result) return probe::printBackupFailure(result.error());

  nlohmann::ordered_json outcomes = nlohmann::ordered_json::array();
  for (const TrashMoveOutcome& outcome : result->outcomes) {
    nlohmann::ordered_json entry = {{"name", outcome.name},
                                    {"deleted", outcome.moved},
                                    {"recoveryPath", nullptr},
                                    {"receipt", nullptr}};
    if (outcome.recoveryURL) {
      entry["recoveryPath"] = *outcome.recoveryURL;
      const std::string receipt = *outcome.recoveryURL + "/RECUPERACION.json";
      if (exists(receipt)) entry["receipt"] = receipt;
    }
    outcomes.push_back(std::move(entry));
  }
  return probe::printDocument({{"plan", probe::planJSON(*plan)},
                               {"backup", result->backup},
                               {"outcomes", std::move(outcomes)}});
}

const bool registered = probe::registerCommand("delete-after-backup", {usage, deleteAfterBackup});

}  // namespace
