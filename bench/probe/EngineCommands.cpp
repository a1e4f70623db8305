#include <cstdio>
#include <memory>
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

const bool registered = [] {
  namespace probe = quarvel::probe;
  probe::registerCommand("storage", {"", storage});
  probe::registerCommand("memory", {"", memory});
  probe::registerCommand("processes", {"", processes});
  probe::registerCommand("files", {"<folder>", files});
  probe::registerCommand("discover", {"", discover});
  return true;
}();

}  // namespace
