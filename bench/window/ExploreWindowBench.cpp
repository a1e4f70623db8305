// Times one exploration in the real window against the engine alone.
//
//   explore-window-bench [--rounds N] [--probe PATH] [--cores all|one|both] HOME
//
// HOME is a home folder whose Downloads holds the tree to explore
// (bench/explore-window.sh makes one). In every round, each in a fresh
// process: the engine driven as `quarvel-probe explore` drives it, the window
// started offscreen and driven through Files, Guided, Downloads, Scan folder
// and Continue at the automatic pause, and the probe itself when --probe is
// given. Once on all processors and once with every process pinned to one
// processor (set before the process starts any thread; the rounds take the
// processors in turn, all runs of a round on the same one). It prints, as
// medians: the times to the automatic pause and to the end against the
// engine's, the app's CPU against the engine's and the probe's, the main
// thread's share of it, and the exploration panel's rebuilds.
//
//   explore-window-bench --role engine|window HOME
//
// is one run of the engine or the window, its figures as one JSON line.

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BenchRuns.h"

namespace {

using nlohmann::json;
using namespace quarvel::bench;

struct Arguments {
  int rounds = 5;
  std::string probe;
  std::vector<bool> pinnings = {false, true};
  std::string role;
  std::string home;
};

int usage() {
  std::cerr << "usage: explore-window-bench [--rounds N] [--probe PATH] [--cores all|one|both] "
               "HOME\n       explore-window-bench --role engine|window HOME\n";
  return 2;
}

std::optional<Arguments> parse(int argc, char** argv) {
  Arguments arguments;
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    const bool valued = index + 1 < argc;
    if (argument == "--rounds" && valued) {
      arguments.rounds = std::max(1, std::atoi(argv[++index]));
    } else if (argument == "--probe" && valued) {
      arguments.probe = argv[++index];
    } else if (argument == "--role" && valued) {
      arguments.role = argv[++index];
    } else if (argument == "--cores" && valued) {
      const std::string cores = argv[++index];
      if (cores == "all") arguments.pinnings = {false};
      else if (cores == "one") arguments.pinnings = {true};
      else if (cores != "both") return std::nullopt;
    } else if (!argument.starts_with("--") && arguments.home.empty()) {
      arguments.home = argument;
    } else {
      return std::nullopt;
    }
  }
  if (arguments.home.empty() || !arguments.home.starts_with('/')) return std::nullopt;
  return arguments;
}

// One child process: its JSON answer (when it gives one), its wall time and
// the CPU time it used, all its threads together.
struct Child {
  json figures;
  double wall = 0;
  double cpu = 0;
};

struct Launch {
  std::vector<std::string> command;
  std::map<std::string, std::optional<std::string>> environment;  // none: unset
  std::optional<int> processor;
  bool answers = true;  // the child prints its figures on standard output
};

std::optional<Child> launch(const Launch& what) {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return std::nullopt;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    for (const auto& [name, value] : what.environment) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    // Before the program starts: every thread it makes inherits the pinning.
    if (what.processor) {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(*what.processor, &set);
      if (::sched_setaffinity(0, sizeof set, &set) != 0) ::_exit(126);
    }
    const int output = what.answers ? pipe[1] : ::open("/dev/null", O_WRONLY);
    ::dup2(output, STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& part : what.command) argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe[1]);
  std::string output;
  char buffer[4096];
  for (ssize_t read; (read = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) break;
    output.append(buffer, static_cast<std::size_t>(read));
  }
  ::close(pipe[0]);
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return std::nullopt;
  Child child;
  child.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  child.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << what.command.front() << " " << (what.command.size() > 2 ? what.command[2] : "")
              << " failed (status " << status << "): " << output << "\n";
    return std::nullopt;
  }
  if (what.answers) {
    child.figures = json::parse(output, nullptr, false);
    if (child.figures.is_discarded() || child.figures.contains("error")) {
      std::cerr << "a run failed: " << output << "\n";
      return std::nullopt;
    }
  }
  return child;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The figures of one kind of run, gathered over the rounds.
