/*
 * Takes up to three spaced samples of the processes and ranks them by CPU and by resident memory.
 * run() gathers the snapshots and handles cancellation between steps; evaluate() checks them,
 * indexes each by pid, and has usageOf() compare neighbouring samples through
 * comparableInterval(). CPU figures need every neighbouring pair to be comparable, while memory
 * comes from one observation, so memory can be ranked when CPU cannot. The indexes point into the
 * snapshots, which must outlive them.
 */
#include "QuarvelCore/ProcessDiagnostic.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace quarvel {
namespace {

// Three samples bound two intervals, the number that the sustained-load test in usageOf() expects;
// change them together.
constexpr int samplesPerReading = 3;
constexpr double nanosecondsPerSecond = 1'000'000'000.0;
// Percent of one core, so a process busy on several cores can exceed 100.
constexpr double sustainedThreshold = 80.0;
constexpr std::size_t topLength = 5;

constexpr const char* messageIncomplete = "No fue posible completar la observación de procesos.";
constexpr const char* messageCancelledEarly =
    "Análisis cancelado por el usuario antes de obtener muestras.";
constexpr const char* messageCancelledPartial =
    "Análisis cancelado por el usuario. Se conservan las lecturas parciales; no equivalen a un "
    "diagnóstico completo.";
constexpr const char* messageNoComparableCPU =
    "No hay suficientes lecturas comparables de CPU; ranking de memoria parcial si está "
    "disponible.";
constexpr const char* messageObserved =
    "Observación de procesos accesibles: CPU por núcleo y memoria residente. No determina la "
    "salud global del equipo; carga sostenida significa solo los dos intervalos medidos.";

ProcessReport emptyReport(bool cancelled) {
  ProcessReport report;
  report.status = DiagnosticStatus::unavailable;
  report.message = cancelled ? messageCancelledEarly : messageIncomplete;
  if (cancelled) report.cancelled = true;
  return report;
}

using PidIndex = std::unordered_map<std::int32_t, const ProcessObservation*>;

// CPU seconds and elapsed seconds of one interval, when its two readings
// belong to the same incarnation and can be compared.
struct Interval {
  double cpuSeconds = 0;
  double elapsedSeconds = 0;
};

// Gives nothing unless both readings exist, share the given non-empty identity, hold finite
// numbers, and show time moving forward and CPU time not falling. The identity test keeps a reused
// pid from being measured against the process that had it before.
std::optional<Interval> comparableInterval(const ProcessObservation* earlier,
                                           const ProcessObservation* later,
                                           const std::string& identity) {
  if (earlier == nullptr || later == nullptr) return std::nullopt;
  if (identity.empty() || earlier->identity != identity || later->identity != identity) {
    return std::nullopt;
  }
  if (!std::isfinite(earlier->timestamp) || !std::isfinite(later->timestamp) ||
      !std::isfinite(earlier->cpuNanoseconds) || !std::isfinite(later->cpuNanoseconds)) {
    return std::nullopt;
  }
  if (earlier->cpuNanoseconds < 0 || later->cpuNanoseconds < earlier->cpuNanoseconds) {
    return std::nullopt;
  }
  if (!(later->timestamp > earlier->timestamp)) return std::nullopt;
  // CPU time rising by 1,500,000,000 ns over 2 s gives 1.5 / 2 * 100 = 75 percent.
  Interval interval{(later->cpuNanoseconds - earlier->cpuNanoseconds) / nanosecondsPerSecond,
                    later->timestamp - earlier->timestamp};
  // Finite inputs can still overflow in the division when the elapsed time is tiny.
  if (!std::isfinite(interval.cpuSeconds / interval.elapsedSeconds * 100)) return std::nullopt;
  return interval;
}

// Builds the figures of one process from its chosen observation and its entry in each sample. One
// interval that cannot be compared drops all CPU figures, since a partial average would not match
// those of other processes.
ProcessUsage usageOf(const ProcessObservation& latest, const std::vector<PidIndex>& indexes) {
  ProcessUsage usage;
  usage.pid = latest.pid;
  usage.residentBytes = latest.residentBytes;

  auto find = [&](const PidIndex& index) -> const ProcessObservation* {
    auto found = index.find(latest.pid);
    return found == index.end() ? nullptr : found->second;
  };
  std::vector<double> percentages;
  double cpuSeconds = 0;
  double elapsedSeconds = 0;
  // A single sample has no interval, so it gives memory figures only.
  bool comparable = indexes.size() > 1;
  for (std::size_t j = 0; comparable && j + 1 < indexes.size(); ++j) {
    auto interval = comparableInterval(find(indexes[j]), find(indexes[j + 1]), latest.identity);
    if (!interval) {
      comparable = false;
      break;
    }
    percentages.push_back(interval->cpuSeconds / interval->elapsedSeconds * 100);
    cpuSeconds += interval->cpuSeconds;
    elapsedSeconds += interval->elapsedSeconds;
  }
  // Time-weighted over all intervals, not the mean of the percentages.
  const double overall = cpuSeconds / elapsedSeconds * 100;
  // For 0.9 s of CPU over 1 s and then 0.2 s over 3 s, the result is 1.1 / 4 * 100 = 27.5 percent,
  // where the plain mean would be about 48.
  if (comparable && std::isfinite(overall)) {
    usage.cpuPercent = overall;
    usage.intervalCPUPercent = std::move(percentages);
  }
  // Both intervals must reach the threshold, 80 included. With fewer than three samples the list
  // is shorter than two and the flag stays false.
  usage.sustainedHighCPU = usage.intervalCPUPercent.size() == 2 &&
                           usage.intervalCPUPercent[0] >= sustainedThreshold &&
                           usage.intervalCPUPercent[1] >= sustainedThreshold;
  if (!latest.identity.empty()) usage.shortName = latest.shortName;
  return usage;
}

// Clamping to the maximum is right only for sums that overflow upwards; evaluate() ensures this by
// rejecting negative counts first.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return std::numeric_limits<std::int64_t>::max();
  return sum;
}

}  // namespace

