/*
 * Offers two commands on one setup: project-review prints the cleanup plan of a project, and
 * project-move makes the same plan and then carries it out. ProbeSetup gathers the runner, the
 * cleanup context and the Trash and journal paths. The move selects folders from the plan, may
 * pause for standard input, and gives the plan to batch() together with a TrashMover. Both
 * commands exit with 1 when the review is refused, but a folder that could not be moved shows up
 * just in the "outcomes" list.
 */
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/SettingsPreferenceStore.h"
#include "ProbeCommand.h"
#include "ProbeOutput.h"
#include "ProbeSteps.h"
#include "QuarvelCodex/CodexProjectCleanup.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "QuarvelSystem/PrivateFolder.h"
#include "QuarvelTrash/TrashMover.h"

namespace quarvel::probe::project_review {

using nlohmann::ordered_json;
using quarvel::CodexCleanupFailure;
using quarvel::CodexProjectCleanup;

using quarvel::probe::printLine;

// What the review and the move read, as the app sets it up for this user.
struct ProbeSetup {
  // The default initializer of store runs before this body, so store.get() below already points to
  // a live object. The context keeps that raw pointer, which means it must not be used after the
  // store is gone; keeping both in one struct ties their lifetimes together.
  ProbeSetup() {
    const auto environment = quarvel::processEnvironment();
    const std::string home = quarvel::processHomeFolder(environment).value_or("");
    const uid_t user = ::geteuid();
    const auto locations = quarvel::PlatformLocations::current(home, environment, user);
    runner = quarvel::CodexCleanupCommand::runner(quarvel::CodexCommandSettings::standard(
        quarvel::PrivateFolderPlaces::of(locations, environment, user)));
    context.decisions = store.get();
    // home and environment are captured by value because the function is called after this
    // constructor has returned and its locals are gone.
    context.protectedRoots = [home, environment] {
      return CodexProjectCleanup::protectedRoots(home, environment);
    };
    context.processes = quarvel::CodexProcessFiles::reader(user, ::getpid());
    // Cuts the last path component to get the folder above it: a path ending in "/Trash/files"
    // becomes one ending in "/Trash", which is the level TrashMover is given.
    trash = locations.trash.substr(0, locations.trash.rfind('/'));
    movesFolder = locations.moveJournal();
  }

  std::shared_ptr<quarvel::SettingsPreferenceStore> store =
      std::make_shared<quarvel::SettingsPreferenceStore>(
          quarvel::SettingsPreferenceStore::defaultFilePath());
  quarvel::CodexCommandRunner runner;
  quarvel::CodexCleanupContext context;
  std::string trash;  // holds files/ and info/
  std::string movesFolder;
};

// Used for both commands, so a plan has the same shape in each. The lists and the evidence map
// start as explicit arrays and objects, which makes an empty plan print [] and {} instead of null.
ordered_json planJson(const quarvel::CodexCleanupPlan& plan) {
  ordered_json evidence = ordered_json::object();
  for (const auto& [path, digest] : plan.evidence) evidence[path] = digest;
  ordered_json items = ordered_json::array();
  for (const auto& item : plan.items) {
    items.push_back(
        {{"name", item.name}, {"fileCount", item.fileCount}, {"logicalBytes", item.logicalBytes}});
  }
  ordered_json blocked = ordered_json::array();
  for (const auto& [name, failure] : plan.blocked) {
    blocked.push_back({{"name", name}, {"failure", quarvel::toString(failure)}});
  }
  return {{"root", plan.root},
          {"identity", {{"device", plan.identity.device}, {"inode", plan.identity.inode}}},
          {"evidence", evidence},
          {"items", items},
          {"blocked", blocked},
          {"recoveryFolders", plan.stranded.recoveryFolders},
          {"leftovers", plan.stranded.leftovers}};
}

// Errors of the runner itself are shown as the app shows them.
int reviewFailed(const quarvel::CodexCleanupError& error) {
  // The failure's name goes out as a fixed code for scripts, next to the readable message. The
  // status 1 tells a refused review from the usage errors.
  printLine({{"error", quarvel::toString(error.failure)},
             {"message", quarvel::message(error.failure, true)}});
  return 1;
}

int usage(const std::string& text) {
  return quarvel::probe::printUsageLine("usage: quarvel-probe " + text);
}

int review(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1 || arguments[0].starts_with("--")) {
    return usage("project-review <project>");
  }
  ProbeSetup setup;
  const auto plan = CodexProjectCleanup::review(arguments[0], setup.runner, setup.context);
  if (!plan) return reviewFailed(plan.error());
  printLine(planJson(*plan));
  return 0;
}

