#pragma once

// A stretch of a test's own work on the window's thread that the window
// thread guard (Support/WindowThreadGuard) lets pass: making and removing its
// fixture files, reading what an action left, calling directly a function the
// app runs on a worker. The name says what the stretch is for; a program
// without the guard ignores it.
//
//   testing::UnguardedScope setup("fixture tree");
//   const auto expected = testing::unguarded("expected locations", [] { ... });

#include <utility>

namespace quarvel::testing {

class UnguardedScope {
 public:
  explicit UnguardedScope(const char* name) : previous_(current_) { current_ = name; }
  UnguardedScope(const UnguardedScope&) = delete;
  UnguardedScope& operator=(const UnguardedScope&) = delete;
  ~UnguardedScope() { end(); }

  // Ends the scope before the object goes; only the first call counts.
  void end() {
    if (!open_) return;
    current_ = previous_;
    open_ = false;
  }

  // The innermost open scope of this thread, or none.
  static const char* current() { return current_; }

 private:
  const char* previous_;
  bool open_ = true;
  // Constant-initialized, so the guard reads it from inside any call.
  static inline thread_local const char* current_ = nullptr;
};

// The same for a fixture's members: declared before the members whose
// construction is the test's set-up, and ended in the fixture's constructor,
// so that the test's body is watched again.
//
//   testing::UnguardedSetUp setUp{"the fixture's home"};  // first member
//   PersonalFolder folder;
//   Fixture() { setUp.end(); }
class UnguardedSetUp {
 public:
  explicit UnguardedSetUp(const char* name) : scope_(name) {}
  void end() { scope_.end(); }

 private:
  // No std::optional: GCC's -O3 then warns of a restored pointer that it
  // believes may be uninitialized.
  UnguardedScope scope_;
};

// Runs `work` in a scope of that name and hands back its answer.
template <typename Work>
decltype(auto) unguarded(const char* name, Work&& work) {
  UnguardedScope scope(name);
  return std::forward<Work>(work)();
}

}  // namespace quarvel::testing
