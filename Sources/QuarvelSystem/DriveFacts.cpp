/*
 * Volumes and block devices are described from the text that the kernel and udev publish under
 * proc, sys and run/udev, read through a RootedTree with paths that have no leading slash.
 * volume() goes from the mount table to a sysfs folder and then down through "slaves" to the
 * devices underneath; device() goes from a name to its folder and up to the whole disk. Failing to
 * find the mount or the device is an error, but a later detail that can't be established just
 * leaves its key out of the description.
 */
#include "QuarvelSystem/DriveFacts.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <vector>

#include "QuarvelSystem/MountTable.h"
#include "QuarvelSystem/PathText.h"
#include "QuarvelSystem/RootedTree.h"

namespace quarvel {
namespace {

constexpr std::size_t largestMountTable = 16 * 1024 * 1024;
constexpr std::size_t largestAttribute = 4096;
constexpr std::size_t largestUdevRecord = 256 * 1024;
constexpr std::size_t mostListed = 256;
// Device-mapper and RAID stacks are a few levels deep; a tree that goes on
// further, or fans out wider, is not trusted.
constexpr int deepestStack = 8;
// Counts visits, not distinct devices: a disk reached through two parents is charged twice.
constexpr int mostStackDevices = 64;

// Names read from files and folders are joined to paths only when they are
// one plain name.
bool isPlainName(std::string_view name) {
  // The explicit length 3 keeps the NUL in the set; a plain literal would end at it and leave out
  // the newline as well.
  return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0\n", 3)) == std::string_view::npos;
}

std::string_view lastComponent(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The result is a view into the argument, whose text must outlive it. A path with no slash gives
// an empty view.
std::string_view parentOf(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The trailing slash matters: "sys/devices" itself doesn't match, which is what ends the upward
// climb in isExternal.
bool isDeviceFolder(std::string_view path) {
  return path.starts_with("sys/devices/");
}

// "8:1", the device numbers of a block device, from its "dev" attribute.
std::optional<std::string> deviceNumber(const RootedTree& tree, std::string_view folder) {
  const auto text = tree.read(std::string(folder) + "/dev", largestAttribute);
  if (!text) return std::nullopt;
  const std::string number = trimmed(*text);
  const auto colon = number.find(':');
  if (colon == std::string::npos) return std::nullopt;
  unsigned major = 0, minor = 0;
  const char* end = number.data() + number.size();
  const auto first = std::from_chars(number.data(), number.data() + colon, major);
  const auto second = std::from_chars(number.data() + colon + 1, end, minor);
  // Both numbers must use up their whole side of the colon, so "8:1x", "8:" and ":1" are refused.
  if (first.ec != std::errc() || first.ptr != number.data() + colon || second.ec != std::errc() ||
      second.ptr != end || colon == 0) {
    return std::nullopt;
  }
  // Rebuilt from the parsed values because the text becomes part of a file name under run/udev:
  // "08:01" turns into "8:1".
  return std::to_string(major) + ":" + std::to_string(minor);
}

// One property of udev's record of a block device ("E:ID_FS_UUID=...").
std::optional<std::string> udevProperty(const RootedTree& tree, const std::string& number,
                                        std::string_view key) {
  const auto record = tree.read("run/udev/data/b" + number, largestUdevRecord);
  if (!record) return std::nullopt;
  std::string_view text = *record;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.starts_with("E:")) continue;
    line.remove_prefix(2);
    // The '=' must follow the key directly, or ID_FS_UUID would also match a line for
    // ID_FS_UUID_ENC. The first match decides, and an empty value counts as no value.
    if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == '=') {
      const auto value = line.substr(key.size() + 1);
      if (value.empty()) return std::nullopt;
      return std::string(value);
    }
  }
  return std::nullopt;
}

// The sysfs folder of a block device by name.
std::optional<std::string> blockFolder(const RootedTree& tree, std::string_view name) {
  if (!isPlainName(name)) return std::nullopt;
  auto folder = tree.resolve("sys/class/block/" + std::string(name));
  // The class entry is a link into sys/devices. Its target has to end in the name asked for, so
  // "sda1" may lead to ".../sda/sda1" but not to another device.
  if (!folder || !isDeviceFolder(*folder) || lastComponent(*folder) != name) return std::nullopt;
  return *folder;
}

// The block device a btrfs was mounted from: its source names a node in
// /dev, perhaps through links (/dev/mapper/..., /dev/disk/by-uuid/...).
std::optional<std::string> sourceDeviceName(const RootedTree& tree, std::string_view source) {
  if (!source.starts_with("/dev/")) return std::nullopt;
  // Dropping the slash makes the path relative to the tree: "/dev/mapper/root" may resolve to
  // "dev/dm-0", which gives "dm-0". A node deeper than dev itself is refused.
  const auto node = tree.resolve(source.substr(1));
  if (!node || parentOf(*node) != "dev" || !isPlainName(lastComponent(*node))) return std::nullopt;
  return std::string(lastComponent(*node));
}

// The devices at the bottom of a stack: a device with entries in "slaves"
// (device mapper, RAID) stands on them; one without stands on itself.
bool collectStores(const RootedTree& tree, std::string_view name, int depth, int& budget,
                   std::vector<std::string>& stores) {
  // The depth limit also ends a chain that loops. `budget` is shared by reference across all
  // branches, and false travels up to the first caller, so `stores` may be partly filled and must
  // then be dropped.
  if (depth > deepestStack || --budget < 0) return false;
  const auto folder = blockFolder(tree, name);
  if (!folder) return false;
  const auto below = tree.list(*folder + "/slaves", mostListed);
  if (!below && below.error() != ENOENT) return false;
  if (!below || below->empty()) {
    // Two stacked devices can stand on the same disk, which is listed once.
    if (std::find(stores.begin(), stores.end(), name) == stores.end()) stores.emplace_back(name);
    return true;
  }
  for (const auto& slave : *below) {
    if (!isPlainName(slave) || !collectStores(tree, slave, depth + 1, budget, stores)) return false;
  }
  return true;
}

std::string reportedType(const std::string& type) {
  if (type == "vfat" || type == "msdos") return "msdos";
  if (type == "ntfs3") return "ntfs";
  return type;
}

// Expects a name already mapped by reportedType: a raw "vfat" would count as keeping owners.
bool keepsOwners(std::string_view reported) {
  return reported != "msdos" && reported != "exfat" && reported != "ntfs" && reported != "hfs";
}

bool isExternalBus(std::string_view component) {
  if (component == "thunderbolt") return true;
  // A bare "usb" is refused by its size, since the digit search below finds nothing wrong in an
  // empty rest. "usb2" passes; "usb2-port1" doesn't.
  if (!component.starts_with("usb") || component.size() == 3) return false;
  return component.find_first_not_of("0123456789", 3) == std::string_view::npos;
}

// A whole disk's "removable" flag, then its bus: a USB or Thunderbolt
// component in its device path, or a parent device the kernel marks as
// behind an external port. No value when the flag cannot be read.
std::optional<bool> isExternal(const RootedTree& tree, std::string_view disk) {
  const auto removable = tree.read(std::string(disk) + "/removable", largestAttribute);
  if (!removable) return std::nullopt;
  const std::string flag = trimmed(*removable);
  if (flag == "1") return true;
  if (flag != "0") return std::nullopt;
  // The climb starts above the disk and stops on leaving sys/devices/. The disk's own flag is 0 or
  // 1, while a parent's is a word; a parent without a readable flag is passed over.
  for (std::string_view parent = parentOf(disk); isDeviceFolder(parent);
       parent = parentOf(parent)) {
    if (isExternalBus(lastComponent(parent))) return true;
    const auto port = tree.read(std::string(parent) + "/removable", largestAttribute);
    if (port && trimmed(*port) == "removable") return true;
  }
  return false;
}

}  // namespace

