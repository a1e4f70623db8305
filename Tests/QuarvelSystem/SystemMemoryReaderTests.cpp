/*
 * Checks how memory figures are read from a fake proc tree: swap in use from meminfo, pressure
 * from pressure/memory, and installed memory from a function passed in. The three are independent
 * in one respect: a missing or malformed file leaves only its own field empty, while unusable
 * installed memory fails the whole read. A last test reads the real machine.
 */
#include <gtest/gtest.h>

#include <limits>

#include "QuarvelSystem/FakeProcTree.h"
#include "QuarvelSystem/SystemMemoryReader.h"

namespace quarvel {
namespace {

using testing::FakeProcTree;

const std::string meminfoHead = "MemTotal:       16303492 kB\nMemFree:         1200000 kB\n";
const std::string calmPressure =
    "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n"
    "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n";

// Builds the reader's surroundings from a tree and a fixed amount of memory. The lambda copies the
// number, so it stays valid after this function returns.
SystemMemoryReader::Environment fixture(const FakeProcTree& tree,
                                        std::uint64_t physical = 1 << 30) {
  return {tree.root(), [physical] { return std::optional<std::uint64_t>(physical); }};
}

TEST(SystemMemoryReader, ReadsSwapInUseFromMeminfo) {
  struct Case {
    const char* name;
    std::optional<std::string> meminfo;  // absent: no file
    std::optional<std::int64_t> swapUsed;
  };
  // Swap in use is total minus free, turned into bytes: 2097148 - 2097000 = 148 kB, or 151552
  // bytes. Zero is a real answer, while nothing means that it could not be told. The largest total
  // is 2^54 kB; times 1024 that is 2^64, which would wrap to zero in 64 bits.
  const Case cases[] = {
      {"some swap in use",
       meminfoHead + "SwapTotal:       2097148 kB\nSwapFree:        2097000 kB\n", 148 * 1024},
      {"no swap in use is zero",
       meminfoHead + "SwapTotal:       2097148 kB\nSwapFree:        2097148 kB\n", 0},
      {"no swap configured is zero", meminfoHead + "SwapTotal:       0 kB\nSwapFree:        0 kB\n",
       0},
      {"free above total", meminfoHead + "SwapTotal:       10 kB\nSwapFree:        11 kB\n",
       std::nullopt},
      {"free missing", meminfoHead + "SwapTotal:       10 kB\n", std::nullopt},
      {"not a number", meminfoHead + "SwapTotal:       ten kB\nSwapFree:        0 kB\n",
       std::nullopt},
      {"another unit", meminfoHead + "SwapTotal:       10 MB\nSwapFree:        0 MB\n",
       std::nullopt},
      {"too large for bytes", meminfoHead + "SwapTotal: 18014398509481984 kB\nSwapFree: 0 kB\n",
       std::nullopt},
      {"no file", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tree for each case keeps a file from an earlier case from standing in for an absent
    // one.
    FakeProcTree tree;
    if (c.meminfo) tree.write("meminfo", *c.meminfo);
    tree.write("pressure/memory", calmPressure);
    auto snapshot = SystemMemoryReader(fixture(tree)).read();
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->swapUsedBytes, c.swapUsed);
    EXPECT_EQ(snapshot->physicalBytes, 1 << 30);
    EXPECT_EQ(snapshot->pressure, MemoryPressure::normal);
  }
}

TEST(SystemMemoryReader, MapsStallAveragesToPressureLevels) {
  // Only the two avg10 figures vary, since they alone decide the level.
  auto psi = [](const char* some, const char* full) {
    return std::string("some avg10=") + some +
           " avg60=0.00 avg300=0.00 total=1\nfull avg10=" + full +
           " avg60=0.00 avg300=0.00 total=1\n";
  };
  struct Case {
    std::optional<std::string> pressure;  // absent: no file (PSI turned off)
    std::optional<MemoryPressure> level;
  };
  // The limit is 10.00 and belongs to the higher level. The full figure is decisive: 45.12 with
  // 9.99 is elevated, but 10.00 with 10.00 is critical. Without a full line there is no level,
  // even with some at 50.00.
  const Case cases[] = {
      {calmPressure, MemoryPressure::normal},
      {psi("9.99", "9.99"), MemoryPressure::normal},
      {psi("10.00", "0.00"), MemoryPressure::elevated},
      {psi("45.12", "9.99"), MemoryPressure::elevated},
      {psi("10.00", "10.00"), MemoryPressure::critical},
      {psi("80.00", "62.50"), MemoryPressure::critical},
      {std::string("some avg10=50.00 avg60=0.00 avg300=0.00 total=1\n"), std::nullopt},
      {psi("abc", "0.00"), std::nullopt},
      {psi("-1.00", "0.00"), std::nullopt},
      {psi("", "0.00"), std::nullopt},
      {std::string(""), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pressure.value_or("<no file>"));
    FakeProcTree tree;
    tree.write("meminfo", meminfoHead + "SwapTotal: 4 kB\nSwapFree: 0 kB\n");
    if (c.pressure) tree.write("pressure/memory", *c.pressure);
    auto snapshot = SystemMemoryReader(fixture(tree)).read();
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->pressure, c.level);
    // Swap must come out as 4 kB whatever happens to the pressure file.
    EXPECT_EQ(snapshot->swapUsedBytes, 4096);
  }
}

TEST(SystemMemoryReader, FailsOnlyWhenInstalledMemoryIsOutOfRange) {
  FakeProcTree tree;
  auto unknown = fixture(tree);
  unknown.physicalMemory = [] { return std::optional<std::uint64_t>(); };
  EXPECT_EQ(SystemMemoryReader(unknown).read(), std::unexpected(ReaderError::coderInvalidValue));
  // This is 2^63, which fits the unsigned type but is one more than the signed byte count can
  // hold.
  const auto tooLarge = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
  EXPECT_EQ(SystemMemoryReader(fixture(tree, tooLarge)).read(),
            std::unexpected(ReaderError::coderInvalidValue));
  // Neither kernel file exists in this tree: the read still succeeds.
  EXPECT_EQ(SystemMemoryReader(fixture(tree, 4096)).read(),
            (MemorySnapshot{4096, std::nullopt, std::nullopt}));
}

TEST(SystemMemoryReader, ReadsThisMachine) {
  auto snapshot = SystemMemoryReader().read();
  ASSERT_TRUE(snapshot.has_value());
  // 64 << 20 is 67108864 bytes, a floor that only catches a wrong unit or an empty reading.
  // Pressure is not checked here, as the kernel may have it turned off.
  EXPECT_GT(snapshot->physicalBytes, 64 << 20);
  ASSERT_TRUE(snapshot->swapUsedBytes.has_value());
  EXPECT_GE(*snapshot->swapUsedBytes, 0);
}

}  // namespace
}  // namespace quarvel
