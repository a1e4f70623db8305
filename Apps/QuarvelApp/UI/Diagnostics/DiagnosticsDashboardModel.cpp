#include "UI/Diagnostics/DiagnosticsDashboardModel.h"

#include <QByteArray>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/UserLocations.h"
#include "QuarvelCore/Uuid.h"
#include "QuarvelDiagnostics/LocalDashboardService.h"
#include "QuarvelEngine/AnalysisPathPolicy.h"
#include "QuarvelHistory/ReferenceDate.h"
#include "QuarvelLocalization/Localizer.h"
#include "QuarvelSystem/SecurityScopedFolderAccess.h"
#include "UI/Shell/ApplicationCalls.h"

namespace quarvel {

// What the workers hand to the main thread. Everything passes under this one
// mutex; the queued call that wakes the model carries no data of its own. The
// model detaches on destruction, after which deliveries are dropped.
//
// A running exploration publishes hundreds of snapshots a second. The first
// one wakes the main thread; while more keep coming the model comes back on
// its own tick, so the ones in between wait for it (the newest replacing the
// older) and wake nothing. A pause and a run's end still wake it at once.
class DiagnosticsRelay {
 public:
  struct Delivery {
    std::shared_ptr<DiagnosticCancellation> token;  // names the run
    std::optional<FolderScanProgress> progress;
    std::optional<DashboardResult> result;  // set only by the run's last delivery
    // Made with the result on the worker thread: the random generator's first
    // use sets it up, which the window's thread need not wait for.
    std::optional<QUuid> readingID;
  };

  explicit DiagnosticsRelay(QObject* receiver) : receiver_(receiver) {}

  void deliver(Delivery delivery) {
    std::lock_guard lock(mutex_);
    if (receiver_ == nullptr) return;
    const bool urgent = delivery.result || (delivery.progress && delivery.progress->paused);
    // Only the newest snapshot of a run matters; one not yet taken is replaced.
    if (!delivery.result && !pending_.empty() && !pending_.back().result &&
        pending_.back().token == delivery.token) {
      pending_.back() = std::move(delivery);
    } else {
      pending_.push_back(std::move(delivery));
    }
    // One wake-up per batch: the model takes every pending delivery at once.
    if (!posted_ && (urgent || !ticking_)) {
      posted_ = true;
      QMetaObject::invokeMethod(receiver_, "drainDeliveries", Qt::QueuedConnection);
    }
  }

  struct Batch {
    std::vector<Delivery> deliveries;
    bool ticking = false;  // the model must come back within a tick
  };

  // Every pending delivery. When the last one is a running snapshot more
  // will follow, and the model takes them on its tick until one finds none.
  Batch take() {
    std::lock_guard lock(mutex_);
    posted_ = false;
    Batch batch{std::exchange(pending_, {})};
    ticking_ = !batch.deliveries.empty() && !batch.deliveries.back().result;
    batch.ticking = ticking_;
    return batch;
  }

  void detach() {
    std::lock_guard lock(mutex_);
    receiver_ = nullptr;
    pending_.clear();
  }