struct Series {
  std::map<std::string, std::vector<double>> values;
  void add(const std::string& name, double value) { values[name].push_back(value); }
  double median(const std::string& name) const {
    const auto found = values.find(name);
    return found == values.end() ? 0 : ::median(found->second);
  }
  std::string range(const std::string& name) const {
    const auto found = values.find(name);
    if (found == values.end() || found->second.empty()) return "";
    const auto [low, high] = std::minmax_element(found->second.begin(), found->second.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.2f–%.2f", *low, *high);
    return text;
  }
};

class Bench {
 public:
  Bench(Arguments arguments, std::string self)
      : arguments_(std::move(arguments)), self_(std::move(self)) {}

  int run() {
    const std::string folder = arguments_.home + "/Downloads";
    if (!std::filesystem::is_directory(folder)) {
      std::cerr << folder << " is not a folder\n";
      return 1;
    }
    std::cout << "Tree: " << folder << "\n";
    // Warm the caches and the fonts; these runs are not counted.
    const auto warm = engine(std::nullopt);
    if (!warm || !window(std::nullopt)) return 1;
    std::cout << "Entries visited: " << warm->figures.value("visited", 0) << "\n";
    for (const bool pinned : arguments_.pinnings) {
      if (!measure(pinned)) return 1;
    }
    return 0;
  }

 private:
  std::optional<Child> engine(std::optional<int> processor) {
    return launch({{self_, "--role", "engine", arguments_.home},
                   {{"HOME", arguments_.home}},
                   processor});
  }

