#include <fcntl.h>

#include <charconv>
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
using probe::DriveTable;
using probe::printUsage;

constexpr const char* usage =
    "[--retention DAYS] [--drive-facts FILE] [--project-items] [--shared-write] "
    "[--kill-at STEP[@N]] [--wait-at STEP[@N] FILE] <root> <destination> <name>...";

int create(const std::vector<std::string>& arguments) {
  const auto wrong = [](const std::string& why) {
    return printUsage(why + "; usage: quarvel-probe backup create " + usage);
  };
  TrashAdvancedOptions options;
  std::int64_t retention = 90;
  std::optional<DriveTable> drives;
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
