/*
 * Runs the cleanup checks of CodexProjectCleanup on one project folder and prints the results as a
 * single JSON object. The root goes through the structure, evidence and activity checks first;
 * then each eligible folder found in it gets an authorization and a snapshot. Each check's result
 * carries an "ok" flag, and refusals are turned into JSON by failed(). The exit status is 0 even
 * when checks refuse, so a script has to read the flags; status 2 means bad arguments.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProbeCommand.h"
#include "ProbeOutput.h"
#include "QuarvelCodex/CodexProjectCleanup.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "QuarvelSystem/PrivateFolder.h"

namespace quarvel::probe::project_check {

using nlohmann::ordered_json;
using quarvel::CodexCleanupError;
using quarvel::CodexCleanupFailure;
using quarvel::CodexProjectCleanup;

using quarvel::probe::printLine;

// A systemError of 0 means that no errno belongs to the failure, so the "message" key is left out
// rather than filled with the text for error 0.
ordered_json failed(const CodexCleanupError& error) {
  ordered_json json = {{"ok", false}, {"failure", quarvel::toString(error.failure)}};
  if (error.systemError != 0) json["message"] = std::strerror(error.systemError);
  return json;
}

int run(const std::vector<std::string>& arguments) {
  // A leading "--" is refused so that a mistyped option is not taken for a project. A folder with
  // such a name can still be given as "./--name".
  if (arguments.size() != 1 || arguments[0].starts_with("--")) {
    printLine({{"error", "usage"}, {"message", "usage: quarvel-probe project-check <project>"}});
    return 2;
  }
  const std::string& root = arguments[0];
  const auto environment = quarvel::processEnvironment();
  const std::string home = quarvel::processHomeFolder(environment).value_or("");
  const uid_t user = ::geteuid();
  const auto places = quarvel::PrivateFolderPlaces::of(
      quarvel::PlatformLocations::current(home, environment, user), environment, user);
  const auto runner =
      quarvel::CodexCleanupCommand::runner(quarvel::CodexCommandSettings::standard(places));

  ordered_json json;
  json["root"] = root;
  // Each check runs on its own, so that one refusal does not hide the others.
  const auto identity = CodexProjectCleanup::structuralRootIdentity(
      root, CodexProjectCleanup::protectedRoots(home, environment));
  json["structure"] = identity ? ordered_json{{"ok", true},
                                              {"device", std::to_string(identity->device)},
                                              {"inode", identity->inode}}
                               : failed(identity.error());
  const auto evidence = CodexProjectCleanup::evidence(root, runner);
  // The map starts as an empty object because a default JSON value would print as null when there
  // are no evidence files.
  if (evidence) {
    ordered_json files = ordered_json::object();
    for (const auto& [path, digest] : *evidence) files[path] = digest;
    json["evidence"] = {{"ok", true}, {"files", files}};
  } else {
    json["evidence"] = failed(evidence.error());
  }
  const auto reader = quarvel::CodexProcessFiles::reader(user, ::getpid());
  const auto activity = CodexProjectCleanup::checkActivity(root, reader);
  json["activity"] = activity ? ordered_json{{"ok", true}} : failed(activity.error());

  ordered_json folders = ordered_json::array();
  for (std::string_view name : CodexProjectCleanup::eligibleFolders) {
    struct stat status;
    // lstat looks at the entry itself, so a symbolic link counts as present even if its target is
    // gone, and it still goes through the checks below. A name that can't be read this way gets no
    // entry in the array.
    if (::lstat((root + "/" + std::string(name)).c_str(), &status) != 0) continue;
    ordered_json folder = {{"name", name}};
    const auto authorized = CodexProjectCleanup::authorize(name, root, runner);
    folder["authorization"] = authorized ? ordered_json{{"ok", true}} : failed(authorized.error());
    // The snapshot is taken whether or not the authorization passed, so one folder can show both
    // refusals.
    const auto item = CodexProjectCleanup::snapshot(
        root, name, true, CodexProjectCleanup::standardEntries, CodexProjectCleanup::standardDepth);
    folder["snapshot"] = item ? ordered_json{{"ok", true},
                                             {"fileCount", item->fileCount},
                                             {"logicalBytes", item->logicalBytes}}
                              : failed(item.error());
    folders.push_back(folder);
  }
  json["folders"] = folders;
  printLine(json);
  return 0;
}

const bool registered = registerCommand("project-check", {"<project>", run});

}  // namespace quarvel::probe::project_check
