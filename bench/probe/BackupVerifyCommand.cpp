#include <sys/file.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BackupProbe.h"
#include "ProbeMoment.h"
#include "QuarvelBackup/BackupRetirement.h"
#include "QuarvelSystem/FileDescriptor.h"
#include "QuarvelSystem/PathText.h"
#include "TrashProbe.h"

// quarvel-probe backup verify <backup>: the whole-backup check that comes
// before a backup is retired: the manifest loads, the folder holds exactly
// its entries and every entry verifies. A retired folder is checked the
// same way; the answer says it is one, whole or not, and a retirement that
// is running on it is left alone.

namespace quarvel::probe::backup_verify {

constexpr const char* usage = "<backup>";

int failedCheck(const BackupCause& cause, const std::string& backup, bool retired) {
  return probe::printFailure(
      {std::string(caseOf(cause)),
       retired ? "An interrupted backup retirement: the retired folder no longer holds exactly "
                 "what its manifest records. It is kept; nothing removes it."
               : "The backup no longer holds exactly what its manifest records.",
       std::string(domainOf(cause)), backup});
}

int verify(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1 || arguments[0].starts_with("--")) {
    return probe::printUsage("usage: quarvel-probe backup verify " + std::string(usage));
  }
  const std::string backup = withoutTrailingSlashes(arguments[0]);
  const bool retired = BackupManifest::retiredName(probe::lastComponent(backup));
  // A retirement holds its folder's lock while it runs; what it has not
  // deleted yet is no answer.
  FileDescriptor lock;
  if (retired) {
    if (auto folder = BackupEngine::directory(backup)) lock = std::move(*folder);
    if (lock && ::flock(lock.get(), LOCK_SH | LOCK_NB) != 0) {
      return probe::printFailure({"running",
                                  "A backup retirement is running on this folder. Nothing was "
                                  "checked.",
                                  "probe", backup});
    }
  }
  const auto manifest = BackupEngine::load(backup);
  if (!manifest) return failedCheck(causeOfLoad(manifest.error()), backup, retired);
  const BackupCancellation cancellation;
  if (const auto checked = BackupRetirement::check(backup, *manifest, cancellation); !checked) {
    return failedCheck(checked.error(), backup, retired);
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
                                 {"completedAt", secondsText(manifest->completedAtTime())},
                                 {"retentionDays", manifest->retentionDays},
                                 {"entries", manifest->entries.size()},
                                 {"files", files},
                                 {"bytes", bytes}}},
                               {"verified", true},
                               {"retired", retired}});
}

const bool registered = registerBackupAction("verify", {usage, verify});

}  // namespace quarvel::probe::backup_verify
