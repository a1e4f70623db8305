/*
 * Runs one operation on the encrypted metadata index and prints its result or error as JSON. run
 * works in stages: it picks the options the operation accepts, lets split sort the words, converts
 * the time and the numbers, builds the index and calls the matching method. Bad words end in usage
 * with code 2, and errors from the index end in failed with code 1. The chosen time serves both as
 * the index's clock and as the argument of the calls that take one.
 */
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProbeArguments.h"
#include "ProbeCommand.h"
#include "ProbeOutput.h"
#include "QuarvelMetadataIndex/KeychainMetadataIndexKey.h"
#include "QuarvelMetadataIndex/MetadataIndex.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "QuarvelSystem/SecretServiceKeyStore.h"

// The encrypted metadata index of this user, with the application's key from
// the Secret Service and, unless --folder says otherwise, the application's
// index folder.
namespace quarvel::probe::metadata_index {

using nlohmann::ordered_json;

constexpr const char* usageText =
    "refresh <source> [--category C] [--tranche-entries N] [--tranche-seconds S] | overview | "
    "query [--scope ID] [--text T] [--page N] [--size N] [--paths] | context [--page N] [--paths] "
    "| forget <scope>; each with [--folder DIR] [--now ISO8601]";

using quarvel::probe::printLine;

int usage(const std::string& message) {
  return printLine(
      {{"error", "usage"}, {"message", message + ". Usage: quarvel-probe index " + usageText}}, 2);
}

const char* messageOf(MetadataIndexError error) {
  switch (error) {
    case MetadataIndexError::notInitialized: return "The index folder does not exist.";
    case MetadataIndexError::unavailable:
      return "The index or the folder could not be read or written, or the analysis did not "
             "finish.";
    case MetadataIndexError::unsafeStorage:
      return "The index folder or one of its files is not private, local and free of links.";
    case MetadataIndexError::busy: return "Another operation holds the index.";
    case MetadataIndexError::corrupt: return "The index file is damaged or cannot be opened.";
    case MetadataIndexError::keyUnavailable: return "The key store did not hand out the index key.";
    case MetadataIndexError::capacity: return "The index would grow beyond its limits.";
    case MetadataIndexError::invalidQuery:
      return "An argument is out of range, refused, or names nothing stored.";
  }
  // Reached only for a value outside the enumerators listed above. Leaving out a default label
  // lets compilers warn when a new enumerator has no message.
  return "";
}

int failed(MetadataIndexError error) {
  return printLine({{"error", toString(error)}, {"message", messageOf(error)}}, 1);
}

// A refresh can fail in the index or in the exploration of the folder. The first kind goes to the
// overload above, so both are reported alike; the second has one message for a bad path and
// another for the remaining reader errors.
int failed(const IndexRefreshError& error) {
  if (const auto* index = std::get_if<MetadataIndexError>(&error)) return failed(*index);
  const bool badPath = std::get<ReaderError>(error) == ReaderError::fileReadInvalidFileName;
  return printLine({{"error", "exploration"},
                    {"message", badPath ? "The folder is not a plain absolute path."
                                        : "The folder is refused or cannot be read."}},
                   1);
}

// The words of one call: positional arguments, flags with values, switches.
struct Arguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;
  bool paths = false;
};

// Sorts the words after the operation by kind. A refusal puts its reason in problem and returns no
// value; on success problem is left untouched. The number of positional words and the form of the
// values are left for run to check.
std::optional<Arguments> split(const std::vector<std::string>& words,
                               const std::vector<std::string>& allowed, std::string& problem) {
  Arguments parsed;
  // Starts at 1 because word 0 is the operation itself.
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    // Where --paths is not allowed it falls through to the next branch, which reports it as an
    // unknown option.
    if (word == "--paths" && std::ranges::find(allowed, word) != allowed.end()) {
      parsed.paths = true;
    } else if (word.starts_with("--")) {
      if (std::ranges::find(allowed, word) == allowed.end()) {
        problem = "unknown option " + word;
        return std::nullopt;
      }
      if (i + 1 >= words.size()) {
        problem = word + " needs a value";
        return std::nullopt;
      }
      // The next word is taken whatever it looks like, so "--text --paths" stores "--paths" as the
      // text and does not set the switch. A repeated option keeps its last value.
      parsed.values[word] = words[++i];
    } else {
      parsed.positional.push_back(word);
    }
  }
  return parsed;
}

