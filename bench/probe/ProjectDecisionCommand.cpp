/*
 * Prints the saved decision for one project folder, after changing it when --set or --note is
 * given. The arguments are checked in full before the preference store is opened, so a usage error
 * writes nothing. A change goes through CodexProjectDecisions, and the printed values are then
 * read back from that same object. Exit status 2 means bad arguments and 1 means that the
 * decisions are unavailable after a change.
 */
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/SettingsPreferenceStore.h"
#include "ProbeCommand.h"
#include "ProbeOutput.h"
#include "QuarvelCodex/CodexProjectDecisions.h"

namespace quarvel::probe::project_decision {

using nlohmann::ordered_json;
using quarvel::CodexProjectDecisionPolicy;

constexpr const char* usageText =
    "quarvel-probe project-decision <folder> [--set unclassified|keep|paused|later] "
    "[--note TEXT]";

using quarvel::probe::printLine;

// Hands the status to printLine and returns its result, so that callers can report an error and
// leave in one statement.
int fail(int status, std::string_view code, std::string_view message) {
  return printLine({{"error", code}, {"message", message}}, status);
}

int run(const std::vector<std::string>& arguments) {
  if (arguments.empty() || arguments[0].starts_with("--")) {
    return fail(2, "usage", std::string("usage: ") + usageText);
  }
  const std::string& folder = arguments[0];
  if (!folder.starts_with('/')) return fail(2, "usage", "the folder must be an absolute path");
  std::optional<quarvel::CodexProjectDisposition> disposition;
  std::optional<std::string> note;
  // Options come in pairs after the folder, hence the step of two: for "/work/app --set keep", i =
  // 1 reads the flag, i + 1 = 2 its value, and i = 3 ends the loop. A repeated option keeps its
  // last value.
  for (std::size_t i = 1; i < arguments.size(); i += 2) {
    const std::string& flag = arguments[i];
    if (i + 1 >= arguments.size()) return fail(2, "usage", flag + " needs a value");
    const std::string& value = arguments[i + 1];
    if (flag == "--set") {
      disposition = quarvel::codexProjectDispositionFromString(value);
      if (!disposition) {
        return fail(2, "usage", "--set takes one of unclassified, keep, paused, later");
      }
    } else if (flag == "--note") {
      note = value;
    } else {
      return fail(2, "usage", "unknown option " + flag + "; usage: " + usageText);
    }
  }

  // The app's own preference file, so what is set here is what the app sees.
  const auto store = std::make_shared<quarvel::SettingsPreferenceStore>(
      quarvel::SettingsPreferenceStore::defaultFilePath());
  quarvel::CodexProjectDecisions decisions(store);
  // The test is whether an option was given, not whether its text is empty, so --note "" also
  // reaches set(). An option that was not given is passed on as an empty optional.
  if (disposition || note) {
    decisions.set(folder, disposition, note);
    if (decisions.unavailable()) {
      return fail(1, "unavailable",
                  "the saved project decisions can't be read, or the change would make them "
                  "larger than 4 MiB; nothing was written");
    }
  }
  const auto decision = decisions.decision(folder);
  printLine({{"folder", CodexProjectDecisionPolicy::standardizedPath(folder)},
             {"disposition", quarvel::toString(decision.disposition)},
             {"note", decision.note},
             {"protected", CodexProjectDecisionPolicy::isProtected(folder, *store)},
             {"unavailable", decisions.unavailable()}});
  return 0;
}

const bool registered = registerCommand(
    "project-decision", {"<folder> [--set unclassified|keep|paused|later] [--note TEXT]", run});

}  // namespace quarvel::probe::project_decision
