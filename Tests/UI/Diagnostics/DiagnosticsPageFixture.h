/*
 * Gives the page tests a complete window in which a reading starts for real but ends when the test
 * says so. PageWindow wires a held service and an exploration into the model, gives the model to
 * the view, and keeps a plain pointer to it for the tests. Explorations run away from the main
 * thread and report through a publish callback, so tests change state, then wait with the event
 * loop running until the page follows. The destructor releases whatever is still held before the
 * members go.
 */
#pragma once

// A main window whose diagnostics page runs the real diagnostics model over a
// reading service and an exploration that the test holds and releases.

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Support/HangDeadline.h"
#include "Support/HeldDashboardService.h"
#include "UI/Diagnostics/DiagnosticsActionHeader.h"
#include "UI/Diagnostics/DiagnosticsDashboardModel.h"
#include "UI/Diagnostics/DiagnosticsPage.h"
#include "UI/Shell/DashboardWindowState.h"
#include "UI/Window/DashboardFakes.h"

namespace quarvel::testing {

using HeldService = HeldDashboardService<LargeFolderDashboardService>;

// An exploration that publishes the progress it is given, follows pause and
// continue, and ends when the test finishes it or the run is cancelled.
struct HeldExploration {
  // Copied once when the exploration starts, so a test has to set it before pressing run; later
  // changes have no effect on that run.
  FolderScanProgress progress;
  // Atomic because the test sets it on its own thread while the exploration loop reads it on
  // another.
  std::atomic<bool> finished = false;

  // The returned callable holds a plain pointer to this object, which therefore has to live until
  // the run has ended.
  DiagnosticsDashboardModel::Explore function() {
    return [this](const std::string&, const LargeFolderOptions&,
                  std::shared_ptr<DiagnosticCancellation> cancellation,
                  std::shared_ptr<FolderScanControl> control,
                  LargeFolderScanner::ProgressCallback publish,
                  const LocationContext&) -> std::expected<LargeFolderScanResult, ReaderError> {
      FolderScanProgress current = progress;
      // Published before the loop, so the page has a snapshot to draw even if the test never
      // pauses.
      publish(current);
      while (!finished && !cancellation->isCancelled()) {
        // Publishes on a change of the pause state only. One press of Pause gives one more
        // snapshot, which keeps the number of redraws in a test predictable.
        if (control->isPaused() != current.paused) {
          current.paused = control->isPaused();
          publish(current);
        }
        // Keeps the loop from spinning while still answering a pause, a finish or a cancel within
        // a few milliseconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      current.paused = false;
      // True when the test ended the walk, false when a cancel did, which is what separates a
      // finished traversal from a partial one.
      current.traversalFinished = finished;
      FileCandidatesReport report;
      report.schemaVersion = 2;
      report.status = DiagnosticStatus::ok;
      report.visitedEntries = current.visited;
      report.matchingCount = current.matches;
      if (cancellation->isCancelled()) report.cancelled = true;
      // The last snapshot goes out before the return and equals the progress inside the result, so
      // the page and the result agree on the final numbers.
      publish(current);
      return LargeFolderScanResult{report, current};
    };
  }
};

// The real walk, pausing by itself after every `entries` entries.
inline DiagnosticsDashboardModel::Explore pausingEvery(int entries) {
  // The scanner is made once and kept in the callable; each call then copies the options, which
  // arrive const, and replaces just the segment size. With 5 entries, a folder of 40 files needs
  // several presses of Continue to be walked through.
  return [scanner = DiagnosticsDashboardModel::scannerExploration(), entries](
             const std::string& path, const LargeFolderOptions& options,
             std::shared_ptr<DiagnosticCancellation> cancellation,
             std::shared_ptr<FolderScanControl> control,
             LargeFolderScanner::ProgressCallback progress, const LocationContext& context) {
    LargeFolderOptions segments = options;
    segments.trancheEntries = entries;
    return scanner(path, segments, std::move(cancellation), std::move(control), std::move(progress),
                   context);
  };
}

// Pages built with the test's user and a reveal that records what it shows.
class PageFeatures final : public DashboardFeatures {
 public:
  // The list is shared with PageWindow, so a test reads there what the page asked to reveal.
  PageFeatures(LocationContext context, std::shared_ptr<std::vector<std::string>> revealed)
      : context_(std::move(context)), revealed_(std::move(revealed)) {}