int run(const std::vector<std::string>& words) {
  if (words.empty()) return usage("which operation?");
  const std::string& operation = words[0];
  std::vector<std::string> allowed = {"--folder", "--now"};
  // Stays 0 except for refresh, which needs a source, and forget, which needs a scope.
  std::size_t positional = 0;
  if (operation == "refresh") {
    allowed.insert(allowed.end(), {"--category", "--tranche-entries", "--tranche-seconds"});
    positional = 1;
  } else if (operation == "query") {
    allowed.insert(allowed.end(), {"--scope", "--text", "--page", "--size", "--paths"});
  } else if (operation == "context") {
    allowed.insert(allowed.end(), {"--page", "--paths"});
  } else if (operation == "forget") {
    positional = 1;
  } else if (operation != "overview") {
    return usage("unknown operation \"" + operation + "\"");
  }
  std::string problem;
  const auto arguments = split(words, allowed, problem);
  if (!arguments) return usage(problem);
  if (arguments->positional.size() != positional) {
    return usage(operation + " takes " + std::to_string(positional) + " argument(s)");
  }
  // An option that was not given yields no value, which lets callers supply a default with
  // value_or or leave the default they already hold.
  const auto value = [&](const std::string& flag) -> std::optional<std::string> {
    auto found = arguments->values.find(flag);
    if (found == arguments->values.end()) return std::nullopt;
    return found->second;
  };

  IndexTime now = std::chrono::system_clock::now();
  if (const auto text = value("--now")) {
    const auto parsed = parseIndexDate(*text);
    if (!parsed) return usage("--now takes a time such as 2025-03-01T09:30:00Z");
    now = *parsed;
  }
  // Both are optionals so that a word wholeNumber refuses can be told from the defaults of 1 and
  // 20. The dereferences further down rely on the check that follows.
  std::optional<std::int64_t> page = 1, size = 20;
  if (const auto text = value("--page")) page = quarvel::probe::wholeNumber(*text);
  if (const auto text = value("--size")) size = quarvel::probe::wholeNumber(*text);
  if (!page || !size) return usage("--page and --size take whole numbers");

  const Environment variables = processEnvironment();
  const std::string home = processHomeFolder(variables).value_or("");
  // value_or evaluates its argument first, so the default folder is worked out even when --folder
  // is given.
  const std::string folder =
      value("--folder")
          .value_or(MetadataIndex::defaultRoot(
              PlatformLocations::current(home, variables, ::geteuid()).applicationSupport));
  MetadataIndex::Environment environment{LocationContext{home, variables}, {}};
  // The clock is fixed at the chosen time, so whatever the index reads from it agrees with the now
  // passed to its methods.
  environment.clock = [now] { return now; };
  const MetadataIndex index(
      folder,
      std::make_shared<KeychainMetadataIndexKey>(std::make_shared<SecretServiceKeyStore>(), true),
      std::move(environment));

  if (operation == "refresh") {
    // Stays empty when neither tranche option is given, and refresh is then handed no options.
    // With just one of them, the other limit keeps the value from defaultRefreshOptions.
    std::optional<LargeFolderOptions> options;
    const auto entries = value("--tranche-entries");
    const auto seconds = value("--tranche-seconds");
    if (entries || seconds) {
      options = MetadataIndex::defaultRefreshOptions();
      if (entries) {
        const auto parsed = quarvel::probe::wholeNumber(*entries);
        if (!parsed) return usage("--tranche-entries takes a whole number");
        options->trancheEntries = *parsed;
      }
      if (seconds) {
        const auto parsed = quarvel::probe::decimalNumber(*seconds);
        if (!parsed) return usage("--tranche-seconds takes a number");
        options->trancheSeconds = *parsed;
      }
    }
    const auto result =
        index.refresh(arguments->positional[0], value("--category").value_or("manual"), now,
                      options, std::make_shared<DiagnosticCancellation>());
    return result ? printLine(result->toJSON(), 0) : failed(result.error());
  }
  if (operation == "overview") {
    const auto result = index.overview(now);
    return result ? printLine(result->toJSON(), 0) : failed(result.error());
  }
  if (operation == "query") {
    const auto result =
        index.query(value("--scope"), value("--text"), *page, *size, arguments->paths, now);
    return result ? printLine(result->toJSON(), 0) : failed(result.error());
  }
  if (operation == "context") {
    // As the assistant asks: all scopes, no text, pages of 20.
    const auto result =
        index.contextQuery(std::nullopt, std::nullopt, *page, 20, arguments->paths, now);
    return result ? printLine(result->toJSON(), 0) : failed(result.error());
  }
  // Only forget gets this far: an unknown operation was refused at the top, and the other four
  // have returned. A new operation needs its own branch above this line, or it would delete a
  // scope or read a positional word that is not there.
  const auto result = index.forget(arguments->positional[0]);
  return result ? printLine(result->toJSON(), 0) : failed(result.error());
}

const bool registered = registerCommand("index", {usageText, run});

}  // namespace quarvel::probe::metadata_index
