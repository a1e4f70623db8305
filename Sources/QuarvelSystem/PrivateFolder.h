#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "QuarvelSystem/FileDescriptor.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

// Where a run may make its private folder, in order of preference: the user's
// own temporary folder, else the per-user runtime folder, else a new folder of
// its own in the shared one (/tmp), which a session started by startx, su or
// ssh -X is often left with.
struct PrivateFolderPlaces {
  std::optional<std::string> temporary;  // PlatformLocations::temporary
  std::optional<std::string> runtime;    // $XDG_RUNTIME_DIR as the app read it
  uid_t user = ::geteuid();
  std::optional<std::string> shared = "/tmp";

  static PrivateFolderPlaces of(const PlatformLocations& locations, const Environment& environment,
                                uid_t user);
};

// Whether the per-user runtime folder is private: a real folder (no link on
// the way) owned by the user, mode 0700 exactly.
bool isPrivateRuntimeFolder(const std::optional<std::string>& runtime, uid_t user);

// A folder "<prefix><UPPER-CASE UUID>" with mode 0700 that lives as long as
// this object and is then removed with everything in it. The place it is made
// in must be a real folder (no link on the way): the user's temporary folder
// with no group or other write bit, or the user's runtime folder with mode
// 0700 exactly, or else the shared folder when it has the sticky bit and
// belongs to root or the user (so no one else can take the new folder away or
// swap it). Wherever it is made, the new folder, opened without following a
// link, must then be the user's with mode 0700. Move-only.
class PrivateFolder {
 public:
  // ENOENT when no place exists and passes those checks; otherwise the errno
  // of the step that failed (nothing is left behind).
  static SystemResult<PrivateFolder> create(std::string_view prefix,
                                            const PrivateFolderPlaces& places);

  // A run killed before its clean-up leaves its folder behind; in the shared
  // place nothing else would ever remove it. Removes from there the folders
  // "<prefix><UPPER-CASE UUID>" that are the user's, mode 0700 exactly,
  // empty, and unchanged for longer than `age` before `now`; anything else is
  // kept. Returns how many were removed; failures only keep a folder.
  static int removeLeftovers(std::string_view prefix, const PrivateFolderPlaces& places,
                             std::chrono::seconds age, std::chrono::system_clock::time_point now);

  PrivateFolder(PrivateFolder&&) noexcept = default;
  PrivateFolder& operator=(PrivateFolder&& other) noexcept;
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  ~PrivateFolder() { remove(); }

  const std::string& path() const { return path_; }
  int descriptor() const { return folder_.get(); }

 private:
  PrivateFolder(FileDescriptor parent, FileDescriptor folder, std::string name, std::string path);
  // Removes the contents through descriptors, never following a link or
  // crossing into another file system, then the folder itself if its name
  // still holds it. Failures are ignored: this runs on every way out.
  void remove();

  FileDescriptor parent_;
  FileDescriptor folder_;
  std::string name_;
  std::string path_;
};

}  // namespace quarvel