// Reviews, then moves the selected ready folders (all by default) to the
// user's Trash. With --wait the plan comes first and the move waits for one
// line on standard input, so a script can change the project meanwhile.
int move(const std::vector<std::string>& arguments) {
  constexpr const char* text =
      "project-move <project> [--select NAME]... [--wait] [--kill-at STEP[@N]] "
      "[--wait-at STEP[@N] FILE]";
  std::optional<std::string> root;
  std::set<std::string, std::less<>> selected;
  bool chosen = false;
  bool wait = false;
  quarvel::probe::ProbeSteps steps;
  for (std::size_t next = 0; next < arguments.size(); ++next) {
    // The step options get the first look at each argument. An error ends the command, true means
    // that the argument was handled there, and false leaves it to the branches below.
    const auto step = steps.take(arguments, next);
    if (!step) return usage(step.error() + "; " + text);
    if (*step) continue;
    // When --select is the last argument it has no name to take, so this test fails; the "--" test
    // further down then rejects it as well, and the usage text is shown.
    if (arguments[next] == "--select" && next + 1 < arguments.size()) {
      selected.insert(arguments[++next]);
      chosen = true;
    } else if (arguments[next] == "--wait") {
      wait = true;
    } else if (!arguments[next].starts_with("--") && !root) {
      root = arguments[next];
    } else {
      return usage(text);
    }
  }
  if (!root) return usage(text);
  ProbeSetup setup;
  // The hook has to be in the context before the review, since the same context goes to review()
  // and batch(), and the mover below copies its steps from here.
  setup.context.steps = steps.moveHook();
  const auto plan = CodexProjectCleanup::review(*root, setup.runner, setup.context);
  if (!plan) return reviewFailed(plan.error());
  // Without --select, the names come from plan->items. Blocked folders are in a separate list and
  // are not added to the selection.
  if (!chosen) {
    for (const auto& item : plan->items) selected.insert(item.name);
  }
  if (wait) {
    printLine(planJson(*plan));
    std::string line;
    // The line's content is ignored. End of input also ends the wait, so a script that closes
    // standard input lets the move go on.
    std::getline(std::cin, line);
  }
  const quarvel::TrashMover mover(setup.trash, setup.context.steps);
  quarvel::CodexInventoryCancellation cancellation;
  // The move gets the plan made before the wait, not a fresh one, so whatever a script changed
  // meanwhile meets the identity and evidence recorded earlier. The mover is a named local so that
  // it is still alive while batch() uses the function taken from it.
  const auto outcomes = CodexProjectCleanup::batch(*plan, selected, cancellation, setup.runner,
                                                   setup.context, mover.itemMover(),
                                                   setup.movesFolder);
  ordered_json list = ordered_json::array();
  for (const auto& outcome : outcomes) {
    ordered_json json = {{"name", outcome.name}, {"moved", outcome.moved}};
    if (outcome.recoveryURL) json["recoveryPath"] = *outcome.recoveryURL;
    if (outcome.cacheFailure) json["cacheFailure"] = quarvel::toString(*outcome.cacheFailure);
    list.push_back(json);
  }
  // With --wait the plan has already been printed, so this second object holds the outcomes alone.
  // Without it, one object carries both, and a reader has to know which form it asked for.
  if (wait) {
    printLine({{"outcomes", list}});
  } else {
    printLine({{"plan", planJson(*plan)}, {"outcomes", list}});
  }
  return 0;
}

const bool reviewRegistered = registerCommand("project-review", {"<project>", review});
const bool moveRegistered = registerCommand(
    "project-move",
    {"<project> [--select NAME]... [--wait] [--kill-at STEP[@N]] [--wait-at STEP[@N] FILE]", move});

}  // namespace quarvel::probe::project_review
