#pragma once

// A reading service for tests of whatever runs readings: it records each call
// and holds the reading at a gate until the test opens it or the run is
// cancelled, then answers a small fixed result of the section.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelDiagnostics/DashboardService.h"
#include "Support/Gate.h"

namespace quarvel::testing {

struct ServiceCall {
  DiagnosticSection section;
  std::optional<std::filesystem::path> folder;
};

// `Base` is DashboardService, or LargeFolderDashboardService for a service
// whose files readings may explore.
template <class Base>
class HeldDashboardService final : public Base {
 public:
  using Base::diagnose;

  DashboardResult diagnose(DiagnosticSection section,
                           const std::optional<std::filesystem::path>& folder) override {
    DiagnosticCancellation unused;
    return diagnose(section, folder, unused);
  }

  DashboardResult diagnose(DiagnosticSection section,
                           const std::optional<std::filesystem::path>& folder,
                           DiagnosticCancellation& cancellation) override {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back({section, folder});
    }
    // A stuck worker, as one in the kernel, does not see a cancel.
    gate.pass(stuck ? nullptr : &cancellation);
    const std::optional<bool> cancelled =
        cancellation.isCancelled() ? std::optional(true) : std::nullopt;
    finished.fetch_add(1);
    switch (section) {
      case DiagnosticSection::storage:
        return DashboardResult::system(DiagnosticReport(
            "storage.capacity", DiagnosticStatus::ok,
            {{"freeBytes", std::int64_t{200} << 30}, {"totalBytes", std::int64_t{500} << 30}},
            "Espacio libre suficiente."));
      case DiagnosticSection::memory:
        return DashboardResult::system(
            DiagnosticReport("memory.pressure", DiagnosticStatus::ok, {{"pressureLevel", 1}}, ""));
      case DiagnosticSection::processes: {
        ProcessReport report;
        report.status = DiagnosticStatus::ok;
        report.sampleCount = cancelled ? 1 : 3;
        report.cancelled = cancelled;
        return DashboardResult::processes(report);
      }
      case DiagnosticSection::files: break;
    }
    FileCandidatesReport report;
    report.status = DiagnosticStatus::ok;
    report.cancelled = cancelled;
    return DashboardResult::files(report);
  }

  bool largeFolderExplorationSupport() const { return true; }

  std::vector<ServiceCall> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  Gate gate;

  std::atomic<bool> stuck = false;
  std::atomic<int> finished = 0;

 private:
  mutable std::mutex mutex_;
  std::vector<ServiceCall> calls_;
};

}  // namespace quarvel::testing