  std::optional<Child> window(std::optional<int> processor) {
    // A fresh configuration for every window: nothing of an earlier run
    // (language, history, settings) carries over, and the person's own
    // session bus is never asked.
    char pattern[] = "/tmp/quarvel-window-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return std::nullopt;
    const std::string scratch = pattern;
    std::filesystem::create_directory(scratch + "/runtime");
    std::filesystem::permissions(scratch + "/runtime", std::filesystem::perms::owner_all);
    auto child = launch({{self_, "--role", "window", arguments_.home},
                         {{"HOME", arguments_.home},
                          {"XDG_CONFIG_HOME", scratch + "/config"},
                          {"XDG_DATA_HOME", scratch + "/data"},
                          {"XDG_CACHE_HOME", scratch + "/cache"},
                          {"XDG_STATE_HOME", scratch + "/state"},
                          {"XDG_RUNTIME_DIR", scratch + "/runtime"},
                          {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                          {"QT_QPA_PLATFORM", "offscreen"},
                          {"LANGUAGE", "en"}},
                         processor});
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    return child;
  }

  std::optional<Child> probe(std::optional<int> processor) {
    return launch({{arguments_.probe, "explore", arguments_.home + "/Downloads"},
                   {{"HOME", arguments_.home}},
                   processor,
                   false});
  }

  bool measure(bool pinned) {
    std::vector<int> processors;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ::sched_getaffinity(0, sizeof allowed, &allowed);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &allowed)) processors.push_back(cpu);
    }
    std::cout << "\n"
              << (pinned ? "Pinned to one processor" : "On all processors") << ", "
              << arguments_.rounds << " rounds; load average " << loadAverage() << "\n";
    Series engines, windows, probes, ratios;
    for (int round = 0; round < arguments_.rounds; ++round) {
      std::optional<int> processor;
      if (pinned) processor = processors[static_cast<std::size_t>(round) % processors.size()];
      // Which goes first turns with the rounds.
      std::optional<Child> engineRun, windowRun, probeRun;
      for (int turn = 0; turn < 3; ++turn) {
        switch ((turn + round) % 3) {
          case 0: engineRun = engine(processor); if (!engineRun) return false; break;
          case 1: windowRun = window(processor); if (!windowRun) return false; break;
          case 2:
            if (!arguments_.probe.empty() && !(probeRun = probe(processor))) return false;
            break;
        }
      }
      const json& e = engineRun->figures;
      const json& w = windowRun->figures;
      for (const char* name : {"pause", "end", "cpu", "cpuToPause"}) {
        engines.add(name, e.value(name, 0.0));
      }
      for (const char* name : {"pause", "end", "cpu", "cpuToPause", "mainCpu", "mainCpuToPause",
                               "rebuilds", "rebuildsToPause", "snapshots"}) {
        windows.add(name, w.value(name, 0.0));
      }
      ratios.add("pause", w.value("pause", 0.0) / e.value("pause", 1.0));
      ratios.add("end", w.value("end", 0.0) / e.value("end", 1.0));
      ratios.add("cpu", w.value("cpu", 0.0) / e.value("cpu", 1.0));
      ratios.add("mainShare", w.value("mainCpu", 0.0) / std::max(w.value("cpu", 0.0), 1e-9));
      ratios.add("mainBusy", w.value("mainCpu", 0.0) / std::max(w.value("end", 0.0), 1e-9));
      if (probeRun) {
        probes.add("wall", probeRun->wall);
        probes.add("cpu", probeRun->cpu);
        ratios.add("cpuProbe", w.value("cpu", 0.0) / probeRun->cpu);
      }
      std::printf("  round %d%s: engine %.3f / %.3f s, window %.3f / %.3f s (pause / end), "
                  "window CPU %.2f s (main %.2f s), %d rebuilds\n",
                  round + 1,
                  processor ? (" on processor " + std::to_string(*processor)).c_str() : "",
                  e.value("pause", 0.0), e.value("end", 0.0), w.value("pause", 0.0),
                  w.value("end", 0.0), w.value("cpu", 0.0), w.value("mainCpu", 0.0),
                  w.value("rebuilds", 0));
    }
    std::printf("\n  %-22s %10s %10s %10s %14s\n", "medians", "pause (s)", "end (s)", "CPU (s)",
                "main thread (s)");
    std::printf("  %-22s %10.3f %10.3f %10.3f %14s\n", "engine", engines.median("pause"),
                engines.median("end"), engines.median("cpu"), "");
    std::printf("  %-22s %10.3f %10.3f %10.3f %14.3f\n", "window", windows.median("pause"),
                windows.median("end"), windows.median("cpu"), windows.median("mainCpu"));
    if (!probes.values.empty()) {
      std::printf("  %-22s %10s %10.3f %10.3f %14s\n", "quarvel-probe explore", "",
                  probes.median("wall"), probes.median("cpu"), "");
    }
    std::printf("  window / engine: to the pause %.2f× (%s), to the end %.2f× (%s); goal at the "
                "pause ≤ %s×\n",
                ratios.median("pause"), ratios.range("pause").c_str(), ratios.median("end"),
                ratios.range("end").c_str(), pinned ? "1.15" : "1.05");
    std::printf("  the app's CPU: %.2f× the engine's (%s)", ratios.median("cpu"),
                ratios.range("cpu").c_str());
    if (!probes.values.empty()) {
      std::printf(", %.2f× the probe's (%s)", ratios.median("cpuProbe"),
                  ratios.range("cpuProbe").c_str());
    }
    std::printf("; goal ≤ 1.4×\n");
    std::printf("  the main thread: %.1f%% of the app's CPU (goal ≤ 10%%), busy %.1f%% of the "
                "walk\n",
                100 * ratios.median("mainShare"), 100 * ratios.median("mainBusy"));
    std::printf("  exploration panel rebuilds: %.0f to the pause, %.0f to the end; progress "
                "snapshots taken by the window: %.0f\n",
                windows.median("rebuildsToPause"), windows.median("rebuilds"),
                windows.median("snapshots"));
    return true;
  }

  static std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
  }

  Arguments arguments_;
  std::string self_;
};

}  // namespace

int main(int argc, char** argv) {
  const auto arguments = parse(argc, argv);
  if (!arguments) return usage();
  if (arguments->role == "engine") {
    std::cout << engineRun(arguments->home + "/Downloads").dump() << "\n";
    return 0;
  }
  if (arguments->role == "window") {
    std::cout << windowRun(argc, argv).dump() << "\n";
    return 0;
  }
  if (!arguments->role.empty()) return usage();
  std::error_code error;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return 1;
  return Bench(*arguments, self).run();
}
