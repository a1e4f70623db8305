/*
 * Fills one child request, runs it while the caller waits, and reduces the outcome to kept output
 * or one of two errors.
 */
#include "QuarvelCacheCleanup/BoundedCommand.h"

#include "QuarvelCacheCleanup/CommandTimeout.h"
#include "QuarvelSystem/ChildProcess.h"

namespace quarvel {

std::expected<std::string, BackupError> BoundedCommand::run(
    const std::string& binary, const std::vector<std::string>& arguments, std::optional<int> input,
    std::optional<int> output, const Environment& environment,
    std::chrono::duration<double> timeout, std::int64_t limit, const PrivateFolderPlaces& places) {
  // Every output, even an empty one, is over a negative limit.
  if (limit < 0 && !output) return std::unexpected(BackupError::unsupported);

  ChildRequest request;
  request.executable = binary;
  request.arguments = arguments;
  request.environment = environment;
  // Assigned after the caller's entries are copied, so a PATH or LANG among them is overwritten.
  request.environment["PATH"] = "/usr/bin:/bin";
  request.environment["LANG"] = 'C';
  request.privateFolder =
      ChildPrivateFolder{std::string(folderPrefix), places, {"HOME", "DOCKER_CONFIG"}};
  request.input = input;
  // The cast can't wrap: without a descriptor, a negative limit has already returned.
  request.output =
      output ? ChildStream::to(*output) : ChildStream::kept(static_cast<std::size_t>(limit));
  request.error = ChildStream::discarded();
  request.timeout = commandTimeout(timeout);
  request.grace = grace;

  auto outcome = ChildProcess::run(request);
  // Tested before the overflow flag, so a tool that overflowed and also failed reports `io`, not
  // `unsupported`.
  if (!outcome || !outcome->exitedWithZero()) return std::unexpected(BackupError::io);
  if (output) return std::string();
  if (outcome->outputOverflow) return std::unexpected(BackupError::unsupported);
  return std::move(outcome->output);
}

}  // namespace quarvel
