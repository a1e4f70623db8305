#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "QuarvelCore/CandidateFilter.h"
#include "QuarvelCore/CandidateOrder.h"
#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelCore/ReaderRecords.h"
#include "QuarvelCore/Uuid.h"
#include "QuarvelDiagnostics/AssistedFolderLocation.h"
#include "QuarvelDiagnostics/DashboardResult.h"
#include "QuarvelDiagnostics/DashboardService.h"
#include "QuarvelDiagnostics/DiagnosticExport.h"
#include "QuarvelDiagnostics/DiagnosticSection.h"
#include "QuarvelDiagnostics/FolderScanMode.h"
#include "QuarvelEngine/FolderScanControl.h"
#include "QuarvelEngine/FolderScanProgress.h"
#include "QuarvelEngine/LargeFolderOptions.h"
#include "QuarvelEngine/LargeFolderScanner.h"
#include "QuarvelEngine/LocationContext.h"
#include "QuarvelHistory/HistoryEntry.h"
#include "QuarvelSystem/MacExecutionEnvironment.h"
#include "UI/Shell/DashboardModel.h"

namespace quarvel {

class DiagnosticsRelay;

// The history's form of a reading identifier: the same sixteen bytes.
Uuid historyID(const QUuid& readingID);

// The state behind the diagnostics page: the chosen reading and folder, one
// reading at a time on a worker thread with cancel and, for a large-folder
// exploration, pause, continue and finish-now, and the published progress and
// result. Every member is called on the main thread; results come back
// through queued calls, and a late progress or result of an earlier run is
// dropped.
class DiagnosticsDashboardModel final : public DashboardModel {
  Q_OBJECT

 public:
  // Runs one exploration on the worker thread; the production one is the
  // large-folder scanner over the real clock.
  using Explore = std::function<std::expected<LargeFolderScanResult, ReaderError>(
      const std::string& path, const LargeFolderOptions& options,
      std::shared_ptr<DiagnosticCancellation> cancellation,
      std::shared_ptr<FolderScanControl> control, LargeFolderScanner::ProgressCallback progress,
      const LocationContext& context)>;

  struct Dependencies {
    std::shared_ptr<DashboardService> service;
    MacExecutionEnvironment environment = MacExecutionEnvironment::current();
    LocationContext context;  // the user whose folders are judged
    Explore explore;          // empty: the large-folder scanner
  };

  // The message of an exploration whose folder could not be opened; it exists
  // in Spanish only.
  static constexpr const char* explorationFailureMessage = "No fue posible analizar la carpeta.";

  // How long a cancelled files or processes reading may take to stop. A
  // worker stuck in the kernel (a folder on a file system that stopped
  // answering, a process whose memory cannot be read) is left behind after
  // it: the run ends as cancelled (a files reading with its last progress),
  // and the worker's late result is dropped.
  static constexpr std::chrono::seconds stopGrace{10};

  explicit DiagnosticsDashboardModel(Dependencies dependencies, QObject* parent = nullptr);
  // The window's model: the local reading service for this process's user.
  static std::unique_ptr<DiagnosticsDashboardModel> production();
  ~DiagnosticsDashboardModel() override;

  // The limits of every exploration the page starts.
  static LargeFolderOptions explorationOptions(bool excludeDependencies);
  // The production exploration.
  static Explore scannerExploration(MonotonicClock clock = coarseMonotonicClock());

  // Published state.
  DiagnosticSection section() const { return section_; }
  std::optional<QString> folder() const override;
  const std::optional<DashboardResult>& result() const { return result_; }
  std::optional<std::chrono::system_clock::time_point> completedAt() const { return completedAt_; }
  std::optional<QUuid> readingID() const override { return readingID_; }
  CandidateFilter candidateFilter() const { return candidateFilter_; }
  CandidateOrder candidateOrder() const { return candidateOrder_; }
  bool isBusy() const override { return isBusy_; }
  bool isCancelling() const { return isCancelling_; }
  FolderScanMode scanMode() const { return scanMode_; }
  std::optional<AssistedFolderLocation> assistedLocation() const { return assistedLocation_; }
  bool assistedSelectionFailed() const { return assistedSelectionFailed_; }
  bool exploreLargeFolders() const { return exploreLargeFolders_; }
  bool excludeDependencies() const { return excludeDependencies_; }
  const std::optional<FolderScanProgress>& folderProgress() const { return folderProgress_; }
  int candidatePage() const { return candidatePage_; }

