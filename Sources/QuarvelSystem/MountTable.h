#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// One line of /proc/<pid>/mountinfo, its escapes ("\040" for a space, ...)
// undone.
struct MountRecord {
  unsigned int major = 0;  // the device number every file below reports
  unsigned int minor = 0;
  std::string mountPoint;
  std::vector<std::string> options;       // of this mount: "rw" or "ro", ...
  std::string type;                       // "ext4", "btrfs", "fuse.sshfs", ...
  std::string source;                     // "/dev/sda1", a server's share, ...
  std::vector<std::string> superOptions;  // of the file system itself

  // Either the mount or the file system under it refuses writes.
  bool readOnly() const;

  bool operator==(const MountRecord&) const = default;
};

// The mounts in the order the kernel lists them; no value when a line is not
// in the kernel's form, so that a misread table is never trusted.
std::optional<std::vector<MountRecord>> parseMountTable(std::string_view text);

// The mount a folder lies on. Among the mounts of the folder's device, the
// one whose mount point is the longest "/"-prefix of its path (a later mount
// over the same point wins). A btrfs subvolume reports a device number of its
// own that no line shows; then the longest prefix among all mounts, which
// must be a btrfs. Nothing when neither rule finds one.
const MountRecord* mountOfFolder(const std::vector<MountRecord>& mounts, dev_t device,
                                 std::string_view path);

}  // namespace quarvel
