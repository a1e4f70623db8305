#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

#include "QuarvelSystem/FileDescriptor.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

// Where a run may make its private folder, in order of preference: the user's
// own temporary folder, else the per-user runtime folder. Never the shared
// /tmp.
struct PrivateFolderPlaces {
  std::optional<std::string> temporary;  // PlatformLocations::temporary
  std::optional<std::string> runtime;    // $XDG_RUNTIME_DIR as the app read it
  uid_t user = ::geteuid();

  static PrivateFolderPlaces of(const PlatformLocations& locations, const Environment& environment,
                                uid_t user);
};

// Whether the per-user runtime folder is private: a real folder (no link on
// the way) owned by the user, mode 0700 exactly.
bool isPrivateRuntimeFolder(const std::optional<std::string>& runtime, uid_t user);

// A folder "<prefix><UPPER-CASE UUID>" with mode 0700 that lives as long as
// this object and is then removed with everything in it. The place it is made
// in must be a real folder (no link on the way) owned by the user: the
// temporary folder with no group or other write bit, the runtime folder with
// mode 0700 exactly. Move-only.
class PrivateFolder {
 public:
  // ENOENT when neither place exists and passes those checks; otherwise the
  // errno of the step that failed (nothing is left behind).
  static SystemResult<PrivateFolder> create(std::string_view prefix,
                                            const PrivateFolderPlaces& places);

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