 private:
  std::mutex mutex_;
  QObject* receiver_;
  std::vector<Delivery> pending_;
  bool posted_ = false;   // a queued call to drain is on its way
  bool ticking_ = false;  // the model's tick comes within drainTick
};

namespace {

// Everything one reading works on, copied when it starts.
struct Reading {
  DiagnosticSection section;
  std::optional<std::string> folder;
  bool exploreLargeFolders;
  LargeFolderOptions options;
  std::shared_ptr<DashboardService> service;
  DiagnosticsDashboardModel::Explore explore;
  LocationContext context;
  std::shared_ptr<DiagnosticCancellation> cancellation;
  std::shared_ptr<FolderScanControl> control;
  std::shared_ptr<DiagnosticsRelay> relay;
};

FileCandidatesReport explorationFailure() {
  FileCandidatesReport report;
  report.schemaVersion = 2;
  report.status = DiagnosticStatus::unavailable;
  report.message = DiagnosticsDashboardModel::explorationFailureMessage;
  return report;
}

QUuid newReadingID() {
  const Uuid id = Uuid::unique();
  const auto& bytes = id.bytes();
  return QUuid::fromRfc4122(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                       static_cast<qsizetype>(bytes.size())));
}

// On the worker thread.
void takeReading(const Reading& reading) {
  const bool large = reading.section == DiagnosticSection::files && reading.exploreLargeFolders &&
                     reading.folder &&
                     dynamic_cast<LargeFolderDashboardService*>(reading.service.get()) != nullptr;
  DiagnosticsRelay::Delivery last{reading.cancellation, std::nullopt, std::nullopt, std::nullopt};
  if (large) {
    auto relay = reading.relay;
    auto token = reading.cancellation;
    auto hop = [relay, token](const FolderScanProgress& snapshot) {
      relay->deliver({token, snapshot, std::nullopt, std::nullopt});
    };
    auto explored = SecurityScopedFolderAccess{}.read(*reading.folder, [&] {
      return reading.explore(*reading.folder, reading.options, reading.cancellation,
                             reading.control, hop, reading.context);
    });
    if (explored) {
      last.result = DashboardResult::files(std::move(explored->report));
      last.progress = std::move(explored->progress);
    } else {
      last.result = DashboardResult::files(explorationFailure());
    }
  } else {
    std::optional<std::filesystem::path> folder;
    if (reading.folder) folder = *reading.folder;
    last.result = reading.service->diagnose(reading.section, folder, *reading.cancellation);
  }
  last.readingID = newReadingID();
  reading.relay->deliver(std::move(last));
}

}  // namespace

Uuid historyID(const QUuid& readingID) {
  const QByteArray raw = readingID.toRfc4122();
  Uuid::Bytes bytes{};
  for (std::size_t i = 0; i < bytes.size() && i < static_cast<std::size_t>(raw.size()); ++i) {
    bytes[i] = static_cast<std::uint8_t>(raw[static_cast<qsizetype>(i)]);
  }
  return Uuid(bytes);
}

DiagnosticsDashboardModel::DiagnosticsDashboardModel(Dependencies dependencies, QObject* parent)
    : DashboardModel(parent),
      service_(std::move(dependencies.service)),
      environment_(dependencies.environment),
      context_(std::move(dependencies.context)),
      explore_(dependencies.explore ? std::move(dependencies.explore) : scannerExploration()),
      relay_(std::make_shared<DiagnosticsRelay>(this)) {
  drainTick_.setSingleShot(true);
  drainTick_.setInterval(drainTick);
  connect(&drainTick_, &QTimer::timeout, this, &DiagnosticsDashboardModel::drainDeliveries);
}

std::unique_ptr<DiagnosticsDashboardModel> DiagnosticsDashboardModel::production() {
  const UserLocations& user = UserLocations::current();
  LocationContext context{user.home.value_or(""), user.environment};
  auto service = std::make_shared<LocalDashboardService>(context);
  return std::make_unique<DiagnosticsDashboardModel>(
      Dependencies{std::move(service), MacExecutionEnvironment::current(), std::move(context), {}});
}

DiagnosticsDashboardModel::~DiagnosticsDashboardModel() {
  // A reading still running keeps going and its result is dropped.
  relay_->detach();
}

LargeFolderOptions DiagnosticsDashboardModel::explorationOptions(bool excludeDependencies) {
  LargeFolderOptions options(excludeDependencies);
  options.restrictToCurrentUser = false;
  options.blockEntries = 250;
  options.trancheEntries = 250'000;
  options.trancheSeconds = 120.0;
  options.maxDepth = 32;
  options.maxCandidates = 10'000;
  options.maxPathBytes = 16 * 1024 * 1024;
  return options;
}