  // Written by the page directly: its two toggles and its paging buttons.
  void setExploreLargeFolders(bool explore);
  void setExcludeDependencies(bool exclude);
  void setCandidatePage(int page);

  // The run in progress: its pause control and its token; none when idle.
  const std::shared_ptr<FolderScanControl>& folderControl() const { return folderControl_; }
  const std::shared_ptr<DiagnosticCancellation>& cancellation() const { return cancellation_; }

  std::optional<QString> compatibilityNotice(const Localizer& localizer) const override;
  // The same, always in Spanish.
  std::optional<QString> compatibilityNotice() const;

  bool canRun() const;
  bool canCancel() const;
  bool canPrepareExport() const;

  void select(DiagnosticSection section) override;
  void setScanMode(FolderScanMode mode);
  void chooseAssisted(AssistedFolderLocation location);
  void chooseFolder(const QString& folder) override;
  void clearFolder();
  void setCandidateFilter(CandidateFilter filter);
  void setCandidateOrder(CandidateOrder order);

  // Starts a reading; false when canRun() is false. Returns at once.
  bool run();
  // Cancel, and finish-now of an exploration: the reading ends early with its
  // partial result. Only processes and files readings can be cancelled.
  void cancel();
  void finishNow() { cancel(); }
  // Pause and continue of an exploration; nothing when no run has a control.
  void pause();
  void resume();

  std::optional<DiagnosticExport> prepareExport(const Localizer& localizer) const;
  std::optional<HistoryEntry> prepareHistoryEntry(std::chrono::system_clock::time_point now) const;

 signals:
  void sectionChanged();
  void resultChanged();      // result and completion time
  void candidatesChanged();  // filter, order and page
  void scanModeChanged();    // mode, guided location and its failure
  void optionsChanged();     // the two exploration toggles
  void progressChanged();
  // canRun() may answer otherwise: the user's temporary folder became known.
  void runnableChanged();

 private:
  Q_INVOKABLE void drainDeliveries();
  void leaveStoppedRun(const std::shared_ptr<DiagnosticCancellation>& run);
  void finishAssisted(const std::shared_ptr<AssistedFolderLocation>& choice,
                      std::optional<std::string> resolved);
  void clearResult();
  void setFolder(std::optional<std::string> folder);
  // While the user's temporary folder is still being resolved, tells
  // runnableChanged() once it is.
  void awaitTemporaryFolder();
  void setAssisted(std::optional<AssistedFolderLocation> location, bool failed);

  std::shared_ptr<DashboardService> service_;
  MacExecutionEnvironment environment_;
  LocationContext context_;
  Explore explore_;
  std::shared_ptr<DiagnosticsRelay> relay_;
  // While a walk publishes, the model takes its snapshots on this tick rather
  // than being woken for each.
  static constexpr std::chrono::milliseconds drainTick{100};
  QTimer drainTick_;

  DiagnosticSection section_ = DiagnosticSection::storage;
  std::optional<std::string> folder_;
  std::optional<DashboardResult> result_;
  std::optional<std::chrono::system_clock::time_point> completedAt_;
  std::optional<QUuid> readingID_;
  CandidateFilter candidateFilter_ = CandidateFilter::all;
  CandidateOrder candidateOrder_ = CandidateOrder::size;
  bool isBusy_ = false;
  bool isCancelling_ = false;
  FolderScanMode scanMode_ = FolderScanMode::manual;
  std::optional<AssistedFolderLocation> assistedLocation_;
  bool assistedSelectionFailed_ = false;
  bool exploreLargeFolders_ = true;
  bool excludeDependencies_ = false;
  std::optional<FolderScanProgress> folderProgress_;
  int candidatePage_ = 0;

  std::shared_ptr<FolderScanControl> folderControl_;
  std::shared_ptr<DiagnosticCancellation> cancellation_;
  // The guided choice being resolved; its identity names it.
  std::shared_ptr<AssistedFolderLocation> assistedChoice_;
};

}  // namespace quarvel
