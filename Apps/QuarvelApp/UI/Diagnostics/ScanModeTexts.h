#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "QuarvelDiagnostics/AssistedFolderLocation.h"
#include "QuarvelDiagnostics/FolderScanMode.h"
#include "QuarvelLocalization/Localizer.h"

namespace quarvel {

// The texts of the scan-mode block: the picker's options and the guided
// locations' cards.
std::string scanModeTitle(const Localizer& localizer, FolderScanMode mode);
std::string assistedLocationTitle(const Localizer& localizer, AssistedFolderLocation location);
std::string assistedLocationNote(const Localizer& localizer, AssistedFolderLocation location);
// A check mark on the card of the chosen location, a folder on the others.
std::string_view assistedCardSymbol(AssistedFolderLocation location,
                                    std::optional<AssistedFolderLocation> chosen);

}  // namespace quarvel
