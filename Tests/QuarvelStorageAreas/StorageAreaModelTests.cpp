/*
 * Checks the storage-area value types without touching the disk: the text forms of two enums, the
 * byte total a report derives from its rows and locations, and the budgets that options derive
 * from their raw fields. Small builders supply rows and locations for a table of reports. The
 * options test reuses one object, so the defaults have to be checked before its loops overwrite
 * the fields.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "QuarvelStorageAreas/StorageAreaOptions.h"
#include "QuarvelStorageAreas/StorageAreaReport.h"

namespace quarvel {
namespace {

TEST(StorageAreaKind, RawValuesRoundTripAndAreCaseSensitive) {
  for (auto kind : {StorageAreaKind::temporary, StorageAreaKind::browsers, StorageAreaKind::trash,
                    StorageAreaKind::python, StorageAreaKind::java}) {
    EXPECT_EQ(storageAreaKindFromString(toString(kind)), kind);
  }
  // Parsing neither folds case nor trims: "trash " with its trailing space matches no kind, and
  // the result is then empty rather than some default kind.
  for (const char* text : {"Trash", "JAVA", "", "trash ", "cache"}) {
    EXPECT_FALSE(storageAreaKindFromString(text)) << text;
  }
}

TEST(StorageReadState, RawValuesRoundTripAndAreCaseSensitive) {
  for (auto state :
       {StorageReadState::complete, StorageReadState::partial, StorageReadState::unavailable,
        StorageReadState::missing, StorageReadState::cancelled, StorageReadState::notRead}) {
    EXPECT_EQ(storageReadStateFromString(toString(state)), state);
  }
  // The round trip alone would still pass if both conversions changed together, so this pins one
  // actual spelling.
  EXPECT_EQ(toString(StorageReadState::notRead), "notRead");
  for (const char* text : {"notread", "Complete", "", "done"}) {
    EXPECT_FALSE(storageReadStateFromString(text)) << text;
  }
}

StorageAreaRow measuredRow(std::string path, std::int64_t bytes, std::int64_t contribution) {
  return {path, path, "User Trash", path, bytes, contribution, "1:2", StorageReadState::complete,
          1,    false};
}

StorageAreaLocation location(StorageReadState state) {
  return {"/h/.Trash", "User Trash", state};
}

TEST(StorageAreaReport, ObservedBytesSumsContributionsAndKnowsWhenNothingWasMeasured) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  // Absent bytes and an absent contribution differ from a measured zero: such a row adds nothing
  // and does not by itself make the total known.
  StorageAreaRow unmeasured{"/h/x",
                            "x",
                            "User Trash",
                            "/h/x",
                            std::nullopt,
                            std::nullopt,
                            std::nullopt,
                            StorageReadState::unavailable,
                            0,
                            false};
  struct Case {
    const char* name;
    std::vector<StorageAreaRow> rows;
    std::vector<StorageAreaLocation> locations;
    std::optional<std::int64_t> expected;
  };
  // A total exists once a row has a contribution or a location was read completely, which gives 0
  // when it has no rows. In the mixed case 100 + 0 is 100, not the 140 that the bytes would give.
  // max + 1 yields no total instead of wrapping, while max - 1 + 1 still fits.
  const Case cases[] = {
      {"complete empty location", {}, {location(StorageReadState::complete)}, 0},
      {"missing location", {}, {location(StorageReadState::missing)}, std::nullopt},
      {"only notRead and missing",
       {},
       {location(StorageReadState::notRead), location(StorageReadState::missing)},
       std::nullopt},
      {"unmeasured row only", {unmeasured}, {location(StorageReadState::partial)}, std::nullopt},
      {"contributions, not bytes",
       {measuredRow("/a", 100, 100), measuredRow("/b", 40, 0), unmeasured},
       {location(StorageReadState::partial)},
       100},
      {"overflow", {measuredRow("/a", max, max), measuredRow("/b", 1, 1)}, {}, std::nullopt},
      {"exactly the maximum",
       {measuredRow("/a", max - 1, max - 1), measuredRow("/b", 1, 1)},
       {},
       max},
  };
  for (const auto& c : cases) {
    StorageAreaReport report;
    report.rows = c.rows;
    report.locations = c.locations;
    EXPECT_EQ(report.observedBytes(), c.expected) << c.name;
  }
}

TEST(StorageAreaOptions, DefaultsAndClampedBudgetsLeaveTheFieldsAlone) {
  StorageAreaOptions options("/home/a", "/tmp/t");
  EXPECT_EQ(options.home, "/home/a");
  EXPECT_EQ(options.temporaryRoot, "/tmp/t");
  EXPECT_FALSE(options.temporaryCleanupOnly);
  EXPECT_FALSE(options.cleanupCandidatesOnly);
  EXPECT_EQ(options.maxEntries, 80'000);
  EXPECT_EQ(options.maxRows, 250);
  EXPECT_EQ(options.maxProfiles, 64);
  EXPECT_EQ(options.seconds, 10.0);
  EXPECT_TRUE(options.runningBundleIDs.empty());
  EXPECT_EQ(options.entryBudget(), 80'000);
  EXPECT_EQ(options.secondsBudget(), 10.0);

  struct Case {
    std::int64_t value;
    std::int64_t entries, rows, profiles;
  };
  const Case cases[] = {
      {-5, 1, 1, 1},
      {0, 1, 1, 1},
      {1, 1, 1, 1},
      {500, 500, 500, 128},
      {10'000, 10'000, 500, 128},
      {1'000'000, 250'000, 500, 128},
  };
  for (const auto& c : cases) {
    // Limits apply on reading: 1 to 250,000 entries, 1 to 500 rows and 1 to 128 profiles. So
    // 10,000 passes as entries but is cut to 500 and 128 for the other two.
    options.maxEntries = options.maxRows = options.maxProfiles = c.value;
    EXPECT_EQ(options.entryBudget(), c.entries) << c.value;
    EXPECT_EQ(options.rowBudget(), c.rows) << c.value;
    EXPECT_EQ(options.profileBudget(), c.profiles) << c.value;
    // The raw field must keep what was assigned, even -5; clamping belongs to the budget readers.
    EXPECT_EQ(options.maxRows, c.value);
  }

  // The range is 0.01 to 30 seconds. NaN compares false with every bound, so a plain range check
  // can let it through; it has to land on the lower bound.
  const std::pair<double, double> seconds[] = {{0, 0.01},
                                               {-3, 0.01},
                                               {std::nan(""), 0.01},
                                               {0.5, 0.5},
                                               {45, 30},
                                               {30, 30},
                                               {-std::numeric_limits<double>::infinity(), 0.01},
                                               {std::numeric_limits<double>::infinity(), 30}};
  for (auto [given, read] : seconds) {
    options.seconds = given;
    EXPECT_EQ(options.secondsBudget(), read) << given;
  }
}

}  // namespace
}  // namespace quarvel
