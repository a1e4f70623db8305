#pragma once

#include <ostream>

#include "QuarvelBackup/BackupManifest.h"
#include "QuarvelBackup/BackupVolume.h"
#include "QuarvelBackup/BackupVolumeIssue.h"
#include "TestPrinting.h"

namespace quarvel {

// Shows drive identities, drive refusals and decoding errors readably in
// test output.
inline void PrintTo(const BackupVolume& volume, std::ostream* out) {
  *out << volume.toJSON().dump();
}

inline void PrintTo(const BackupVolumeIssue& issue, std::ostream* out) {
  *out << toString(issue.kind) << "(" << issue.format << ")";
}

inline void PrintTo(const ManifestDecodingError& error, std::ostream* out) {
  *out << "decoding: " << error.reason;
}

}  // namespace quarvel