DiagnosticsDashboardModel::Explore DiagnosticsDashboardModel::scannerExploration(
    MonotonicClock clock) {
  return [clock = std::move(clock)](const std::string& path, const LargeFolderOptions& options,
                                    std::shared_ptr<DiagnosticCancellation> cancellation,
                                    std::shared_ptr<FolderScanControl> control,
                                    LargeFolderScanner::ProgressCallback progress,
                                    const LocationContext& context) {
    LargeFolderScanner scanner(path, options, std::move(cancellation), std::move(control),
                               std::move(progress), context);
    LargeFolderScanner::Environment environment;
    environment.clock = clock;
    scanner.withEnvironment(std::move(environment));
    return scanner.scan(std::chrono::system_clock::now());
  };
}

std::optional<QString> DiagnosticsDashboardModel::folder() const {
  if (!folder_) return std::nullopt;
  return QString::fromStdString(*folder_);
}

void DiagnosticsDashboardModel::setExploreLargeFolders(bool explore) {
  if (exploreLargeFolders_ == explore) return;
  exploreLargeFolders_ = explore;
  emit optionsChanged();
}

void DiagnosticsDashboardModel::setExcludeDependencies(bool exclude) {
  if (excludeDependencies_ == exclude) return;
  excludeDependencies_ = exclude;
  emit optionsChanged();
}

void DiagnosticsDashboardModel::setCandidatePage(int page) {
  if (candidatePage_ == page) return;
  candidatePage_ = page;
  emit candidatesChanged();
}

std::optional<QString> DiagnosticsDashboardModel::compatibilityNotice(
    const Localizer& localizer) const {
  const char* key = nullptr;
  switch (environment_.value) {
    case MacExecutionEnvironment::nativeIntel: return std::nullopt;
    case MacExecutionEnvironment::nativeAppleSilicon: key = "compatibility.silicon"; break;
    case MacExecutionEnvironment::rosetta: key = "compatibility.rosetta"; break;
    case MacExecutionEnvironment::unknown: key = "compatibility.unknown"; break;
  }
  return QString::fromStdString(localizer.text(key));
}

std::optional<QString> DiagnosticsDashboardModel::compatibilityNotice() const {
  return compatibilityNotice(Localizer(AppLanguage::spanish, {}, "US"));
}

bool DiagnosticsDashboardModel::canRun() const {
  if (isBusy_) return false;
  if (section_ != DiagnosticSection::files) return true;
  if (!folder_) return false;
  // A folder in a system temporary place is allowed inside the user's own
  // temporary folder, as far as it has answered: resolving it here could
  // wait on a file system that stopped answering.
  const auto temporary = UserLocations::of(context_.environment).temporaryNow();
  return AnalysisPathPolicy::allows(*folder_, context_.home,
                                    temporary.state == UserLocations::Temporary::folder
                                        ? std::optional<std::string>(temporary.folder)
                                        : std::nullopt);
}

void DiagnosticsDashboardModel::awaitTemporaryFolder() {
  const UserLocations& user = UserLocations::of(context_.environment);
  if (user.temporaryNow().state != UserLocations::Temporary::reading) return;
  try {
    std::thread([model = QPointer(this), &user] {
      (void)user.temporaryFolder();
      postToApplication([model] {
        if (model) emit model->runnableChanged();
      });
    }).detach();
  } catch (const std::system_error&) {
    // No thread: the folder stays refused until it is chosen again.
  }
}

bool DiagnosticsDashboardModel::canCancel() const {
  return isBusy_ && !isCancelling_ && cancellation_ &&
         (section_ == DiagnosticSection::processes || section_ == DiagnosticSection::files);
}

bool DiagnosticsDashboardModel::canPrepareExport() const {
  return !isBusy_ && result_ && completedAt_ && DiagnosticExport::supports(*result_, section_);
}

void DiagnosticsDashboardModel::select(DiagnosticSection section) {
  if (isBusy_ || section_ == section) return;
  section_ = section;
  emit sectionChanged();
  clearResult();
}

void DiagnosticsDashboardModel::setScanMode(FolderScanMode mode) {
  if (isBusy_ || scanMode_ == mode) return;
  scanMode_ = mode;
  emit scanModeChanged();
  setAssisted(std::nullopt, false);
  setFolder(std::nullopt);
  clearResult();
}

