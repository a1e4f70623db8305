#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <string>

#include "QuarvelSystem/MountTable.h"

namespace quarvel {
namespace {

TEST(MountTable, ReadsTheKernelsLinesWithTheirEscapesAndOptionalFields) {
  const auto mounts = parseMountTable(
      "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw,discard\n"
      "36 27 8:17 / /media/ana/My\\040Backups rw,nosuid shared:5 master:1 - ext4 "
      "/dev/sdb1 ro,errors=remount-ro\n"
      "40 27 0:52 /@home /home rw - btrfs /dev/mapper/luks\\134x rw,subvol=/@home\n");
  ASSERT_TRUE(mounts);
  ASSERT_EQ(mounts->size(), 3u);
  const MountRecord& backups = (*mounts)[1];
  EXPECT_EQ(backups.major, 8u);
  EXPECT_EQ(backups.minor, 17u);
  EXPECT_EQ(backups.mountPoint, "/media/ana/My Backups");
  EXPECT_EQ(backups.options, (std::vector<std::string>{"rw", "nosuid"}));
  EXPECT_EQ(backups.type, "ext4");
  EXPECT_EQ(backups.source, "/dev/sdb1");
  // Writable as mounted, but the file system itself went read-only.
  EXPECT_TRUE(backups.readOnly());
  EXPECT_FALSE((*mounts)[0].readOnly());
  EXPECT_EQ((*mounts)[2].source, "/dev/mapper/luks\\x");
  EXPECT_EQ((*mounts)[2].mountPoint, "/home");
}

TEST(MountTable, RefusesATableWithALineNotInTheKernelsForm) {
  for (const char* line : {
           "27 1 254:0 / / rw,relatime ext4 /dev/vda rw",  // no separator
           "27 1 254 / / rw - ext4 /dev/vda rw",           // no minor number
           "27 1 a:0 / / rw - ext4 /dev/vda rw",           // not a number
           "27 1 254:0 / relative rw - ext4 /dev/vda rw",  // mount point not absolute
           "27 1 254:0 / /a\\04 rw - ext4 /dev/vda rw",    // a cut escape
           "27 1 254:0 / /a\\999 rw - ext4 /dev/vda rw",   // not octal
           "27 1 254:0 / / rw - ext4 /dev/vda rw extra",   // a field too many
       }) {
    const std::string table = std::string("21 27 0:20 / /proc rw - proc proc rw\n") + line + "\n";
    EXPECT_FALSE(parseMountTable(table)) << line;
  }
}

TEST(MountTable, FindsTheMountOfAFolderByDeviceThenByPath) {
  const auto mounts = parseMountTable(
      "1 0 254:0 / / rw - ext4 /dev/vda rw\n"
      "2 1 254:0 /srv /srv/copy ro - ext4 /dev/vda rw\n"  // a read-only bind mount
      "3 1 8:17 / /media/usb rw - ext4 /dev/sdb1 rw\n"
      "4 1 8:33 / /media/usb rw - xfs /dev/sdc1 rw\n"  // mounted over the first
      "5 1 0:52 / /pool rw - btrfs /dev/sdd1 rw\n"
      "6 1 0:53 / /pool/inner rw - tmpfs tmpfs rw\n");
  ASSERT_TRUE(mounts);
  struct Case {
    dev_t device;
    const char* path;
    int expected;  // line number, 0 for none
  };
  for (const auto& [device, path, expected] : {
           Case{makedev(254, 0), "/home/ana", 1},
           Case{makedev(254, 0), "/srv/copy/x", 2},
           Case{makedev(254, 0), "/srv/copyx", 1},  // a prefix only at a "/"
           Case{makedev(254, 0), "/srv/copy", 2},
           Case{makedev(8, 33), "/media/usb/a", 4},
           Case{makedev(8, 17), "/media/usb/a", 3},
           // A btrfs subvolume's own device number is in no line.
           Case{makedev(0, 61), "/pool/home/ana", 5},
           // Only a btrfs explains a device the table does not show.
           Case{makedev(0, 62), "/pool/inner/x", 0},
           Case{makedev(0, 62), "/home/ana", 0},
           // The device is listed, but not at any prefix of the path.
           Case{makedev(8, 17), "/home/ana", 0},
       }) {
    const MountRecord* mount = mountOfFolder(*mounts, device, path);
    if (expected == 0) {
      EXPECT_EQ(mount, nullptr) << path;
    } else {
      ASSERT_NE(mount, nullptr) << path;
      EXPECT_EQ(mount, &(*mounts)[expected - 1]) << path;
    }
  }
}

}  // namespace
}  // namespace quarvel
