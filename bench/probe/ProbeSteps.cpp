/*
 * Stops a run at chosen steps. take turns each option into a stop and reach, called through the
 * hooks, counts the matching steps and then kills or waits. The hooks keep a pointer to the
 * ProbeSteps object, so it must outlive them.
 */
#include "ProbeSteps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include <nlohmann/json.hpp>

namespace quarvel::probe {
namespace {

// "STEP" or "STEP@N" with N at least 1.
std::optional<std::pair<std::string, std::size_t>> stepAndCount(const std::string& text) {
  const auto at = text.rfind('@');
  if (at == std::string::npos) {
    if (text.empty()) return std::nullopt;
    return std::pair{text, std::size_t{1}};
  }
  std::size_t count = 0;
  const char* first = text.data() + at + 1;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, count);
  // "staged@3" gives staged and 3; "staged@", "staged@0", "@3" and "staged@3x" are refused.
  if (at == 0 || error != std::errc() || end != last || first == last || count == 0) {
    return std::nullopt;
  }
  return std::pair{text.substr(0, at), count};
}

}  // namespace

std::expected<bool, std::string> ProbeSteps::take(const std::vector<std::string>& arguments,
                                                  std::size_t& index) {
  const std::string& option = arguments[index];
  const bool kill = option == "--kill-at";
  if (!kill && option != "--wait-at") return false;
  const std::size_t values = kill ? 1 : 2;
  if (index + values >= arguments.size()) {
    return std::unexpected(option + " needs " + (kill ? "STEP[@N]" : "STEP[@N] FILE"));
  }
  const auto parsed = stepAndCount(arguments[index + 1]);
  if (!parsed) return std::unexpected(option + ": the step is STEP or STEP@N with N from 1");
  Stop stop{parsed->first, parsed->second, std::nullopt, 0};
  if (!kill) stop.waitFile = arguments[index + 2];
  stops_.push_back(std::move(stop));
  index += values;
  return true;
}

void ProbeSteps::reach(std::string_view step) {
  for (Stop& stop : stops_) {
    // The count goes up only when the name matches, because || skips the second half otherwise.
    // With an occurrence of 2, the first match counts 1 and passes, the second fires, and later
    // ones pass again.
    if (stop.step != step || ++stop.seen != stop.occurrence) continue;
    if (!stop.waitFile) {
      // SIGKILL cannot be handled and ends the process without flushing, so buffered output would
      // be lost.
      std::fflush(stdout);
      ::raise(SIGKILL);
    }
    const std::string line = nlohmann::json{{"waiting", stop.step}}.dump() + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    struct stat status {};
    // Any stat failure counts as not there yet, so the wait has no time limit.
    while (::stat(stop.waitFile->c_str(), &status) != 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

}  // namespace quarvel::probe
