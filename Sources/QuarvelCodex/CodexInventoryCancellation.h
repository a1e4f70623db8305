#pragma once

#include <mutex>

namespace quarvel {

// The stop flag of one Codex inventory, project discovery or batch move,
// shared by whoever may stop the work and the worker that polls it. Never
// reset: every run makes a fresh one.
class CodexInventoryCancellation final {
 public:
  CodexInventoryCancellation() = default;
  CodexInventoryCancellation(const CodexInventoryCancellation&) = delete;
  CodexInventoryCancellation& operator=(const CodexInventoryCancellation&) = delete;

  void cancel();
  bool isCancelled() const;

 private:
  mutable std::mutex lock_;
  bool stopped_ = false;
};

}  // namespace quarvel