  QWidget* makeDiagnosticsPage(DashboardView& window, QWidget* parent) override {
    // The cast gives null for another kind of model and the result is dereferenced, so these
    // features go only with a window over a DiagnosticsDashboardModel, as PageWindow builds it.
    auto* model = qobject_cast<DiagnosticsDashboardModel*>(&window.model());
    return new DiagnosticsPage(window, *model, context_, parent,
                               [revealed = revealed_](const std::string& path, bool file) {
                                 // The prefix records which kind of reveal was asked for: a folder
                                 // /a/Photos is stored as "folder:/a/Photos".
                                 revealed->push_back((file ? "file:" : "folder:") + path);
                                 return true;
                               });
  }

 private:
  LocationContext context_;
  std::shared_ptr<std::vector<std::string>> revealed_;
};

// Member order matters: view comes last and so is destroyed first, while the service, the
// exploration and the history it works with still exist.
struct PageWindow {
  // Off until a test switches it on.
  HistoryFixture history;
  std::shared_ptr<HeldService> service = std::make_shared<HeldService>();
  std::shared_ptr<HeldExploration> exploration = std::make_shared<HeldExploration>();
  std::shared_ptr<std::vector<std::string>> revealed = std::make_shared<std::vector<std::string>>();
  // Not owned. The view receives the model through its options, so this pointer is good for as
  // long as the view lives.
  DiagnosticsDashboardModel* model = nullptr;
  std::unique_ptr<DashboardView> view;

  // Everything but the home folder has a default: an English window on a native Intel Mac whose
  // exploration is the held one. Passing an explore callable replaces the held exploration, and
  // then neither its progress nor its finished flag has any effect.
  explicit PageWindow(const std::string& home,
                      MacExecutionEnvironment environment = MacExecutionEnvironment::nativeIntel,
                      AppLanguage language = AppLanguage::english, BackupSheetServices backup = {},
                      DiagnosticsDashboardModel::Explore explore = {}) {
    LocationContext context{home, {}};
    DashboardView::Options options;
    auto diagnostics =
        std::make_unique<DiagnosticsDashboardModel>(DiagnosticsDashboardModel::Dependencies{
            service, environment, context, explore ? std::move(explore) : exploration->function()});
    // Taken before the next line moves the owner into the options; afterwards the local pointer is
    // empty.
    model = diagnostics.get();
    options.model = std::move(diagnostics);
    options.features = std::make_unique<PageFeatures>(context, revealed);
    options.features->setBackupServices(std::move(backup));
    options.languages = fixedLanguages(language);
    options.appInfo = AppInfo::fromPropertyList(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict></dict></plist>");
    // No scope for any folder, so the window's answer does not depend on the machine that runs the
    // test.
    options.scopeProvider = [](const std::optional<QString>&) { return std::nullopt; };
    options.history = history.model();
    view = std::make_unique<DashboardView>(std::move(options));
  }
  ~PageWindow() {
    // A reading still held must end before the service goes.
    service->gate.open();
    exploration->finished = true;
    // Waits with the event loop running, since the model learns of the end through it. A test that
    // passes its own explore callable has to see to it that the walk can end, because finished
    // does not reach it.
    waitFor([this] { return !model->isBusy(); });
  }

  static bool waitFor(const std::function<bool()>& condition) {
    // Handles events between checks, so updates from other threads arrive; returns false once the
    // deadline has passed.
    return QTest::qWaitFor(condition, quarvel::testing::hangMilliseconds);
  }
  QWidget* page() const { return view->diagnosticsPage(); }
  template <typename T = QWidget>
  T* find(const char* name) const {
    // Blocks replaced by a redraw may still be waiting for their deferred deletion and would be
    // found under the same name. Sending those deletions first means a lookup gives the current
    // widget, but it can also end pointers a test took earlier.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return page()->findChild<T*>(QString::fromUtf8(name));
  }
  QPushButton* button(const char* name) const { return find<QPushButton>(name); }
  // Shown as far as the page goes: the page itself need not be on screen.
  bool shown(const char* name) const {
    QWidget* widget = find(name);
    return widget != nullptr && widget->isVisibleTo(page());
  }
  QString text(const char* name) const {
    // A missing label and an empty one both read as an empty string; use shown where the
    // difference matters.
    auto* label = find<QLabel>(name);
    return label == nullptr ? QString() : label->text();
  }
};

}  // namespace quarvel::testing
