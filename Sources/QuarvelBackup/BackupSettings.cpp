/*
 * Holds the retention and the destination in memory beside their stored form. After the
 * constructor has read both, each change goes to the store first, then to the member, then to the
 * listeners, so a listener that reads back sees the new value. A refused value returns before all
 * three steps.
 */
#include "QuarvelBackup/BackupSettings.h"

#include <charconv>
#include <string>

#include "QuarvelBackup/BackupEngine.h"

namespace quarvel {
namespace {

// The integer a stored text holds; 0 for none or anything else, as an
// absent integer reads.
std::int64_t storedInteger(const std::optional<std::string>& text) {
  if (!text) return 0;
  std::int64_t value = 0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, value);
  // The whole text must be the number: "120" gives 120, while "120 days" stops early and an
  // overflowing number reports an error, so both give 0.
  return error == std::errc() && stop == end ? value : 0;
}

}  // namespace

BackupSettings::BackupSettings(std::shared_ptr<PreferenceStore> defaults)
    : defaults_(std::move(defaults)) {
  const std::int64_t days = storedInteger(defaults_->get(retentionKey));
  // The 0 of an unreadable text lies below the range, so the default stays.
  if (days >= BackupEngine::shortestRetention && days <= BackupEngine::longestRetention) {
    retentionDays_ = days;
  }
  if (const auto bytes = defaults_->get(destinationKey)) {
    if (auto record = BackupDestinationRecord::decode(*bytes)) destination_ = std::move(*record);
  }
}

std::expected<void, BackupError> BackupSettings::save(const BackupDestinationRecord& record) {
  const auto bytes = record.encode();
  if (!bytes) return std::unexpected(bytes.error());
  defaults_->set(destinationKey, *bytes);
  destination_ = record;
  notify(Change::destination);
  return {};
}

void BackupSettings::setRetentionDays(std::int64_t days) {
  if (days < BackupEngine::shortestRetention || days > BackupEngine::longestRetention) return;
  defaults_->set(retentionKey, std::to_string(days));
  retentionDays_ = days;
  notify(Change::retentionDays);
}

void BackupSettings::clearDestination() {
  defaults_->remove(destinationKey);
  destination_.reset();
  notify(Change::destination);
}

BackupSettings::ListenerID BackupSettings::addListener(Listener listener) {
  // Numbers are not reused, so removing an old one again cannot hit a newer listener.
  const ListenerID id = nextListenerID_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void BackupSettings::removeListener(ListenerID id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void BackupSettings::notify(Change change) {
  // A listener may remove itself while it is told.
  const auto listeners = listeners_;
  // A listener removed during this round is still called once more from the copy.
  for (const auto& [id, listener] : listeners) listener(change);
}

}  // namespace quarvel
