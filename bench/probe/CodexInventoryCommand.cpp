#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProbeCommand.h"
#include "ProbeOutput.h"
#include "QuarvelCodex/CodexInventory.h"
#include "QuarvelSystem/PlatformLocations.h"

namespace {

using nlohmann::ordered_json;

constexpr const char* usageText =
    "quarvel-probe codex-inventory <root> [--max-entries N] [--max-depth N] [--seconds S] "
    "[--max-root-items N] [--max-artifacts N]";

// Paths are the file system's bytes; a name that is not UTF-8 is written
// with replacement characters rather than failing the whole report.
using quarvel::probe::printLine;

int fail(int status, std::string_view code, std::string_view message) {
  return printLine({{"error", code}, {"message", message}}, status);
}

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

std::optional<std::int64_t> wholeNumber(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> seconds(const std::string& text) {
  try {
    std::size_t used = 0;
    const double value = std::stod(text, &used);
    if (used != text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

int run(const std::vector<std::string>& arguments) {
  if (arguments.empty() || arguments[0].starts_with("--")) {
    return fail(2, "usage", std::string("usage: ") + usageText);
  }
  quarvel::CodexInventoryLimits limits;
  for (std::size_t i = 1; i < arguments.size(); i += 2) {
    const std::string& flag = arguments[i];
    if (i + 1 >= arguments.size()) return fail(2, "usage", flag + " needs a value");
    const std::string& value = arguments[i + 1];
    if (flag == "--seconds") {
      const auto parsed = seconds(value);
      if (!parsed) return fail(2, "usage", "--seconds takes a number of seconds");
      limits.seconds = *parsed;
      continue;
    }
    std::int64_t* field = flag == "--max-entries"      ? &limits.maximumEntries
                          : flag == "--max-depth"      ? &limits.maximumDepth
                          : flag == "--max-root-items" ? &limits.maximumRootItems
                          : flag == "--max-artifacts"  ? &limits.maximumArtifacts
                                                       : nullptr;
    if (field == nullptr) return fail(2, "usage", "unknown option " + flag);
    const auto parsed = wholeNumber(value);
    if (!parsed) return fail(2, "usage", flag + " takes a whole number");
    *field = *parsed;
  }

  const auto environment = quarvel::processEnvironment();
  const std::string home = quarvel::processHomeFolder(environment).value_or("");
  const quarvel::CodexInventoryCancellation cancellation;
  const auto report = quarvel::CodexInventory::scan(arguments[0], limits, cancellation, home);
  if (!report) return fail(1, quarvel::toString(report.error()), message(report.error()));

  ordered_json json;
  json["root"] = report->root;
  json["items"] = itemsJSON(report->items);
  json["projectArtifacts"] = itemsJSON(report->projectArtifacts);
  json["total"] = footprintJSON(report->total);
  json["visited"] = report->visited;
  json["cancelled"] = report->cancelled;
  json["elapsed"] = report->elapsed;
  printLine(json);
  return 0;
}

const bool registered = quarvel::probe::registerCommand(
    "codex-inventory",
    {"<root> [--max-entries N] [--max-depth N] [--seconds S] [--max-root-items N] "
     "[--max-artifacts N]",
     run});

}  // namespace
