#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelBackup/BackupError.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "QuarvelSystem/PrivateFolder.h"

namespace quarvel {

// Runs one command-line tool to its end under a deadline and an output cap,
// with none of the user's own configuration: its home and Docker
// configuration folder are an empty private folder made for the run. Blocks
// the calling thread; call it from a worker.
struct BoundedCommand {
  static constexpr std::string_view folderPrefix = "Quarvel-Command-";
  static constexpr std::chrono::milliseconds grace{50};

  // `binary` is an absolute path from ToolExecutables. `environment` holds
  // extra entries; PATH, LANG, HOME and DOCKER_CONFIG are fixed and win over
  // them. Standard error is discarded. With an `output` descriptor the result
  // is empty and only the deadline stops the tool.
  //
  // `io`: stopped at the deadline, stopped because its output passed `limit`
  // while it ran, ended with a status other than 0, or could not be started
  // (no private folder, no such executable). `unsupported`: a negative limit
  // (nothing is started), or output longer than `limit` after a clean exit.
  static std::expected<std::string, BackupError> run(
      const std::string& binary, const std::vector<std::string>& arguments,
      std::optional<int> input, std::optional<int> output, const Environment& environment,
      std::chrono::duration<double> timeout, std::int64_t limit, const PrivateFolderPlaces& places);
};

}  // namespace quarvel
