/*
 * Lists the expired and the retired backups of one folder as of a chosen moment. The scan's report
 * is passed through recovery before its fields are read, so the command can rename folders
 * although it only prints a list. A failed scan prints the error and skips recovery.
 */
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BackupProbe.h"
#include "ProbeMoment.h"
#include "QuarvelBackup/BackupRetention.h"
#include "TrashProbe.h"

// quarvel-probe backup expired: the expiry scan of a backup folder and the
// recovery of the retired folders it found, as the expired-backups sheet
// lists them: a whole one is back under its own name (or counts under its
// retired name when that is taken) before the answer is printed.

namespace quarvel::probe::backup_expired {

using probe::printUsage;

constexpr const char* usage = "[--now ISO-8601] <destination>";

int expired(const std::vector<std::string>& arguments) {
  const auto wrong = [](const std::string& why) {
    return printUsage(why + "; usage: quarvel-probe backup expired " + usage);
  };
  // The same moment serves the scan and the recovery, so both judge expiry alike.
  auto now = std::chrono::system_clock::now();
  std::size_t next = 0;
  // Options must come before the destination, since the loop stops at the first argument without
  // two dashes.
  for (; next < arguments.size() && arguments[next].starts_with("--"); ++next) {
    if (arguments[next] == "--now" && next + 1 < arguments.size()) {
      // The increment steps onto the value. A final --now without one fails the test above and is
      // reported as an unknown option.
      const auto moment = probe::parseMoment(arguments[++next]);
      if (!moment) return wrong("--now takes an ISO-8601 moment");
      now = *moment;
    } else {
      return wrong("unknown option " + arguments[next]);
    }
  }
  // After "--now T /b" next is 2 of 3 arguments, which leaves exactly the one folder required.
  if (arguments.size() - next != 1) return wrong("one destination folder");

  auto report = BackupRetention::scan(arguments[next], now);
  // Recovery runs only on a successful scan and must stay ahead of the printing below, which reads
  // the same report.
  if (report) BackupRetention::recover(*report, now);
  if (!report) {
    return probe::printFailure({std::string(toString(report.error())),
                                "Could not inspect the configured drive. Nothing was deleted.",
                                "BackupError", std::nullopt});
  }
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const ExpiredBackup& backup : report->expired) {
    list.push_back({{"path", backup.url},
                    {"id", backup.id()},
                    {"source", backup.manifest.source},
                    {"expiresAt", probe::momentText(backup.expiresAtTime())},
                    {"bytes", backup.bytes()}});
  }
  nlohmann::ordered_json retired = nlohmann::ordered_json::array();
  for (const RetiredBackup& folder : report->retired) {
    // A retired folder may have no manifest; its id is then null, and the path and state still
    // identify it.
    retired.push_back({{"path", folder.url},
                       {"state", toString(folder.state)},
                       {"id", folder.manifest ? nlohmann::ordered_json(folder.manifest->id)
                                              : nlohmann::ordered_json(nullptr)},
                       {"bytes", folder.bytes}});
  }
  return probe::printDocument({{"expired", std::move(list)},
                               {"completeCount", report->completeCount},
                               {"skipped", report->skipped},
                               {"limited", report->limited},
                               {"retired", std::move(retired)}});
}

const bool registered = registerBackupAction("expired", {usage, expired});

}  // namespace quarvel::probe::backup_expired
