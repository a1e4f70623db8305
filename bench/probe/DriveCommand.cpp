/*
 * Inspects the volume under a given folder and prints the answer as JSON, passing printLine 2 for
 * wrong usage, 1 for a refusal and 0 for success. run reads the words, makes both paths absolute
 * and asks BackupVolumePolicy, and failure gives either kind of refusal a common set of error
 * fields.
 */
#include <unistd.h>

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProbeCommand.h"
#include "ProbeOutput.h"
#include "QuarvelBackup/BackupVolumePolicy.h"

// quarvel-probe drive [--system-root DIR] <folder>: the drive a folder lies
// on, as backups identify it, or why it is refused.

namespace quarvel::probe::drive {

using nlohmann::ordered_json;

constexpr const char* usageText = "[--system-root DIR] <folder>";

using quarvel::probe::printLine;

int usage() {
  return printLine(
      {{"error", "usage"}, {"message", std::string("quarvel-probe drive ") + usageText}}, 2);
}

// A relative argument is taken from the working folder; nothing is resolved.
std::string absolute(const std::string& path) {
  if (path.starts_with('/')) return path;
  std::vector<char> buffer(4096);
  // getcwd fails when the path does not fit the buffer or cannot be determined; the relative path
  // then goes back unchanged.
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return path;
  return std::string(buffer.data()) + "/" + path;
}

int failure(const quarvel::BackupVolumeFailure& failure) {
  if (const auto* issue = std::get_if<quarvel::BackupVolumeIssue>(&failure)) {
    return printLine({{"error", quarvel::toString(issue->kind)},
                      {"message", issue->message(true)},
                      {"domain", "BackupVolumeIssue"},
                      {"location", nullptr},
                      {"text", {{"en", issue->message(true)}, {"es", issue->message(false)}}}},
                     1);
  }
  // The other alternative was handled above. std::get throws if the variant holds anything but a
  // BackupError, so a new alternative needs its own branch before this line.
  const auto error = std::get<quarvel::BackupError>(failure);
  return printLine({{"error", quarvel::toString(error)},
                    {"message", error == quarvel::BackupError::volume
                                    ? "The drive could not be identified, or cannot hold a backup."
                                    : "The drive could not be inspected."},
                    {"domain", "BackupError"},
                    {"location", nullptr}},
                   1);
}

int run(const std::vector<std::string>& arguments) {
  std::string systemRoot = "/";
  std::string folder;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // A trailing --system-root without a value fails this test and ends in the next branch as a
    // usage error, as does a second folder.
    if (arguments[i] == "--system-root" && i + 1 < arguments.size()) {
      systemRoot = absolute(arguments[++i]);
    } else if (arguments[i].starts_with("--") || !folder.empty()) {
      return usage();
    } else {
      folder = arguments[i];
    }
  }
  // An empty word also leaves folder empty, so it counts as no folder given.
  if (folder.empty()) return usage();
  const auto volume =
      quarvel::BackupVolumePolicy::inspect(absolute(folder), quarvel::DriveFacts(systemRoot));
  if (!volume) return failure(volume.error());
  return printLine(volume->toJSON(), 0);
}

const bool registered = registerCommand("drive", {usageText, run});

}  // namespace quarvel::probe::drive
