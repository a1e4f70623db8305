/*
 * Gathers what ties a project folder to its Git repository and decides whether one generated
 * folder in it may be cleaned. evidence() checks the repository's configuration and top level,
 * then hashes the evidence files, so that callers can compare two results and notice a change.
 * authorize() demands tracked manifests and a folder that holds nothing Git tracks or would add.
 * Both load files through read(), which accepts only a regular file with strict ownership and
 * permissions, and both reach Git through git(), which puts the same options before each command.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <nlohmann/json.hpp>

#include "QuarvelCodex/CodexProjectCleanup.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/Sha256Digest.h"
#include "QuarvelSystem/ToolExecutables.h"
#include "QuarvelTrash/TrashTreeStamp.h"

namespace quarvel {
namespace {

constexpr std::size_t chunk = 64 * 1024;

bool isUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the sequence length. A stray continuation byte such as 0x80,
    // or a byte from 0xF8 up, gives 0 and is refused.
    std::size_t length = byte < 0x80           ? 1
                         : (byte >> 5) == 0x6  ? 2
                         : (byte >> 4) == 0xE  ? 3
                         : (byte >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 0 || i + length > text.size()) return false;
    // The mask strips the length bits. For 0xC3 0xA9 the length is 2 and the mask 0x7F >> 2 =
    // 0x1F, which leaves 3; the next byte adds 0x29, so the code is (3 << 6) | 0x29 = 0xE9.
    std::uint32_t code = length == 1 ? byte : byte & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Indexed by length: a code below its entry was written longer than needed. 0xC0 0xAF decodes
    // to 0x2F, under 0x80, and is refused, as are surrogates.
    const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

std::string_view trimmedNewlines(std::string_view text) {
  while (!text.empty() && (text.front() == '\n' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Whether the name exists, following a link as the evidence list allows.
bool present(const std::string& root, std::string_view relative) {
  struct stat status;
  return ::stat((root + "/" + std::string(relative)).c_str(), &status) == 0;
}

// The file is in Git's index under exactly this name.
CodexCleanupResult<void> requireTracked(const std::string& root, std::string_view name,
                                        const CodexCommandRunner& runner) {
  auto listed = CodexProjectCleanup::git(
      root, {"ls-files", "--cached", "-z", "--", std::string(name)}, runner);
  if (!listed) return std::unexpected(listed.error());
  // For a name that is not in the index ls-files still exits with 0 and prints nothing, so the
  // status alone proves little. With -z a tracked file gives its unquoted name and one NUL, and
  // nothing else is accepted.
  if (listed->status != 0 || listed->output != std::string(name) + '\0') {
    return refuse(CodexCleanupFailure::manifest);
  }
  return {};
}

CodexCleanupResult<void> requireTrackedFile(const std::string& root, std::string_view name,
                                            const CodexCommandRunner& runner, bool json) {
  auto bytes = CodexProjectCleanup::read(root, name);
  if (!bytes) return std::unexpected(bytes.error());
  if (json) {
    // The last argument turns parse exceptions off, so malformed text comes back as a discarded
    // value. A valid array or bare string is refused as well.
    const auto parsed = nlohmann::json::parse(*bytes, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return refuse(CodexCleanupFailure::manifest);
  }
  return requireTracked(root, name, runner);
}

}  // namespace

CodexCleanupResult<std::string> CodexProjectCleanup::read(const std::string& root,
                                                          std::string_view relative) {
  // Non-blocking, so that a pipe put in a file's place cannot hold the
  // review at its open; a regular file reads the same either way.
  auto file = openNoLinks(root + "/" + std::string(relative), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!file) return refuse(CodexCleanupFailure::manifest);
  auto before = statxOf(file->get());
  // Mode bits 022 are write access for group and others: 0644 passes, 0664 does not. A second hard
  // link would let the content be changed through another path.
  if (!before || !S_ISREG(before->stx_mode) || before->stx_uid != ::geteuid() ||
      (before->stx_mode & 022) != 0 || before->stx_nlink != 1 || before->stx_size > readLimit) {
    return refuse(CodexCleanupFailure::manifest);
  }
  std::string bytes;
  char buffer[chunk];
  while (true) {
    const ssize_t count = ::read(file->get(), buffer, sizeof buffer);
    if (count < 0) {
      // A signal interrupted the call before any byte was read, so it is simply repeated.
      if (errno == EINTR) continue;
      return refuse(CodexCleanupFailure::verification);
    }
    if (count == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(count));
    // The file may have grown since its size was checked, so the limit is applied again to what
    // was really read. The buffer passes it by one chunk at most.
    if (bytes.size() > readLimit) return refuse(CodexCleanupFailure::budget);
  }
  auto after = statxOf(file->get());
  // Both stamps come from the same open descriptor, so a difference means that this very file
  // changed during the loop and the bytes may mix two states.
  if (!after || TrashTreeStamp::of(*before) != TrashTreeStamp::of(*after)) {
    return refuse(CodexCleanupFailure::changed);
  }
  return bytes;
}

CodexCleanupResult<CodexCommandResult> CodexProjectCleanup::git(
    const std::string& root, const std::vector<std::string>& arguments,
    const CodexCommandRunner& runner) {
  // Options given before the subcommand override the repository's own configuration, where
  // core.fsmonitor and core.hooksPath can lead to programs being run. With core.excludesFile at
  // /dev/null the user's personal ignore rules do not count, only those that belong to the
  // repository.
  std::vector<std::string> line = {"--no-optional-locks",
                                   "--no-pager",
                                   "-c",
                                   "core.fsmonitor=false",
                                   "-c",
                                   "core.untrackedCache=false",
                                   "-c",
                                   "core.hooksPath=/dev/null",
                                   "-c",
                                   "core.excludesFile=/dev/null",
                                   "-C",
                                   root};
  line.insert(line.end(), arguments.begin(), arguments.end());
  return runner(ToolExecutables::current().git, line);
}

CodexCleanupResult<std::map<std::string, std::string>> CodexProjectCleanup::evidence(
    const std::string& root, const CodexCommandRunner& runner) {
  // A linked worktree or submodule, where .git is a file and not a folder, is refused here because
  // this path cannot be opened.
  auto config = read(root, ".git/config");
  if (!config) return std::unexpected(config.error());
  if (!isUtf8(*config)) return refuse(CodexCleanupFailure::scope);
  // Git ignores case in section and key names, so the search runs on a lowered copy; "[Include]"
  // and "[includeIf" are both found.
  std::string lower = *config;
  std::ranges::transform(lower, lower.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  // Configuration read from elsewhere, or per worktree, is not in the
  // fingerprint and could change what Git reports.
  if (lower.find("[include") != std::string::npos ||
      lower.find("worktreeconfig") != std::string::npos) {
    return refuse(CodexCleanupFailure::scope);
  }
  auto top = git(root, {"rev-parse", "--show-toplevel"}, runner);
  if (!top) return std::unexpected(top.error());
  // Git ends the path with a newline, hence the trim. The comparison is by text, so a folder
  // inside a larger repository is refused.
  if (top->status != 0 || !isUtf8(top->output) || trimmedNewlines(top->output) != root) {
    return refuse(CodexCleanupFailure::scope);
  }
  std::map<std::string, std::string> digests;
  for (std::string_view name : evidenceFiles) {
    // An absent file gets no entry, so adding or deleting one later alters the map just as an edit
    // does.
    if (!present(root, name)) continue;
    auto bytes = read(root, name);
    if (!bytes) return std::unexpected(bytes.error());
    digests.emplace(std::string(name), Sha256Digest::of(*bytes));
  }
  return digests;
}

CodexCleanupResult<void> CodexProjectCleanup::authorize(std::string_view name,
                                                        const std::string& root,
                                                        const CodexCommandRunner& runner) {
  const bool swift = name == ".build";
  // Each file listed must exist and be tracked: for ".build", a missing Package.resolved refuses
  // as surely as a missing Package.swift.
  const std::vector<std::string_view> manifests =
      swift ? std::vector<std::string_view>{"Package.swift", "Package.resolved"}
            : std::vector<std::string_view>{"package.json"};
  for (std::string_view manifest : manifests) {
    if (auto tracked = requireTrackedFile(root, manifest, runner, manifest == "package.json");
        !tracked) {
      return tracked;
    }
  }
  if (name == "node_modules") {
    bool anyLockfile = false;
    for (std::string_view lockfile : lockfiles) {
      if (!present(root, lockfile)) continue;
      anyLockfile = true;
      // One tracked lockfile is not enough when several are present: a single untracked one
      // refuses the folder.
      if (auto tracked = requireTrackedFile(root, lockfile, runner, false); !tracked) {
        return tracked;
      }
    }
    if (!anyLockfile) return refuse(CodexCleanupFailure::manifest);
  }

  const std::string folder(name);
  auto tracked = git(root, {"ls-files", "--cached", "-z", "--", folder}, runner);
  if (!tracked) return std::unexpected(tracked.error());
  auto ignored = git(root, {"check-ignore", "-q", "--", folder + "/"}, runner);
  if (!ignored) return std::unexpected(ignored.error());
  // An ignored folder may still re-include files ("dir/*" then "!dir/keep"):
  // Git would add those, so nothing under it may show as untracked either.
  auto untracked =
      git(root, {"ls-files", "--others", "--exclude-standard", "-z", "--", folder + "/"}, runner);
  if (!untracked) return std::unexpected(untracked.error());
  // check-ignore answers by status, 0 for ignored and 1 for not, and Git's own errors are nonzero
  // too, so an unclear answer also refuses.
  if (tracked->status != 0 || !tracked->output.empty() || ignored->status != 0 ||
      untracked->status != 0 || !untracked->output.empty()) {
    return refuse(CodexCleanupFailure::tracked);
  }
  return {};
}

}  // namespace quarvel
