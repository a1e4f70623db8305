#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "QuarvelCore/DiagnosticCancellation.h"

namespace quarvel::testing {

// A gate the test opens; while shut, whoever waits at it waits, unless the
// token it watches is cancelled.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void pass(const DiagnosticCancellation* token = nullptr) {
    std::unique_lock lock(mutex_);
    while (!open_ && !(token && token->isCancelled())) {
      changed_.wait_for(lock, std::chrono::milliseconds(5));
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

}  // namespace quarvel::testing
