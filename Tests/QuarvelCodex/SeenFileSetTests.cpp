/*
 * Checks that SeenFileSet answers true the first time a device and inode pair is inserted and
 * false on each repeat. The answer must survive growth, reserving and extreme key values.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "QuarvelCodex/SeenFileSet.h"

namespace quarvel {
namespace {

// Runs, strides that share their low bits, and huge numbers, through several
// growths of the table: each pair is new once and only once.
TEST(SeenFileSet, RecordsEachPairOnceAcrossGrowth) {
  // The last row starts 200,000 below the largest 64-bit value and adds at most 19,999, so it
  // stays near the top without wrapping round to small numbers.
  const struct {
    const char* name;
    std::uint64_t first;
    std::uint64_t stride;
  } patterns[] = {
      {"a run", 1'000, 1},
      {"a stride of 256", 7, 256},
      {"a stride of 2^20", 3, std::uint64_t{1} << 20},
      {"near the top", ~std::uint64_t{0} - 200'000, 1},
  };
  for (const auto& pattern : patterns) {
    SeenFileSet seen;
    for (int i = 0; i < 20'000; ++i) {
      ASSERT_TRUE(seen.insert(42, pattern.first + i * pattern.stride)) << pattern.name << " " << i;
    }
    // A separate pass, so pairs stored early are looked up again after all the growth is over.
    for (int i = 0; i < 20'000; ++i) {
      ASSERT_FALSE(seen.insert(42, pattern.first + i * pattern.stride)) << pattern.name << " " << i;
    }
  }
}

TEST(SeenFileSet, ReservingKeepsWhatIsRecorded) {
  SeenFileSet seen;
  for (std::uint64_t inode = 1; inode <= 3'000; ++inode) ASSERT_TRUE(seen.insert(7, inode));
  seen.reserve(1'000'000);
  for (std::uint64_t inode = 1; inode <= 3'000; ++inode) ASSERT_FALSE(seen.insert(7, inode));
  seen.reserve(10);  // never shrinks
  EXPECT_FALSE(seen.insert(7, 1'500));
  // The first inode not yet inserted, which shows that the set still takes new pairs after
  // reserving.
  EXPECT_TRUE(seen.insert(7, 3'001));
}

TEST(SeenFileSet, KeysOnDeviceAndInodeTogether) {
  SeenFileSet seen;
  // Zero is an ordinary inode here, so the table cannot treat it alone as the mark of an empty
  // slot.
  EXPECT_TRUE(seen.insert(1, 0));
  EXPECT_FALSE(seen.insert(1, 0));
  EXPECT_TRUE(seen.insert(2, 0));
  EXPECT_TRUE(seen.insert(2, 5));
  EXPECT_TRUE(seen.insert(1, 5));
  EXPECT_FALSE(seen.insert(2, 5));
  EXPECT_FALSE(seen.insert(1, 5));
  EXPECT_TRUE(seen.insert(~std::uint64_t{0}, 5));
  EXPECT_FALSE(seen.insert(~std::uint64_t{0}, 5));
}

}  // namespace
}  // namespace quarvel
