#pragma once

#include <optional>
#include <string_view>

#include "QuarvelEngine/LocationContext.h"
#include "QuarvelTrash/TrashDemoScope.h"
#include "QuarvelTrash/TrashReviewSwitches.h"

namespace quarvel {

// Whether a backup may be restored in place, into the folder its manifest
// records as its source, and under which scope. Reads only.
struct RestoreDestinationPolicy {
  // The folder of the sandbox inside a run folder ("qrvl-" + ...).
  static constexpr std::string_view sandboxFolderName = "DEMO-LIMPIEZA";
  static constexpr std::string_view runFolderPrefix = "qrvl-";

  // A folder a review may act on (a personal folder, the configured
  // sandbox), or the sandbox folder of another run beside the configured
  // sandbox's run that proves itself with a marker holding exactly one UUID
  // text, which becomes its token. Every refusal and every error met on the
  // way is no value.
  static std::optional<TrashDemoScope> original(std::string_view path,
                                                const TrashReviewSwitches& switches,
                                                const LocationContext& context);
};

}  // namespace quarvel
