#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "QuarvelBackup/BackupError.h"
#include "QuarvelSystem/FileSafetyCalls.h"
#include "UI/Modules/OptionalModule.h"

namespace quarvel {

// Why install failed: a BackupError, or the system's error when the marker
// folder could not be created.
using ModuleInstallError = std::variant<BackupError, std::error_code>;

// The marker files of the installed modules: `<id>.json` directly in `root`,
// holding exactly the module's marker bytes, mode 0600, owned by the user,
// one link. Every operation opens `root` as a trusted folder first and works
// relative to it without following links. Main thread; one call at a time.
class ModuleRegistry {
 public:
  static constexpr std::size_t largestMarker = 4096;

  // The folder below Application Support, as the app resolves it:
  // "Quarvel/Modules", or "QuarvelLocalValidation/Modules" in a local
  // validation build.
  static std::string defaultRoot(std::string_view applicationSupport, bool localValidation);

  // Creates nothing on disk. `calls` is the system-call seam for tests.
  explicit ModuleRegistry(std::string root,
                          const FileSafetyCalls& calls = FileSafetyCalls::system());

  const std::string& root() const { return root_; }

  // The marker's bytes. `invalid` for a module not in the catalog and for a
  // marker that is missing, a link, not a regular file, not the user's, hard
  // linked or over 4096 bytes; `changed` when it reads back at another length
  // than its status says; the trusted folder's refusal as it is.
  std::expected<std::string, BackupError> read(const OptionalModule& module) const;

  // Makes sure the marker exists with exactly the module's bytes. Creates the
  // folder (and missing parents) with mode 0700. An existing marker with the
  // right bytes is success and nothing is written; any other entry of that
  // name is `conflict` and stays untouched. The bytes go to a hidden staging
  // file first and are renamed into place only when complete and flushed, so
  // a failed write (`io`) leaves no marker behind.
  std::expected<void, ModuleInstallError> install(const OptionalModule& module) const;

  // Removes the marker only when it reads back as the module's bytes;
  // otherwise `changed` and the file stays. `io` when the removal or the
  // flush of the folder fails.
  std::expected<void, BackupError> uninstall(const OptionalModule& module) const;

 private:
  std::string root_;
  FileSafetyCalls calls_;
};

}  // namespace quarvel
