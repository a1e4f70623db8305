/*
 * Checks how a file system's type number is sorted into remote or local, then asks the same
 * question of an open folder descriptor. The first test needs no mounts because it passes the
 * numbers in directly, while the second depends on the temporary folder lying on a local file
 * system.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/magic.h>

#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/LocalVolume.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

TEST(LocalVolume, NetworkAndUserSpaceTypesAreNotLocal) {
  const std::pair<long, bool> cases[] = {
      {NFS_SUPER_MAGIC, true},
      {SMB_SUPER_MAGIC, true},
      {static_cast<long>(CIFS_SUPER_MAGIC), true},
      {static_cast<long>(SMB2_SUPER_MAGIC), true},
      {AFS_SUPER_MAGIC, true},
      {CEPH_SUPER_MAGIC, true},
      {V9FS_MAGIC, true},
      {FUSE_SUPER_MAGIC, true},
      {0x786F4256, true},  // VirtualBox shared folders
      {0x20030528, true},  // OrangeFS
      {0x7461636F, true},  // OCFS2
      {0x19830326, true},  // BeeGFS
      {EXT4_SUPER_MAGIC, false},
      {TMPFS_MAGIC, false},
      {BTRFS_SUPER_MAGIC, false},
      {XFS_SUPER_MAGIC, false},
      {MSDOS_SUPER_MAGIC, false},
  };
  // Hexadecimal output lets a failing number be matched with the constants in the table.
  for (const auto& [type, remote] : cases)
    EXPECT_EQ(isRemoteFileSystemType(type), remote) << std::hex << type;
  // fstatfs reports CIFS's magic sign-extended on 64-bit.
  EXPECT_TRUE(isRemoteFileSystemType(static_cast<long>(static_cast<int>(CIFS_SUPER_MAGIC))));
}

TEST(LocalVolume, ATemporaryFolderIsLocal) {
  testing::TemporaryFolder tree;
  auto folder = openNoLinks(tree.path().string(), O_RDONLY | O_DIRECTORY);
  ASSERT_TRUE(folder.has_value());
  // Comparing with true fails for both a false answer and a missing one. A bad descriptor must
  // give no answer, which differs from "not local".
  EXPECT_EQ(isLocalVolume(folder->get()), true);
  EXPECT_FALSE(isLocalVolume(-1).has_value());
}

}  // namespace
}  // namespace quarvel
