/*
 * Dispatches the backup actions and holds what they share: the failure output and the parsing and
 * review of a backup run. Actions enter themselves in a table during static initialization, and
 * the backup command looks up its first argument there and passes on the rest. A run that needs a
 * review goes through argument parsing, then the review, and then the "reviewed" step, with errors
 * printed on the way.
 */
#include "BackupProbe.h"

#include <charconv>
#include <map>
#include <vector>

#include "ProbeLocations.h"
#include "TrashProbe.h"

namespace quarvel::probe {
namespace {

// The table is a local static, made on first use. Actions register from other source files, whose
// initialization order is not fixed, so a plain global might not exist yet when the first one
// arrives.
std::map<std::string, ProbeCommand>& actions() {
  static std::map<std::string, ProbeCommand> table;
  return table;
}

// The map is sorted, so the actions appear by name and not in the order of registration, joined as
// "create ... | expired ...".
std::string usageText() {
  std::string text;
  for (const auto& [name, action] : actions()) {
    if (!text.empty()) text += " | ";
    text += name + " " + action.usage;
  }
  return text;
}

int backup(const std::vector<std::string>& arguments) {
  // The empty case is tested first because front() on an empty vector is undefined; it then shares
  // the answer for an unknown action.
  const auto found = arguments.empty() ? actions().end() : actions().find(arguments.front());
  if (found == actions().end()) return printUsage("usage: quarvel-probe backup " + usageText());
  // The action gets its arguments without its own name.
  return found->second.run(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
}

// The usage line is made when it is asked for, once every action has
// registered.
const bool registered = registerCommand("backup", {"<action> ...", backup});

}  // namespace

// emplace keeps an existing entry, so a second action of the same name is ignored. The constant
// result exists so that a namespace-scope variable can be initialized by the call.
bool registerBackupAction(const std::string& name, ProbeCommand action) {
  actions().emplace(name, std::move(action));
  return true;
}

// A volume issue brings its own message and is tried first. A cause with no backup error counts as
// io and so gets the general text of the default branch.
std::string backupSheetMessage(const BackupCause& cause) {
  if (const auto* issue = std::get_if<BackupVolumeIssue>(&cause)) return issue->message(true);
  switch (backupErrorOf(cause).value_or(BackupError::io)) {
    case BackupError::space:
      return "Insufficient space for the copy and safety margin. Originals unchanged.";
    case BackupError::volume:
      return "Could not verify a compatible external drive or separate partition with ownership "
             "enabled. Originals unchanged.";
    default:
      return "Operation did not complete: cancellation, changes, special permissions, "
             "disconnection or unsupported data. Originals and existing files were not deleted. "
             "If an original-location restore was interrupted, some items may already be "
             "recovered; the incomplete folder retains the name journal. If a "
             ".Quarvel-Backup-incomplete- or .Quarvel-Restore-incomplete- folder was created, keep "
             "it for inspection; it is not a verified backup. File managers usually show hidden "
             "items "
             "with Ctrl+H.";
  }
}

int printBackupFailure(const BackupOperationError& error) {
  const BackupCause& cause = causeOf(error);
  // A journal that takes no record has its own reason.
  if (const auto* refusal = std::get_if<MoveJournalRefusal>(&cause)) {
    // Here the location is the journal's folder, not the one the operation error names.
    return printFailure({"journal", journalMessage(*refusal), std::string(domainOf(cause)),
                         refusal->folder});
  }
  return printFailure({std::string(caseOf(cause)), backupSheetMessage(cause),
                       std::string(domainOf(cause)), locationOf(error)});
}

// Options are read up to the first argument without two dashes; the rest is root, destination and
// names by position. Nothing is printed here, so the caller decides how an error text is shown.
std::expected<BackupRunArguments, std::string> takeBackupRunArguments(
    const std::vector<std::string>& arguments, ProbeSteps& steps) {
  BackupRunArguments run;
  std::size_t next = 0;
  for (; next < arguments.size() && arguments[next].starts_with("--"); ++next) {
    const std::string& option = arguments[next];
    const auto step = steps.take(arguments, next);
    // Three answers are possible: an error for a malformed step option, true for one that was
    // taken, and false for an argument that belongs to the tests below.
    if (!step) return std::unexpected(step.error());
    if (*step) continue;
    if (option == "--project-items") {
      run.options.includeProjectItems = true;
    } else if (option == "--shared-write") {
      run.options.allowOwnedSharedWrite = true;
    } else if (option == "--retention" && next + 1 < arguments.size()) {
      const std::string& text = arguments[++next];
      const auto [end, error] =
          std::from_chars(text.data(), text.data() + text.size(), run.retention);
      // The whole text must be used up: "30d" parses as 30 but stops before the d, and an empty
      // text gives an error, so both are refused.
      if (error != std::errc() || end != text.data() + text.size()) {
        return std::unexpected("--retention takes a whole number of days");
      }
    } else if (option == "--drive-facts" && next + 1 < arguments.size()) {
      auto table = readDriveTable(arguments[++next]);
      if (!table) return std::unexpected(table.error());
      run.drives = std::move(*table);
    } else {
      // An option that lacks its value as the last argument also lands here, because its test
      // requires a following one.
      return std::unexpected("unknown option " + option);
    }
  }
  // The least is a root, a destination and one name, so a run without names is refused before any
  // review.
  if (arguments.size() - next < 3) return std::unexpected("missing arguments");
  run.root = arguments[next];
  run.destination = arguments[next + 1];
  run.names.assign(arguments.begin() + static_cast<std::ptrdiff_t>(next) + 2, arguments.end());
  return run;
}

// The error is an exit status, not a text: the reason has been printed by then, and callers return
// the number unchanged.
std::expected<ReviewedBackupRun, int> reviewBackupRun(const std::vector<std::string>& arguments,
                                                      ProbeSteps& steps,
                                                      const std::string& command) {
  auto run = takeBackupRunArguments(arguments, steps);
  if (!run) {
    return std::unexpected(
        printUsage(run.error() + "; usage: quarvel-probe " + command + " " + backupRunUsage));
  }
  auto plan = prepareTrashReview(run->root, run->names, run->options);
  if (!plan) return std::unexpected(printFailure(plan.error()));
  // Reached only once the plan exists, so a stop at this step falls between the review and the
  // work that follows it.
  steps.reach("reviewed");
  return ReviewedBackupRun{std::move(*run), std::move(*plan)};
}

}  // namespace quarvel::probe
