#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelCore/DiagnosticReport.h"
#include "QuarvelDiagnostics/DashboardService.h"
#include "QuarvelEngine/LocationContext.h"
#include "QuarvelSystem/SecurityScopedFolderAccess.h"

namespace quarvel {

// The production service: the storage, memory and process readings of this
// computer and the quick, bounded reading of a folder the path gate allows.
class LocalDashboardService final : public LargeFolderDashboardService {
 public:
  static constexpr std::int64_t folderEntryLimit = 10'000;
  static constexpr double folderTimeLimit = 5.0;  // seconds

  // The message of the refused files reading; it exists in Spanish only.
  static constexpr const char* refusedMessage = "Elige una carpeta antes de analizar.";

  struct Readings {
    // The memory reading; by default the engine's, with the kernel's page figures.
    std::function<DiagnosticReport()> memory;
    SecurityScopedFolderAccess folderAccess;
  };

  // The context names the user whose folders the path gate judges.
  explicit LocalDashboardService(LocationContext context);
  LocalDashboardService(LocationContext context, Readings readings);

  using DashboardService::diagnose;

  // Runs with a fresh token of its own.
  DashboardResult diagnose(DiagnosticSection section,
                           const std::optional<std::filesystem::path>& folder) override;

  // Runs on the calling thread. Storage and memory run to completion; the
  // process sampling and the folder walk stop early when the token is
  // cancelled and say so in their report.
  DashboardResult diagnose(DiagnosticSection section,
                           const std::optional<std::filesystem::path>& folder,
                           DiagnosticCancellation& cancellation) override;

  bool largeFolderExplorationSupport() const override { return true; }

  // The system report a files reading gets when no folder was given or the
  // path gate refused it.
  static DiagnosticReport refusedFilesReport();

 private:
  DashboardResult readFolder(const std::optional<std::filesystem::path>& folder,
                             DiagnosticCancellation& cancellation) const;

  LocationContext context_;
  Readings readings_;
};

}  // namespace quarvel
