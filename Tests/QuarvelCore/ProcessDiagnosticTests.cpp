/*
 * Pins how ProcessDiagnostic turns process snapshots into a ranked report, and how its run method
 * collects them. Most tests build the snapshots by hand and pass them straight to evaluate, so no
 * real process is read and no time is spent waiting. The run tests instead inject ScriptedSampler,
 * which replays queued results and lets a test cancel the token at a chosen moment. The last test
 * fixes the JSON of the diagnostic that offers no global ranking. Messages are compared as whole
 * strings, so a reworded text has to be changed here too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>

#include "QuarvelCore/GlobalProcessAvailabilityDiagnostic.h"
#include "QuarvelCore/ProcessDiagnostic.h"

namespace quarvel {
namespace {

// Expected when the samples are refused, or when one fails to be read without a cancellation.
const std::string M1 = "No fue posible completar la observación de procesos.";
// Expected when a cancelled run leaves nothing usable: no sample at all, more than three, or
// samples that contradict each other.
const std::string M2 = "Análisis cancelado por el usuario antes de obtener muestras.";
// Expected when cancellation comes after at least one usable sample; the partial readings then
// stay in the report.
const std::string M3 =
    "Análisis cancelado por el usuario. Se conservan las lecturas parciales; no equivalen a un "
    "diagnóstico completo.";
// Expected when three valid samples gave no process a CPU figure. The memory ranking can still be
// filled.
const std::string M4 =
    "No hay suficientes lecturas comparables de CPU; ranking de memoria parcial si está "
    "disponible.";
// Expected as soon as one process has a CPU figure; ok and warning reports share this text.
const std::string M5 =
    "Observación de procesos accesibles: CPU por núcleo y memoria residente. No determina la salud "
    "global del equipo; carga sostenida significa solo los dos intervalos medidos.";

// CPU counters here are in nanoseconds and timestamps in seconds, so a counter that grows by this
// much while the timestamp grows by 1 means 100 % of one core.
constexpr double second = 1e9;

// Takes the timestamp before the resident size, the reverse of the constructor, so that size and
// name can be left to their defaults.
ProcessObservation observation(std::int32_t pid, std::string identity, double cpu, double timestamp,
                               std::int64_t resident = 1000, std::string name = "proc") {
  return ProcessObservation(pid, std::move(identity), cpu, resident, timestamp, name);
}

// The defaults describe a complete sample: nothing omitted, not truncated, not cancelled.
ProcessSnapshot snapshot(std::vector<ProcessObservation> observations, std::int64_t omitted = 0,
                         bool truncated = false, bool cancelled = false) {
  return ProcessSnapshot{std::move(observations), omitted, truncated, cancelled};
}

// Three samples of processes that each use a steady share of one core, one
// second apart, so percentages are easy to read off.
std::vector<ProcessSnapshot> steadyLoad(const std::vector<std::pair<std::int32_t, double>>& loads) {
  std::vector<ProcessSnapshot> samples(3);
  for (int index = 0; index < 3; ++index) {
    for (auto [pid, percent] : loads) {
      // The counter is cumulative: a 60 % load gives 0, 0.6 and 1.2 seconds at timestamps 0, 1 and
      // 2. Resident size is 1000 plus the pid, so by default a higher pid ranks higher in memory.
      samples[index].observations.push_back(
          observation(pid, "1:0", index * percent / 100 * second, index, 1000 + pid));
    }
  }
  return samples;
}

// What one sample says about the single process under test.
struct Reading {
  std::optional<std::string> identity;  // absent: not in that sample
  double cpu = 0;
  double timestamp = 0;
};

// Three readings of one process and the usage expected from them. In the table an absent
// cpuPercent goes with an empty interval list, because one bad interval discards the other as
// well.
struct CPUCase {
  const char* name;
  Reading samples[3];
  std::optional<double> cpuPercent;
  std::vector<double> intervals;
  bool sustained;
};

// The overall figure is the counter growth from first to last sample divided by the elapsed time:
// 2 s of CPU over 3 s gives 66.7 %, not the 75 % mean of 50 and 100. Sustained load needs at least
// 80 % in both intervals, so 85 then 79.9 fails although it averages 82.45. A changed identity, a
// counter that falls or is negative, a clock that stands still, a NaN, a missing sample or an
// empty identity leaves the process without any CPU figure.
TEST(ProcessDiagnostic, ComputesCPUOnlyFromComparableIntervals) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const CPUCase cases[] = {
      {"busy in both intervals",
       {{"5:42", 0, 10}, {"5:42", 1 * second, 11}, {"5:42", 2 * second, 12}},
       100.0,
       {100.0, 100.0},
       true},
      {"time-weighted, not the mean",
       {{"5:42", 0, 0}, {"5:42", 1 * second, 2}, {"5:42", 2 * second, 3}},
       200.0 / 3,
       {50.0, 100.0},
       false},
      {"85 then 79.9 is not sustained",
       {{"1:0", 0, 0}, {"1:0", 0.85 * second, 1}, {"1:0", 1.649 * second, 2}},
       82.45,
       {85.0, 79.9},
       false},
      {"exactly 80 twice is sustained",
       {{"1:0", 0, 0}, {"1:0", 0.8 * second, 1}, {"1:0", 1.6 * second, 2}},
       80.0,
       {80.0, 80.0},
       true},
      {"several cores",
       {{"1:0", 0, 0}, {"1:0", 4 * second, 1}, {"1:0", 8 * second, 2}},
       400.0,
       {400.0, 400.0},
       true},
      {"pid reused by a new process",
       {{"1:0", 0, 0}, {"1:0", 1 * second, 1}, {"7:0", 1.5 * second, 2}},
       std::nullopt,
       {},
       false},
      {"counter went backwards",
       {{"1:0", 0, 0}, {"1:0", 2 * second, 1}, {"1:0", 1 * second, 2}},
       std::nullopt,
       {},
       false},
      {"negative counter",
       {{"1:0", -1, 0}, {"1:0", 2 * second, 1}, {"1:0", 3 * second, 2}},
       std::nullopt,
       {},
       false},
      {"clock did not advance",
       {{"1:0", 0, 1}, {"1:0", 1 * second, 1}, {"1:0", 2 * second, 2}},
       std::nullopt,
       {},
       false},
      {"not a number",
       {{"1:0", 0, 0}, {"1:0", nan, 1}, {"1:0", 2 * second, 2}},
       std::nullopt,
       {},
       false},
      {"missing from the first sample",
       {{std::nullopt, 0, 0}, {"1:0", 1 * second, 1}, {"1:0", 2 * second, 2}},
       std::nullopt,
       {},
       false},
      {"no identity",
       {{"", 0, 0}, {"", 1 * second, 1}, {"", 2 * second, 2}},
       std::nullopt,
       {},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ProcessSnapshot> samples(3);
    for (int index = 0; index < 3; ++index) {
      const auto& reading = c.samples[index];
      // An absent identity leaves the process out of the sample, while an empty one adds an entry
      // that cannot be matched between samples.
      if (reading.identity) {
        samples[index].observations.push_back(
            observation(42, *reading.identity, reading.cpu, reading.timestamp));
      }
    }
    auto report = ProcessDiagnostic::evaluate(samples, false);
    // The process is in the last sample of each case, so it is ranked by memory even where its CPU
    // cannot be compared.
    ASSERT_EQ(report.topMemory.size(), 1u);
    const auto& usage = report.topMemory[0];
    EXPECT_EQ(report.observedCount, 1);
    ASSERT_EQ(usage.cpuPercent.has_value(), c.cpuPercent.has_value());
    if (c.cpuPercent) {
      EXPECT_NEAR(*usage.cpuPercent, *c.cpuPercent, 1e-9);
    }
    // Must be an ASSERT, since the loop below indexes both lists by the expected length.
    ASSERT_EQ(usage.intervalCPUPercent.size(), c.intervals.size());
    for (std::size_t i = 0; i < c.intervals.size(); ++i) {
      EXPECT_NEAR(usage.intervalCPUPercent[i], c.intervals[i], 1e-9);
    }
    EXPECT_EQ(usage.sustainedHighCPU, c.sustained);
    // Without a CPU figure the process is left out of this ranking instead of being listed with
    // zero.
    EXPECT_EQ(report.topCPU.size(), c.cpuPercent ? 1u : 0u);
    // One comparable process is enough for a usable report. With none, the status is unavailable
    // even though the memory ranking holds an entry.
    if (c.cpuPercent) {
      EXPECT_EQ(report.message, M5);
      EXPECT_EQ(report.status, c.sustained ? DiagnosticStatus::warning : DiagnosticStatus::ok);
    } else {
      EXPECT_EQ(report.message, M4);
      EXPECT_EQ(report.status, DiagnosticStatus::unavailable);
    }
    // Only a known incarnation keeps its name.
    EXPECT_EQ(usage.shortName,
              c.samples[2].identity->empty() ? std::nullopt : std::optional<std::string>("proc"));
  }
}

// Seven processes compete for five places. By CPU the order is 60, 50, 30, 30 and 5 %, with pid 11
// ahead of 12 on the tie, and the loads of 2 and 1 % drop out.
TEST(ProcessDiagnostic, RanksFiveByCPUAndMemoryWithLowerPidFirstOnTies) {
  auto samples = steadyLoad({{10, 5}, {11, 30}, {12, 30}, {13, 60}, {14, 1}, {15, 2}, {16, 50}});
  // Equal resident sizes for 14 and 13, and one process no ranking may show.
  for (auto& sample : samples) {
    for (auto& o : sample.observations) {
      // Lowers pid 14 from 1014 to 1013 bytes, level with pid 13, so the memory ranking has a tie
      // to settle as well.
      if (o.pid == 14) o.residentBytes = 1013;
    }
    // Pid 0 would lead the memory ranking by far if it were admitted, which makes its absence
    // visible.
    sample.observations.push_back(observation(0, "0:0", 0, 0, 1 << 30));
    // A negative resident size rules an observation out.
    sample.observations.push_back(observation(99, "9:0", 0, 0, -1));
  }
  auto report = ProcessDiagnostic::evaluate(samples, false);
  std::vector<std::int32_t> cpuOrder, memoryOrder;
  for (const auto& u : report.topCPU) cpuOrder.push_back(u.pid);
  for (const auto& u : report.topMemory) memoryOrder.push_back(u.pid);
  EXPECT_EQ(cpuOrder, (std::vector<std::int32_t>{13, 16, 11, 12, 10}));
  EXPECT_EQ(memoryOrder, (std::vector<std::int32_t>{16, 15, 13, 14, 12}));
  // Pids 0 and 99 are not counted either, so this is the seven processes of the load list.
  EXPECT_EQ(report.observedCount, 7);
  EXPECT_EQ(report.status, DiagnosticStatus::ok);
}

// The warning looks at every measured process, not just the ranked ones. Judging by topCPU alone
// would miss pid 6, whose average of 80 % is sixth.
TEST(ProcessDiagnostic, WarnsOnSustainedLoadOutsideTheTopFive) {
  std::vector<ProcessSnapshot> samples(3);
  // Five bursts averaging 200 % (400 then 0) outrank a steady 80 %.
  for (std::int32_t pid = 1; pid <= 5; ++pid) {
    for (int index = 0; index < 3; ++index) {
      // The counter jumps to 4 s by the second sample and then stands still. The idle second
      // interval keeps these processes from counting as sustained, so the warning can come from
      // pid 6 alone.
      samples[index].observations.push_back(
          observation(pid, "1:0", (index == 0 ? 0 : 4) * second, index));
    }
  }
  for (int index = 0; index < 3; ++index) {
    samples[index].observations.push_back(observation(6, "1:0", index * 0.8 * second, index));
  }
  auto report = ProcessDiagnostic::evaluate(samples, false);
  ASSERT_EQ(report.topCPU.size(), 5u);
  for (const auto& u : report.topCPU) EXPECT_NE(u.pid, 6);
  EXPECT_EQ(report.status, DiagnosticStatus::warning);
}

// Omitted reads add up, 2 + 0 + 3 = 5, and a single truncated sample marks the whole report.
TEST(ProcessDiagnostic, SumsOmittedAndTruncationOverSamples) {
  auto samples = steadyLoad({{1, 10}});
  samples[0].omittedCount = 2;
  samples[2].omittedCount = 3;
  samples[1].truncated = true;
  auto report = ProcessDiagnostic::evaluate(samples, false);
  EXPECT_EQ(report.sampleCount, 3);
  EXPECT_EQ(report.omittedReadCount, 5);
  EXPECT_TRUE(report.truncated);
  // With no cancellation the flag stays absent; it is not set to false.
  EXPECT_FALSE(report.cancelled.has_value());
}

TEST(ProcessDiagnostic, RefusesIncompleteOrContradictorySamples) {
  auto duplicate = steadyLoad({{1, 10}});
  // A pid may occur once per sample. Even a repeat with the same identity makes the whole set
  // unusable, not just that process.
  duplicate[1].observations.push_back(observation(1, "1:0", 0, 5));
  auto negative = steadyLoad({{1, 10}});
  negative[0].omittedCount = -1;
  auto two = steadyLoad({{1, 10}});
  two.pop_back();
  auto four = steadyLoad({{1, 10}});
  four.push_back(four.back());

  struct Case {
    const char* name;
    std::vector<ProcessSnapshot> samples;
    bool cancelled;
    std::string message;
  };
  // Without cancellation exactly three samples are required. A cancelled set may be shorter, but
  // four samples or a contradiction are refused there too, with the cancellation message instead
  // of the failure one.
  const Case cases[] = {
      {"two samples", two, false, M1},
      {"four samples", four, false, M1},
      {"none", {}, false, M1},
      {"pid twice in one sample", duplicate, false, M1},
      {"negative omitted count", negative, false, M1},
      {"cancelled before any sample", {}, true, M2},
      {"cancelled with four samples", four, true, M2},
      {"cancelled and contradictory", duplicate, true, M2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto report = ProcessDiagnostic::evaluate(c.samples, c.cancelled);
    // A refused set gives a default report plus the message, so comparing whole reports also shows
    // that no count, ranking or partial figure leaks through.
    ProcessReport expected;
    expected.message = c.message;
    if (c.cancelled) expected.cancelled = true;
    EXPECT_EQ(report, expected);
  }
}

TEST(ProcessDiagnostic, CancelledReadingKeepsWhatItMeasured) {
  // Process 2 was seen only in the first sample, and the second sample says
  // it was cut short by cancellation even though the flag passed is false.
  std::vector<ProcessSnapshot> samples = {
      snapshot({observation(1, "1:0", 0, 0, 100), observation(2, "2:0", 0, 0, 900)}, 1),
      snapshot({observation(1, "1:0", 0.5 * second, 1, 300)}, 0, false, true),
  };
  auto report = ProcessDiagnostic::evaluate(samples, false);
  EXPECT_EQ(report.status, DiagnosticStatus::unavailable);
  EXPECT_EQ(report.message, M3);
  // The flag inside a snapshot is enough to mark the report as cancelled.
  EXPECT_EQ(report.cancelled, true);
  EXPECT_EQ(report.sampleCount, 2);
  EXPECT_EQ(report.omittedReadCount, 1);
  ASSERT_EQ(report.topMemory.size(), 2u);
  EXPECT_EQ(report.topMemory[0].pid, 2);
  // A process that has since gone keeps the size from the last sample that saw it.
  EXPECT_EQ(report.topMemory[0].residentBytes, 900);
  // One reading makes no interval, hence no CPU figure.
  EXPECT_FALSE(report.topMemory[0].cpuPercent);
  // Size comes from the latest sample, 300, not from the first one or the largest.
  EXPECT_EQ(report.topMemory[1].residentBytes, 300);
  ASSERT_EQ(report.topCPU.size(), 1u);
  // In a cancelled reading one interval is enough: 0.5 s of CPU over 1 s. The status stays
  // unavailable all the same.
  EXPECT_DOUBLE_EQ(*report.topCPU[0].cpuPercent, 50.0);
}

// Hands out prepared results; the test's actions run inside pause().
class ScriptedSampler : public ProcessSampling {
 public:
  std::deque<std::expected<ProcessSnapshot, ReaderError>> results;
  // Both hooks default to doing nothing, so a test sets just the one it needs.
  std::function<void(int)> onPause = [](int) {};
  std::function<void(int)> onSample = [](int) {};
  int samples = 0;
  int pauses = 0;

  std::expected<ProcessSnapshot, ReaderError> sample() override {
    // Runs before a result is picked and gets the zero-based call index, so a test can cancel
    // while a sample is being taken.
    onSample(samples);
    ++samples;
    // Running past the script is a read failure. The failure cases below rely on this by queuing
    // two results where run asks for three.
    if (results.empty()) return std::unexpected(ReaderError::fileReadNoPermission);
    auto result = results.front();
    results.pop_front();
    return result;
  }
  // The hook gets the index before the increment, so the first pause is 0.
  void pause() override { onPause(pauses++); }
};

TEST(ProcessDiagnostic, RunTakesThreeSamplesWithPausesBetween) {
  ScriptedSampler sampler;
  for (auto& s : steadyLoad({{1, 90}})) sampler.results.push_back(s);
  std::string order;
  sampler.onSample = [&](int) { order += 's'; };
  sampler.onPause = [&](int) { order += 'p'; };
  DiagnosticCancellation token;
  auto report = ProcessDiagnostic(sampler).run(token);
  // There is no pause after the last sample, which would only delay the report.
  EXPECT_EQ(order, "spsps");
  EXPECT_EQ(report.status, DiagnosticStatus::warning);
  EXPECT_EQ(report.sampleCount, 3);
}

TEST(ProcessDiagnostic, RunStopsOnCancellationAndFailure) {
  auto samples = steadyLoad({{1, 90}});

  {
    SCOPED_TRACE("cancelled before the first sample");
    ScriptedSampler sampler;
    DiagnosticCancellation token;
    token.cancel();
    auto report = ProcessDiagnostic(sampler).run(token);
    // The token is checked before the first read, so the sampler is never touched.
    EXPECT_EQ(sampler.samples, 0);
    EXPECT_EQ(report.message, M2);
    EXPECT_EQ(report.sampleCount, 0);
  }
  {
    SCOPED_TRACE("cancelled during the first pause");
    ScriptedSampler sampler;
    for (auto& s : samples) sampler.results.push_back(s);
    DiagnosticCancellation token;
    sampler.onPause = [&](int) { token.cancel(); };
    auto report = ProcessDiagnostic(sampler).run(token);
    // Cancelling inside the pause ends the run before a second sample is requested.
    EXPECT_EQ(sampler.samples, 1);
    EXPECT_EQ(report.message, M3);
    EXPECT_EQ(report.sampleCount, 1);
    EXPECT_EQ(report.topMemory.size(), 1u);
    // One sample can rank memory but has no interval for CPU.
    EXPECT_TRUE(report.topCPU.empty());
    EXPECT_EQ(report.cancelled, true);
  }
  {
    SCOPED_TRACE("a sample that says it was cancelled ends the run");
    ScriptedSampler sampler;
    sampler.results = {samples[0], samples[1], samples[2]};
    // The token is never cancelled here; the snapshot's own flag has to stop the run, leaving the
    // third result unused.
    sampler.results[1]->cancelled = true;
    DiagnosticCancellation token;
    auto report = ProcessDiagnostic(sampler).run(token);
    EXPECT_EQ(sampler.samples, 2);
    EXPECT_EQ(report.message, M3);
    EXPECT_EQ(report.sampleCount, 2);
  }
  {
    SCOPED_TRACE("a failing sample drops everything");
    ScriptedSampler sampler;
    // Two results are queued, so the third call fails with a permission error.
    sampler.results = {samples[0], samples[1]};
    DiagnosticCancellation token;
    auto report = ProcessDiagnostic(sampler).run(token);
    ProcessReport expected;
    expected.message = M1;
    // Two good samples are discarded along with the failure, since nothing was cancelled to
    // justify a partial report.
    EXPECT_EQ(report, expected);
  }
  {
    SCOPED_TRACE("a sample failing after cancellation keeps the earlier samples");
    ScriptedSampler sampler;
    sampler.results = {samples[0], samples[1]};
    DiagnosticCancellation token;
    sampler.onSample = [&](int index) {
      // Index 2 is the third call, which then fails on the empty queue. With the token already
      // cancelled, that error counts as the end of a cancelled run, not as a failed one.
      if (index == 2) token.cancel();
    };
    auto report = ProcessDiagnostic(sampler).run(token);
    EXPECT_EQ(report.message, M3);
    EXPECT_EQ(report.sampleCount, 2);
    ASSERT_EQ(report.topCPU.size(), 1u);
    EXPECT_NEAR(*report.topCPU[0].cpuPercent, 90.0, 1e-9);
  }
}

TEST(GlobalProcessAvailabilityDiagnostic, SaysSamplingIsNotOffered) {
  GlobalProcessAvailabilityDiagnostic diagnostic;
  EXPECT_EQ(diagnostic.id(), "processes.global-availability");
  // Comparing the dumped text fixes key order and wording. Both metrics are 0, which states that
  // ranking and sampling are off instead of leaving them out.
  EXPECT_EQ(
      diagnostic.run().toJSON().dump(),
      R"({"schemaVersion":1,"diagnosticID":"processes.global-availability","status":"unavailable",)"
      R"("metrics":{"globalRankingAvailable":0,"samplingEnabled":0},"message":"El análisis global )"
      R"(de procesos no está disponible en este canal. No se consultan otras apps ni se muestran )"
      R"(rankings vacíos como si el equipo estuviera sin carga. Para revisar CPU y memoria del )"
      R"(equipo, abre el monitor del sistema por tu cuenta. Quarvel no cierra procesos ni modifica )"
      R"(ajustes."})");
}

}  // namespace
}  // namespace quarvel
