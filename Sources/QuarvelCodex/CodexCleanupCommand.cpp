/*
 * Runs an allow-listed tool as a child process in a closed environment and accepts its answer only
 * from a quiet, complete, normal exit. The settings carry the allow-list, limits and folder
 * places, and a runner binds them so callers pass just a binary and its arguments. The sweep of
 * leftover folders shares its name prefix with the runs.
 */
#include "QuarvelCodex/CodexCleanupCommand.h"

#include <sys/wait.h>

#include <algorithm>
#include <utility>

#include "QuarvelSystem/ChildProcess.h"
#include "QuarvelSystem/ToolExecutables.h"

namespace quarvel {

CodexCommandSettings CodexCommandSettings::standard(const PrivateFolderPlaces& places) {
  CodexCommandSettings settings;
  settings.allowed = {ToolExecutables::current().git};
  settings.places = places;
  return settings;
}

CodexCleanupResult<CodexCommandResult> CodexCleanupCommand::run(
    const std::string& binary, const std::vector<std::string>& arguments,
    const CodexCommandSettings& settings) {
  // Compared as plain strings before any request is built, so a bare "git" does not match an
  // absolute path in the list.
  if (std::find(settings.allowed.begin(), settings.allowed.end(), binary) ==
      settings.allowed.end()) {
    return refuse(CodexCleanupFailure::verification);
  }

  ChildRequest request;
  request.executable = binary;
  request.arguments = arguments;
  // Nothing of where the app happens to run may shape what the tool sees.
  request.workingFolder.emplace("/");
  // HOME and XDG_CONFIG_HOME are the private folder, set by the run; none of
  // the user's configuration or locale reaches the tool.
  request.environment = {
      {"PATH", "/usr/bin:/bin:/usr/sbin"}, {"LC_ALL", "C"},
      {"GIT_CONFIG_NOSYSTEM", "1"},        {"GIT_CONFIG_GLOBAL", "/dev/null"},
      {"GIT_CONFIG_SYSTEM", "/dev/null"},  {"GIT_OPTIONAL_LOCKS", "0"},
      {"GIT_TERMINAL_PROMPT", "0"},
  };
  request.privateFolder =
      ChildPrivateFolder{std::string(folderPrefix), settings.places, {"HOME", "XDG_CONFIG_HOME"}};
  // Output past the cap refuses the run below, so a truncated listing is not mistaken for a whole
  // one.
  request.output = ChildStream::kept(settings.outputCap);
  request.error = ChildStream::kept(settings.errorCap);
  request.timeout = settings.deadline;
  request.grace = settings.grace;

  auto outcome = ChildProcess::run(request);
  if (!outcome) return std::unexpected(CodexCleanupError::system(outcome.error()));
  // The exit status has meaning only after a normal exit, hence this test comes first. Status 1
  // with silent standard error is returned as a result; status 0 with a single byte there is
  // refused.
  if (outcome->end != ChildOutcome::End::exited || !WIFEXITED(outcome->status) ||
      !outcome->error.empty() || outcome->outputOverflow) {
    return refuse(CodexCleanupFailure::verification);
  }
  return CodexCommandResult{WEXITSTATUS(outcome->status), std::move(outcome->output)};
}

int CodexCleanupCommand::removeLeftoverFolders(const PrivateFolderPlaces& places,
                                               std::chrono::system_clock::time_point now) {
  return PrivateFolder::removeLeftovers(folderPrefix, places, leftoverAge, now);
}

CodexCommandRunner CodexCleanupCommand::runner(CodexCommandSettings settings) {
  // The closure owns its settings, so the runner may outlive the caller's copy.
  return [settings = std::move(settings)](const std::string& binary,
                                          const std::vector<std::string>& arguments) {
    return run(binary, arguments, settings);
  };
}

}  // namespace quarvel
