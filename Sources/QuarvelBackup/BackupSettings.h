#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "QuarvelBackup/BackupDestinationRecord.h"
#include "QuarvelBackup/BackupError.h"
#include "QuarvelCore/PreferenceStore.h"

namespace quarvel {

// Where backups go and how long new ones last, kept across launches in the
// preference store. Both values are read once, when the settings are made;
// from then on this object is the truth while the app runs. Used on the
// main thread; background work gets copies of the record.
class BackupSettings {
 public:
  enum class Change { retentionDays, destination };
  using Listener = std::function<void(Change)>;
  using ListenerID = std::uint64_t;

  // An integer of days.
  static constexpr std::string_view retentionKey = "Quarvel.backupRetentionDays";
  // The JSON text of the destination record.
  static constexpr std::string_view destinationKey = "Quarvel.backupDestination.v1";
  static constexpr std::int64_t defaultRetentionDays = 90;

  // A stored retention outside 90...3650, or none, reads 90. Stored record
  // bytes that do not decode give no destination and are left as they are.
  explicit BackupSettings(std::shared_ptr<PreferenceStore> defaults);
  // Listeners usually hold a pointer to their settings: no copies.
  BackupSettings(const BackupSettings&) = delete;
  BackupSettings& operator=(const BackupSettings&) = delete;

  std::int64_t retentionDays() const { return retentionDays_; }
  const std::optional<BackupDestinationRecord>& destination() const { return destination_; }
  const std::shared_ptr<PreferenceStore>& defaults() const { return defaults_; }

  // Stores the record and then publishes it. When it cannot be encoded
  // (`invalid`), neither the store nor the destination changes. The
  // retention is not touched.
  std::expected<void, BackupError> save(const BackupDestinationRecord& record);

  // What the preferences change. A value within 90...3650 is stored as an
  // integer and published; any other does nothing.
  void setRetentionDays(std::int64_t days);
  // Removes the stored record and publishes no destination. No folder or
  // backup is touched.
  void clearDestination();

  ListenerID addListener(Listener listener);
  void removeListener(ListenerID id);

 private:
  void notify(Change change);

  std::shared_ptr<PreferenceStore> defaults_;
  std::int64_t retentionDays_ = defaultRetentionDays;
  std::optional<BackupDestinationRecord> destination_;
  std::vector<std::pair<ListenerID, Listener>> listeners_;
  ListenerID nextListenerID_ = 1;
};

}  // namespace quarvel
