#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "QuarvelBackup/BackupManifest.h"

namespace quarvel {

// A hidden ".Quarvel-Backup-retired-" folder an expiry scan found: a backup
// whose retirement stopped, or one that is retiring right now, and what the
// recovery that follows the scan made of it.
struct RetiredBackup {
  enum class State {
    found,        // listed by the scan, not looked at yet
    running,      // a retirement holds its lock: left alone
    renamedBack,  // whole: it stands under its published name again
    keptRetired,  // whole, but its published name is taken: it is that backup, under this name
    interrupted,  // partly deleted, unreadable or changed: kept for the user to decide
  };

  std::string url;  // the retired folder; the published one once renamed back
  State state = State::found;
  std::optional<BackupManifest> manifest;  // when whole
  std::int64_t bytes = 0;                  // the sizes of the files it holds

  bool operator==(const RetiredBackup&) const = default;
};

// The state's name, for the probe's answer and test output.
std::string_view toString(RetiredBackup::State state);

}  // namespace quarvel