// The location is resolved and opened on a thread of its own: its folder may
// lie on a file system that stopped answering. Meanwhile the model counts as
// busy, so the page's controls wait; a resolution that takes longer than
// stopGrace counts as a failed one, and its late answer is dropped.
void DiagnosticsDashboardModel::chooseAssisted(AssistedFolderLocation location) {
  if (isBusy_ || scanMode_ != FolderScanMode::assisted) return;
  auto choice = std::make_shared<AssistedFolderLocation>(location);
  try {
    std::thread([model = QPointer(this), choice, context = context_] {
      // The temporary folder as the app knows it: within its grace, and
      // once it has answered, at once.
      auto resolved = *choice == AssistedFolderLocation::temporary
                          ? UserLocations::of(context.environment).temporaryFolder()
                          : resolve(*choice, context);
      postToApplication([model, choice, resolved = std::move(resolved)]() mutable {
        if (model) model->finishAssisted(choice, std::move(resolved));
      });
    }).detach();
  } catch (const std::system_error&) {
    setFolder(std::nullopt);
    clearResult();
    setAssisted(std::nullopt, true);
    return;
  }
  assistedChoice_ = choice;
  isBusy_ = true;
  QTimer::singleShot(stopGrace, this, [this, choice] { finishAssisted(choice, std::nullopt); });
  emit busyChanged();
}

void DiagnosticsDashboardModel::finishAssisted(
    const std::shared_ptr<AssistedFolderLocation>& choice, std::optional<std::string> resolved) {
  if (assistedChoice_ != choice) return;
  assistedChoice_.reset();
  isBusy_ = false;
  const AssistedFolderLocation location = *choice;
  if (resolved) {
    setFolder(std::move(resolved));
    setAssisted(location, false);
    setExploreLargeFolders(true);
    clearResult();
  } else {
    setFolder(std::nullopt);
    clearResult();
    setAssisted(std::nullopt, true);
  }
  emit busyChanged();
}

void DiagnosticsDashboardModel::chooseFolder(const QString& folder) {
  if (isBusy_) return;
  setFolder(folder.toStdString());
  setAssisted(std::nullopt, false);
  clearResult();
}

void DiagnosticsDashboardModel::clearFolder() {
  if (isBusy_) return;
  setFolder(std::nullopt);
  setAssisted(std::nullopt, false);
  clearResult();
}

void DiagnosticsDashboardModel::setCandidateFilter(CandidateFilter filter) {
  if (isBusy_) return;
  candidatePage_ = 0;
  candidateFilter_ = filter;
  emit candidatesChanged();
}

void DiagnosticsDashboardModel::setCandidateOrder(CandidateOrder order) {
  if (isBusy_) return;
  candidatePage_ = 0;
  candidateOrder_ = order;
  emit candidatesChanged();
}

