#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProbeCommand.h"
#include "QuarvelEngine/LocalDiagnosticEngine.h"
#include "QuarvelSystem/PlatformLocations.h"

// The engine's readings over this machine, each printing the JSON the engine
// returns.
namespace {

using quarvel::DiagnosticCancellation;
using quarvel::LocalDiagnosticEngine;

LocalDiagnosticEngine engine() {
  auto environment = quarvel::processEnvironment();
  auto home = quarvel::processHomeFolder(environment);
  return LocalDiagnosticEngine({home.value_or(""), std::move(environment)});
}

int print(const nlohmann::ordered_json& json) {
  std::printf("%s\n", json.dump(2).c_str());
  return 0;
}

int wrongArguments(const char* usage) {
  std::fprintf(stderr, "usage: quarvel-probe %s\n", usage);
  return 2;
}

int storage(const std::vector<std::string>& arguments) {
  if (!arguments.empty()) return wrongArguments("storage");
  return print(engine().storage().toJSON());
}

int memory(const std::vector<std::string>& arguments) {
  if (!arguments.empty()) return wrongArguments("memory");
  return print(engine().memory().toJSON());
}

int processes(const std::vector<std::string>& arguments) {
  if (!arguments.empty()) return wrongArguments("processes");
  DiagnosticCancellation cancellation;
  return print(engine().processes(cancellation, true).toJSON());
}

int files(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1) return wrongArguments("files <folder>");
  return print(engine().scan(arguments[0], std::make_shared<DiagnosticCancellation>()).toJSON());
}

int discover(const std::vector<std::string>& arguments) {
  if (!arguments.empty()) return wrongArguments("discover");
  return print(engine().discover(std::make_shared<DiagnosticCancellation>()).toJSON());
}

std::optional<std::int64_t> number(const std::string& text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// One tranche of the default limits, then one page of what it retained.
int analyze(const std::vector<std::string>& arguments) {
  constexpr const char* usage = "analyze <folder> [page] [size]";
  if (arguments.empty() || arguments.size() > 3) return wrongArguments(usage);
  const auto page = arguments.size() > 1 ? number(arguments[1]) : 1;
  const auto size =
      arguments.size() > 2 ? number(arguments[2]) : quarvel::AnalysisPage::largestSize;
  if (!page || !size) return wrongArguments(usage);

  auto result = engine().analyze(arguments[0], quarvel::LargeFolderOptions(false),
                                 std::make_shared<DiagnosticCancellation>(), nullptr);
  if (!result) {
    std::fprintf(stderr, "analyze: the folder cannot be explored (%s)\n",
                 result.error() == quarvel::ReaderError::fileReadInvalidFileName
                     ? "not a plain absolute path"
                     : "refused or not readable");
    return 1;
  }
  const auto served = result->page(*page, *size);
  if (!served) {
    std::fprintf(stderr, "analyze: no such page (sizes 1 to 200, pages from 1)\n");
    return 2;
  }
  return print(served->toJSON());
}

const bool registered = [] {
  namespace probe = quarvel::probe;
  probe::registerCommand("storage", {"", storage});
  probe::registerCommand("memory", {"", memory});
  probe::registerCommand("processes", {"", processes});
  probe::registerCommand("files", {"<folder>", files});
  probe::registerCommand("discover", {"", discover});
  probe::registerCommand("analyze", {"<folder> [page] [size]", analyze});
  return true;
}();

}  // namespace
