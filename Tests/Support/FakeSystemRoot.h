#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Support/TemporaryFolder.h"

namespace quarvel::testing {

// A temporary tree laid out like the parts of "/" that tell which drive a
// folder lies on: proc/self/mountinfo, sysfs's block devices with the
// kernel's relative links, udev's database and /dev. Device paths are given
// below sys/devices ("pci0000:00/.../block/sda").
class FakeSystemRoot {
 public:
  std::string root() const { return folder_.path().string(); }

  // One line of the mount table.
  void mount(const std::string& number, const std::string& mountPoint, const std::string& type,
             const std::string& source, const std::string& options = "rw,relatime",
             const std::string& superOptions = "rw") {
    mounts_ += std::to_string(++mountId_) + " 1 " + number + " / " + mountPoint + " " + options +
               " shared:1 - " + type + " " + source + " " + superOptions + "\n";
    folder_.file("proc/self/mountinfo", mounts_);
  }

  // A whole disk with its "removable" flag.
  void disk(const std::string& devicePath, const std::string& number, bool removable = false) {
    block(devicePath, number);
    folder_.file("sys/devices/" + devicePath + "/removable", removable ? "1\n" : "0\n");
  }

  // A partition of a disk made with disk().
  void partition(const std::string& diskPath, const std::string& name, const std::string& number,
                 int index = 1) {
    block(diskPath + "/" + name, number);
    folder_.file("sys/devices/" + diskPath + "/" + name + "/partition",
                 std::to_string(index) + "\n");
  }

  // A device built on others (device mapper, RAID): a virtual disk whose
  // "slaves" link to the devices below it.
  void stacked(const std::string& name, const std::string& number,
               const std::vector<std::string>& belowPaths) {
    const std::string path = "virtual/block/" + name;
    disk(path, number);
    folder_.folder("sys/devices/" + path + "/slaves");
    for (const auto& below : belowPaths) {
      const std::string belowName = std::filesystem::path(below).filename();
      linkTo("sys/devices/" + below, "sys/devices/" + path + "/slaves/" + belowName);
    }
  }

  // udev's record of a device: properties such as ID_FS_UUID.
  void udev(const std::string& number, const std::map<std::string, std::string>& properties) {
    std::string record = "S:disk/by-id/fake\nI:1234\n";
    for (const auto& [key, value] : properties) record += "E:" + key + "=" + value + "\n";
    record += "G:systemd\n";
    folder_.file("run/udev/data/b" + number, record);
  }

  // A node in /dev, or a link there ("mapper/root" -> "../dm-0").
  void node(const std::string& name) { folder_.file("dev/" + name); }
  void nodeLink(const std::string& target, const std::string& name) {
    folder_.link(target, "dev/" + name);
  }

  void file(const std::string& relative, const std::string& contents = "") {
    folder_.file(relative, contents);
  }
  void link(const std::string& target, const std::string& relative) {
    folder_.link(target, relative);
  }
  void folder(const std::string& relative) { folder_.folder(relative); }

  // A link from one place in the tree to another, relative as the kernel's.
  void linkTo(const std::string& target, const std::string& relative) {
    const auto from = std::filesystem::path(relative).parent_path();
    folder_.link(std::filesystem::path(target).lexically_relative(from).string(), relative);
  }

 private:
  void block(const std::string& devicePath, const std::string& number) {
    const std::string folder = "sys/devices/" + devicePath;
    folder_.file(folder + "/dev", number + "\n");
    const std::string name = std::filesystem::path(devicePath).filename();
    linkTo(folder, "sys/dev/block/" + number);
    linkTo(folder, "sys/class/block/" + name);
  }

  TemporaryFolder folder_;
  std::string mounts_;
  int mountId_ = 20;
};

}  // namespace quarvel::testing
