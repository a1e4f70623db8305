/*
 * Prints the answers of the subcommands; the helpers for usage, errors and failed readings all go
 * through printLine and differ in document and exit status.
 */
#include "ProbeOutput.h"

#include <cstdio>
#include <string>

namespace quarvel::probe {

using nlohmann::ordered_json;

int printLine(const ordered_json& document, int status) {
  // Names and paths are bytes: one that is not UTF-8 is shown with
  // replacement characters rather than failing the whole document.
  const std::string text = document.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
  return status;
}

int printUsageLine(std::string_view message) {
  return printLine({{"error", "usage"}, {"message", std::string(message)}}, 2);
}

int printErrorLine(std::string_view error, std::string_view message) {
  return printLine({{"error", std::string(error)}, {"message", std::string(message)}}, 1);
}

int printReaderFailure(ReaderError error, std::string_view message) {
  // The start value covers an error value that matches none of the cases.
  const char* code = "unknown";
  switch (error) {
    case ReaderError::fileReadInvalidFileName: code = "invalidPath"; break;
    case ReaderError::fileReadNoPermission: code = "notPermitted"; break;
    case ReaderError::fileReadUnknown: code = "unknown"; break;
    case ReaderError::featureUnsupported: code = "unsupported"; break;
    case ReaderError::coderInvalidValue: code = "invalidValue"; break;
  }
  return printErrorLine(code, message);
}

}  // namespace quarvel::probe
