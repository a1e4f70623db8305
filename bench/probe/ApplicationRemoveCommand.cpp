/*
 * Runs one removal of an installed application from the command line: the arguments fix the home,
 * system root and path, a scan of the inventory finds the installation, and the removal policy
 * turns it into a plan or a refusal. The plan is printed before the move starts, then the same
 * plan is executed through the Trash mover and the outcome is printed as a second document. A path
 * that is not found exits with 1, while a refusal or an outcome counts as an answer and exits with
 * 0.
 */
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProbeCommand.h"
#include "ProbeOutput.h"
#include "ProbeSteps.h"
#include "QuarvelAppInfo/AppInfo.h"
#include "QuarvelApplications/ApplicationInventory.h"
#include "QuarvelApplications/ApplicationRemoval.h"
#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelStorageAreas/RunningApplications.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "QuarvelTrash/TrashMover.h"

namespace quarvel::probe::application_remove {

using nlohmann::ordered_json;

constexpr const char* usageText =
    "<path> [--home DIR] [--system-root DIR] [--wait] [--kill-at STEP[@N]] "
    "[--wait-at STEP[@N] FILE]";

using quarvel::probe::printLine;

int usage(const std::string& message) {
  return quarvel::probe::printUsageLine(message + "; usage: quarvel-probe application-remove " +
                                        usageText);
}

// Reads the inventory, prepares the move of one installation as the page
// does, and (after a line on standard input with --wait) moves it to the
// Trash of the home folder.
int run(const std::vector<std::string>& arguments) {
  const auto environment = quarvel::processEnvironment();
  // An unknown home stays empty here and is rejected only after parsing, so --home can still
  // supply it.
  std::string home = quarvel::processHomeFolder(environment).value_or("");
  bool homeGiven = false;
  std::string systemRoot;
  std::optional<std::string> path;
  bool wait = false;
  quarvel::probe::ProbeSteps steps;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const auto step = steps.take(arguments, index);
    if (!step) return usage(step.error());
    // True means the argument was taken as a step option, so the checks below must not see it
    // again.
    if (*step) continue;
    const std::string& argument = arguments[index];
    if (argument == "--wait") {
      wait = true;
    } else if (argument == "--home" || argument == "--system-root") {
      if (index + 1 >= arguments.size()) return usage(argument + " needs a value");
      (argument == "--home" ? home : systemRoot) = arguments[++index];
      // The "or" keeps the flag set when --system-root comes after --home; it later decides
      // whether the user's variables apply.
      homeGiven = homeGiven || argument == "--home";
    } else if (!argument.starts_with("--") && !path) {
      // Only the first plain argument becomes the path; a second one falls through to the
      // unknown-argument answer.
      path = argument;
    } else {
      return usage("unknown argument " + argument);
    }
  }
  if (!path) return usage("a path is needed");
  if (home.empty()) return usage("no home folder: pass --home DIR");

  // A sandbox home has the platform's layout, with none of the user's
  // variables moving its folders elsewhere.
  const quarvel::PlatformLocations locations = quarvel::PlatformLocations::current(
      home, homeGiven ? quarvel::Environment{} : environment, ::geteuid());
  auto options = quarvel::ApplicationInventoryOptions::forLinux(home, locations.applicationSupport,
                                                                systemRoot);
  // The running programs come from the live system even when --home or --system-root point at a
  // sandbox.
  options.runningPaths = quarvel::runningExecutablePaths();
  quarvel::DiagnosticCancellation cancellation;
  const auto result = quarvel::ApplicationInventory().scan(options, cancellation);
  const quarvel::InstalledApplication* found = nullptr;
  for (const auto& application : result.applications) {
    // The comparison is on the exact text of the path. The pointer leads into result.applications,
    // so result must stay alive and unchanged while found is used.
    if (application.path() == *path) found = &application;
  }
  if (found == nullptr) {
    printLine(
        {{"error", "notFound"}, {"message", "the inventory holds no installation at " + *path}});
    return 1;
  }

