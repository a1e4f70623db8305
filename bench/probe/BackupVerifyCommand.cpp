#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BackupProbe.h"
#include "QuarvelBackup/BackupRetirement.h"
#include "QuarvelSystem/PathText.h"
#include "TrashProbe.h"

// quarvel-probe backup verify <backup>: the whole-backup check that comes
// before a backup is retired: the manifest loads, the folder holds exactly
// its entries and every entry verifies.

namespace {

using namespace quarvel;

constexpr const char* usage = "<backup>";

// ISO-8601 in UTC, to the second.
std::string isoTime(std::chrono::system_clock::time_point time) {
  const std::time_t seconds =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

int failedCheck(const BackupCause& cause, const std::string& backup) {
  return probe::printFailure({std::string(caseOf(cause)),
                              "The backup no longer holds exactly what its manifest records.",
                              std::string(domainOf(cause)), backup});
}

int verify(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1 || arguments[0].starts_with("--")) {
    return probe::printUsage("usage: quarvel-probe backup verify " + std::string(usage));
  }
  const std::string backup = withoutTrailingSlashes(arguments[0]);
  const auto manifest = BackupEngine::load(backup);
  if (!manifest) return failedCheck(causeOfLoad(manifest.error()), backup);
  const BackupCancellation cancellation;
  if (const auto checked = BackupRetirement::check(backup, *manifest, cancellation); !checked) {
    return failedCheck(checked.error(), backup);
  }

  std::int64_t files = 0;
  std::int64_t bytes = 0;
  for (const BackupEntry& entry : manifest->entries) {
    if (entry.kind != "file") continue;
    ++files;
    bytes += entry.bytes;
  }
  return probe::printDocument({{"backup",
                                {{"path", backup},
                                 {"id", manifest->id},
                                 {"source", manifest->source},
                                 {"completedAt", isoTime(manifest->completedAtTime())},
                                 {"retentionDays", manifest->retentionDays},
                                 {"entries", manifest->entries.size()},
                                 {"files", files},
                                 {"bytes", bytes}}},
                               {"verified", true}});
}

const bool registered = probe::registerBackupAction("verify", {usage, verify});

}  // namespace
