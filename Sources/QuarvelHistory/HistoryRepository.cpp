/*
 * Keeps the saved readings as one JSON envelope in a byte store. Loading decodes and checks the
 * envelope, drops entries past retention and sorts the latest saved first; appending loads, adds
 * one entry and rewrites the whole. The mutex is held across each such sequence, so calls on one
 * repository cannot overwrite each other's changes. loadLocked expects the caller to hold it.
 */
#include "QuarvelHistory/HistoryRepository.h"

#include <algorithm>
#include <set>

#include "QuarvelCore/JSONFields.h"

namespace quarvel {

// An entry captured exactly retentionSeconds ago is already dropped.
bool HistoryRepository::isRetained(const HistoryEntry& entry, ReferenceDate now) {
  return entry.capturedAt > now.addingSeconds(-retentionSeconds);
}

std::string HistoryRepository::encode(const Entries& entries) {
  nlohmann::ordered_json envelope;
  envelope["schemaVersion"] = schemaVersion;
  envelope["entries"] = nlohmann::ordered_json::array();
  for (const HistoryEntry& entry : entries) envelope["entries"].push_back(entry.toJSON());
  // Invalid UTF-8 is written as replacement characters; the default handler would throw.
  return envelope.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<HistoryRepository::Entries, HistoryError> HistoryRepository::decode(
    const std::string& bytes) {
  if (bytes.size() > maximumBytes) return std::unexpected(HistoryError::fileReadCorruptFile);
  // With exceptions turned off, a syntax error comes back as a discarded value.
  const auto json = nlohmann::json::parse(bytes, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    return std::unexpected(HistoryError::coderReadCorrupt);
  }
  const auto version = json_fields::int64(json, "schemaVersion");
  const auto list = json.find("entries");
  if (!version || list == json.end() || !list->is_array()) {
    return std::unexpected(HistoryError::coderReadCorrupt);
  }
  Entries entries;
  for (const auto& item : *list) {
    auto entry = HistoryEntry::fromJSON(item);
    if (!entry) return std::unexpected(HistoryError::coderReadCorrupt);
    entries.push_back(std::move(*entry));
  }

  // Checked after the entries, so another version whose entries do not decode is reported as
  // coderReadCorrupt.
  if (*version != schemaVersion || entries.size() > maximumEntries) {
    return std::unexpected(HistoryError::fileReadCorruptFile);
  }
  std::set<Uuid> ids;
  for (const HistoryEntry& entry : entries) {
    if (!entry.isValid()) return std::unexpected(HistoryError::fileReadCorruptFile);
    ids.insert(entry.id);
  }
  // The set merges equal ids, so a smaller size reveals a duplicate.
  if (ids.size() != entries.size()) return std::unexpected(HistoryError::fileReadCorruptFile);
  return entries;
}

std::expected<HistoryRepository::Entries, HistoryError> HistoryRepository::load(ReferenceDate now) {
  std::lock_guard lock(mutex_);
  return loadLocked(now);
}

std::expected<HistoryRepository::Entries, HistoryError> HistoryRepository::loadLocked(
    ReferenceDate now) {
  auto bytes = storage_->read();
  if (!bytes) return std::unexpected(bytes.error());
  if (!bytes->has_value()) return Entries();
  auto decoded = decode(**bytes);
  if (!decoded) return std::unexpected(decoded.error());

  Entries kept;
  std::ranges::copy_if(*decoded, std::back_inserter(kept),
                       [&](const HistoryEntry& entry) { return isRetained(entry, now); });
  std::ranges::stable_sort(kept, [](const HistoryEntry& a, const HistoryEntry& b) {
    if (a.savedAt != b.savedAt) return a.savedAt > b.savedAt;
    return a.id < b.id;  // byte order is the order of the upper-case text
  });
  // Written back only when an entry was dropped, not for a changed order. If that write fails, so
  // does the load.
  if (kept.size() != decoded->size()) {
    if (auto stored = persist(kept); !stored) return std::unexpected(stored.error());
  }
  return kept;
}

std::expected<HistoryRepository::Entries, HistoryError> HistoryRepository::append(
    const HistoryEntry& entry, ReferenceDate now) {
  if (!entry.isValid() || !isRetained(entry, now) || entry.capturedAt > now) {
    return std::unexpected(HistoryError::fileWriteInvalidFileName);
  }
  std::lock_guard lock(mutex_);
  auto entries = loadLocked(now);
  if (!entries) return entries;
  // Appending an id already stored succeeds and changes nothing.
  if (std::ranges::any_of(*entries, [&](const HistoryEntry& e) { return e.id == entry.id; })) {
    return entries;
  }
  // The list is sorted latest first, so on a full history the cut removes the earliest saved
  // entry.
  entries->insert(entries->begin(), entry);
  if (entries->size() > maximumEntries) entries->resize(maximumEntries);
  if (auto stored = persist(*entries); !stored) return std::unexpected(stored.error());
  return entries;
}

std::expected<void, HistoryError> HistoryRepository::removeAll() {
  std::lock_guard lock(mutex_);
  return storage_->remove();
}

std::expected<void, HistoryError> HistoryRepository::persist(const Entries& entries) {
  // An empty history is stored as no file at all, which loadLocked reads as an empty list.
  if (entries.empty()) return storage_->remove();
  return storage_->write(encode(entries));
}

}  // namespace quarvel
