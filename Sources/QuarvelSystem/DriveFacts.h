#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

// What is known of one file system or block device, as a dictionary with the
// keys a Mac's disk utility uses in its descriptions, so that one set of
// rules judges the drives of either system.
using DriveDescription = nlohmann::ordered_json;

// The drive facts of this system, read from the mount table, sysfs and
// udev's database below one root: "/" in use, a tree laid out like it in
// tests. No tool is run. A fact that cannot be read is left out of the
// description, so that whoever judges it refuses the drive.
class DriveFacts {
 public:
  explicit DriveFacts(std::string systemRoot = "/") : root_(std::move(systemRoot)) {}

  // The file system holding a folder, given the folder's device number and
  // its absolute, link-free path:
  //   "FilesystemType"    the kernel's type; "vfat" reads "msdos", "ntfs3" "ntfs"
  //   "WritableVolume"    false when the mount or the file system is "ro"
  //   "GlobalPermissionsEnabled"  false for types that keep no owners (FAT,
  //                       exFAT, NTFS, classic HFS)
  //   "DeviceIdentifier"  the block device under the file system ("dm-0")
  //   "VolumeUUID"        udev's ID_FS_UUID of that device
  //   "APFSPhysicalStores"  [{"APFSPhysicalStore": name}] for each partition
  //                       or disk under the file system: the device itself,
  //                       the devices it is built on (device mapper, RAID),
  //                       followed down, or each device of a btrfs
  // Fails only when the mount table cannot be read or shows no mount for the
  // folder.
  SystemResult<DriveDescription> volume(dev_t device, std::string_view path) const;

  // One block device by its name ("sda1", "nvme0n1"):
  //   "DeviceIdentifier", "PartitionMapPartition", "WholeDisk",
  //   "ParentWholeDisk"   the disk a partition belongs to; a disk's own name
  //   "DiskUUID"          a partition's udev ID_PART_ENTRY_UUID
  //   "VirtualOrPhysical" "Virtual" below sys/devices/virtual (loop, zram,
  //                       nbd, device mapper), else "Physical"
  //   "Internal"          false when the disk is removable or sits on a USB
  //                       or Thunderbolt bus
  // EINVAL for a name that is not one plain name; the error of the lookup
  // when no such device exists.
  SystemResult<DriveDescription> device(std::string_view name) const;

  const std::string& systemRoot() const { return root_; }

 private:
  std::string root_;
};

}  // namespace quarvel
