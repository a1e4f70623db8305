#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "QuarvelEngine/LocationContext.h"

namespace quarvel {

// What "Show in file manager" on the diagnostics page may show: the chosen folder,
// one of its subfolders or one of its files, each checked again without
// following links. No value, which raises the window's reveal alert, while a
// reading runs, with no folder chosen, or when the check refuses the target.
std::optional<std::string> folderRevealTarget(bool busy, const std::optional<std::string>& folder,
                                              std::optional<std::string_view> child,
                                              const LocationContext& context);
std::optional<std::string> fileRevealTarget(bool busy, const std::optional<std::string>& folder,
                                            std::string_view name, const LocationContext& context);

}  // namespace quarvel
