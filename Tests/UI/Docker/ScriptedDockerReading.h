#pragma once

// A Docker reading the test scripts: what each part answers, how often each
// was asked, and a gate that holds every call until the test opens it.

#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "QuarvelCacheCleanup/DockerCategoryReading.h"

namespace quarvel::testing {

inline std::string dockerImageID(char digit) {
  return "sha256:" + std::string(64, digit);
}

inline DockerInventory dockerInventory(std::vector<DockerImage> images,
                                       std::set<std::string> used) {
  DockerInventory inventory;
  inventory.images = std::move(images);
  inventory.containerImageIDs = std::move(used);
  inventory.containerCount = static_cast<std::int64_t>(inventory.containerImageIDs.size());
  return inventory;
}

class ScriptedDockerReading {
 public:
  ScriptedDockerReading() = default;
  ScriptedDockerReading(const ScriptedDockerReading&) = delete;
  ScriptedDockerReading& operator=(const ScriptedDockerReading&) = delete;
  // No worker may outlive the script it reads.
  ~ScriptedDockerReading() {
    holding = false;
    QThreadPool::globalInstance()->waitForDone();
  }

  DockerCategoryReading reading() {
    DockerCategoryReading made;
    made.summary = [this] {
      wait();
      std::lock_guard lock(mutex_);
      calls_.push_back("summary");
      return summary;
    };
    made.inventory = [this] {
      wait();
      std::lock_guard lock(mutex_);
      calls_.push_back("inventory");
      // A later answer stands for Docker having changed since the reading.
      if (!inventories.empty()) {
        auto answer = inventories.front();
        inventories.pop_front();
        return answer;
      }
      return inventory;
    };
    made.now = [] { return std::chrono::system_clock::time_point(std::chrono::hours(480000)); };
    made.tried = [this] {
      std::lock_guard lock(mutex_);
      return tried;
    };
    return made;
  }

  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  // Set before a call reads them.
  std::optional<std::vector<DockerDiskRow>> summary =
      std::vector<DockerDiskRow>{{"Images", "1", "0", "5MB", "5MB (100%)"}};
  std::optional<DockerInventory> inventory;
  // Answers of successive inventory calls, before `inventory` takes over.
  std::deque<std::optional<DockerInventory>> inventories;
  // What the reading reports it tried; empty, the page tells nothing.
  DockerTried tried;
  std::atomic<bool> holding{false};

 private:
  void wait() const {
    while (holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace quarvel::testing
