/*
 * Builds small fake system trees on disk and checks what RootedTree and DriveFacts read out of
 * them. RootedTree is tested first and by itself, since it keeps paths and links inside the chosen
 * root; one of its tests also runs on the real /proc and /sys. The DriveFacts tests then lay out
 * sysfs entries, udev values and mounts with FakeSystemRoot, open DriveFacts on that root and
 * compare whole descriptions or single keys. A mount, its partition and its udev values are tied
 * together by the same major:minor number, so these must agree within a fixture.
 */
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include "QuarvelSystem/DriveFacts.h"
#include "QuarvelSystem/RootedTree.h"
#include "Support/FakeSystemRoot.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::FakeSystemRoot;
using testing::TemporaryFolder;

// The disk's path below sys/devices, without that prefix. Appending "/sdb1" gives the path of its
// partition.
const std::string usbDisk =
    "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb";

TEST(RootedTree, FollowsLinksWithoutEverLeavingTheRoot) {
  TemporaryFolder outside;
  outside.file("secret", "outside");
  FakeSystemRoot system;
  system.file("etc/secret", "inside");
  system.file("sys/a/b/value", "b");
  system.link("/etc/secret", "sys/absolute");                     // starts again at the root
  // Seven steps up from a folder only two levels deep: two reach the root, the other five stay
  // there, and etc/secret is then looked up inside it.
  system.link("../../../../../../../etc/secret", "sys/a/climb");  // stops at the root
  system.link("b/../b/value", "sys/a/relative");
  system.link(outside.path().string() + "/secret", "sys/escape");
  system.link("loop-b", "sys/loop-a");
  system.link("loop-a", "sys/loop-b");
  const auto tree = RootedTree::open(system.root());
  ASSERT_TRUE(tree);

  EXPECT_EQ(tree->read("sys/absolute", 100), "inside");
  EXPECT_EQ(tree->read("sys/a/climb", 100), "inside");
  EXPECT_EQ(tree->read("sys/../../../etc/secret", 100), "inside");
  EXPECT_EQ(tree->read("sys/a/relative", 100), "b");
  // The answer is the path with every link and ".." worked out, relative to the root and without a
  // leading slash: b/../b/value seen from sys/a becomes sys/a/b/value.
  EXPECT_EQ(tree->resolve("sys/a/relative"), "sys/a/b/value");
  EXPECT_EQ(tree->resolve("sys/a/.."), "sys");
  // The empty path stands for the root itself and is no error.
  EXPECT_EQ(tree->resolve(""), "");
  // An absolute target names a place inside the root, which has none.
  EXPECT_EQ(tree->read("sys/escape", 100).error(), ENOENT);
  EXPECT_EQ(tree->read("sys/loop-a", 100).error(), ELOOP);
  // The file holds one byte, so a limit of zero is exceeded. Too long a file is an error, not a
  // shortened answer.
  EXPECT_EQ(tree->read("sys/a/b/value", 0).error(), E2BIG);
  auto listed = tree->list("sys/a/b/..", 10);
  ASSERT_TRUE(listed);
  // The order of a listing is not promised, so it is sorted before the comparison.
  std::sort(listed->begin(), listed->end());
  EXPECT_EQ(*listed, (std::vector<std::string>{"b", "climb", "relative"}));
  // The folder has three entries. As with read, passing the limit fails the whole call instead of
  // giving the first two.
  EXPECT_EQ(tree->list("sys/a", 2).error(), E2BIG);
}

TEST(RootedTree, ReadsTheSystemsOwnLinksAsTheKernelWouldFollowThem) {
  // /proc/self and /sys/dev/block/* are links the walk follows itself.
  const auto tree = RootedTree::open("/");
  ASSERT_TRUE(tree);
  const auto self = tree->resolve("proc/self");
  ASSERT_TRUE(self);
  // The process that reads /proc/self is this one, so the link must lead to its own pid.
  EXPECT_EQ(*self, "proc/" + std::to_string(::getpid()));
  TemporaryFolder temporary;
  struct stat status {};
  ASSERT_EQ(::stat(temporary.path().c_str(), &status), 0);
  const std::string block = "sys/dev/block/" + std::to_string(major(status.st_dev)) + ":" +
                            std::to_string(minor(status.st_dev));
  // A temporary folder on tmpfs or an overlay has a device number with no block device behind it,
  // so there is no link to compare.
  if (!std::filesystem::exists("/" + block)) GTEST_SKIP() << "no block device under " << block;
  const auto resolved = tree->resolve(block);
  ASSERT_TRUE(resolved);
  EXPECT_EQ("/" + *resolved, std::filesystem::canonical("/" + block).string());
}

