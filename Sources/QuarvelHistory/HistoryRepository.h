#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QuarvelHistory/HistoryEntry.h"
#include "QuarvelHistory/HistoryError.h"
#include "QuarvelHistory/HistoryPersistence.h"
#include "QuarvelHistory/ReferenceDate.h"

namespace quarvel {

// The rules of the reading history: at most 20 valid entries captured within
// the last 30 days, newest first. Nothing is kept in memory between calls:
// every call reads the store again. Calls may come from any thread; they run
// one at a time.
class HistoryRepository {
 public:
  static constexpr std::int64_t schemaVersion = 1;
  static constexpr std::size_t maximumEntries = 20;
  static constexpr std::size_t maximumBytes = 262'144;
  static constexpr double retentionSeconds = 2'592'000;  // 30 days

  using Entries = std::vector<HistoryEntry>;

  explicit HistoryRepository(std::shared_ptr<HistoryPersistence> storage)
      : storage_(std::move(storage)) {}

  // The history, later savedAt first, equal savedAt by id text. Expired
  // entries are dropped and the store rewritten at once.
  std::expected<Entries, HistoryError> load(ReferenceDate now);

  // Adds the entry at the front (after dropping the 21st) and stores the list.
  // An entry already stored under the same id leaves the history unchanged.
  std::expected<Entries, HistoryError> append(const HistoryEntry& entry, ReferenceDate now);

  // Deletes the stored history without reading it, so that it recovers from a
  // file that cannot be loaded.
  std::expected<void, HistoryError> removeAll();

  // The file record: {"schemaVersion": 1, "entries": [...]}.
  static std::string encode(const Entries& entries);
  static std::expected<Entries, HistoryError> decode(const std::string& bytes);

 private:
  std::expected<Entries, HistoryError> loadLocked(ReferenceDate now);
  std::expected<void, HistoryError> persist(const Entries& entries);
  static bool isRetained(const HistoryEntry& entry, ReferenceDate now);

  std::mutex mutex_;
  std::shared_ptr<HistoryPersistence> storage_;
};

}  // namespace quarvel
