/*
 * Turns a command line into one backup restore and prints one document with its outcome. The order
 * matters: arguments are settled first, then the manifest is loaded, because the original
 * destination is worked out from the source folder it records, and the engine runs last, with a
 * destination that has been accepted. Each stage returns as soon as it fails, so a rejected
 * argument, manifest or destination never reaches the engine.
 */
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BackupProbe.h"
#include "ProbeSteps.h"
#include "QuarvelAppInfo/AppInfo.h"
#include "QuarvelBackup/BackupEngine.h"
#include "QuarvelBackup/RestoreDestinationPolicy.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "TrashProbe.h"

// quarvel-probe backup restore: a restore as the backup and restore sheet
// runs it, into the recorded original folder when the destination rule
// accepts it, or into a new folder inside a picked one; the backup is
// retired afterwards, as the sheet always asks, unless --keep-backup.

namespace quarvel::probe::backup_restore {

using probe::printUsage;

constexpr const char* usage =
    "[--keep-backup] [--kill-at STEP[@N]] [--wait-at STEP[@N] FILE] <backup> "
    "(--original | --into <folder>)";

// The four strings keep the order that the manifest failure in restore also uses: case, message,
// domain, path. The fixed domain "probe" marks a refusal decided by this command and not by the
// engine.
int refused(const std::string& message, const std::string& folder) {
  return probe::printFailure({"refused", message, "probe", folder});
}

int restore(const std::vector<std::string>& arguments) {
  const auto wrong = [](const std::string& why) {
    return printUsage(why + "; usage: quarvel-probe backup restore " + usage);
  };
  bool keepBackup = false;
  // Three states: empty until a destination is chosen, true for --original, false for --into. Both
  // branches below require it to be empty, so "--original --into /x" fails on --into as an
  // unexpected argument and the first choice is not silently replaced.
  std::optional<bool> originalLocation;
  std::string into;
  std::string backup;
  probe::ProbeSteps steps;
  for (std::size_t next = 0; next < arguments.size(); ++next) {
    const std::string& argument = arguments[next];
    // Step options get the first look at each argument. An error ends the parsing, true means the
    // argument was taken, and false leaves it to the branches below.
    const auto step = steps.take(arguments, next);
    if (!step) return wrong(step.error());
    if (*step) continue;
    if (argument == "--keep-backup") {
      keepBackup = true;
    } else if (argument == "--original" && !originalLocation) {
      originalLocation = true;
    } else if (argument == "--into" && !originalLocation && next + 1 < arguments.size()) {
      originalLocation = false;
      into = arguments[++next];
    } else if (!argument.starts_with("--") && backup.empty()) {
      backup = argument;
    } else {
      return wrong("unexpected argument " + argument);
    }
  }
  if (backup.empty() || !originalLocation) return wrong("missing arguments");

  const auto manifest = BackupEngine::load(backup);
  if (!manifest) {
    const BackupCause cause = causeOfLoad(manifest.error());
    return probe::printFailure({std::string(caseOf(cause)),
                                "Not a complete, compatible Quarvel backup. Nothing was restored.",
                                std::string(domainOf(cause)), backup});
  }
  LocationContext context;
  context.environment = processEnvironment();
  context.home = processHomeFolder(context.environment).value_or("");
  const TrashReviewSwitches switches = AppInfo::main().trashReviewSwitches();
  // Only one of the two rules is evaluated. The optional is known to hold a value here, since
  // parsing returned early without one.
  const auto target = *originalLocation
                          ? RestoreDestinationPolicy::original(manifest->source, switches, context)
                          : TrashDemoScope::selection(into, switches, context);
  // The two refusals differ in the folder they report: the recorded source here, the picked folder
  // below.
  if (!target && *originalLocation) {
    return refused(
        "The original location is unavailable or unsafe. Enable Restore to a different folder "
        "to choose a destination.",
        manifest->source);
  }
  if (!target) {
    return refused("Choose an allowed folder in Documents, Downloads or Desktop, or the Demo.",
                   into);
  }

  const BackupCancellation cancellation;
  // The flag is inverted on the way in: the engine is asked to retire the backup unless
  // --keep-backup was given.
  const auto result = BackupEngine::restore(backup, *target, cancellation, *originalLocation,
                                            !keepBackup, {}, steps.hook());
  if (!result) return probe::printBackupFailure(result.error());
  // Starts as JSON null so that the key is printed even when no backup was retained.
  nlohmann::ordered_json retained = nullptr;
  if (result->retainedBackup) retained = *result->retainedBackup;
  return probe::printDocument({{"restore",
                                {{"path", result->url},
                                 {"files", result->files},
                                 {"bytes", result->bytes},
                                 {"recoveredNames", result->recoveredNames},
                                 {"backupRetired", result->backupRetired},
                                 {"retainedBackup", retained}}}});
}

const bool registered = registerBackupAction("restore", {usage, restore});

}  // namespace quarvel::probe::backup_restore
