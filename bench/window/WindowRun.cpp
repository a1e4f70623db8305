#include <QApplication>
#include <QChildEvent>
#include <QEventLoop>
#include <QFrame>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>

#include "App/QuarvelApp.h"
#include "BenchClock.h"
#include "BenchRuns.h"
#include "Platform/UserLocations.h"
#include "QuarvelAppInfo/AppInfo.h"
#include "UI/Diagnostics/DiagnosticsDashboardModel.h"
#include "UI/Diagnostics/DiagnosticsPage.h"
#include "UI/Diagnostics/ExplorationPanel.h"
#include "UI/Shell/WheelGuard.h"

namespace quarvel::bench {

namespace {

using namespace std::chrono_literals;

// Counts the exploration panel's rebuilds: each one puts a fresh content
// widget into the panel, while an update in place adds none. Counting the
// children added keeps the figure comparable across versions of the panel.
class RebuildCounter : public QObject {
 public:
  std::int64_t rebuilds = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ChildAdded &&
        static_cast<QChildEvent*>(event)->child()->isWidgetType()) {
      ++rebuilds;
    }
    return QObject::eventFilter(watched, event);
  }
};

// Runs the event loop until `condition` holds; false after `limit`.
bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  QTimer tick;  // wakes the loop while nothing else does
  tick.start(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

template <typename T>
T* named(QWidget* parent, const char* name) {
  return parent->findChild<T*>(QString::fromUtf8(name));
}

nlohmann::json failure(const char* what) {
  return {{"error", what}};
}

// The window's diagnostics page and its model, found among the window's
// children: the benchmark, like every page, includes nothing of the window.
nlohmann::json explore(QMainWindow& window) {
  auto* model = window.findChild<DiagnosticsDashboardModel*>();
  QWidget* page = window.findChild<DiagnosticsPage*>();
  if (model == nullptr || page == nullptr) return failure("no diagnostics page");

  // Files, Guided, Downloads: the guided location resolves on a thread.
  model->select(DiagnosticSection::files);
  auto* guided = named<QPushButton>(page, "scanMode-assisted");
  if (guided == nullptr) return failure("no Guided control");
  guided->click();
  auto* downloads = named<QFrame>(page, "assisted-downloads");
  auto* choose = downloads == nullptr ? nullptr : named<QPushButton>(downloads, "chooseLocation");
  if (choose == nullptr) return failure("no Downloads control");
  choose->click();
  if (!waitFor([&] { return !model->isBusy(); }, 60s) || !model->folder()) {
    return failure("Downloads could not be chosen");
  }

  auto* panel = page->findChild<ExplorationPanel*>();
  auto* run = named<QPushButton>(page, "run");
  auto* continueButton = named<QPushButton>(page, "pauseOrContinue");
  if (panel == nullptr || run == nullptr || continueButton == nullptr || !run->isEnabled()) {
    return failure("no exploration controls");
  }
  RebuildCounter counter;
  panel->installEventFilter(&counter);

  QEventLoop loop;
  std::int64_t snapshots = 0;
  std::optional<Moment> paused;
  std::int64_t rebuildsToPause = 0;
  std::optional<Moment> ended;
  // Connected after the page's own handlers: what they see is drawn.
  QObject::connect(model, &DiagnosticsDashboardModel::progressChanged, &loop, [&] {
    const auto& progress = model->folderProgress();
    if (!model->isBusy() || !progress) return;
    ++snapshots;
    if (progress->paused && !paused) {
      paused = Moment::now();
      rebuildsToPause = counter.rebuilds;
      // Continue, as a person would, once the pause is on screen.
      QTimer::singleShot(0, continueButton, &QPushButton::click);
    }
  });
  QObject::connect(model, &DiagnosticsDashboardModel::busyChanged, &loop, [&] {
    if (model->isBusy() || ended) return;
    ended = Moment::now();
    loop.quit();
  });
  QTimer::singleShot(10min, &loop, &QEventLoop::quit);

  const Moment start = Moment::now();
  run->click();
  if (!ended) loop.exec();
  if (!ended) return failure("the exploration did not end within 10 minutes");

  nlohmann::json figures = {
      {"end", ended->since(start)},
      {"cpu", ended->processCpu - start.processCpu},
      {"mainCpu", ended->threadCpu - start.threadCpu},
      {"rebuilds", counter.rebuilds},
      {"snapshots", snapshots},
      {"visited", model->folderProgress() ? model->folderProgress()->visited : 0},
  };
  if (paused) {
    figures["pause"] = paused->since(start);
    figures["cpuToPause"] = paused->processCpu - start.processCpu;
    figures["mainCpuToPause"] = paused->threadCpu - start.threadCpu;
    figures["rebuildsToPause"] = rebuildsToPause;
  }
  return figures;
}

}  // namespace

nlohmann::json windowRun(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  // As the app starts: its name and icons, the wheel guard, the user's
  // folders worked out before the window.
  QuarvelApp::describeApplication();
  WheelGuard::install();
  (void)UserLocations::current();
  std::unique_ptr<QMainWindow> window = QuarvelApp::makeMainWindow(AppInfo::main());
  window->resize(1280, 800);
  window->show();
  QCoreApplication::processEvents();
  nlohmann::json figures = explore(*window);
  window.reset();
  return figures;
}

}  // namespace quarvel::bench
