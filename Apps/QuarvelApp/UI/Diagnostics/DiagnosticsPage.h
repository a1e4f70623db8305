#pragma once

#include <QWidget>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QuarvelEngine/FolderScanProgress.h"
#include "QuarvelEngine/LocationContext.h"
#include "QuarvelTrash/TrashAdvancedOptions.h"
#include "QuarvelTrash/TrashDemoScope.h"
#include "QuarvelTrash/TrashReviewFailure.h"
#include "QuarvelTrash/TrashReviewPlan.h"

class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace quarvel {

class DiagnosticsActionHeader;
class DiagnosticsDashboardModel;
class DiagnosticsPageHost;
class ExplorationPanel;
class FolderSelectionView;
class ReadingResultView;
class ScanModeSelectionView;

// The main window's page of the readings: the action header fixed at the
// top, and below it, scrolling, the expired-backups banner, the
// compatibility notice, the folder blocks
// and exploration panel of the files reading, the result or the ready block,
// and the closing note. It keeps no state of its own beyond when it last drew
// a walk's progress: it redraws from the diagnostics model and the window,
// and its controls call them.
class DiagnosticsPage : public QWidget {
  Q_OBJECT

 public:
  // Shows a checked folder (file false) or file in the file manager; false
  // when it could not. The production one is the desktop's file manager.
  using Reveal = std::function<bool(const std::string& path, bool file)>;

  // What the Trash-review preparation uses. `review` runs on a worker
  // thread with copies of what it is given; the production one is the
  // engine's review of the selection, its error wrapped with the name of
  // the scope's folder. `backupDestinationSaved` answers whether a backup
  // destination is saved; the production one reads the shared backup
  // settings.
  struct TrashServices {
    std::function<std::expected<TrashReviewPlan, TrashReviewFailure>(
        const TrashDemoScope& scope, const FileIdentity& rootIdentity,
        const std::vector<FolderSize>& folders, const std::vector<ImmediateFile>& files,
        const TrashAdvancedOptions& options)>
        review;
    std::function<bool()> backupDestinationSaved;
  };

  // `context` is the user whose folders the path gate judges.
  DiagnosticsPage(DiagnosticsPageHost& host, DiagnosticsDashboardModel& model,
                  LocationContext context, QWidget* parent = nullptr, Reveal reveal = {},
                  TrashServices trash = {});

  // A running walk's progress is drawn at most this often, the newest
  // snapshot winning; what changes the page's controls (the first snapshot,
  // a pause and its end, the result) is drawn at once.
  static constexpr std::chrono::milliseconds progressInterval{250};

  // Prepares the Trash review of the picked entries: the selection is
  // snapshotted on a worker and, on success, the sheet of the chosen case
  // is opened with the plan. Silently does nothing when picking is closed
  // or a picked name is no longer listed.
  void prepareTrashReview(bool forBackup, bool permanent);

 private:
  void refreshHeader();
  void refreshSection();
  void refreshScanMode();
  void refreshFolder();
  void refreshExploration();
  void progressArrived();
  void refreshProgress();
  void refreshResult();
  void refreshReady();
  void refreshNotes();
  void refreshExpiredBanner();
  void refreshAll();
  void prepareReport();
  void saveReading();
  bool readingSaved() const;
  void revealFolder(std::optional<std::string> child);
  void revealFile(const std::string& name);
  // Runs `check` off the main thread, then shows the path it gives, or
  // raises the window's alert when it gives none.
  void revealChecked(bool file, std::function<std::optional<std::string>()> check);
  bool canSelectTrash() const;
  void useTrashDemo();
  std::optional<std::string> folder() const;

  DiagnosticsPageHost& host_;
  DiagnosticsDashboardModel& model_;
  LocationContext context_;
  Reveal reveal_;
  TrashServices trash_;

  DiagnosticsActionHeader* header_;
  QFrame* expiredBanner_;
  QLabel* expiredTitle_;
  QLabel* expiredText_;
  QPushButton* expiredButton_;
  QFrame* compatibility_;
  QLabel* compatibilityTitle_;
  QLabel* compatibilityText_;
  QFrame* scanModeCard_;
  ScanModeSelectionView* scanMode_;
  QFrame* folderCard_;
  FolderSelectionView* folderBlock_;
  QFrame* explorationCard_;
  ExplorationPanel* exploration_;
  QFrame* resultCard_;
  ReadingResultView* result_;
  QLabel* completion_;
  QFrame* ready_;
  QLabel* readyTitle_;
  QLabel* readyHelp_;
  QLabel* closingNote_;
  // The progress as last drawn: when, and whether it was paused (none: no
  // progress was drawn).
  QTimer* progressTimer_;
  std::chrono::steady_clock::time_point progressDrawn_;
  std::optional<bool> drawnPaused_;
};

}  // namespace quarvel
