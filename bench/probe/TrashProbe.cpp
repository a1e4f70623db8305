/*
 * Prepares the reviewed plan that the Trash commands start from, and turns plans, outcomes and
 * failures into their JSON. prepareTrashReview goes from scope to exploration to picking to the
 * engine's review, and each stage can end it with a ProbeFailure for printFailure to print. The
 * root identity seen by the exploration is passed on to the review, which ties the review to the
 * folder that was explored.
 */
#include "TrashProbe.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <set>

#include "ProbeOutput.h"
#include "QuarvelAppInfo/AppInfo.h"
#include "QuarvelEngine/LargeFolderOptions.h"
#include "QuarvelEngine/LargeFolderScanner.h"
#include "QuarvelSystem/PathText.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "QuarvelTrash/TrashDemoEngine.h"
#include "QuarvelTrash/TrashDemoScope.h"

namespace quarvel::probe {
namespace {

// Builds the failure for a rule checked here; the domain "probe" tells it apart from the engine's
// errors, which safetyFailure reports under TrashSafetyError.
ProbeFailure refusedPick(std::string error, std::string message,
                         std::optional<std::string> location) {
  return {std::move(error), std::move(message), "probe", std::move(location)};
}

}  // namespace

int printDocument(const nlohmann::ordered_json& document) {
  return printLine(document, 0);
}

int printFailure(const ProbeFailure& failure) {
  // The location is inserted as null first, so the key is present in each failure and keeps its
  // last place when a value is assigned.
  nlohmann::ordered_json document = {{"error", failure.error},
                                     {"message", failure.message},
                                     {"domain", failure.domain},
                                     {"location", nullptr}};
  if (failure.location) document["location"] = *failure.location;
  return printLine(document, 1);
}

int printUsage(std::string_view message) {
  return printUsageLine(message);
}

std::string lastComponent(std::string_view path) {
  // A path that splits into no pieces is returned unchanged, which also keeps back() from being
  // called on an empty list.
  const auto pieces = pathPieces(path);
  return pieces.empty() ? std::string(path) : std::string(pieces.back());
}

ProbeFailure safetyFailure(TrashSafetyError error, const std::string& root) {
  return {std::string(toString(error)),
          TrashReviewFailure::wrapping(error, lastComponent(root)).message(true, true),
          "TrashSafetyError", root};
}

std::expected<TrashReviewPlan, ProbeFailure> prepareTrashReview(
    const std::string& root, const std::vector<std::string>& names,
    const TrashAdvancedOptions& options) {
  // One context serves both the scope and the scanner, so they judge the folder against the same
  // home and environment.
  LocationContext context;
  context.environment = processEnvironment();
  context.home = processHomeFolder(context.environment).value_or("");
  const auto scope =
      TrashDemoScope::selection(root, AppInfo::main().trashReviewSwitches(), context);
  if (!scope) {
    return std::unexpected(
        refusedPick("noScope", "This build offers no Trash review for this folder.", root));
  }

  // The exploration goes on at once at every pause, as a user who continues.
  auto control = std::make_shared<FolderScanControl>();
  // The control has to exist before the scanner, because the progress callback uses it to resume;
  // nothing else here would continue a paused scan.
  LargeFolderScanner scanner(
      root, LargeFolderOptions(false), std::make_shared<DiagnosticCancellation>(), control,
      [&](const FolderScanProgress& progress) {
        if (progress.paused) control->resume();
      },
      context);
  const auto explored = scanner.scan(std::chrono::system_clock::now());
  // The order matters: explored is tested before it is dereferenced, and the rootIdentity test is
  // what permits the plain dereference in the reviewSelection call further down.
  if (!explored || !explored->progress.traversalFinished || explored->progress.directoryLimit ||
      !explored->progress.rootIdentity) {
    return std::unexpected(refusedPick(
        "explorationIncomplete",
        "The exploration of the folder did not finish within its limits, so nothing can be picked.",
        root));
  }
  const FolderScanProgress& progress = explored->progress;
  // Checked before the names, so a leftover recovery folder is reported even when a name is also
  // wrong.
  if (!progress.recoveryDirectories.empty()) {
    return std::unexpected(refusedPick(
        "recoveryFolders",
        "The folder holds a recovery folder of an interrupted move; resolve it first.", root));
  }

  // A set drops repeated names and also sorts them: with b and a both unlisted, the failure names
  // a.
  const std::set<std::string> picked(names.begin(), names.end());
  std::vector<FolderSize> folders;
  std::vector<ImmediateFile> files;
  for (const FolderSize& row : progress.largestFolders) {
    // A listed folder without an identity is not kept, so the check below reports it as notListed.
    if (picked.contains(row.path) && row.identity) folders.push_back(row);
  }
  for (const ImmediateFile& row : progress.directFiles) {
    if (picked.contains(row.path)) files.push_back(row);
  }
  for (const std::string& name : picked) {
    const auto listed = [&](const auto& row) { return row.path == name; };
    if (std::ranges::none_of(folders, listed) && std::ranges::none_of(files, listed)) {
      return std::unexpected(refusedPick(
          "notListed", "\u00AB" + name + "\u00BB is not among the entries the exploration lists.",
          withoutTrailingSlashes(root) + "/" + name));
    }
  }

  auto plan =
      TrashDemoEngine::reviewSelection(*scope, *progress.rootIdentity, folders, files, options);
  if (!plan) return std::unexpected(safetyFailure(plan.error(), root));
  return std::move(*plan);
}

nlohmann::ordered_json planJSON(const TrashReviewPlan& plan) {
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const TrashReviewItem& item : plan.items) {
    nlohmann::ordered_json examples = nlohmann::ordered_json::array();
    for (const TrashExceptionExample& example : item.exceptions.examples) {
      examples.push_back({{"path", example.path}, {"kind", toString(example.kind)}});
    }
    // The tree is given as a count only, so the output does not grow with the number of entries in
    // a folder.
    items.push_back({{"name", item.name},
                     {"isDirectory", item.isDirectory},
                     {"fileCount", item.fileCount},
                     {"logicalBytes", item.logicalBytes},
                     {"treeEntries", item.tree.size()},
                     {"exceptions",
                      {{"projectEntries", item.exceptions.projectEntries},
                       {"symbolicLinks", item.exceptions.symbolicLinks},
                       {"sharedWriteEntries", item.exceptions.sharedWriteEntries},
                       {"examples", std::move(examples)}}}});
  }
  nlohmann::ordered_json blocked = nlohmann::ordered_json::array();
  for (const TrashReviewFailure& failure : plan.blocked) {
    nlohmann::ordered_json entry = {{"name", failure.folder},
                                    {"reason", toString(failure.reason)},
                                    {"relativePath", nullptr},
                                    {"message", failure.message(true, true)}};
    if (failure.relativePath) entry["relativePath"] = *failure.relativePath;
    blocked.push_back(std::move(entry));
  }
  return {{"id", plan.id.toString()},
          {"root", plan.scope.root},
          {"scope", plan.scope.personal ? "personal" : "sandbox"},
          {"options",
           {{"includeProjectItems", plan.options.includeProjectItems},
            {"allowOwnedSharedWrite", plan.options.allowOwnedSharedWrite}}},
          {"exceptionalItemCount", plan.exceptionalItemCount()},
          {"items", std::move(items)},
          {"blocked", std::move(blocked)}};
}

void putRecovery(nlohmann::ordered_json& entry, const TrashMoveOutcome& outcome) {
  // Without a recovery folder the entry is left untouched, so the nulls a caller put there remain.
  if (!outcome.recoveryURL) return;
  entry["recoveryPath"] = *outcome.recoveryURL;
  const std::string receipt = *outcome.recoveryURL + "/RECUPERACION.json";
  struct stat status {};
  // The receipt is reported only when something exists at that path now; lstat also accepts a
  // symbolic link without following it.
  if (::lstat(receipt.c_str(), &status) == 0) entry["receipt"] = receipt;
}

}  // namespace quarvel::probe