SystemResult<DriveDescription> DriveFacts::volume(dev_t device, std::string_view path) const {
  const auto tree = RootedTree::open(root_);
  if (!tree) return std::unexpected(tree.error());
  const auto table = tree->read("proc/self/mountinfo", largestMountTable);
  if (!table) return std::unexpected(table.error());
  const auto mounts = parseMountTable(*table);
  if (!mounts) return std::unexpected(EINVAL);
  // The record points into `mounts`, which has to stay alive while it is used.
  const MountRecord* mount = mountOfFolder(*mounts, device, path);
  if (mount == nullptr) return std::unexpected(ENOENT);

  const std::string type = reportedType(mount->type);
  // These three facts need only the mount table, so they are present in every successful answer,
  // even for a mount with no block device behind it.
  DriveDescription description = {{"FilesystemType", type},
                                  {"WritableVolume", !mount->readOnly()},
                                  {"GlobalPermissionsEnabled", keepsOwners(type)}};

  // A btrfs reports an anonymous device number; its devices are found from
  // the device it was mounted from.
  const bool btrfs = mount->type == "btrfs";
  std::optional<std::string> folder;
  if (btrfs) {
    if (const auto name = sourceDeviceName(*tree, mount->source))
      folder = blockFolder(*tree, *name);
  } else {
    const auto resolved = tree->resolve("sys/dev/block/" + std::to_string(mount->major) + ":" +
                                        std::to_string(mount->minor));
    if (resolved && isDeviceFolder(*resolved)) folder = *resolved;
  }
  if (!folder) return description;
  const std::string name(lastComponent(*folder));
  description["DeviceIdentifier"] = name;
  std::optional<std::string> uuid;
  if (const auto number = deviceNumber(*tree, *folder)) {
    uuid = udevProperty(*tree, *number, "ID_FS_UUID");
  }
  if (uuid) description["VolumeUUID"] = *uuid;

  std::vector<std::string> devices{name};
  if (btrfs) {
    // The UUID names the folder that lists the members, so without a usable one the stores stay
    // unknown. It comes from a file and is checked before it joins a path.
    if (!uuid || !isPlainName(*uuid)) return description;
    const auto members = tree->list("sys/fs/btrfs/" + *uuid + "/devices", mostListed);
    if (!members) return description;
    devices = *members;
  }
  std::vector<std::string> stores;
  int budget = mostStackDevices;
  for (const auto& member : devices) {
    // All or nothing: if one member can't be followed to the bottom, the key is left out rather
    // than filled with a partial list. A plain partition such as sda1 with no slaves is its own
    // single store.
    if (!collectStores(*tree, member, 0, budget, stores)) return description;
  }
  if (stores.empty()) return description;
  auto list = DriveDescription::array();
  for (const auto& store : stores) list.push_back({{"APFSPhysicalStore", store}});
  description["APFSPhysicalStores"] = std::move(list);
  return description;
}

