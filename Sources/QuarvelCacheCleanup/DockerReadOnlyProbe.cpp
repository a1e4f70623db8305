/*
 * Runs Docker's disk-usage report once as a child process and turns its output into rows. Reading
 * picks a socket, prepares the request, checks socket and tool again, and only then starts the
 * child. Output is decoded only after an exit with status 0.
 */
#include "QuarvelCacheCleanup/DockerReadOnlyProbe.h"

#include "QuarvelSystem/ChildProcess.h"

namespace quarvel {

std::expected<std::vector<DockerDiskRow>, DockerProbeError> DockerReadOnlyProbe::read(
    const DockerLocations& locations, const PrivateFolderPlaces& places, Limits limits) {
  // Chosen once and kept, so the check before the spawn concerns the same socket that the
  // arguments name.
  const auto socket = locations.checkedSocket();
  if (!locations.toolIsExecutable() || !socket) {
    return std::unexpected(DockerProbeError::noSuchFile);
  }
  ChildRequest request;
  request.executable = locations.tool;
  request.arguments = arguments(socket->path);
  request.environment = {{"PATH", "/usr/bin:/bin"}, {"LANG", "C"}};
  // The empty folder keeps the user's Docker configuration and stored
  // credentials out of reach; the engine is named by the socket instead.
  request.privateFolder =
      ChildPrivateFolder{std::string(folderPrefix), places, {"HOME", "DOCKER_CONFIG"}};
  request.output = ChildStream::kept(limit);
  request.error = ChildStream::discarded();
  request.timeout = limits.timeout;
  request.grace = limits.grace;

  // The socket and the tool once more, as close to the spawn as this gets
  // (DockerSocket::stillChecked names the window left).
  if (!socket->stillChecked() || !locations.toolIsExecutable()) {
    return std::unexpected(DockerProbeError::noSuchFile);
  }
  auto outcome = ChildProcess::run(request);
  if (!outcome || !outcome->exitedWithZero()) return std::unexpected(DockerProbeError::readUnknown);
  return decode(outcome->output);
}

std::vector<std::string> DockerReadOnlyProbe::arguments(const std::string& socket) {
  return {"--host", "unix://" + socket, "system", "df", "--format", "{{json .}}"};
}

std::expected<std::vector<DockerDiskRow>, DockerProbeError> DockerReadOnlyProbe::decode(
    std::string_view output) {
  if (output.size() > limit) return std::unexpected(DockerProbeError::readTooLarge);
  std::vector<DockerDiskRow> rows;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    // The last line may lack a line feed. The next start then lies one past the end, which ends
    // the loop.
    if (end == std::string_view::npos) end = output.size();
    const std::string_view line = output.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    const auto object = nlohmann::json::parse(line, nullptr, false);
    // Parsing is told not to throw, so malformed JSON shows up as a discarded value. Well-formed
    // JSON can still be refused by the row's own decoding, whose error is passed on unchanged.
    if (object.is_discarded()) return std::unexpected(DockerProbeError::decode);
    auto row = DockerDiskRow::decode(object);
    if (!row) return std::unexpected(row.error());
    rows.push_back(std::move(*row));
  }
  return rows;
}

}  // namespace quarvel