ProcessReport ProcessDiagnostic::run(DiagnosticCancellation& cancellation) {
  std::vector<ProcessSnapshot> snapshots;
  for (int index = 0; index < samplesPerReading; ++index) {
    if (cancellation.isCancelled()) break;
    if (index > 0) {
      // The pause falls only between samples, and cancellation is checked again after it so that
      // no further sample is taken once the user has stopped.
      sampler_.pause();
      if (cancellation.isCancelled()) break;
    }
    auto snapshot = sampler_.sample();
    if (!snapshot) {
      // A sample that fails during cancellation does not discard the earlier ones; if there are
      // none, evaluate() returns the empty cancelled report.
      if (cancellation.isCancelled()) return evaluate(snapshots, true);
      return emptyReport(false);
    }
    // Read before the move. A snapshot cut short by cancellation is still kept, and its own flag
    // makes evaluate() treat the reading as cancelled.
    const bool stopped = snapshot->cancelled;
    snapshots.push_back(std::move(*snapshot));
    if (stopped) break;
  }
  return evaluate(snapshots, cancellation.isCancelled());
}

ProcessReport ProcessDiagnostic::evaluate(const std::vector<ProcessSnapshot>& snapshots,
                                          bool cancelled) {
  const bool anyCancelled =
      cancelled || std::ranges::any_of(snapshots, [](const auto& s) { return s.cancelled; });
  const std::size_t count = snapshots.size();
  // A cancelled reading may hold one to three samples; a completed one must hold exactly three.
  if (anyCancelled && (count < 1 || count > samplesPerReading)) return emptyReport(true);
  if (!anyCancelled && count != samplesPerReading) return emptyReport(false);

  std::vector<PidIndex> indexes;
  indexes.reserve(count);
  for (const auto& snapshot : snapshots) {
    if (snapshot.omittedCount < 0) return emptyReport(anyCancelled);
    PidIndex index;
    index.reserve(snapshot.observations.size());
    for (const auto& observation : snapshot.observations) {
      // A pid that appears twice in one sample makes the whole reading unusable, since it would be
      // unclear which entry to compare.
      if (!index.emplace(observation.pid, &observation).second) return emptyReport(anyCancelled);
    }
    indexes.push_back(std::move(index));
  }

  // Without cancellation every process of the last sample; with it, each
  // process as last seen, so a partial reading still ranks memory.
  std::vector<const ProcessObservation*> latest;
  if (!anyCancelled) {
    for (const auto& observation : snapshots.back().observations) latest.push_back(&observation);
  } else {
    std::unordered_set<std::int32_t> seen;
    // Walks from newest to oldest, so the first sighting of a pid is its latest and older ones are
    // skipped.
    for (auto snapshot = snapshots.rbegin(); snapshot != snapshots.rend(); ++snapshot) {
      for (const auto& observation : snapshot->observations) {
        if (seen.insert(observation.pid).second) latest.push_back(&observation);
      }
    }
  }

  std::vector<ProcessUsage> usages;
  usages.reserve(latest.size());
  for (const auto* observation : latest) {
    // Skipped entries do not count towards observedCount either.
    if (observation->pid <= 0 || observation->residentBytes < 0) continue;
    usages.push_back(usageOf(*observation, indexes));
  }

  ProcessReport report;
  report.sampleCount = static_cast<std::int64_t>(count);
  report.observedCount = static_cast<std::int64_t>(usages.size());
  for (const auto& snapshot : snapshots) {
    report.omittedReadCount = saturatingAdd(report.omittedReadCount, snapshot.omittedCount);
    report.truncated = report.truncated || snapshot.truncated;
  }

  for (const auto& usage : usages) {
    if (usage.cpuPercent) report.topCPU.push_back(usage);
  }
  // Each entry here has a finite percentage, which the ordering relies on; equal values fall back
  // to the pid, so the order is repeatable.
  std::ranges::sort(report.topCPU, [](const ProcessUsage& a, const ProcessUsage& b) {
    if (*a.cpuPercent != *b.cpuPercent) return *a.cpuPercent > *b.cpuPercent;
    return a.pid < b.pid;
  });
  if (report.topCPU.size() > topLength) report.topCPU.resize(topLength);

  // Copied, not moved, because the sustained-load check below still goes through all usages.
  report.topMemory = usages;
  std::ranges::sort(report.topMemory, [](const ProcessUsage& a, const ProcessUsage& b) {
    if (a.residentBytes != b.residentBytes) return a.residentBytes > b.residentBytes;
    return a.pid < b.pid;
  });
  if (report.topMemory.size() > topLength) report.topMemory.resize(topLength);

  // Cancellation outranks the figures: the rankings stay in the report, but its status is
  // unavailable.
  if (anyCancelled) {
    report.status = DiagnosticStatus::unavailable;
    report.message = messageCancelledPartial;
    report.cancelled = true;
  } else if (report.topCPU.empty()) {
    report.status = DiagnosticStatus::unavailable;
    report.message = messageNoComparableCPU;
  } else {
    // Looks at every usable process, not only the five listed, so a warning can come from one that
    // is not in topCPU.
    const bool sustained =
        std::ranges::any_of(usages, [](const auto& u) { return u.sustainedHighCPU; });
    report.status = sustained ? DiagnosticStatus::warning : DiagnosticStatus::ok;
    report.message = messageObserved;
  }
  return report;
}

}  // namespace quarvel
