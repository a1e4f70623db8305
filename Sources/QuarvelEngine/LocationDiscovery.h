#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "QuarvelEngine/DiscoveryCategory.h"
#include "QuarvelEngine/DiscoveryReport.h"
#include "QuarvelEngine/LocationContext.h"

namespace quarvel {

class LocationDiscovery {
 public:
  // The trusted folder of a category, or no value when it cannot be found or
  // fails the checks: it must open as a folder with no symbolic link anywhere
  // in its path and belong to the user; the temporary folder must also be
  // closed to group and others' writes.
  static std::optional<std::string> resolve(DiscoveryCategory category,
                                            const LocationContext& context);

  // The three suggested locations in category order, resolved but never read.
  static DiscoveryReport report(const LocationContext& context);

  // The folder the user-dirs file ($XDG_CONFIG_HOME, else ~/.config) names
  // under `key` ("XDG_DOCUMENTS_DIR", ...), without trailing slashes; no
  // value when it names none. Not yet checked.
  static std::optional<std::string> userDirectory(std::string_view key,
                                                  const LocationContext& context);

  // The folder the user-dirs file names for downloads, else home/Downloads.
  // Not yet checked.
  static std::string downloadsCandidate(const LocationContext& context);
};

}  // namespace quarvel
