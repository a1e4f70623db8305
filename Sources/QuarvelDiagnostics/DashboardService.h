#pragma once

#include <filesystem>
#include <optional>

#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelDiagnostics/DashboardResult.h"
#include "QuarvelDiagnostics/DiagnosticSection.h"

namespace quarvel {

// Takes one reading for the diagnostics page. A reading never fails: every
// problem comes back as a report.
class DashboardService {
 public:
  virtual ~DashboardService() = default;

  virtual DashboardResult diagnose(DiagnosticSection section,
                                   const std::optional<std::filesystem::path>& folder) = 0;

  // A service that cannot be stopped ignores the token and takes the whole
  // reading.
  virtual DashboardResult diagnose(DiagnosticSection section,
                                   const std::optional<std::filesystem::path>& folder,
                                   DiagnosticCancellation& cancellation) {
    (void)cancellation;
    return diagnose(section, folder);
  }
};

// A service that also offers the resumable large-folder exploration for the
// files section; the diagnostics page tells them apart by this type.
class LargeFolderDashboardService : public DashboardService {
 public:
  virtual bool largeFolderExplorationSupport() const = 0;
};

}  // namespace quarvel
