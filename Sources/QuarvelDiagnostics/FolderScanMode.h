#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quarvel {

// How the folder of a files reading is chosen: by hand in the folder picker,
// or guided, from one of the user's own well-known folders.
enum class FolderScanMode { manual, assisted };

inline constexpr std::array<FolderScanMode, 2> allFolderScanModes = {FolderScanMode::manual,
                                                                     FolderScanMode::assisted};

std::string_view toString(FolderScanMode mode);
std::optional<FolderScanMode> folderScanModeFromString(std::string_view text);

}  // namespace quarvel
