/*
 * Runs BackupVolumePolicy against made-up system trees and against the running machine, and checks
 * which drive it names for a folder or which failure it returns. A test fills a FakeSystemRoot
 * with disks, partitions, udev entries and mount lines, and DriveFacts then reads that tree from
 * system.root(). identify is handed a device number and a path, so the large table of layouts
 * needs no real folder; inspect starts from a path alone, so its tests create one in a
 * TemporaryFolder. The last test calls inspect in a child process under a seccomp filter that
 * kills it on fork or exec.
 */
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "BackupPrinting.h"
#include "QuarvelBackup/BackupVolumePolicy.h"
#include "Support/FakeSystemRoot.h"
#include "Support/TemporaryFolder.h"

// Which drive a folder lies on, read from trees laid out like this system's
// mount table, sysfs and udev database.

namespace quarvel {
namespace {

using testing::FakeSystemRoot;
using testing::TemporaryFolder;
using Failure = BackupVolumeFailure;

// These paths are relative to sys/devices, which is why the btrfs rows put that prefix in front
// when they build link targets. The last component is the disk's kernel name, and the expected
// volumes repeat it, here sdb.
const std::string usbDisk =
    "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb";
const std::string nvmeDisk = "pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1";
const std::string sataDisk = "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda";

// Lays out one partitioned USB disk mounted at /media/ana/Backup. The number 8:17 ties the
// partition, its udev entry and its mount line together, and the rows ask for it as device(8, 17).
// The type reaches the mount line alone, so the same drive can be shown with an accepted or a
// refused format.
void usbPartition(FakeSystemRoot& system, const std::string& type = "ext4") {
  system.disk(usbDisk, "8:16");
  system.partition(usbDisk, "sdb1", "8:17");
  system.udev("8:17", {{"ID_FS_UUID", "VOLUME-USB"}, {"ID_PART_ENTRY_UUID", "PARTITION-USB"}});
  system.mount("8:17", "/media/ana/Backup", type, "/dev/sdb1");
}

// Adds a partition without a mount line; callers stack another device on it or use it as a second
// member. Its udev entry holds the UUID of the container, so a result with LUKS-CONTAINER in it
// would mean that the file system UUID was read from the wrong layer.
void sataPartition(FakeSystemRoot& system) {
  system.disk(sataDisk, "8:0");
  system.partition(sataDisk, "sda2", "8:2", 2);
  system.udev("8:2", {{"ID_FS_UUID", "LUKS-CONTAINER"}, {"ID_PART_ENTRY_UUID", "PARTITION-SDA2"}});
}

// Packs the pair the way stat reports it in st_dev, so device(8, 17) stands for the text 8:17 in
// the tree.
dev_t device(unsigned major, unsigned minor) {
  return makedev(major, minor);
}

// One row of the table: build fills an empty tree, then device and path go to identify. Which
// alternative expected holds decides whether the row must succeed with that volume or fail with
// that failure.
struct DriveCase {
  const char* name;
  std::function<void(FakeSystemRoot&)> build;
  dev_t device;      // the folder's
  const char* path;  // and its path
  std::variant<BackupVolume, Failure> expected;
};

// The accepted layouts come first, then the refused ones. Refusals with a known cause carry a
// BackupVolumeIssue, while layouts that lead to no single identifiable partition give the plain
// volume error. Note that the vfat row expects the format name msdos, not the word in the mount
// table.
TEST(BackupDriveInspection, IdentifiesOrRefusesDrivesLaidOutInASystemTree) {
  const BackupVolume usb{"VOLUME-USB", "PARTITION-USB", "sdb", true};
  const DriveCase cases[] = {
      {"ext4 on a USB partition", [](auto& s) { usbPartition(s); }, device(8, 17),
       "/media/ana/Backup/Quarvel", usb},
      {"xfs on a USB partition", [](auto& s) { usbPartition(s, "xfs"); }, device(8, 17),
       "/media/ana/Backup/Quarvel", usb},
      {"ext4 on an NVMe partition",
       [](auto& s) {
         // The folder is /home/ana but the mount point is /, so a mount has to match folders below
         // it. The expected disk is the parent nvme0n1; cutting the trailing digit off nvme0n1p2
         // would leave nvme0n1p, which is no disk.
         s.disk(nvmeDisk, "259:0");
         s.partition(nvmeDisk, "nvme0n1p2", "259:2", 2);
         s.udev("259:2", {{"ID_FS_UUID", "VOLUME-NVME"}, {"ID_PART_ENTRY_UUID", "PARTITION-NVME"}});
         s.mount("259:2", "/", "ext4", "/dev/nvme0n1p2");
       },
       device(259, 2), "/home/ana",
       BackupVolume{"VOLUME-NVME", "PARTITION-NVME", "nvme0n1", false}},
      {"a removable disk on an internal bus",
       [](auto& s) {
         // No part of this path names a USB bus, so the true given to disk below is what has to
         // turn the last field of the expected volume to true.
         const std::string reader =
             "pci0000:00/0000:00:1c.0/0000:02:00.0/mmc_host/mmc0/mmc0:0001/block/mmcblk0";
         s.disk(reader, "179:0", true);
         s.partition(reader, "mmcblk0p1", "179:1");
         s.udev("179:1", {{"ID_FS_UUID", "VOLUME-SD"}, {"ID_PART_ENTRY_UUID", "PARTITION-SD"}});
         s.mount("179:1", "/media/ana/SD", "ext4", "/dev/mmcblk0p1");
       },
       device(179, 1), "/media/ana/SD", BackupVolume{"VOLUME-SD", "PARTITION-SD", "mmcblk0", true}},
      {"a disk behind a port the kernel marks external",
       [](auto& s) {
         // The removable file belongs to the bridge, three levels above nvme1n1, so the flag has
         // to be looked for on the disk's ancestors as well as on the disk.
         const std::string bridge = "pci0000:00/0000:00:07.0/0000:05:00.0";
         const std::string disk = bridge + "/nvme/nvme1/nvme1n1";
         s.file("sys/devices/" + bridge + "/removable", "removable\n");
         s.disk(disk, "259:5");
         s.partition(disk, "nvme1n1p1", "259:6");
         s.udev("259:6", {{"ID_FS_UUID", "VOLUME-TB"}, {"ID_PART_ENTRY_UUID", "PARTITION-TB"}});
         s.mount("259:6", "/media/ana/Dock", "ext4", "/dev/nvme1n1p1");
       },
       device(259, 6), "/media/ana/Dock/Backups",
       BackupVolume{"VOLUME-TB", "PARTITION-TB", "nvme1n1", true}},
      {"LUKS on one partition",
       [](auto& s) {
         // The expected volume joins two layers: the file system UUID belongs to the mapped device
         // 254:0, while the partition UUID and the disk name come from sda2 beneath it.
         sataPartition(s);
         s.stacked("dm-0", "254:0", {sataDisk + "/sda2"});
         s.udev("254:0", {{"ID_FS_UUID", "VOLUME-IN-LUKS"}});
         s.mount("254:0", "/home", "ext4", "/dev/mapper/luks-1");
       },
       device(254, 0), "/home/ana", BackupVolume{"VOLUME-IN-LUKS", "PARTITION-SDA2", "sda", false}},
      {"LVM on LUKS on one partition",
       [](auto& s) {
         // The way down has two steps, from dm-1 to dm-0 and from there to sda2. dm-0 gets no udev
         // entry, so a layer in the middle must not need one.
         sataPartition(s);
         s.stacked("dm-0", "254:0", {sataDisk + "/sda2"});
         s.stacked("dm-1", "254:1", {"virtual/block/dm-0"});
         s.udev("254:1", {{"ID_FS_UUID", "VOLUME-IN-LVM"}});
         s.mount("254:1", "/srv", "xfs", "/dev/mapper/vg-srv");
       },
       device(254, 1), "/srv/backups",
       BackupVolume{"VOLUME-IN-LVM", "PARTITION-SDA2", "sda", false}},
      {"btrfs on one partition",
       [](auto& s) {
         // Neither 0:52 nor the folder's 0:61 is the number of a block device here, so the
         // partition has to be found another way. The tree offers the by-uuid link, which leads to
         // the node sdb1, and the btrfs devices folder, which lists sdb1 as its single member.
         usbPartition(s);
         s.mount("0:52", "/media/ana/Pool", "btrfs", "/dev/disk/by-uuid/VOLUME-USB");
         s.node("sdb1");
         s.nodeLink("../../sdb1", "disk/by-uuid/VOLUME-USB");
         s.linkTo("sys/devices/" + usbDisk + "/sdb1", "sys/fs/btrfs/VOLUME-USB/devices/sdb1");
       },
       // A subvolume: its own device number, not in the table.
       device(0, 61), "/media/ana/Pool/home/Backups", usb},
      {"ro mount",
       [](auto& s) {
         // usbPartition has already mounted 8:17 at this very mount point, so the table now holds
         // two lines for it. The result must follow this later one, since a later mount covers an
         // earlier one.
         usbPartition(s);
         s.mount("8:17", "/media/ana/Backup", "ext4", "/dev/sdb1", "ro,relatime");
       },
       device(8, 17), "/media/ana/Backup/Quarvel", Failure(BackupVolumeIssue::readOnly())},
      {"ro file system",
       [](auto& s) {
         // Here the mount itself is rw and the last argument, the options of the file system,
         // begins with ro. Looking at the mount options alone would accept this row.
         usbPartition(s);
         s.mount("8:17", "/media/ana/Backup", "ext4", "/dev/sdb1", "rw", "ro,errors=remount-ro");
       },
       device(8, 17), "/media/ana/Backup/Quarvel", Failure(BackupVolumeIssue::readOnly())},
      {"exfat mount", [](auto& s) { usbPartition(s, "exfat"); }, device(8, 17),
       "/media/ana/Backup/Quarvel", Failure(BackupVolumeIssue::unsupportedFormat("exfat"))},
      {"vfat mount", [](auto& s) { usbPartition(s, "vfat"); }, device(8, 17),
       "/media/ana/Backup/Quarvel", Failure(BackupVolumeIssue::unsupportedFormat("msdos"))},
      {"tmpfs", [](auto& s) { s.mount("0:30", "/tmp", "tmpfs", "tmpfs"); }, device(0, 30), "/tmp/x",
       Failure(BackupVolumeIssue::unsupportedFormat("tmpfs"))},
      {"a loop device",
       [](auto& s) {
         s.disk("virtual/block/loop0", "7:0");
         s.udev("7:0", {{"ID_FS_UUID", "VOLUME-LOOP"}});
         s.mount("7:0", "/mnt/image", "ext4", "/dev/loop0");
       },
       device(7, 0), "/mnt/image", Failure(BackupError::volume)},
      {"a partition of a loop device",
       [](auto& s) {
         // Unlike the row before, this one has a parent disk and both UUIDs, so a missing UUID
         // cannot be the reason for the refusal. What remains is that the disk lies under
         // virtual/block.
         s.disk("virtual/block/loop0", "7:0");
         s.partition("virtual/block/loop0", "loop0p1", "259:9");
         s.udev("259:9", {{"ID_FS_UUID", "VOLUME-LOOP"}, {"ID_PART_ENTRY_UUID", "PARTITION-LOOP"}});
         s.mount("259:9", "/mnt/image", "ext4", "/dev/loop0p1");
       },
       device(259, 9), "/mnt/image", Failure(BackupError::volume)},
      {"an unpartitioned disk",
       [](auto& s) {
         // The file system sits directly on 8:16, the disk itself, so there is no partition UUID
         // to put into a volume.
         s.disk(usbDisk, "8:16");
         s.udev("8:16", {{"ID_FS_UUID", "VOLUME-WHOLE"}});
         s.mount("8:16", "/media/ana/Whole", "ext4", "/dev/sdb");
       },
       device(8, 16), "/media/ana/Whole", Failure(BackupError::volume)},
      {"a missing udev entry",
       [](auto& s) {
         s.disk(usbDisk, "8:16");
         s.partition(usbDisk, "sdb1", "8:17");
         s.mount("8:17", "/media/ana/Backup", "ext4", "/dev/sdb1");
       },
       device(8, 17), "/media/ana/Backup/Quarvel", Failure(BackupError::volume)},
      {"a partition without its UUID",
       [](auto& s) {
         // This differs from usbPartition in one udev property: a file system UUID alone is not
         // enough to identify the drive.
         s.disk(usbDisk, "8:16");
         s.partition(usbDisk, "sdb1", "8:17");
         s.udev("8:17", {{"ID_FS_UUID", "VOLUME-USB"}});
         s.mount("8:17", "/media/ana/Backup", "ext4", "/dev/sdb1");
       },
       device(8, 17), "/media/ana/Backup/Quarvel", Failure(BackupError::volume)},
      {"a mirror over two partitions",
       [](auto& s) {
         // Either member would be fine alone. With two partitions beneath md0 there is no single
         // partition UUID or disk name to report.
         sataPartition(s);
         usbPartition(s);
         s.stacked("md0", "9:0", {sataDisk + "/sda2", usbDisk + "/sdb1"});
         s.udev("9:0", {{"ID_FS_UUID", "VOLUME-RAID"}});
         s.mount("9:0", "/data", "ext4", "/dev/md0");
       },
       device(9, 0), "/data", Failure(BackupError::volume)},
      {"btrfs over two partitions",
       [](auto& s) {
         // The mount line names sdb1 alone and looks like a file system on one partition. The
         // second member shows up just in the devices folder under sys/fs/btrfs, so that folder
         // must be consulted.
         usbPartition(s);
         sataPartition(s);
         s.mount("0:52", "/media/ana/Pool", "btrfs", "/dev/sdb1");
         s.node("sdb1");
         s.linkTo("sys/devices/" + usbDisk + "/sdb1", "sys/fs/btrfs/VOLUME-USB/devices/sdb1");
         s.linkTo("sys/devices/" + sataDisk + "/sda2", "sys/fs/btrfs/VOLUME-USB/devices/sda2");
       },
       device(0, 52), "/media/ana/Pool", Failure(BackupError::volume)},
      {"a folder on no listed mount", [](auto& s) { usbPartition(s); }, device(8, 99),
       "/media/ana/Backup/Quarvel", Failure(BackupError::volume)},
      {"no mount table", [](auto& s) { s.folder("sys"); }, device(8, 17),
       "/media/ana/Backup/Quarvel", Failure(BackupError::volume)},
  };
  // A fresh tree for each row lets numbers such as 8:17 recur without clashing. The ASSERT lines
  // guard the access to the value or error that follows, so a row that fails there ends the whole
  // test, whereas a failed EXPECT lets the later rows run.
  for (const auto& [name, build, device, path, expected] : cases) {
    FakeSystemRoot system;
    build(system);
    const auto identified = BackupVolumePolicy::identify(DriveFacts(system.root()), device, path);
    if (const auto* volume = std::get_if<BackupVolume>(&expected)) {
      ASSERT_TRUE(identified) << name;
      EXPECT_EQ(*identified, *volume) << name;
    } else {
      ASSERT_FALSE(identified) << name;
      EXPECT_EQ(identified.error(), std::get<Failure>(expected)) << name;
    }
  }
}

// Both mapped devices rest on sda2, so the results must agree in partition UUID and disk name and
// differ in the file system UUID. One DriveFacts serves both questions, so answering the first
// must not sway the second.
TEST(BackupDriveInspection, TwoVolumesOnOnePartitionShareItAndDifferAsVolumes) {
  FakeSystemRoot system;
  sataPartition(system);
  system.stacked("dm-1", "254:1", {sataDisk + "/sda2"});
  system.stacked("dm-2", "254:2", {sataDisk + "/sda2"});
  system.udev("254:1", {{"ID_FS_UUID", "VOLUME-HOME"}});
  system.udev("254:2", {{"ID_FS_UUID", "VOLUME-BACKUP"}});
  system.mount("254:1", "/home", "ext4", "/dev/mapper/vg-home");
  system.mount("254:2", "/backup", "ext4", "/dev/mapper/vg-backup");
  const DriveFacts facts(system.root());
  const auto home = BackupVolumePolicy::identify(facts, device(254, 1), "/home/ana");
  const auto backup = BackupVolumePolicy::identify(facts, device(254, 2), "/backup");
  ASSERT_TRUE(home);
  ASSERT_TRUE(backup);
  EXPECT_EQ(*home, (BackupVolume{"VOLUME-HOME", "PARTITION-SDA2", "sda", false}));
  EXPECT_EQ(*backup, (BackupVolume{"VOLUME-BACKUP", "PARTITION-SDA2", "sda", false}));
}

TEST(BackupDriveInspection, InspectsARealFolderThroughItsDeviceAndAPlainPath) {
  TemporaryFolder temporary;
  const auto folder = temporary.folder("Backups", 0700);
  struct stat status {};
  ASSERT_EQ(::stat(folder.c_str(), &status), 0);
  // inspect finds the device number of the real folder itself, so the fake tree has to carry that
  // number, whatever it is on this machine, in the major:minor form that sysfs uses.
  const std::string number =
      std::to_string(major(status.st_dev)) + ":" + std::to_string(minor(status.st_dev));
  FakeSystemRoot system;
  system.disk(usbDisk, "8:16");
  system.partition(usbDisk, "sdb1", number);
  system.udev(number, {{"ID_FS_UUID", "VOLUME-USB"}, {"ID_PART_ENTRY_UUID", "PARTITION-USB"}});
  // Another mount of the same device, read-only, elsewhere: the folder's own
  // mount point decides.
  system.mount(number, "/", "ext4", "/dev/sdb1", "ro");
  system.mount(number, folder.parent_path().string(), "ext4", "/dev/sdb1");
  const DriveFacts facts(system.root());

  // The doubled slash, the dot component and the trailing slash must lead to the same volume as
  // the plain path.
  const auto inspected =
      BackupVolumePolicy::inspect(folder.parent_path().string() + "//./Backups/", facts);
  ASSERT_TRUE(inspected);
  EXPECT_EQ(*inspected, (BackupVolume{"VOLUME-USB", "PARTITION-USB", "sdb", true}));

  // Two levels above Backups lies outside the second mount, so / is the mount point that applies
  // and its ro decides. The tree describes one partition number, so this counts on that folder
  // being on the same device.
  const auto outside =
      BackupVolumePolicy::inspect(folder.parent_path().parent_path().string(), facts);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error(), Failure(BackupVolumeIssue::readOnly()));
}

TEST(BackupDriveInspection, RefusesFoldersItCannotOpenPlainlyOrThatAreNotLocal) {
  TemporaryFolder temporary;
  const auto folder = temporary.folder("Backups", 0700);
  temporary.link(folder.string(), "link");
  FakeSystemRoot system;  // never reached: each case stops before
  const DriveFacts facts(system.root());
  // The link points to a folder that exists, so the refusal concerns the link itself and not its
  // target. A missing folder and a relative path give the same plain volume error.
  for (const std::string& path :
       {temporary.path().string() + "/link", temporary.path().string() + "/missing",
        std::string("relative/Backups")}) {
    const auto inspected = BackupVolumePolicy::inspect(path, facts);
    ASSERT_FALSE(inspected) << path;
    EXPECT_EQ(inspected.error(), Failure(BackupError::volume)) << path;
  }
  // The other calls remain the system's; just the answer to whether the volume is local is
  // replaced.
  auto remote = FileSafetyCalls::system();
  remote.localVolume = [](int) -> SystemResult<bool> { return false; };
  EXPECT_EQ(BackupVolumePolicy::inspect(folder.string(), facts, remote).error(),
            Failure(BackupError::volume));
}

// Kills this process as soon as it tries to start another one or run a
// program.
bool forbidNewProcesses() {
#if defined(__x86_64__)
  // The filter needs the audit constant of the architecture it is built for. A port to another one
  // needs its own branch here, as the name is not defined otherwise.
  constexpr unsigned architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr unsigned architecture = AUDIT_ARCH_AARCH64;
#endif
  // System call numbers differ between architectures, so arch is checked before nr is looked at.
  // On a match the jump skips one instruction, the kill; otherwise it falls into it. The last
  // statement loads the call number for the comparisons added below.
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, architecture, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  // fork and vfork have no numbers of their own on aarch64, hence the condition. clone and clone3
  // also start threads, so code under this filter cannot start a thread either.
  const long calls[] = {
#ifdef SYS_fork
      SYS_fork,  SYS_vfork,
#endif
      SYS_clone, SYS_clone3, SYS_execve, SYS_execveat};
  for (const long call : calls) {
    // Each call adds a pair: on a match the jump goes on to the kill right after it, otherwise it
    // skips that one instruction. Six calls give 12 instructions, with the 4 above and the final
    // one 17.
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
  }
  // Numbers that matched no comparison arrive here. This has to stay last, because a filter must
  // end in a return.
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  // Without the no-new-privileges flag an unprivileged process may not install a filter, so prctl
  // comes first. The filter cannot be taken off again, so call this in a child process and not in
  // the test runner itself.
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

TEST(BackupDriveInspection, ThisMachinesRootIsJudgedWithoutStartingAProcess) {
  // The guard itself works: a child that starts a process dies.
  EXPECT_EQ(testing::runInChild([] {
              // 3 means that the filter could not be installed, 4 and 5 that fork returned at all.
              // The expected 252 is none of them, so the check cannot pass on a filter that failed
              // to load.
              if (!forbidNewProcesses()) return 3;
              return ::fork() >= 0 ? 4 : 5;
            }),
            252);

  TemporaryFolder temporary;
  const auto folder = temporary.folder("Backups", 0700);
  // The result comes back as one number: 0 for the plain volume error, 1 for an identified volume,
  // 2 for another failure and 3 for a filter that was not installed.
  const int outcome = testing::runInChild([&] {
    if (!forbidNewProcesses()) return 3;
    const auto inspected = BackupVolumePolicy::inspect(folder.string());
    if (inspected) return 1;
    return inspected.error() == Failure(BackupError::volume) ? 0 : 2;
  });
  struct stat status {};
  ASSERT_EQ(::stat(folder.c_str(), &status), 0);
  const std::string sysfs = "/sys/dev/block/" + std::to_string(major(status.st_dev)) + ":" +
                            std::to_string(minor(status.st_dev));
  if (!std::filesystem::exists(sysfs + "/partition")) {
    // A file system on a whole disk, or on no block device at all.
    EXPECT_EQ(outcome, 0);
  } else {
    // Even a partition may be refused, for instance when there is no udev entry for it, so both
    // answers pass. A different failure, a missing filter or a killed child does not.
    EXPECT_TRUE(outcome == 0 || outcome == 1) << outcome;
  }
}

}  // namespace
}  // namespace quarvel
