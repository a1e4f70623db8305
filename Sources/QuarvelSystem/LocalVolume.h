#pragma once

#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

// Whether a file-system type (statfs f_type) is reached over a network, is
// shared with other hosts or goes through a user-space server: NFS,
// SMB/CIFS/SMB2, AFS, Ceph, 9p, FUSE, VirtualBox shared folders, the cluster
// file systems (Lustre, GPFS, GFS2, OCFS2, OrangeFS, BeeGFS) and the like.
// Such a volume is not "local".
bool isRemoteFileSystemType(long type);

// Whether the open file lives on a local volume, by fstatfs.
SystemResult<bool> isLocalVolume(int descriptor);

}  // namespace quarvel
