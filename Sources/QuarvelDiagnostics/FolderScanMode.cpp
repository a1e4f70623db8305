/*
 * Converts a scan mode to its text and back; parsing compares with toString for each listed mode,
 * so unknown text gives no value.
 */
#include "QuarvelDiagnostics/FolderScanMode.h"

namespace quarvel {

std::string_view toString(FolderScanMode mode) {
  switch (mode) {
    case FolderScanMode::manual: return "manual";
    case FolderScanMode::assisted: return "assisted";
  }
  return "manual";
}

std::optional<FolderScanMode> folderScanModeFromString(std::string_view text) {
  for (FolderScanMode mode : allFolderScanModes) {
    if (toString(mode) == text) return mode;
  }
  return std::nullopt;
}

}  // namespace quarvel
