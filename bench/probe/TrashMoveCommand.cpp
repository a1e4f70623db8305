/*
 * Moves chosen entries of a folder to the Trash and prints what happened to each one. Options are
 * read first, then prepareTrashReview builds the plan, TrashDemoEngine::execute carries it out
 * through TrashMover, and the outcomes are joined with the final Trash paths into one JSON
 * document. The mover and the engine are given the same step hook, so the kill and wait triggers
 * are compared with one shared count per step name.
 */
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ProbeCommand.h"
#include "ProbeLocations.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "QuarvelTrash/TrashDemoEngine.h"
#include "QuarvelTrash/TrashMover.h"
#include "TrashProbe.h"

namespace quarvel::probe::trash_move {

constexpr const char* usage =
    "[--project-items] [--shared-write] [--kill-at STEP[@N]] [--wait-at STEP[@N] FILE] <root> "
    "<name>...";

// A step of the move and which time it is reached, counted from 1.
struct StepTrigger {
  std::string step;
  int occurrence = 1;
};

// "STEP" or "STEP@N": "reviewed" or a step of the careful move.
std::optional<StepTrigger> parseTrigger(const std::string& text) {
  // Splits at the first '@' and yields nothing for a bad count or an unknown step. For a known
  // step NAME, NAME@3 gives occurrence 3 and a bare NAME gives 1, while NAME@, NAME@0 and NAME@2@3
  // are refused.
  StepTrigger trigger{text, 1};
  if (const std::size_t at = text.find('@'); at != std::string::npos) {
    trigger.step = text.substr(0, at);
    const std::string count = text.substr(at + 1);
    // Six digits at most, so std::stoi cannot overflow: the largest count is 999999.
    if (count.empty() || count.size() > 6 ||
        count.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    trigger.occurrence = std::stoi(count);
    if (trigger.occurrence < 1) return std::nullopt;
  }
  if (trigger.step != "reviewed" && !quarvel::trashMoveStepFromString(trigger.step)) {
    return std::nullopt;
  }
  return trigger;
}

// lstat does not follow links, so a symbolic link counts as present even when its target is gone.
bool exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// Reviews picked entries of an explored folder as trash-review does, then
// moves the ready ones to the user's Trash; a script can kill the process or
// make it wait at an exact step.
int trashMove(const std::vector<std::string>& arguments) {
  const auto wrong = [](const std::string& why) {
    return quarvel::probe::printUsage(why + "; usage: quarvel-probe trash-move " + usage);
  };
  quarvel::TrashAdvancedOptions options;
  std::optional<StepTrigger> killAt;
  std::optional<StepTrigger> waitAt;
  std::string waitFile;
  std::size_t next = 0;
  // An option with too few arguments after it fails its own test and falls to the last branch, so
  // a final --wait-at STEP without FILE is reported as incomplete.
  for (; next < arguments.size() && arguments[next].starts_with("--"); ++next) {
    const std::string& option = arguments[next];
    if (option == "--project-items") {
      options.includeProjectItems = true;
    } else if (option == "--shared-write") {
      options.allowOwnedSharedWrite = true;
    } else if (option == "--kill-at" && next + 1 < arguments.size()) {
      killAt = parseTrigger(arguments[++next]);
      if (!killAt) return wrong("unknown step " + arguments[next]);
    } else if (option == "--wait-at" && next + 2 < arguments.size()) {
      waitAt = parseTrigger(arguments[++next]);
      if (!waitAt) return wrong("unknown step " + arguments[next]);
      waitFile = arguments[++next];
    } else {
      return wrong("unknown or incomplete option " + option);
    }
  }
  // next never exceeds the size, so this unsigned subtraction cannot wrap.
  if (arguments.size() - next < 2) return wrong("a root and at least one name are needed");
  const std::string& root = arguments[next];
  const std::vector<std::string> names(arguments.begin() + static_cast<std::ptrdiff_t>(next) + 1,
                                       arguments.end());

  auto plan = quarvel::probe::prepareTrashReview(root, names, options);
  if (!plan) return quarvel::probe::printFailure(plan.error());

  std::map<std::string, int> reachedTimes;
  const auto reached = [&](const std::string& step) {
    // Counted before the comparisons, so the first arrival is 1, as StepTrigger expects.
    const int time = ++reachedTimes[step];
    if (killAt && killAt->step == step && killAt->occurrence == time) ::raise(SIGKILL);
    if (waitAt && waitAt->step == step && waitAt->occurrence == time) {
      // The notice goes to stderr and is flushed at once, so a script learns when to act while
      // stdout keeps its single JSON document.
      const std::string waiting = nlohmann::ordered_json{{"waiting", step}}.dump();
      std::fprintf(stderr, "%s\n", waiting.c_str());
      std::fflush(stderr);
      while (!exists(waitFile)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  reached("reviewed");
  const quarvel::TrashMoveStepHook hook = [&](quarvel::TrashMoveStep step) {
    reached(std::string(quarvel::toString(step)));
  };
  const auto locations = quarvel::probe::userLocations();
  const quarvel::TrashMover mover(locations.trashFolder(), hook);
  std::map<std::string, std::string> trashedAs;  // by original path
  const auto outcomes = quarvel::TrashDemoEngine::execute(
      *plan, mover.itemMover([&](const std::string& original, const quarvel::TrashedItem& trashed) {
        trashedAs[original] = trashed.path();
      }),
      locations.moveJournal(), hook);

  nlohmann::ordered_json listed = nlohmann::ordered_json::array();
  int moved = 0;
  for (const quarvel::TrashMoveOutcome& outcome : outcomes) {
    moved += outcome.moved ? 1 : 0;
    // The null keys fix the order of the output; later assignments fill them in place.
    nlohmann::ordered_json entry = {{"name", outcome.name},    {"moved", outcome.moved},
                                    {"recoveryPath", nullptr}, {"receipt", nullptr},
                                    {"cacheFailure", nullptr}, {"trashedAs", nullptr}};
    quarvel::probe::putRecovery(entry, outcome);
    if (outcome.cacheFailure) entry["cacheFailure"] = quarvel::toString(*outcome.cacheFailure);
    // The map is keyed by full original path while an outcome holds a name, so the key is rebuilt:
    // root /data/in and name a give /data/in/a. The slash is added only when the root lacks one,
    // because a doubled slash would miss the entry and leave trashedAs null.
    std::string original = plan->scope.root;
    if (!original.ends_with('/')) original += '/';
    if (auto found = trashedAs.find(original + outcome.name); found != trashedAs.end()) {
      entry["trashedAs"] = found->second;
    }
    listed.push_back(std::move(entry));
  }
  return quarvel::probe::printDocument({{"plan", quarvel::probe::planJSON(*plan)},
                                        {"outcomes", std::move(listed)},
                                        {"moved", moved},
                                        {"notMoved", static_cast<int>(outcomes.size()) - moved}});
}

const bool registered = registerCommand("trash-move", {usage, trashMove});

}  // namespace quarvel::probe::trash_move
