#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "QuarvelCore/InMemoryPreferenceStore.h"
#include "QuarvelHistory/HistoryPersistence.h"
#include "QuarvelHistory/HistoryRepository.h"
#include "UI/History/HistoryModel.h"

namespace quarvel::testing {

// The history bytes in memory. Each step can be made to fail, and a gate can
// hold every call until the test opens it, to look at the model mid-way.
class MemoryHistoryPersistence final : public HistoryPersistence {
 public:
  std::expected<std::optional<std::string>, HistoryError> read() override {
    std::unique_lock lock(mutex_);
    wait(lock);
    if (failRead) return std::unexpected(HistoryError::fileWriteUnknown);
    return bytes;
  }
  std::expected<void, HistoryError> write(const std::string& data) override {
    std::unique_lock lock(mutex_);
    wait(lock);
    if (failWrite) return std::unexpected(HistoryError::fileWriteUnknown);
    bytes = data;
    ++writes;
    return {};
  }
  std::expected<void, HistoryError> remove() override {
    std::unique_lock lock(mutex_);
    wait(lock);
    if (failRemove) return std::unexpected(HistoryError::fileWriteUnknown);
    bytes.reset();
    return {};
  }

  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    opened_.notify_all();
  }

  // Set before a call, read after it; the model's busy flag orders them.
  std::optional<std::string> bytes;
  bool failRead = false;
  bool failWrite = false;
  bool failRemove = false;
  int writes = 0;

 private:
  void wait(std::unique_lock<std::mutex>& lock) {
    opened_.wait(lock, [this] { return !held_; });
  }

  std::mutex mutex_;
  std::condition_variable opened_;
  bool held_ = false;
};

struct HistoryFixture {
  std::shared_ptr<InMemoryPreferenceStore> defaults = std::make_shared<InMemoryPreferenceStore>();
  std::shared_ptr<MemoryHistoryPersistence> storage = std::make_shared<MemoryHistoryPersistence>();
  ReferenceDate now{800'000'000};

  std::unique_ptr<HistoryModel> model() {
    return std::make_unique<HistoryModel>(defaults, std::make_shared<HistoryRepository>(storage),
                                          [this] { return now; });
  }
};

// A history for windows whose tests do not look at it: off, in memory.
inline std::unique_ptr<HistoryModel> unusedHistory() {
  return std::make_unique<HistoryModel>(
      std::make_shared<InMemoryPreferenceStore>(),
      std::make_shared<HistoryRepository>(std::make_shared<MemoryHistoryPersistence>()));
}

}  // namespace quarvel::testing
