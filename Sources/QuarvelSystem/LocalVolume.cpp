#include "QuarvelSystem/LocalVolume.h"

#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

namespace quarvel {

bool isRemoteFileSystemType(long type) {
  static constexpr std::array<std::uint32_t, 18> remoteTypes = {
      NFS_SUPER_MAGIC,  SMB_SUPER_MAGIC,  CIFS_SUPER_MAGIC, SMB2_SUPER_MAGIC,
      AFS_SUPER_MAGIC,  AFS_FS_MAGIC,     CEPH_SUPER_MAGIC, V9FS_MAGIC,
      FUSE_SUPER_MAGIC, CODA_SUPER_MAGIC, NCP_SUPER_MAGIC,
      0x0BD00BD0,  // Lustre
      0x47504653,  // GPFS
      0x01161970,  // GFS2, shared between hosts
      0x7461636F,  // OCFS2, shared between hosts
      0x786F4256,  // VirtualBox shared folders
      0x20030528,  // OrangeFS
      0x19830326,  // BeeGFS
  };
  // f_type is a signed word; the magic numbers are 32-bit patterns.
  const auto magic = static_cast<std::uint32_t>(type);
  return std::ranges::find(remoteTypes, magic) != remoteTypes.end();
}

SystemResult<bool> isLocalVolume(int descriptor) {
  struct statfs info {};
  if (::fstatfs(descriptor, &info) != 0) return std::unexpected(errno);
  return !isRemoteFileSystemType(static_cast<long>(info.f_type));
}

}  // namespace quarvel
