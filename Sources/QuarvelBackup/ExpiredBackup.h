#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "QuarvelBackup/BackupManifest.h"

namespace quarvel {

// A finished backup whose retention period has run out, as a scan found it.
struct ExpiredBackup {
  std::string url;          // the scanned folder + the backup folder's name
  BackupManifest manifest;  // as the scan loaded it
  double expiresAt = 0;     // seconds since 2001, as `completedAt`: that + the retention

  bool operator==(const ExpiredBackup&) const = default;

  const std::string& id() const { return manifest.id; }
  std::chrono::system_clock::time_point expiresAtTime() const {
    return BackupManifest::timeOf(expiresAt);
  }
  // The bytes of the manifest's files; the manifest check bounds their sum.
  std::int64_t bytes() const;
};

}  // namespace quarvel
