#pragma once

#include <condition_variable>
#include <mutex>

namespace quarvel::testing {

// Holds a worker inside a drive probe until the test lets it go; open until
// the test closes it.
class ProbeGate {
 public:
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void pass() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
};

}  // namespace quarvel::testing
