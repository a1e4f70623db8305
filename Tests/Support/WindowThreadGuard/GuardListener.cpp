// Arms the guard around every test of a program and turns each distinct
// violation into a failure of the running test.

#include <execinfo.h>
#include <gtest/gtest.h>


#include "Support/WindowThreadGuard.h"

namespace quarvel::testing {
namespace {

void failRunningTest(const GuardViolation& violation) {
  ADD_FAILURE_AT("window thread guard", 0) << violation.text();
}

class GuardListener final : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    armWindowThreadGuard(failRunningTest);
  }
  void OnTestEnd(const ::testing::TestInfo&) override { disarmWindowThreadGuard(); }
};

}  // namespace

void guardEveryTest() {
  // The stack walker loads its library on first use; not in a test.
  void* frames[2];
  ::backtrace(frames, 2);
  ::testing::UnitTest::GetInstance()->listeners().Append(new GuardListener);
}

}  // namespace quarvel::testing
