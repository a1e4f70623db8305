/*
 * Registers six commands that check their words, build an engine for this process's home and
 * environment, run one reading and print the result. Each call makes its own engine, so nothing
 * carries over between readings. analyze adds a step: it keeps the analysis result just long
 * enough to serve a single page of it.
 */
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProbeArguments.h"
#include "ProbeCommand.h"
#include "ProbeOutput.h"
#include "QuarvelEngine/LocalDiagnosticEngine.h"
#include "QuarvelSystem/PlatformLocations.h"

// The engine's readings over this machine, each printing the JSON the engine
// returns.
namespace quarvel::probe::engine_readings {

using quarvel::DiagnosticCancellation;
using quarvel::LocalDiagnosticEngine;

LocalDiagnosticEngine engine() {
  auto environment = quarvel::processEnvironment();
  // The home folder is looked up before the environment is moved into the engine. If none is
  // found, the engine gets an empty string.
  auto home = quarvel::processHomeFolder(environment);
  return LocalDiagnosticEngine({home.value_or(""), std::move(environment)});
}

using quarvel::probe::printLine;

int wrongArguments(const char* usage) {
  return quarvel::probe::printUsageLine(std::string("usage: quarvel-probe ") + usage);
}

int storage(const std::vector<std::string>& arguments) {
  if (!arguments.empty()) return wrongArguments("storage");
  return printLine(engine().storage().toJSON());
}

int memory(const std::vector<std::string>& arguments) {
  if (!arguments.empty()) return wrongArguments("memory");
  return printLine(engine().memory().toJSON());
}

int processes(const std::vector<std::string>& arguments) {
  if (!arguments.empty()) return wrongArguments("processes");
  // Nothing here cancels this token; it exists because the call takes one, and it must outlive
  // that call.
  DiagnosticCancellation cancellation;
  return printLine(engine().processes(cancellation, true).toJSON());
}

int files(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1) return wrongArguments("files <folder>");
  return printLine(
      engine().scan(arguments[0], std::make_shared<DiagnosticCancellation>()).toJSON());
}

int discover(const std::vector<std::string>& arguments) {
  if (!arguments.empty()) return wrongArguments("discover");
  return printLine(engine().discover(std::make_shared<DiagnosticCancellation>()).toJSON());
}

// One tranche of the default limits, then one page of what it retained.
int analyze(const std::vector<std::string>& arguments) {
  constexpr const char* usage = "analyze <folder> [page] [size]";
  if (arguments.empty() || arguments.size() > 3) return wrongArguments(usage);
  // The result is an optional: it holds 1 when the word is missing, and is empty when wholeNumber
  // refuses the word. That keeps a bad number apart from the default until the check below.
  const auto page = arguments.size() > 1 ? quarvel::probe::wholeNumber(arguments[1]) : 1;
  const auto size = arguments.size() > 2 ? quarvel::probe::wholeNumber(arguments[2])
                                         : quarvel::AnalysisPage::largestSize;
  if (!page || !size) return wrongArguments(usage);

  auto result = engine().analyze(arguments[0], quarvel::LargeFolderOptions(false),
                                 std::make_shared<DiagnosticCancellation>(), nullptr);
  if (!result) {
    // One error code is worded as a problem with the path itself; the others share the second
    // message.
    return quarvel::probe::printReaderFailure(
        result.error(), result.error() == quarvel::ReaderError::fileReadInvalidFileName
                            ? "the folder is not a plain absolute path"
                            : "the folder is refused or not readable");
  }
  // The ranges of both numbers are not checked here. page gives no value for a request it does not
  // serve, and that becomes the usage line below.
  const auto served = result->page(*page, *size);
  if (!served) {
    return quarvel::probe::printUsageLine("no such page (sizes 1 to 200, pages from 1)");
  }
  return printLine(served->toJSON());
}

// A lambda called on the spot lets the initializer of one constant make all the registrations.
const bool registered = [] {
  registerCommand("storage", {"", storage});
  registerCommand("memory", {"", memory});
  registerCommand("processes", {"", processes});
  registerCommand("files", {"<folder>", files});
  registerCommand("discover", {"", discover});
  registerCommand("analyze", {"<folder> [page] [size]", analyze});
  return true;
}();

}  // namespace quarvel::probe::engine_readings
