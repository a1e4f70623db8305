/*
 * Checks folder access through two injected callbacks, one that starts access and one that stops
 * it. read() asks the first callback, runs the operation whatever the answer, and calls the second
 * once if access was granted. Counters captured by the lambdas record what happened, so no real
 * grant is involved. A separate test compares the reported execution environment with the
 * architecture of the build.
 */
#include <gtest/gtest.h>

#include <expected>
#include <stdexcept>

#include "QuarvelSystem/MacExecutionEnvironment.h"
#include "QuarvelSystem/SecurityScopedFolderAccess.h"

namespace quarvel {
namespace {

TEST(MacExecutionEnvironment, IsTheBuildsNativeCaseWithoutTranslation) {
#if defined(__x86_64__)
  EXPECT_EQ(MacExecutionEnvironment::current(), MacExecutionEnvironment::nativeIntel);
#else
  EXPECT_NE(MacExecutionEnvironment::current(), MacExecutionEnvironment::rosetta);
#endif
}

TEST(SecurityScopedFolderAccess, StopsOnlyWhatItStarted) {
  struct Case {
    const char* name;
    bool granted;
    bool fails;
    int stops;
  };
  const Case cases[] = {
      {"refused, operation succeeds", false, false, 0},
      {"refused, operation fails", false, true, 0},
      {"granted, operation succeeds", true, false, 1},
      {"granted, operation fails", true, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int stops = 0;
    std::filesystem::path stopped;
    SecurityScopedFolderAccess access{[&](const auto&) { return c.granted; },
                                      [&](const auto& url) {
                                        ++stops;
                                        stopped = url;
                                      }};
    // Shows that a refused start does not keep the operation from running.
    bool ran = false;
    auto result = access.read("/chosen", [&]() -> std::expected<int, std::string> {
      ran = true;
      if (c.fails) return std::unexpected("denied");
      return 7;
    });
    EXPECT_TRUE(ran);
    // The first branch names the full type because std::unexpected and int have no common type for
    // the conditional.
    const std::expected<int, std::string> expected =
        c.fails ? std::expected<int, std::string>(std::unexpected("denied")) : 7;
    EXPECT_EQ(result, expected);
    EXPECT_EQ(stops, c.stops);
    if (c.stops) {
      EXPECT_EQ(stopped, "/chosen");
    }
  }
}

// The exception must reach the caller, and the stop must still run on the way out.
TEST(SecurityScopedFolderAccess, StopsWhenTheOperationThrows) {
  int stops = 0;
  SecurityScopedFolderAccess access{[](const auto&) { return true; },
                                    [&](const auto&) { ++stops; }};
  EXPECT_THROW(access.read("/chosen", []() -> int { throw std::runtime_error("walk failed"); }),
               std::runtime_error);
  EXPECT_EQ(stops, 1);
}

// Without callbacks, start() reports false, yet read() still runs the operation and passes on its
// result.
TEST(SecurityScopedFolderAccess, ProductionInstanceNeverStartsAccess) {
  SecurityScopedFolderAccess access;
  EXPECT_FALSE(access.start("/chosen"));
  EXPECT_EQ(access.read("/chosen", [] { return 3; }), 3);
}

}  // namespace
}  // namespace quarvel
