/*
 * Carries one inventory reading from a pool thread to the page. scan() empties the old result,
 * stamps a new generation and hands the worker copies of what it needs; the worker scans, compares
 * versions and posts everything to the main thread, where apply() stores it if the generation
 * still matches. visible() and selected() work out their answers from that stored result on
 * demand, so the filter, search and selection can change without another reading.
 */
#include "UI/Applications/ApplicationsInventoryModel.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "Platform/UserLocations.h"
#include "QuarvelApplications/ApplicationGrouping.h"
#include "QuarvelApplications/ApplicationRemoval.h"
#include "QuarvelApplications/ApplicationRemovalPolicy.h"
#include "QuarvelStorageAreas/RunningApplications.h"

namespace quarvel {
namespace {

// A filter is compared with the kind's own text, while "brew" goes by the token alone: an
// application with a Homebrew token passes both "brew" and the filter of its kind.
bool passesFilter(const InstalledApplication& application, const std::string& filter) {
  if (filter == "all" || toString(application.kind) == filter) return true;
  return filter == "brew" && application.brewToken.has_value();
}

}  // namespace

ApplicationsInventoryModel::ApplicationsInventoryModel(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
  // The defaults capture nothing of the model, so the copies scan() gives the worker stay usable
  // after the model is gone.
  if (!services_.stranded) {
    services_.stranded = [] {
      const UserLocations& user = UserLocations::current();
      const auto policy = ApplicationRemovalPolicy::forLinux(
          {user.locations.home, user.environment, ::geteuid()}, user.locations.applicationSupport);
      return ApplicationRemoval::stranded(policy);
    };
  }
  if (!services_.scanner) {
    services_.scanner = [](const ApplicationInventoryOptions& options,
                           const DiagnosticCancellation& token) {
      return ApplicationInventory().scan(options, token);
    };
  }
  if (!services_.userOptions) {
    services_.userOptions = [](const std::string& language) {
      return userOptions(processEnvironment(), language);
    };
  }
}

ApplicationsInventoryModel::~ApplicationsInventoryModel() = default;

ApplicationInventoryOptions ApplicationsInventoryModel::userOptions(const Environment& environment,
                                                                    const std::string& language,
                                                                    const std::string& procRoot) {
  const std::string home = processHomeFolder(environment).value_or(std::string());
#ifdef __APPLE__
  ApplicationInventoryOptions options(home);
#else
  const auto locations = PlatformLocations::mapped(home, environment);
  auto options = ApplicationInventoryOptions::forLinux(home, locations.applicationSupport);
#endif
  options.runningPaths = runningExecutablePaths(procRoot);
  options.language = language;
  return options;
}

void ApplicationsInventoryModel::setSelectedID(std::optional<std::string> id) {
  if (selectedID_ == id) return;
  selectedID_ = std::move(id);
  emit changed();
}

void ApplicationsInventoryModel::setFilter(std::string filter) {
  if (filter_ == filter) return;
  filter_ = std::move(filter);
  emit changed();
}

void ApplicationsInventoryModel::setSearch(std::string search) {
  if (search_ == search) return;
  search_ = std::move(search);
  emit changed();
}

void ApplicationsInventoryModel::setLanguage(std::string language) {
  // Announces nothing: the language matters only to the next scan() without options, and a reading
  // under way keeps its own copy.
  language_ = std::move(language);
}

std::vector<InstalledApplication> ApplicationsInventoryModel::visible() const {
  std::vector<InstalledApplication> shown;
  if (!result_) return shown;
  const QString text = QString::fromStdString(search_);
  for (const auto& application : result_->applications) {
    if (!passesFilter(application, filter_)) continue;
    // The search matches part of the name in either case, so "fire" finds "Firefox"; an empty
    // search skips the test.
    if (!text.isEmpty() &&
        !QString::fromStdString(application.name).contains(text, Qt::CaseInsensitive)) {
      continue;
    }
    shown.push_back(application);
  }
  return shown;
}

std::optional<InstalledApplication> ApplicationsInventoryModel::selected() const {
  if (!result_ || !selectedID_) return std::nullopt;
  auto found = std::ranges::find(result_->applications, *selectedID_, &InstalledApplication::id);
  if (found == result_->applications.end()) return std::nullopt;
  return *found;
}

void ApplicationsInventoryModel::scan(std::optional<ApplicationInventoryOptions> options) {
  if (busy_) return;
  busy_ = true;
  result_.reset();
  comparisons_.clear();
  selectedID_.reset();
  // A new id per reading makes a result still on its way from an earlier one fail the test in
  // apply().
  generation_ = QUuid::createUuid();
  // A previous token, if any, is let go without being cancelled.
  token_ = std::make_shared<DiagnosticCancellation>();
  // The user's folders and running programs are resolved on the worker: they
  // touch the file system and the process table.
  QPointer<ApplicationsInventoryModel> model(this);
  // Everything is captured by copy so that the worker reads no member of the model, which may be
  // changed or destroyed meanwhile.
  QThreadPool::globalInstance()->start([model, scanner = services_.scanner,
                                        userOptions = services_.userOptions,
                                        stranded = services_.stranded, language = language_,
                                        options = std::move(options), token = token_,
                                        generation = generation_] {
    const ApplicationInventoryOptions resolved = options ? *options : userOptions(language);
    Reading reading{scanner(resolved, *token), {}, {}};
    // A search that failed names nothing here; the removal's own check
    // refuses to act on it.
    if (auto found = stranded()) reading.stranded = std::move(*found);
    reading.comparisons = ApplicationGrouping::comparisons(reading.result.applications);
    // Posted to the application object, which lives on the main thread, rather than to the model:
    // the pointer is then tested on the thread that owns the model, so the model cannot be
    // destroyed between the test and apply().
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [model, generation, reading = std::move(reading)]() mutable {
          if (model) model->apply(generation, std::move(reading));
        },
        Qt::QueuedConnection);
  });
  emit changed();
}

void ApplicationsInventoryModel::cancel() {
  if (!busy_ || !token_) return;
  token_->cancel();
  // With the model as context, the timer is dropped if the model is destroyed. The generation is
  // kept because the ten seconds may outlast this reading: if it ended and another began, the new
  // one must go on.
  QTimer::singleShot(stopGrace, this, [this, generation = generation_] {
    if (!busy_ || generation != generation_) return;
    Reading stopped;
    stopped.result.observedAt = std::chrono::system_clock::now();
    stopped.result.cancelled = true;
    apply(generation, std::move(stopped));
  });
}

void ApplicationsInventoryModel::apply(const QUuid& generation, Reading reading) {
  // Only the latest reading publishes.
  if (generation != generation_) return;
  // The state is in place and busy_ cleared before changed(), because listeners read the model
  // back as soon as it is emitted.
  result_ = std::move(reading.result);
  comparisons_ = std::move(reading.comparisons);
  stranded_ = std::move(reading.stranded);
  busy_ = false;
  token_.reset();
  emit changed();
}

void ApplicationsInventoryModel::removeObservedItem(const std::string& id) {
  if (!result_) return;
  result_ = result_->excludingObservedItem(id);
  // Comparisons relate installations to each other, so one left without its counterpart may no
  // longer deserve its label; the whole map is worked out again from what remains.
  comparisons_ = ApplicationGrouping::comparisons(result_->applications);
  if (selectedID_ == id) selectedID_.reset();
  emit changed();
}

}  // namespace quarvel
