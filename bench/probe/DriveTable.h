#pragma once

#include <expected>
#include <map>
#include <string>

#include "QuarvelBackup/BackupVolume.h"
#include "QuarvelBackup/BackupVolumePolicy.h"

// The drives of a machine without partitioned disks, from a file: a JSON
// object from absolute folder to {"volume","partition","wholeDisk",
// "external"}. A folder, opened without links, takes the entry of the
// longest key that is it or one of its parents; any other is refused.
namespace quarvel::probe {

using DriveTable = std::map<std::string, BackupVolume>;

std::expected<DriveTable, std::string> readDriveTable(const std::string& file);

BackupVolumeProbe driveTableProbe(DriveTable table);

}  // namespace quarvel::probe
