/*
 * Prints the application inventory as one JSON document. The flags build the scan options, a
 * single scan gives the list, and the grouping code then works twice on that same list, once for
 * groups and once for version comparisons. Groups and comparisons refer to installations by the id
 * printed in "applications", so a reader joins the three parts on it. Nothing is printed to
 * standard output by this code until all parts are complete.
 */
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProbeCommand.h"
#include "ProbeMoment.h"
#include "ProbeOutput.h"
#include "QuarvelApplications/ApplicationGrouping.h"
#include "QuarvelApplications/ApplicationInventory.h"
#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelStorageAreas/RunningApplications.h"
#include "QuarvelSystem/PlatformLocations.h"

namespace quarvel::probe::applications {

using nlohmann::ordered_json;

// An absent time becomes null, so the key is still printed.
ordered_json isoTime(const std::optional<std::chrono::system_clock::time_point>& time) {
  return time ? ordered_json(secondsText(*time)) : ordered_json(nullptr);
}

// Gives an optional value the same treatment as isoTime: null instead of a missing key, which
// keeps the set of keys equal for every application.
template <class T>
ordered_json orNull(const std::optional<T>& value) {
  return value ? ordered_json(*value) : ordered_json(nullptr);
}

// The ordered JSON type keeps the keys in the order written here, so the output of two runs can be
// compared line by line.
ordered_json applicationJSON(const quarvel::InstalledApplication& application) {
  return {{"id", application.id()},
          {"path", application.path()},
          {"name", application.name},
          {"kind", quarvel::toString(application.kind)},
          {"origin", application.origin},
          {"bundleID", orNull(application.bundleID)},
          {"version", orNull(application.version)},
          {"lastUsed", isoTime(application.lastUsed)},
          {"created", isoTime(application.created)},
          {"downloadHost", orNull(application.downloadHost)},
          {"brewToken", orNull(application.brewToken)},
          {"installedAsDependency", orNull(application.installedAsDependency)},
          {"dependencyCount", orNull(application.dependencyCount)},
          {"running", application.running},
          {"systemProtected", application.systemProtected},
          {"metadataReadable", application.metadataReadable},
          {"logicalBytes", orNull(application.logicalBytes)},
          {"packageBytes", application.packageBytes},
          {"observedIdentity", orNull(application.observedIdentity)},
          {"homebrewAssociationChecked", application.homebrewAssociationChecked},
          {"sizeLimited", application.sizeLimited}};
}

int usage(const std::string& message) {
  return quarvel::probe::printUsageLine(message);
}

// The inventory of this computer, or of a sandbox: --home moves the user's
// folders, --system-root puts the system's below a folder.
int run(const std::vector<std::string>& arguments) {
  const auto environment = quarvel::processEnvironment();
  std::string home = quarvel::processHomeFolder(environment).value_or("");
  std::optional<std::string> dataHome;
  std::string systemRoot;
  std::string language = "en";
  std::optional<std::int64_t> maxItems, maxEntries;
  std::optional<double> seconds;
  // Every flag takes exactly one value, hence the step of two. With "--home" alone, index 0 + 1
  // reaches the size 1 and the missing value is reported before it is read.
  for (std::size_t index = 0; index < arguments.size(); index += 2) {
    const std::string& flag = arguments[index];
    if (index + 1 >= arguments.size()) return usage(flag + " needs a value");
    const std::string& value = arguments[index + 1];
    if (flag == "--home") {
      home = value;
      // Setting the data folder here keeps the user's variables from moving it: --home /tmp/s
      // always gives /tmp/s/.local/share.
      dataHome = home + "/.local/share";
    } else if (flag == "--system-root") {
      systemRoot = value;
    } else if (flag == "--lang" && (value == "es" || value == "en")) {
      language = value;
    } else if (flag == "--max-items" || flag == "--max-entries" || flag == "--seconds") {
      // stod and stoll throw when the text does not start with a number or the number is out of
      // range; both exceptions derive from std::exception and become a usage answer.
      try {
        if (flag == "--seconds") {
          seconds = std::stod(value);
        } else {
          (flag == "--max-items" ? maxItems : maxEntries) = std::stoll(value);
        }
      } catch (const std::exception&) {
        return usage(flag + " needs a number");
      }
    } else {
      return usage("unknown argument " + flag + " " + value);
    }
  }
  if (home.empty()) return usage("no home folder: pass --home DIR");
  // Reached without a value only when --home was not given, so here the real environment may
  // decide where the data folder is.
  if (!dataHome) {
    dataHome =
        quarvel::PlatformLocations::current(home, environment, ::geteuid()).applicationSupport;
  }
  auto options = quarvel::ApplicationInventoryOptions::forLinux(home, *dataHome, systemRoot);
  options.language = language;
  // A limit that was not given leaves the value set by forLinux in place.
  if (maxItems) options.maxItems = *maxItems;
  if (maxEntries) options.maxEntries = *maxEntries;
  if (seconds) options.seconds = *seconds;
  // The scan marks running applications from this list, which describes the live system even for a
  // sandbox.
  options.runningPaths = quarvel::runningExecutablePaths();

  quarvel::DiagnosticCancellation cancellation;
  const auto result = quarvel::ApplicationInventory().scan(options, cancellation);

  ordered_json json = {{"observedAt", isoTime(result.observedAt)},
                       {"rootsRead", result.rootsRead},
                       {"missingRoots", result.missingRoots},
                       {"omissions", result.omissions},
                       {"limited", result.limited},
                       {"cancelled", result.cancelled},
                       {"elapsed", result.elapsed},
                       {"measuredBytes", result.measuredBytes()}};
  // The explicit empty array makes an empty inventory print as [] and not as null; groups and
  // comparisons are started the same way.
  json["applications"] = ordered_json::array();
  for (const auto& application : result.applications) {
    json["applications"].push_back(applicationJSON(application));
  }
  json["groups"] = ordered_json::array();
  for (const auto& group : quarvel::ApplicationGrouping::groups(result.applications)) {
    ordered_json members = ordered_json::array();
    // Only the ids go into a group, since the full records are already printed above.
    for (const auto& member : group.installations) members.push_back(member.id());
    json["groups"].push_back(
        {{"id", group.id}, {"name", group.name}, {"installations", std::move(members)}});
  }
  json["comparisons"] = ordered_json::object();
  for (const auto& [id, comparison] :
       quarvel::ApplicationGrouping::comparisons(result.applications)) {
    // The version is given just for a possibly older installation, the other path for that case
    // and for an equal version. With sameVersion, older is false and other is true, so "version"
    // is null and "otherPath" is filled; the remaining cases have null in both.
    const bool older = comparison.kind == quarvel::ApplicationComparison::Case::possibleOlder;
    const bool other =
        older || comparison.kind == quarvel::ApplicationComparison::Case::sameVersion;
    json["comparisons"][id] = {
        {"case", quarvel::toString(comparison.kind)},
        {"version", older ? ordered_json(comparison.version) : ordered_json(nullptr)},
        {"otherPath", other ? ordered_json(comparison.otherPath) : ordered_json(nullptr)}};
  }
  // File names on Linux may hold bytes that are not UTF-8, on which dump would throw by default;
  // the replace handler writes a substitute character instead.
  std::printf("%s\n", json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  // A limited or cancelled scan also exits with 0, so callers must look at those two fields.
  return 0;
}

// Registers the command during static initialization, with the usage text that lists its flags.
const bool registered = registerCommand(
    "applications",
    {"[--home DIR] [--system-root DIR] [--lang es|en] [--max-items N] [--max-entries N] "
     "[--seconds S]",
     run});

}  // namespace quarvel::probe::applications