// ext4 on the first partition of a USB disk, with a UUID for each.
void usbPartition(FakeSystemRoot& system) {
  // 8:17 joins the partition, its udev values and its mount, and makedev(8, 17) asks for it in the
  // tests. The disk itself is 8:16.
  system.disk(usbDisk, "8:16");
  system.partition(usbDisk, "sdb1", "8:17");
  system.udev("8:17", {{"ID_FS_UUID", "VOLUME-USB"}, {"ID_PART_ENTRY_UUID", "PARTITION-USB"}});
  system.mount("8:17", "/media/ana/Backup", "ext4", "/dev/sdb1");
}

TEST(DriveFacts, DescribesAFileSystemItsPartitionAndItsDisk) {
  FakeSystemRoot system;
  usbPartition(system);
  const DriveFacts facts(system.root());
  // The path asked about lies below the mount point, not on it. VolumeUUID comes from ID_FS_UUID,
  // while the partition's own ID_PART_ENTRY_UUID shows up only as DiskUUID below.
  EXPECT_EQ(facts.volume(makedev(8, 17), "/media/ana/Backup/x"),
            (DriveDescription{{"FilesystemType", "ext4"},
                              {"WritableVolume", true},
                              {"GlobalPermissionsEnabled", true},
                              {"DeviceIdentifier", "sdb1"},
                              {"VolumeUUID", "VOLUME-USB"},
                              {"APFSPhysicalStores",
                               DriveDescription::array({{{"APFSPhysicalStore", "sdb1"}}})}}));
  EXPECT_EQ(facts.device("sdb1"), (DriveDescription{{"DeviceIdentifier", "sdb1"},
                                                    {"PartitionMapPartition", true},
                                                    {"WholeDisk", false},
                                                    {"ParentWholeDisk", "sdb"},
                                                    {"DiskUUID", "PARTITION-USB"},
                                                    {"VirtualOrPhysical", "Physical"},
                                                    {"Internal", false}}));
  // A whole disk names itself as its parent. The udev values were given for 8:17 only, and the
  // disk's description has no DiskUUID key at all.
  EXPECT_EQ(facts.device("sdb"), (DriveDescription{{"DeviceIdentifier", "sdb"},
                                                   {"PartitionMapPartition", false},
                                                   {"WholeDisk", true},
                                                   {"ParentWholeDisk", "sdb"},
                                                   {"VirtualOrPhysical", "Physical"},
                                                   {"Internal", false}}));
}

TEST(DriveFacts, ReportsTypesAndOwnershipAsTheDiskUtilityNamesThem) {
  struct Case {
    const char* kernelType;
    const char* reported;
    bool owners;
  };
  for (const auto& [kernelType, reported, owners] :
       {Case{"vfat", "msdos", false}, Case{"msdos", "msdos", false}, Case{"exfat", "exfat", false},
        Case{"ntfs3", "ntfs", false}, Case{"hfs", "hfs", false}, Case{"xfs", "xfs", true},
        Case{"f2fs", "f2fs", true}}) {
    // A new root for each case, so that only one mount ever claims 8:17.
    FakeSystemRoot system;
    system.mount("8:17", "/media/usb", kernelType, "/dev/sdb1");
    const auto description = DriveFacts(system.root()).volume(makedev(8, 17), "/media/usb");
    ASSERT_TRUE(description) << kernelType;
    EXPECT_EQ((*description)["FilesystemType"], reported);
    EXPECT_EQ((*description)["GlobalPermissionsEnabled"], owners) << kernelType;
    // No sysfs in this tree: what cannot be read is left out, never guessed.
    EXPECT_FALSE(description->contains("VolumeUUID"));
    EXPECT_FALSE(description->contains("APFSPhysicalStores"));
  }
}