  const quarvel::AppInfo& info = quarvel::AppInfo::main();
  // The demo switches come from the program's own app information, so no argument of this command
  // can set them.
  const quarvel::ApplicationRemovalDemoSwitches switches{
      info.localValidation(), info.text("QuarvelApplicationRemovalDemoRoot"),
      info.text("QuarvelApplicationRemovalDemoToken")};
  auto policy = quarvel::ApplicationRemovalPolicy::forLinux({home, environment, ::geteuid()},
                                                            locations.applicationSupport, switches);
  char self[4096];
  // readlink adds no terminating zero, so the string is built from the returned length. A length
  // equal to the buffer, 4096, may mean a cut-off path and is dropped like an error; ownPath then
  // keeps the value forLinux gave it.
  if (const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self);
      length > 0 && static_cast<std::size_t>(length) < sizeof self) {
    policy.ownPath = std::string(self, static_cast<std::size_t>(length));
  }

  auto plan = quarvel::ApplicationRemoval::prepare(*found, policy);
  // What interrupted moves left in the area, as the review saw it.
  const auto stranded =
      quarvel::ApplicationRemoval::stranded(policy, policy.parent(*found).value_or(""))
          .value_or(quarvel::StrandedMoves{});
  // The stranded moves were read before this test because both answers, refusal and plan, list
  // them.
  if (!plan) {
    ordered_json refused = {{"refused", quarvel::toString(plan.error())}};
    // A refusal of this type also carries the folder it is about; the others are printed by name
    // alone.
    if (const auto* folder = std::get_if<quarvel::ApplicationRecoveryFolder>(&plan.error())) {
      refused["recoveryFolder"] = folder->path;
    }
    refused["recoveryFolders"] = stranded.recoveryFolders;
    refused["leftovers"] = stranded.leftovers;
    printLine(refused);
    return 0;
  }
  // The root's identity is joined as device:inode, so device 2049 and inode 77 print as "2049:77".
  printLine({{"plan",
              {{"path", plan->application.path()},
               {"root", plan->root},
               {"rootIdentity", std::to_string(plan->rootIdentity.device) + ":" +
                                    std::to_string(plan->rootIdentity.inode)},
               {"entries", plan->snapshot.tree.size()},
               {"logicalBytes", plan->snapshot.logicalBytes}}},
             {"recoveryFolders", stranded.recoveryFolders},
             {"leftovers", stranded.leftovers}});
  if (wait) {
    std::string line;
    // The content of the line is ignored, and the end of the input also ends the wait. Whatever
    // changes on disk during the pause happens between the plan and its execution.
    std::getline(std::cin, line);
  }
  std::string trash = locations.trash;
  // For /h/Trash/files the last slash is at position 8, which leaves /h/Trash.
  trash = trash.substr(0, trash.rfind('/'));  // the folder that holds files/ and info/
  const quarvel::TrashMoveStepHook hook = steps.moveHook();
  const quarvel::TrashMover mover(trash, hook);
  // The running check is handed over as a function, not as a value, so that execute can ask at the
  // time of the move instead of relying on the scan, which may be old after --wait. The mover and
  // execute share one step hook.
  const auto outcome = quarvel::ApplicationRemoval::execute(
      *plan,
      [](const auto& application) { return quarvel::ApplicationRemoval::isRunning(application); },
      mover.itemMover(), locations.moveJournal(), hook);
  printLine({{"outcome",
              {{"name", outcome.name},
               {"moved", outcome.moved},
               {"recoveryPath", outcome.recoveryURL ? ordered_json(*outcome.recoveryURL)
                                                    : ordered_json(nullptr)},
               {"cacheFailure", outcome.cacheFailure
                                    ? ordered_json(quarvel::toString(*outcome.cacheFailure))
                                    : ordered_json(nullptr)}}}});
  return 0;
}

// The initializer runs for its side effect, entering the command in the table during static
// initialization; the value itself is not used.
const bool registered = registerCommand("application-remove", {usageText, run});

}  // namespace quarvel::probe::application_remove