bool DiagnosticsDashboardModel::run() {
  if (!canRun()) return false;
  isBusy_ = true;
  isCancelling_ = false;
  clearResult();
  cancellation_ = std::make_shared<DiagnosticCancellation>();
  folderControl_ = std::make_shared<FolderScanControl>();
  Reading reading{section_,
                  folder_,
                  exploreLargeFolders_,
                  explorationOptions(excludeDependencies_),
                  service_,
                  explore_,
                  context_,
                  cancellation_,
                  folderControl_,
                  relay_};
  try {
    std::thread([reading = std::move(reading)] { takeReading(reading); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: nothing started, so nothing is busy.
    isBusy_ = false;
    cancellation_.reset();
    folderControl_.reset();
    emit busyChanged();  // the result was cleared while busy
    return false;
  }
  emit busyChanged();
  return true;
}

void DiagnosticsDashboardModel::cancel() {
  if (!canCancel()) return;
  isCancelling_ = true;
  if (cancellation_) cancellation_->cancel();
  QTimer::singleShot(stopGrace, this, [this, run = cancellation_] { leaveStoppedRun(run); });
  emit busyChanged();
}

void DiagnosticsDashboardModel::leaveStoppedRun(
    const std::shared_ptr<DiagnosticCancellation>& run) {
  if (!isBusy_ || cancellation_ != run) return;
  if (section_ == DiagnosticSection::processes) {
    // Nothing was sampled that can be shown: an unavailable, cancelled report.
    ProcessReport report;
    report.cancelled = true;
    relay_->deliver(
        {run, std::nullopt, DashboardResult::processes(std::move(report)), std::nullopt});
    return;
  }
  FileCandidatesReport report = explorationFailure();
  if (folderProgress_) {
    report.visitedEntries = folderProgress_->visited;
    report.matchingCount = folderProgress_->matches;
  }
  report.cancelled = true;
  relay_->deliver({run, folderProgress_, DashboardResult::files(std::move(report)), std::nullopt});
}

void DiagnosticsDashboardModel::pause() {
  if (folderControl_) folderControl_->pause();
}

void DiagnosticsDashboardModel::resume() {
  if (folderControl_) folderControl_->resume();
}

std::optional<DiagnosticExport> DiagnosticsDashboardModel::prepareExport(
    const Localizer& localizer) const {
  if (!canPrepareExport()) return std::nullopt;
  return DiagnosticExport::make(*result_, section_, *completedAt_, localizer);
}

std::optional<HistoryEntry> DiagnosticsDashboardModel::prepareHistoryEntry(
    std::chrono::system_clock::time_point now) const {
  if (!canPrepareExport() || !readingID_) return std::nullopt;
  return HistoryEntry::fromResult(historyID(*readingID_), *result_, section_,
                                  ReferenceDate::fromSystemTime(*completedAt_),
                                  ReferenceDate::fromSystemTime(now));
}

void DiagnosticsDashboardModel::drainDeliveries() {
  DiagnosticsRelay::Batch batch = relay_->take();
  if (batch.ticking) drainTick_.start();
  for (DiagnosticsRelay::Delivery& delivery : batch.deliveries) {
    // Only the run in progress may publish: a snapshot or result of an
    // earlier run, or one that arrives after its run ended, is dropped.
    if (!isBusy_ || !cancellation_ || delivery.token != cancellation_) continue;
    if (!delivery.result) {
      folderProgress_ = std::move(delivery.progress);
      emit progressChanged();
      continue;
    }
    result_ = std::move(delivery.result);
    folderProgress_ = std::move(delivery.progress);
    completedAt_ = std::chrono::system_clock::now();
    readingID_ = delivery.readingID ? *delivery.readingID : newReadingID();
    isBusy_ = false;
    isCancelling_ = false;
    cancellation_.reset();
    folderControl_.reset();
    emit resultChanged();
    emit progressChanged();
    emit readingIDChanged();
    emit busyChanged();
  }
}

void DiagnosticsDashboardModel::clearResult() {
  const bool hadReading = readingID_.has_value();
  const bool hadProgress = folderProgress_.has_value();
  result_.reset();
  completedAt_.reset();
  readingID_.reset();
  folderProgress_.reset();
  candidatePage_ = 0;
  candidateFilter_ = CandidateFilter::all;
  candidateOrder_ = CandidateOrder::size;
  emit resultChanged();
  if (hadReading) emit readingIDChanged();
  if (hadProgress) emit progressChanged();
  emit candidatesChanged();
}

void DiagnosticsDashboardModel::setFolder(std::optional<std::string> folder) {
  if (folder_ == folder) return;
  folder_ = std::move(folder);
  emit folderChanged();
  if (folder_) awaitTemporaryFolder();
}

void DiagnosticsDashboardModel::setAssisted(std::optional<AssistedFolderLocation> location,
                                            bool failed) {
  if (assistedLocation_ == location && assistedSelectionFailed_ == failed) return;
  assistedLocation_ = location;
  assistedSelectionFailed_ = failed;
  emit scanModeChanged();
}

}  // namespace quarvel
