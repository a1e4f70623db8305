#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "QuarvelCore/ReaderRecords.h"

// How every subcommand answers: one JSON document per line on stdout,
// flushed, so that a script can read a review before the action starts.
// Bad arguments exit 2 with {"error":"usage"}, other failures exit 1 with
// {"error":CODE}.
namespace quarvel::probe {

// One line on stdout, flushed; returns `status`.
int printLine(const nlohmann::ordered_json& document, int status = 0);
int printUsageLine(std::string_view message);                          // 2
int printErrorLine(std::string_view error, std::string_view message);  // 1
// A reading that failed, its code named after the reader's error.
int printReaderFailure(ReaderError error, std::string_view message);  // 1

}  // namespace quarvel::probe
