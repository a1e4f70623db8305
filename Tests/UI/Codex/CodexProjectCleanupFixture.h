/*
 * Supplies the fake engines, sample values and event pumping that tests of the cleanup pages
 * share. FakeCodexEngines hands out service callbacks that capture its own address, so it must
 * stay in place and outlive the sessions, controllers and workers that use them. A test sets the
 * answers, triggers an action, and calls settle() until the pool has worked and the queued results
 * have landed; then it reads the counters. The hold flags stop a worker midway, so that a test can
 * act while work is running.
 */
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/CodexProjectDecisionsObject.h"
#include "QuarvelAppInfo/AppInfo.h"
#include "QuarvelCodex/CodexProjectDecisionPolicy.h"
#include "QuarvelCore/InMemoryPreferenceStore.h"
#include "Support/HangDeadline.h"
#include "UI/Codex/CodexCleanupSession.h"
#include "UI/Codex/CodexProjectCleanupController.h"

namespace quarvel::testing {

// Every status box's text that is shown.
inline QStringList statusTexts(const QWidget& parent) {
  QStringList texts;
  for (QLabel* label : parent.findChildren<QLabel*>("statusText")) {
    // isVisibleTo() asks whether the label would show if the parent did, so this also works for a
    // page never put on screen.
    if (label->isVisibleTo(&parent)) texts << label->text();
  }
  return texts;
}

// An app started without any command-line switch.
inline const AppInfo noSwitches;

inline TrashReviewItem reviewItem(std::string name, std::int64_t bytes, std::int64_t files = 3) {
  TrashReviewItem item;
  item.name = std::move(name);
  item.logicalBytes = bytes;
  item.fileCount = files;
  item.isDirectory = true;
  return item;
}

inline CodexDiscoveredProject discovered(std::string root, bool isProtected = false) {
  CodexDiscoveredProject project;
  project.root = std::move(root);
  project.isProtected = isProtected;
  project.gitDetected = true;
  project.generatedFolders = {"node_modules"};
  project.latestObservedModification = 1'700'000'000;
  return project;
}

// Pumps the main thread until `done` holds, or the pool has gone idle with
// `done` still false, or a hang is plain; the work of the pages runs on the
// global pool and lands through queued calls.
inline bool settle(
    const std::function<bool()>& done = [] { return false; },
    qint64 milliseconds = testing::hangMilliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) {
    QCoreApplication::processEvents();
    if (done()) return true;
    // A worker can queue its result just after the pump above and then leave the pool. Hence the
    // second pump, and the second count, since a delivered result may have started new work.
    if (QThreadPool::globalInstance()->activeThreadCount() == 0) {
      QCoreApplication::processEvents();
      if (done()) return true;
      if (QThreadPool::globalInstance()->activeThreadCount() == 0) return done();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The default condition never holds, so a plain settle() returns false even when all went well.
  return done();
}

// Engines that answer at once from what the test set, and count their runs.
// A held batch waits, item by item, until it is let go or stopped.
struct FakeCodexEngines {
  // Shared with the decisions object, so a test can change the stored text behind its back. It
  // must be declared first, as the next member is built from it.
  std::shared_ptr<InMemoryPreferenceStore> store = std::make_shared<InMemoryPreferenceStore>();
  std::unique_ptr<CodexProjectDecisionsObject> decisions =
      std::make_unique<CodexProjectDecisionsObject>(store);
  std::vector<TrashReviewItem> items = {reviewItem(".build", 2'000'000),
                                        reviewItem("node_modules", 40'000'000)};
  std::vector<std::pair<std::string, CodexCleanupFailure>> blocked;
  StrandedMoves stranded;
  std::optional<CodexCleanupError> reviewFailure;
  std::optional<std::string> recoveryFolder;  // given to every item that fails
  bool moveFails = false;
  CodexDiscoveryReport report;
  std::optional<std::string> chosen;

  // Workers write these while the main thread reads them, hence the atomics. The plain members
  // have no such protection: set them before work starts and read them after it has landed.
  std::atomic<int> reviews{0};
  std::atomic<int> batches{0};
  std::atomic<int> discoveries{0};
  std::atomic<bool> holdBatch{false};
  std::atomic<bool> holdReview{false};
  std::atomic<bool> holdDiscovery{false};
  // Not reset between batches, so it marks only the first one of a fixture.
  std::atomic<bool> batchStarted{false};
  std::vector<std::string> lastBatchSelection;

  CodexCleanupSession::Services sessionServices() {
    CodexCleanupSession::Services services;
    services.review = [this](const std::string& root) -> CodexCleanupSession::ReviewResult {
      ++reviews;
      while (holdReview) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (reviewFailure) return std::unexpected(*reviewFailure);
      CodexCleanupPlan plan;
      plan.root = root;
      plan.items = items;
      plan.blocked = blocked;
      plan.stranded = stranded;
      return plan;
    };
    services.batch = [this](const CodexCleanupPlan& plan,
                            const CodexCleanupSession::Selection& selected,
                            const CodexInventoryCancellation& cancellation) {
      ++batches;
      lastBatchSelection.assign(selected.begin(), selected.end());
      std::vector<TrashMoveOutcome> outcomes;
      // Follows the plan's order, not the selection's, so outcomes come in plan order.
      for (const TrashReviewItem& item : plan.items) {
        if (!selected.contains(item.name)) continue;
        if (cancellation.isCancelled()) break;
        batchStarted = true;
        // Cancelling ends the wait, but the item in hand is still recorded; the loop stops ahead
        // of the next one.
        while (holdBatch && !cancellation.isCancelled()) {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        TrashMoveOutcome outcome;
        outcome.name = item.name;
        outcome.moved = !moveFails;
        if (moveFails) outcome.recoveryURL = recoveryFolder;
        outcomes.push_back(outcome);
        // The first failure ends the batch, so later items get no outcome.
        if (moveFails) break;
      }
      return outcomes;
    };
    return services;
  }

  CodexProjectCleanupController::Services controllerServices() {
    CodexProjectCleanupController::Services services;
    services.discover = [this](const CodexInventoryCancellation& cancellation) {
      ++discoveries;
      while (holdDiscovery && !cancellation.isCancelled()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      // A cancelled discovery returns the report too; dropping it is up to the caller.
      return report;
    };
    services.choose = [this] { return chosen; };
    return services;
  }

  void keep(const std::string& folder) {
    decisions->set(folder, CodexProjectDisposition::keep, std::nullopt);
  }
  // Someone else damaged the stored decisions; the page learns on reload.
  void damageDecisions() {
    // The store alone does not tell the decisions object; reload() makes it notice the unreadable
    // text and become unavailable.
    store->set(CodexProjectDecisionPolicy::preferenceKey, "damaged");
    decisions->reload();
  }
};

}  // namespace quarvel::testing
