/*
 * Runs each history operation in two halves: work on the repository in a pool thread, then a
 * finish step on the application's thread that changes the model. The common frame in start marks
 * the model busy, clears the message, posts the outcome back and announces the change, while the
 * public methods check their conditions and supply the halves. Because the model's own fields are
 * touched only outside the worker, they need no lock, provided the model is used on the
 * application's thread.
 */
#include "UI/History/HistoryModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include "Platform/SettingsPreferenceStore.h"
#include "Platform/UserLocations.h"
#include "QuarvelAppInfo/AppInfo.h"
#include "QuarvelCore/PreferenceStore.h"
#include "QuarvelHistory/FileHistoryPersistence.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PlatformLocations.h"

namespace quarvel {
namespace {

// The user's data folder may not exist yet on Linux (macOS always has its
// Application Support folder). It is made, 0700 as the base-directory rules
// ask, before the history folder below it is written; nothing else changes.
class DataFolderHistoryPersistence final : public HistoryPersistence {
 public:
  DataFolderHistoryPersistence(std::string dataFolder, std::string historyFolder)
      : dataFolder_(std::move(dataFolder)), inner_(std::move(historyFolder)) {}

  // Reading and deleting go straight through; only a write asks for the data folder.
  std::expected<std::optional<std::string>, HistoryError> read() override { return inner_.read(); }
  std::expected<void, HistoryError> remove() override { return inner_.remove(); }
  std::expected<void, HistoryError> write(const std::string& bytes) override {
    // Failures are left to the write, which reports them.
    (void)createFoldersNoLinks(dataFolder_);
    return inner_.write(bytes);
  }

 private:
  std::string dataFolder_;
  FileHistoryPersistence inner_;
};

// Deleting leaves an empty list.
std::expected<HistoryRepository::Entries, HistoryError> cleared(HistoryRepository& repository) {
  // A failed removal passes its error on, so callers never take it for an empty list.
  if (auto removed = repository.removeAll(); !removed) return std::unexpected(removed.error());
  return HistoryRepository::Entries{};
}

}  // namespace

// Only the exact text "true" turns the history on; any other value, a missing one or a missing
// store leaves it off.
HistoryModel::HistoryModel(std::shared_ptr<PreferenceStore> defaults,
                           std::shared_ptr<HistoryRepository> repository, Clock now,
                           QObject* parent)
    : QObject(parent),
      defaults_(std::move(defaults)),
      repository_(std::move(repository)),
      now_(now ? std::move(now) : [] { return ReferenceDate::now(); }) {
  enabled_ = defaults_ && defaults_->get(enabledKey) == "true";
}

// The validation flag takes part in choosing the history folder. The clock is left out, so the
// model uses the system's.
std::unique_ptr<HistoryModel> HistoryModel::makeDefault(const AppInfo& info) {
  const PlatformLocations& locations = UserLocations::current().locations;
  auto storage = std::make_shared<DataFolderHistoryPersistence>(
      locations.applicationSupport, FileHistoryPersistence::defaultDirectory(
                                        locations.applicationSupport, info.localValidation()));
  return std::make_unique<HistoryModel>(
      std::make_shared<SettingsPreferenceStore>(SettingsPreferenceStore::defaultFilePath()),
      std::make_shared<HistoryRepository>(std::move(storage)));
}

// The caller must have checked busy_, as this does not.
void HistoryModel::start(Work work, Finish finish) {
  // Set before changed is emitted, so a listener that calls another operation from that signal is
  // turned away.
  busy_ = true;
  messageKey_.reset();
  // The clock is read here, just before the repository is asked.
  const ReferenceDate now = now_();
  emit changed();
  // The model may be destroyed while the work runs. The worker holds its own share of the
  // repository and never touches the model; the pointer is tested only back on the application's
  // thread.
  QPointer<HistoryModel> model(this);
  QThreadPool::globalInstance()->start(
      [model, repository = repository_, now, work = std::move(work), finish = std::move(finish)] {
        Outcome outcome = work(*repository, now);
        // Posted to the application object, since the model may no longer exist by then. The
        // queued call runs on that object's thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [model, finish, outcome = std::move(outcome)] {
              if (!model) return;
              // Finishing comes before the flag and the signal, so listeners see the result and
              // the idle state together. A successful save thus announces twice: busy without a
              // message, then idle with the new list.
              finish(*model, outcome);
              model->busy_ = false;
              emit model->changed();
            },
            Qt::QueuedConnection);
      });
}

void HistoryModel::setEntries(Entries entries) {
  entries_ = std::move(entries);
}

// A missing entry sets the message at once, without going busy or reaching the repository.
void HistoryModel::save(std::optional<HistoryEntry> entry) {
  if (!enabled_ || busy_) return;
  if (!entry) {
    messageKey_ = failedKey;
    emit changed();
    return;
  }
  start(
      [entry = std::move(*entry)](HistoryRepository& repository, ReferenceDate now) -> Outcome {
        return repository.append(entry, now);
      },
      [](HistoryModel& model, const Outcome& outcome) {
        // The repository returns the whole list after appending, and it replaces the old one. On
        // failure the entries already shown stay.
        if (outcome) {
          model.setEntries(*outcome);
        } else {
          model.messageKey_ = failedKey;
        }
      });
}

void HistoryModel::reload() {
  if (!enabled_ || busy_) return;
  start([](HistoryRepository& repository,
           ReferenceDate now) -> Outcome { return repository.load(now); },
        [](HistoryModel& model, const Outcome& outcome) {
          if (outcome) {
            model.setEntries(*outcome);
          } else {
            // Unlike a failed save, a failed reload empties the list, so entries that could not be
            // confirmed are not shown.
            model.setEntries({});
            model.messageKey_ = failedKey;
          }
        });
}

// Does not compare with the present state, so switching on again simply loads again.
void HistoryModel::changeEnabled(bool enabled) {
  if (busy_) return;
  start(
      [enabled](HistoryRepository& repository, ReferenceDate now) -> Outcome {
        if (enabled) return repository.load(now);
        return cleared(repository);
      },
      [enabled](HistoryModel& model, const Outcome& outcome) {
        // Leaves switch and entries as they were: if switching off fails to delete, the history
        // stays on, its list stays visible and only the message changes.
        if (!outcome) {
          model.messageKey_ = failedKey;
          return;
        }
        model.setEntries(*outcome);
        if (model.defaults_) model.defaults_->set(enabledKey, enabled ? "true" : "false");
        model.enabled_ = enabled;
      });
}

// The switch is left alone, so with the history on the next save starts a new list. Only this path
// sets the "deleted" message; switching off empties the list without one.
void HistoryModel::removeAll() {
  if (busy_) return;
  start([](HistoryRepository& repository, ReferenceDate) -> Outcome { return cleared(repository); },
        [](HistoryModel& model, const Outcome& outcome) {
          if (outcome) {
            model.setEntries({});
            model.messageKey_ = deletedKey;
          } else {
            model.messageKey_ = failedKey;
          }
        });
}

}  // namespace quarvel