TEST(DriveFacts, JoinsOnlyPlainNamesToPaths) {
  FakeSystemRoot system;
  usbPartition(system);
  const DriveFacts facts(system.root());
  // These names are refused with EINVAL before they count as missing. The plain name sdc below,
  // which has no entry, gives ENOENT instead.
  for (const char* name : {"", ".", "..", "../block/sdb1", "sdb/sdb1", "sdb1\n"}) {
    EXPECT_EQ(facts.device(name).error(), EINVAL) << name;
  }
  // A link in sysfs that leads elsewhere than to a device is not one.
  system.link("../../etc", "sys/class/block/odd");
  EXPECT_FALSE(facts.device("odd"));
  EXPECT_EQ(facts.device("sdc").error(), ENOENT);

  // A slave entry or a btrfs member is a name too; a btrfs source must be a
  // node in /dev, reached through any links there.
  struct Case {
    const char* source;
    bool described;
  };
  for (const auto& [source, described] :
       {Case{"/dev/sdb1", true}, Case{"/dev/disk/pool", true}, Case{"/dev/../etc/sdb1", false},
        Case{"/etc/sdb1", false}, Case{"sdb1", false}}) {
    FakeSystemRoot btrfs;
    usbPartition(btrfs);
    btrfs.linkTo("sys/devices/" + usbDisk + "/sdb1", "sys/fs/btrfs/VOLUME-USB/devices/sdb1");
    btrfs.node("sdb1");
    btrfs.nodeLink("../sdb1", "disk/pool");
    // The file exists, so the sources that name it are refused for where they lead, not because
    // nothing is there.
    btrfs.file("etc/sdb1");
    // Major number 0 belongs to no block device, so the stores can be found only through the
    // source that the mount names.
    btrfs.mount("0:52", "/pool", "btrfs", source);
    const auto description = DriveFacts(btrfs.root()).volume(makedev(0, 52), "/pool");
    ASSERT_TRUE(description) << source;
    // A refused source costs the volume its stores and its UUID together, but the rest of the
    // description still comes back.
    EXPECT_EQ(description->contains("APFSPhysicalStores"), described) << source;
    EXPECT_EQ(description->contains("VolumeUUID"), described) << source;
  }
}

TEST(DriveFacts, FollowsStacksDownToTheirStoresWithinBounds) {
  FakeSystemRoot system;
  usbPartition(system);
  // dm-0 on sdb1; dm-1 and dm-2 both on dm-0: one store for each.
  system.stacked("dm-0", "254:0", {usbDisk + "/sdb1"});
  system.stacked("dm-1", "254:1", {"virtual/block/dm-0"});
  // dm-2 reaches sdb1 twice, through dm-0 directly and through dm-1 and then dm-0, yet sdb1 must
  // be listed once.
  system.stacked("dm-2", "254:2", {"virtual/block/dm-0", "virtual/block/dm-1"});
  // A stack that leads back to itself never ends.
  system.stacked("dm-8", "254:8", {"virtual/block/dm-9"});
  system.stacked("dm-9", "254:9", {"virtual/block/dm-8"});
  system.mount("254:1", "/one", "ext4", "/dev/dm-1");
  system.mount("254:2", "/two", "ext4", "/dev/dm-2");
  system.mount("254:8", "/loop", "ext4", "/dev/dm-8");
  const DriveFacts facts(system.root());
  // A missing key is read as an empty DriveDescription, which is what the loop case expects.
  const auto stores = [&](dev_t device, const char* path) {
    const auto description = facts.volume(device, path);
    EXPECT_TRUE(description);
    return description->value("APFSPhysicalStores", DriveDescription());
  };
  const auto sdb1 = DriveDescription::array({{{"APFSPhysicalStore", "sdb1"}}});
  EXPECT_EQ(stores(makedev(254, 1), "/one"), sdb1);
  EXPECT_EQ(stores(makedev(254, 2), "/two"), sdb1);
  // The walk must end although dm-8 and dm-9 lead to each other, and the volume is still
  // described, without stores.
  EXPECT_EQ(stores(makedev(254, 8), "/loop"), DriveDescription());
  // A stacked device is virtual even when its only store is a physical partition.
  EXPECT_EQ(facts.device("dm-0")->at("VirtualOrPhysical"), "Virtual");
}

}  // namespace
}  // namespace quarvel
