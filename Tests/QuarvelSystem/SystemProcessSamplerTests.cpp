/*
 * Builds small made-up process tables on disk and checks what a sample of them reports: which
 * processes are read, which are only counted as omitted, and when the sample is cut short.
 * samplerFixture points the sampler at such a table and at a clock run by the test, so that
 * budgets, cancellation and pauses fall at chosen points without real waiting. A table has to be
 * filled before sample() is called, because the sampler reads it then. The last two tests go
 * further: one passes three samples through ProcessDiagnostic, the other reads the real /proc.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "QuarvelCore/ProcessDiagnostic.h"
#include "QuarvelSystem/FakeProcTree.h"
#include "QuarvelSystem/SystemProcessSampler.h"

namespace quarvel {
namespace {

using testing::FakeProcTree;

// With 100 ticks a second one tick is 10 ms, so the expected figures below can be worked out by
// hand whatever the machine's own tick rate and page size are.
constexpr long ticks = 100;
constexpr long page = 4096;

// A clock that reads the given number of seconds.
MonotonicClock secondsClock(std::function<double()> seconds) {
  // The cast is needed because the steady clock counts in whole units, and a duration held as a
  // double does not convert to that by itself.
  return [seconds = std::move(seconds)] {
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(seconds())));
  };
}

// The default clock stands still at 0, so a test that does not pass its own can never run out of
// time. No sleep is set here; the test that takes several samples adds one.
SystemProcessSampler::Environment samplerFixture(
    const FakeProcTree& tree, std::function<double()> seconds = [] { return 0.0; }) {
  SystemProcessSampler::Environment environment;
  environment.procRoot = tree.root();
  environment.clock = secondsClock(std::move(seconds));
  environment.ticksPerSecond = ticks;
  environment.pageSize = page;
  return environment;
}

// Keeps the order of the snapshot, so comparing the result with a list checks the order of the ids
// as well as which ones are there.
std::vector<std::int32_t> pids(const ProcessSnapshot& snapshot) {
  std::vector<std::int32_t> result;
  for (const auto& o : snapshot.observations) result.push_back(o.pid);
  return result;
}

TEST(SystemProcessSampler, ReadsEachProcessFromItsStatLine) {
  // Each process named by its type: nested braces here make GCC 12 warn
  // of an uninitialised string when the table is destroyed.
  using Process = FakeProcTree::Process;
  // The identity is the start time since boot as seconds and microseconds, which tells apart two
  // processes that had the same pid.
  struct Case {
    Process process;
    std::string identity;
    double cpuNanoseconds;
    std::int64_t residentBytes;
    std::optional<std::string> shortName;
  };
  // The numbers after the name are user ticks, system ticks, start ticks and resident pages. For
  // pid 7, 150 + 50 = 200 ticks are 2 s, or 2e9 ns; a start at tick 542 is 5 s and 42 ticks, hence
  // "5:420000"; 3 pages are 3 * 4096 bytes.
  const Case cases[] = {
      {Process{7, "a) b (c", 150, 50, 542, 3}, "5:420000", 2e9, 3 * page, "a) b (c"},
      {Process{8, "x", 0, 0, 100, 0}, "1:0", 0, 0, "x"},
      {Process{9, "(sd-pam)", 1, 0, 7, 1}, "0:70000", 1e7, page, "(sd-pam)"},
      // A name that imitates the fields after it must not shift them.
      {Process{10, "x) R 1 1 1 0 0 0 0 0 0 0 777 7", 3, 4, 250, 5}, "2:500000", 7e7, 5 * page,
       "x) R 1 1 1 0 0 0 0 0 0 0 777 7"},
      {Process{11, "tab\there", 0, 0, 1, 0}, "0:10000", 0, 0, "tab\\u{9}here"},
      {Process{12, "bad\xff", 0, 0, 1, 0}, "0:10000", 0, 0, std::nullopt},
      {Process{13, "", 0, 0, 1, 0}, "0:10000", 0, 0, std::nullopt},
      {Process{14, "   ", 0, 0, 1, 0}, "0:10000", 0, 0, std::nullopt},
  };
  FakeProcTree tree;
  for (const auto& c : cases) tree.add(c.process);

  // Without names the short name is empty for each process, while all the other figures have to
  // stay the same.
  for (bool names : {true, false}) {
    DiagnosticCancellation token;
    SystemProcessSampler sampler(token, names, samplerFixture(tree));
    auto snapshot = sampler.sample();
    ASSERT_TRUE(snapshot.has_value());
    // A name that cannot be shown does not cost the process its place: pids 12, 13 and 14 are
    // still observed, only without a short name.
    EXPECT_EQ(snapshot->omittedCount, 0);
    EXPECT_FALSE(snapshot->truncated);
    EXPECT_FALSE(snapshot->cancelled);
    ASSERT_EQ(snapshot->observations.size(), std::size(cases));
    // Matching by index works because the cases are listed by rising pid, the order in which the
    // snapshot gives them.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const auto& c = cases[i];
      const auto& o = snapshot->observations[i];
      SCOPED_TRACE(c.process.name);
      EXPECT_EQ(o.pid, c.process.pid);
      EXPECT_EQ(o.identity, c.identity);
      EXPECT_DOUBLE_EQ(o.cpuNanoseconds, c.cpuNanoseconds);
      EXPECT_EQ(o.residentBytes, c.residentBytes);
      EXPECT_EQ(o.shortName, names ? c.shortName : std::nullopt);
    }
  }
}

TEST(SystemProcessSampler, OmitsProcessesItCannotParseOrThatVanished) {
  FakeProcTree tree;
  // One good process among the broken ones shows that a failure skips that process alone and does
  // not end the sample.
  tree.add({.pid = 50, .startTicks = 1});
  // Each row makes exactly one numbered entry, so the omitted count must equal the number of rows.
  // A row added here must use a pid of its own, or the two would count as one. In row 26 the bad
  // value is the last field, the resident pages.
  const std::pair<const char*, std::string> broken[] = {
      {"21/stat", ""},
      {"22/stat", "22 (never closed S 1 1 1 0 -1 0 0 0 0 0 1 1 0 0 20 0 1 0 1 1 1\n"},
      {"23/stat", "23 (short) S 1 2 3\n"},
      {"24/stat", "99 (other pid) S 1 1 1 0 -1 0 0 0 0 0 1 1 0 0 20 0 1 0 1 1 1\n"},
      {"25/stat", "25 (letters) S 1 1 1 0 -1 0 0 0 0 0 abc 1 0 0 20 0 1 0 1 1 1\n"},
      {"26/stat", "26 (negative) S 1 1 1 0 -1 0 0 0 0 0 1 1 0 0 20 0 1 0 1 1 -5\n"},
      {"27/stat", std::string(5000, '7')},  // no kernel writes such a line
      {"28/comm", "gone\n"},                // vanished: its stat is no longer there
      {"29/stat/x", ""},                    // stat that cannot be read as a file
  };
  for (const auto& [path, contents] : broken) tree.write(path, contents);
  // Entries that are not process ids are not processes at all.
  for (const char* name :
       {"self/stat", "sys/x", "0/stat", "012/stat", "-3/stat", "99999999999/stat", "4a/stat"}) {
    // These must not raise the omitted count either. They cover a word, a zero, a leading zero, a
    // sign, a number too large for a 32-bit pid and digits followed by a letter.
    tree.write(name, "");
  }

  DiagnosticCancellation token;
  auto snapshot = SystemProcessSampler(token, true, samplerFixture(tree)).sample();
  ASSERT_TRUE(snapshot.has_value());
  EXPECT_EQ(pids(*snapshot), std::vector<std::int32_t>{50});
  EXPECT_EQ(snapshot->omittedCount, static_cast<std::int64_t>(std::size(broken)));
  EXPECT_FALSE(snapshot->truncated);
}

TEST(SystemProcessSampler, OmitsProcessesOfOtherUsers) {
  FakeProcTree tree;
  tree.add({.pid = 5, .startTicks = 1});
  tree.add({.pid = 6, .startTicks = 1});
  // Only the process's folder changes hands, not the files in it, so it is the folder's owner that
  // decides. An ordinary user may not give files away, which makes the call fail and the test
  // skip.
  if (::chown((tree.root() / "6").c_str(), 65534, 65534) != 0) {
    GTEST_SKIP() << "giving a fixture process to uid 65534 needs root (CI runs as root)";
  }
  DiagnosticCancellation token;
  auto snapshot = SystemProcessSampler(token, true, samplerFixture(tree)).sample();
  ASSERT_TRUE(snapshot.has_value());
  EXPECT_EQ(pids(*snapshot), std::vector<std::int32_t>{5});
  // Another user's process is left out of the observations but still counted, so the report can
  // say that something was not seen.
  EXPECT_EQ(snapshot->omittedCount, 1);
}

TEST(SystemProcessSampler, KeepsTheLowestIdsUpToTheLimit) {
  // Only the listing matters here: bare entries (plain files, quick to make
  // and remove) are listed processes whose stat cannot be read, so they count
  // as omitted; a few real ones show which ids were kept.
  FakeProcTree tree;
  // Creating the highest id first keeps the order of creation from matching the order of the ids,
  // so a sampler that took entries as they came would be more likely to fail.
  auto grow = [&](std::int32_t from, std::int32_t to) {
    for (std::int32_t pid = to; pid >= from; --pid) {  // highest first
      if (pid <= 2 || pid >= 4095) {
        tree.add({.pid = pid, .startTicks = 1});
      } else {
        tree.write(std::to_string(pid), "");
      }
    }
  };
  struct Case {
    std::int32_t processes;
    bool truncated;
    std::vector<std::int32_t> observed;
  };
  // Ids 3 to 4094 are bare, which makes 4092 omitted. With 4095 processes, 3 observed + 4092 give
  // 4095. With 4100, ids 4097 to 4100 are real but beyond the limit: 4 observed + 4092 give 4096,
  // and the last four appear in neither figure.
  const Case cases[] = {
      {4095, false, {1, 2, 4095}},
      {4096, true, {1, 2, 4095, 4096}},  // a full list may have left some out
      {4100, true, {1, 2, 4095, 4096}},
  };
  // The one tree grows from case to case, so the cases must stay in rising order; the second adds
  // a single entry and the third adds four.
  std::int32_t created = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.processes);
    grow(created + 1, c.processes);
    created = c.processes;
    DiagnosticCancellation token;
    auto snapshot = SystemProcessSampler(token, false, samplerFixture(tree)).sample();
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(pids(*snapshot), c.observed);
    EXPECT_EQ(snapshot->truncated, c.truncated);
    EXPECT_EQ(static_cast<std::int64_t>(snapshot->observations.size()) + snapshot->omittedCount,
              std::min(c.processes, 4096));
  }
}

TEST(SystemProcessSampler, StopsWhenTheTimeBudgetRunsOut) {
  FakeProcTree tree;
  tree.write("1/comm", "");  // unreadable, counted before the budget runs out
  for (std::int32_t pid = 2; pid <= 100; ++pid) tree.add({.pid = pid, .startTicks = 1});

  struct Case {
    const char* name;
    double late;      // clock after the switch, seconds after the start
    int switchAfter;  // clock readings before the switch
  };
  // The budget is 3 seconds and reaching it exactly is still allowed. With one reading before the
  // switch, the first reading sets the start and all later ones are already late.
  const Case cases[] = {
      {"exactly at the budget", 3.0, 1},
      {"just past it before the first process", 3.001, 1},
      {"past it part-way", 10.0, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int readings = 0;
    // The first switchAfter readings give 50 and the later ones 50 + late. Starting at 50 rather
    // than 0 shows that the budget runs from the start of the sample, not from the clock's zero.
    auto clock = [&] { return 50.0 + (readings++ < c.switchAfter ? 0.0 : c.late); };
    DiagnosticCancellation token;
    auto snapshot = SystemProcessSampler(token, false, samplerFixture(tree, clock)).sample();
    ASSERT_TRUE(snapshot.has_value());
    const auto observed = static_cast<std::int64_t>(snapshot->observations.size());
    // Processes not reached in time are counted as omitted, so the two figures add up to 100 in
    // every case, pid 1 included.
    EXPECT_EQ(observed + snapshot->omittedCount, 100);
    if (c.late <= 3.0) {
      EXPECT_EQ(observed, 99);
      EXPECT_FALSE(snapshot->truncated);
    } else {
      EXPECT_TRUE(snapshot->truncated);
      if (c.switchAfter == 1) {
        EXPECT_EQ(observed, 0);
      } else {
        // How many readings one process takes is left open, so only the bounds are checked. Pid 1
        // is unreadable and reading begins at 2: if 10 were observed, they would be 2 to 11, and
        // the last pid is the count plus one.
        EXPECT_GT(observed, 0);
        EXPECT_LT(observed, 99);
        // The lowest ids are read first.
        EXPECT_EQ(snapshot->observations.back().pid, observed + 1);
      }
    }
  }
}

TEST(SystemProcessSampler, CancellationStopsTheSampleWithoutCountingTheRest) {
  FakeProcTree tree;
  for (std::int32_t pid = 1; pid <= 20; ++pid) tree.add({.pid = pid, .startTicks = 1});

  DiagnosticCancellation before;
  // A token cancelled beforehand gives an empty snapshot marked as cancelled, not an error and not
  // a truncated one.
  before.cancel();
  auto empty = SystemProcessSampler(before, true, samplerFixture(tree)).sample();
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, (ProcessSnapshot{{}, 0, false, true}));

  DiagnosticCancellation during;
  int readings = 0;
  auto clock = [&] {
    // The clock serves as a hook into the middle of the sample: its tenth reading cancels, so no
    // second thread or timing is needed.
    if (++readings == 10) during.cancel();
    return 0.0;
  };
  auto partial = SystemProcessSampler(during, true, samplerFixture(tree, clock)).sample();
  ASSERT_TRUE(partial.has_value());
  EXPECT_TRUE(partial->cancelled);
  EXPECT_GT(partial->observations.size(), 0u);
  EXPECT_LT(partial->observations.size(), 20u);
  // Unlike a spent time budget, cancellation does not count the processes that were not reached.
  EXPECT_EQ(partial->omittedCount, 0);
  EXPECT_FALSE(partial->truncated);
}

TEST(SystemProcessSampler, FailsWithoutAProcessTableOrTimeBase) {
  FakeProcTree empty;
  // The folder exists and has an entry, but none that is a process id. An empty table is reported
  // as the same error as a missing one, not as a sample of nothing.
  empty.write("self/stat", "");
  FakeProcTree one;
  one.add({.pid = 1});
  DiagnosticCancellation token;

  auto missing = samplerFixture(empty);
  missing.procRoot = empty.root() / "absent";
  EXPECT_EQ(SystemProcessSampler(token, true, missing).sample(),
            std::unexpected(ReaderError::fileReadNoPermission));
  EXPECT_EQ(SystemProcessSampler(token, true, samplerFixture(empty)).sample(),
            std::unexpected(ReaderError::fileReadNoPermission));
  auto noTimeBase = samplerFixture(one);
  // The table holds a valid process, so only the tick rate can cause this error; sysconf also
  // answers -1 when it has no value.
  noTimeBase.ticksPerSecond = -1;
  EXPECT_EQ(SystemProcessSampler(token, true, noTimeBase).sample(),
            std::unexpected(ReaderError::featureUnsupported));
}

// Three samples through the process reading, with the table changing during
// the pauses: a busy process, one that exits, one whose pid is reused and one
// that starts late.
TEST(SystemProcessSampler, FeedsTheProcessReadingAcrossChangingTables) {
  FakeProcTree tree;
  tree.add({.pid = 100, .name = "busy", .startTicks = 10, .residentPages = 1});
  tree.add({.pid = 200, .name = "exits", .startTicks = 20, .residentPages = 9});
  tree.add({.pid = 300, .name = "old", .startTicks = 30, .residentPages = 2});

  double now = 100;
  int pauses = 0;
  DiagnosticCancellation token;
  auto environment = samplerFixture(tree, [&] { return now; });
  // Called between samples, this moves the clock on by one second and changes the table, so each
  // change is seen by the next sample.
  environment.sleep = [&] {
    now += 1;
    ++pauses;
    // The tick counts are totals since the process began, so they grow with the pauses: 95 + 5 =
    // 100 more ticks per second of clock is 1 s of CPU in 1 s, or 100 %. The start tick must not
    // change, or this would look like a new process.
    tree.add({.pid = 100,
              .name = "busy",
              .userTicks = 95u * pauses,
              .systemTicks = 5u * pauses,
              .startTicks = 10,
              .residentPages = 1});
    if (pauses == 1) {
      // With 9 pages this process would lead the memory list, so its absence there shows that the
      // list comes from the last sample.
      tree.remove("200");
      tree.add({.pid = 400, .name = "late", .startTicks = 150, .residentPages = 3});
    }
    // The same pid with start tick 190 instead of 30 has another identity, so its figures must not
    // be joined to those of the old process.
    if (pauses == 2) tree.add({.pid = 300, .name = "new", .startTicks = 190, .residentPages = 4});
  };
  SystemProcessSampler sampler(token, true, environment);
  auto report = ProcessDiagnostic(sampler).run(token);

  EXPECT_EQ(pauses, 2);
  EXPECT_EQ(report.status, DiagnosticStatus::warning);
  EXPECT_EQ(report.sampleCount, 3);
  EXPECT_EQ(report.observedCount, 3);
  // A process that has exited is gone from the listing, which is not the same as a read that
  // failed.
  EXPECT_EQ(report.omittedReadCount, 0);
  ASSERT_EQ(report.topCPU.size(), 1u);
  EXPECT_EQ(report.topCPU[0].pid, 100);
  EXPECT_EQ(report.topCPU[0].intervalCPUPercent, (std::vector<double>{100.0, 100.0}));
  EXPECT_TRUE(report.topCPU[0].sustainedHighCPU);
  EXPECT_EQ(report.topCPU[0].shortName, "busy");
  std::vector<std::pair<std::int32_t, bool>> memory;  // pid, has a CPU figure
  for (const auto& u : report.topMemory) memory.emplace_back(u.pid, u.cpuPercent.has_value());
  // Sorted by resident pages: 4, 3, 1. Only pid 100 has the same identity in all three samples and
  // so gets a CPU figure; pid 400 was seen in just the last two.
  EXPECT_EQ(memory,
            (std::vector<std::pair<std::int32_t, bool>>{{300, false}, {400, false}, {100, true}}));
  EXPECT_EQ(report.topMemory[0].shortName, "new");
}

TEST(SystemProcessSampler, FindsItselfInTheRealProcessTable) {
  std::string comm;
  std::getline(std::ifstream("/proc/self/comm"), comm);
  DiagnosticCancellation token;
  SystemProcessSampler sampler(token, true);
  auto first = sampler.sample();
  auto second = sampler.sample();
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  // The pointer leads into the snapshot passed in, so it is valid only as long as that snapshot
  // is.
  auto self = [](const ProcessSnapshot& snapshot) -> const ProcessObservation* {
    for (const auto& o : snapshot.observations) {
      if (o.pid == ::getpid()) return &o;
    }
    return nullptr;
  };
  const auto* before = self(*first);
  const auto* after = self(*second);
  ASSERT_NE(before, nullptr);
  ASSERT_NE(after, nullptr);
  EXPECT_NE(before->identity.find(':'), std::string::npos);
  EXPECT_EQ(before->identity, after->identity);
  EXPECT_GT(before->residentBytes, 0);
  // Equality is allowed, as the two samples may fall within one tick.
  EXPECT_GE(after->cpuNanoseconds, before->cpuNanoseconds);
  EXPECT_GE(after->timestamp, before->timestamp);
  // Compared with comm rather than the program's file name, because the kernel cuts comm to 15
  // characters.
  EXPECT_EQ(before->shortName, comm);
}

}  // namespace
}  // namespace quarvel
