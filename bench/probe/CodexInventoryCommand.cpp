/*
 * Scans a Codex folder within limits given on the command line and prints what was found as one
 * JSON line. Flags overwrite the default limits one by one before the scan starts, so a bad flag
 * ends the run without reading the root. The report's items, project artifacts and total all pass
 * through the same footprint conversion, which keeps their size fields alike.
 */
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProbeArguments.h"
#include "ProbeCommand.h"
#include "ProbeOutput.h"
#include "QuarvelCodex/CodexInventory.h"
#include "QuarvelSystem/PlatformLocations.h"

namespace quarvel::probe::codex_inventory {

using nlohmann::ordered_json;

// The option list is written out again in the registration at the end, without the command name; a
// new option has to be added to both.
constexpr const char* usageText =
    "quarvel-probe codex-inventory <root> [--max-entries N] [--max-depth N] [--seconds S] "
    "[--max-root-items N] [--max-artifacts N]";

// Paths are the file system's bytes; a name that is not UTF-8 is written
// with replacement characters rather than failing the whole report.
using quarvel::probe::printLine;

ordered_json footprintJSON(const quarvel::CodexFootprint& footprint) {
  return {{"logicalBytes", footprint.logicalBytes},
          {"allocatedBytes", footprint.allocatedBytes},
          {"files", footprint.files},
          {"skipped", footprint.skipped},
          {"repeatedLinks", footprint.repeatedLinks},
          {"changed", footprint.changed},
          {"limited", footprint.limited}};
}

ordered_json itemsJSON(const std::vector<quarvel::CodexInventoryItem>& items) {
  ordered_json list = ordered_json::array();
  for (const auto& item : items) {
    list.push_back({{"path", item.path},
                    {"category", quarvel::toString(item.category)},
                    {"footprint", footprintJSON(item.footprint)},
                    {"inspected", item.inspected}});
  }
  return list;
}

// The switch has no default, so a compiler can warn when a new error is left out. The return after
// it covers a value outside the listed ones.
std::string_view message(quarvel::CodexInventoryError error) {
  switch (error) {
    case quarvel::CodexInventoryError::unsafeRoot:
      return "the root is not an absolute plain path of this user's, or is / or the home folder";
    case quarvel::CodexInventoryError::unavailable:
      return "the root cannot be opened as a folder without following a link";
    case quarvel::CodexInventoryError::unrecognized:
      return "no marker of a Codex home is in the root";
    case quarvel::CodexInventoryError::io: return "the root could not be listed";
  }
  return "the root could not be read";
}

int run(const std::vector<std::string>& arguments) {
  if (arguments.empty() || arguments[0].starts_with("--")) {
    return quarvel::probe::printUsageLine(std::string("usage: ") + usageText);
  }
  quarvel::CodexInventoryLimits limits;
  // After the root, arguments are read as flag and value pairs: in "/r --seconds 5 --max-depth 3"
  // the flags sit at 1 and 3. A last flag without a value is reported as such before its name is
  // checked.
  for (std::size_t i = 1; i < arguments.size(); i += 2) {
    const std::string& flag = arguments[i];
    if (i + 1 >= arguments.size()) return quarvel::probe::printUsageLine(flag + " needs a value");
    const std::string& value = arguments[i + 1];
    // Handled apart from the other limits because it takes a decimal number, while they share one
    // whole-number type.
    if (flag == "--seconds") {
      const auto parsed = quarvel::probe::decimalNumber(value);
      if (!parsed) return quarvel::probe::printUsageLine("--seconds takes a number of seconds");
      limits.seconds = *parsed;
      continue;
    }
    // Picks the limit that the flag writes to, so that parsing and its error text exist once for
    // all four. Null means that no name matched.
    std::int64_t* field = flag == "--max-entries"      ? &limits.maximumEntries
                          : flag == "--max-depth"      ? &limits.maximumDepth
                          : flag == "--max-root-items" ? &limits.maximumRootItems
                          : flag == "--max-artifacts"  ? &limits.maximumArtifacts
                                                       : nullptr;
    if (field == nullptr) return quarvel::probe::printUsageLine("unknown option " + flag);
    const auto parsed = quarvel::probe::wholeNumber(value);
    if (!parsed) return quarvel::probe::printUsageLine(flag + " takes a whole number");
    *field = *parsed;
  }

  const auto environment = quarvel::processEnvironment();
  // An unknown home folder becomes an empty string, and the scan still runs.
  const std::string home = quarvel::processHomeFolder(environment).value_or("");
  const quarvel::CodexInventoryCancellation cancellation;
  const auto report = quarvel::CodexInventory::scan(arguments[0], limits, cancellation, home);
  // The first argument is the error's short name, the second the sentence for a reader.
  if (!report)
    return quarvel::probe::printErrorLine(quarvel::toString(report.error()),
                                          message(report.error()));

  ordered_json json;
  json["root"] = report->root;
  json["items"] = itemsJSON(report->items);
  json["projectArtifacts"] = itemsJSON(report->projectArtifacts);
  json["total"] = footprintJSON(report->total);
  json["visited"] = report->visited;
  json["cancelled"] = report->cancelled;
  json["elapsed"] = report->elapsed;
  printLine(json);
  // Any report counts as success, even one with its cancelled field or a footprint's limited field
  // set; scripts have to read those fields to tell.
  return 0;
}

const bool registered =
    registerCommand("codex-inventory",
                    {"<root> [--max-entries N] [--max-depth N] [--seconds S] [--max-root-items N] "
                     "[--max-artifacts N]",
                     run});

}  // namespace quarvel::probe::codex_inventory
