#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuarvelHistory/HistoryEntry.h"
#include "QuarvelHistory/HistoryRepository.h"
#include "QuarvelHistory/ReferenceDate.h"

namespace quarvel {

class AppInfo;
class PreferenceStore;

// The reading history as the window sees it: the switch, the saved entries,
// a busy flag and the message the history page shows. One operation runs at a
// time; its repository work runs on a worker thread and its results are
// published back here. The switch "Quarvel.historyEnabled" is written only
// after the repository step it stands for has succeeded.
class HistoryModel : public QObject {
  Q_OBJECT

 public:
  using Clock = std::function<ReferenceDate()>;
  using Entries = HistoryRepository::Entries;

  static constexpr const char* enabledKey = "Quarvel.historyEnabled";
  static constexpr const char* failedKey = "history.failed";
  static constexpr const char* deletedKey = "history.deleted";

  // Reads the switch (off when absent); the entries wait for the first
  // reload. `now` defaults to the system clock.
  HistoryModel(std::shared_ptr<PreferenceStore> defaults,
               std::shared_ptr<HistoryRepository> repository, Clock now = {},
               QObject* parent = nullptr);

  // The app's model: the preference file and the history folder under the
  // user's data folder.
  static std::unique_ptr<HistoryModel> makeDefault(const AppInfo& info);

  bool enabled() const { return enabled_; }
  const Entries& entries() const { return entries_; }
  bool busy() const { return busy_; }
  // "history.failed", "history.deleted", or none.
  const std::optional<std::string>& messageKey() const { return messageKey_; }

  // Each returns at once; a call made while busy is ignored. Failures become
  // the message "history.failed".
  //
  // Stores one reading summary while the history is on; no entry is a
  // failure.
  void save(std::optional<HistoryEntry> entry);
  // Reads the list again while the history is on.
  void reload();
  // On: reads the history, then records the switch. Off: deletes the
  // history, then records the switch.
  void changeEnabled(bool enabled);
  // Deletes every saved entry, with the history on or off.
  void removeAll();

 signals:
  // Any of the four values above changed.
  void changed();

 private:
  using Outcome = std::expected<Entries, HistoryError>;
  using Work = std::function<Outcome(HistoryRepository&, ReferenceDate)>;
  using Finish = std::function<void(HistoryModel&, const Outcome&)>;

  void start(Work work, Finish finish);
  void setEntries(Entries entries);

  std::shared_ptr<PreferenceStore> defaults_;
  std::shared_ptr<HistoryRepository> repository_;
  Clock now_;
  bool enabled_ = false;
  Entries entries_;
  bool busy_ = false;
  std::optional<std::string> messageKey_;
};

}  // namespace quarvel