SystemResult<DriveDescription> DriveFacts::device(std::string_view name) const {
  if (!isPlainName(name)) return std::unexpected(EINVAL);
  const auto tree = RootedTree::open(root_);
  if (!tree) return std::unexpected(tree.error());
  const auto folder = tree->resolve("sys/class/block/" + std::string(name));
  if (!folder) return std::unexpected(folder.error());
  // The same test as in blockFolder, made here so that the caller gets the errno of a failed
  // resolve.
  if (!isDeviceFolder(*folder) || lastComponent(*folder) != name) return std::unexpected(EINVAL);

  const auto partitionNumber = tree->read(*folder + "/partition", largestAttribute);
  // A missing "partition" attribute means a whole disk. Any other failure leaves that open, so it
  // is returned instead of guessed.
  if (!partitionNumber && partitionNumber.error() != ENOENT) {
    return std::unexpected(partitionNumber.error());
  }
  const bool partition = partitionNumber.has_value();
  // A partition's folder lies inside its disk's: ".../sda/sda1" gives ".../sda". For a whole disk
  // both are the same.
  const std::string_view disk = partition ? parentOf(*folder) : std::string_view(*folder);
  if (!isDeviceFolder(disk)) return std::unexpected(EINVAL);

  DriveDescription description = {{"DeviceIdentifier", name},
                                  {"PartitionMapPartition", partition},
                                  {"WholeDisk", !partition},
                                  {"ParentWholeDisk", lastComponent(disk)}};
  if (partition) {
    if (const auto number = deviceNumber(*tree, *folder)) {
      if (auto uuid = udevProperty(*tree, *number, "ID_PART_ENTRY_UUID")) {
        description["DiskUUID"] = *uuid;
      }
    }
  }
  description["VirtualOrPhysical"] =
      disk.starts_with("sys/devices/virtual/") ? "Virtual" : "Physical";
  // When the removable flag can't be read, the key is absent, which differs from false.
  if (const auto external = isExternal(*tree, disk)) description["Internal"] = !*external;
  return description;
}

}  // namespace quarvel
