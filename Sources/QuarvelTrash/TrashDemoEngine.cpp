/*
 * Turns the picked rows of one folder into a review plan. reviewSelection turns down a malformed
 * selection, then proves the scope and the root's identity, and takes one snapshot per row:
 * snapshot opens a folder and hands its descriptor to TrashTreeWalk, snapshotFile judges a file
 * from its status record. Each result goes into the plan's items or its blocked entries, so one
 * refusal does not stop the others. snapshotAgain repeats the matching snapshot with the plan's
 * own root and options, which keeps the two results comparable.
 */
#include "QuarvelTrash/TrashDemoEngine.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "QuarvelDiagnostics/FolderInspection.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"
#include "QuarvelSystem/WalkMount.h"
#include "QuarvelTrash/PersonalTrashPolicy.h"
#include "QuarvelTrash/TrashTreeWalk.h"

namespace quarvel {
namespace {

using Reason = TrashReviewFailure::Reason;

std::unexpected<TrashReviewFailure> refuse(Reason reason, std::string_view name,
                                           std::optional<std::string> relativePath = {}) {
  return std::unexpected(TrashReviewFailure{reason, std::string(name), std::move(relativePath)});
}

// Looks only at the first `listed` extensions, so the order of the array matters: with 7,
// "xcodeproj" and "xcworkspace" are not reached and a file with such an ending passes. `listed`
// must not exceed the array's size.
bool hasPackageExtension(std::string_view name, std::size_t listed) {
  const std::string extension = lowerCasedExtension(name);
  const auto end = TrashDemoEngine::packageExtensions.begin() + static_cast<std::ptrdiff_t>(listed);
  return std::find(TrashDemoEngine::packageExtensions.begin(), end, extension) != end;
}

// Adds the separator except after the root "/", which already ends in one: "/" and "a" give "/a",
// not "//a".
std::string joined(std::string_view root, std::string_view name) {
  std::string path = withoutTrailingSlashes(std::string(root));
  if (path != "/") path += '/';
  return path.append(name);
}

// One name of a selection: not empty, ".", ".." nor holding "/" or NUL, and
// valid UTF-8, so that nothing acts on a name that only a lossy conversion
// could show.
bool isPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos && isValidUtf8(name);
}

}  // namespace

std::expected<TrashReviewItem, TrashReviewFailure> TrashDemoEngine::snapshot(
    std::string_view root, std::string_view name, const TrashAdvancedOptions& options,
    const LocationContext& context, const TrashReviewEnvironment& environment) {
  // The picked folder itself may not be hidden, whatever the options accept deeper in the tree: a
  // picked ".git" is refused even with includeProjectItems.
  if (name.starts_with('.')) return refuse(Reason::hidden, name, std::string(name));
  // "Library" must match exactly, while extensions are compared in lower case: "library" passes
  // this test and "Old.APP" does not.
  if (name == "Library" || hasPackageExtension(name, packageExtensions.size())) {
    return refuse(Reason::package, name, std::string(name));
  }
  // Something mounted at the picked place is another volume, whatever the
  // inspection below would call it.
  // Its file system is never asked.
  if (auto parent = openNoLinks(root, O_RDONLY | O_DIRECTORY)) {
    // This test only adds a refusal. When the mount or the entry cannot be read here, the decision
    // is left to the validation and the opens below.
    if (const auto mount = WalkMount::of(parent->get())) {
      const auto entry = mount->entry(parent->get(), name);
      if (entry && mount->crosses(*entry)) return refuse(Reason::volume, name, std::string());
    }
  }
  if (!FolderInspection::validated(root, name, context)) return refuse(Reason::unreadable, name);

  // The picked folder is opened relative to its root, which is opened with
  // no link anywhere, so the root's mount can be compared with it.
  auto rootFolder = openNoLinks(root, O_RDONLY | O_DIRECTORY);
  if (!rootFolder) return refuse(Reason::changed, name);
  auto rootStatus = statxOf(rootFolder->get());
  auto folder = openDirectoryAt(rootFolder->get(), name);
  if (!rootStatus || !folder) return refuse(Reason::changed, name);
  auto status = statxOf(folder->get());
  if (!status) return refuse(Reason::changed, name);
  // The walk works from the folder's own descriptor and the two status records, so the root need
  // not stay open while it runs.
  rootFolder->reset();

  TrashTreeWalk walk(std::string(name), options, *rootStatus, *status, environment.clock);
  if (auto walked = walk.run(std::move(*folder)); !walked) return std::unexpected(walked.error());

  TrashReviewItem item;
  item.name = std::string(name);
  item.tree = std::move(walk.tree());
  item.fileCount = walk.fileCount();
  item.logicalBytes = walk.logicalBytes();
  item.isDirectory = true;
  // Built from item.tree because the walk's own tree was moved out above.
  item.exceptions = TrashExceptionSummary::build(name, item.tree, options);
  return item;
}

std::expected<TrashReviewItem, TrashReviewFailure> TrashDemoEngine::snapshotFile(
    std::string_view root, std::string_view name, const TrashAdvancedOptions& options,
    const LocationContext& context, const TrashReviewEnvironment& environment) {
  // The leading dot test also catches "." and "..", so the name can only mean an entry directly
  // inside the root.
  if (name.empty() || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos || name.starts_with('.')) {
    return refuse(Reason::unreadable, name);
  }
  // Without a name the path gate judges the root alone; the file itself is judged from its status
  // record below.
  if (!FolderInspection::validated(root, std::nullopt, context)) {
    return refuse(Reason::unreadable, name);
  }
  if (hasPackageExtension(name, filePackageExtensions)) return refuse(Reason::package, name);

  auto rootFolder = openNoLinks(root, O_RDONLY | O_DIRECTORY);
  if (!rootFolder) return refuse(Reason::unreadable, name);
  const auto mount = WalkMount::of(rootFolder->get());
  if (!mount) return refuse(Reason::unreadable, name);
  auto status = mount->entry(rootFolder->get(), name);
  if (!status) return refuse(Reason::unreadable, name);
  // A file mounted over the picked one (a bind mount of a file, even from
  // the same device) is refused on the kernel's reading alone: all else of
  // it is the mounted file system's, which is never asked.
  if (mount->crosses(*status)) return refuse(Reason::volume, name);

  const auto mode = status->stx_mode;
  // A link is not a regular file either, so it must be tested first to be reported as a link and
  // not as a special file.
  if (S_ISLNK(mode)) return refuse(Reason::symlink, name);
  const TrashTreeStamp stamp = TrashTreeStamp::of(*status);
  // Refusing a negative size here keeps logicalBytes from ever going below zero.
  if (!S_ISREG(mode) || stamp.bytes < 0) return refuse(Reason::specialFile, name);
  if (status->stx_uid != ::geteuid()) return refuse(Reason::ownership, name);
  // 022 is the write bits of group and others: mode 0664 leaves 020 and is refused unless the
  // option accepts it, mode 0644 leaves 0 and passes.
  if ((mode & 022) != 0 && !options.allowOwnedSharedWrite) {
    return refuse(Reason::sharedWrite, name);
  }
  if (TrashTreeStamp::locked(*status)) return refuse(Reason::locked, name);
  // A file with a second link is still reachable under its other name, so removing this one would
  // not remove its contents.
  if (status->stx_nlink != 1) return refuse(Reason::hardLink, name);
  if (environment.synchronised && environment.synchronised(joined(root, name))) {
    return refuse(Reason::scope, name);
  }
  // Every test above judged the first reading. A second reading must give an equal stamp, or the
  // name may by now hold something that was not judged.
  auto again = TrashTreeStamp::at(rootFolder->get(), name);
  if (!again || *again != stamp) return refuse(Reason::changed, name);

  TrashReviewItem item;
  item.name = std::string(name);
  // reviewSelection reads the entry's own stamp back with at() under this same key, and at()
  // throws when the key is missing.
  item.tree.emplace("", stamp);
  item.fileCount = 1;
  item.logicalBytes = stamp.bytes;
  item.isDirectory = false;
  item.exceptions = TrashExceptionSummary::build(name, item.tree, options);
  return item;
}

// The kind comes from the reviewed item, not from the disk: a reviewed file that has since become
// a folder is refused by snapshotFile instead of being walked as a folder.
std::expected<TrashReviewItem, TrashReviewFailure> TrashDemoEngine::snapshotAgain(
    const TrashReviewPlan& plan, const TrashReviewItem& item, const LocationContext& context,
    const TrashReviewEnvironment& environment) {
  return item.isDirectory
             ? snapshot(plan.scope.root, item.name, plan.options, context, environment)
             : snapshotFile(plan.scope.root, item.name, plan.options, context, environment);
}

std::expected<TrashReviewPlan, TrashSafetyError> TrashDemoEngine::reviewSelection(
    const TrashDemoScope& scope, const FileIdentity& rootIdentity,
    const std::vector<FolderSize>& folders, const std::vector<ImmediateFile>& files,
    const TrashAdvancedOptions& options, const TrashReviewEnvironment& environment) {
  // Folders and files share the one limit: 200 folders with 20 files pass, one more file fails the
  // whole selection.
  const std::size_t count = folders.size() + files.size();
  if (count == 0 || count > mostPickedEntries) return std::unexpected(TrashSafetyError::scope);
  // One set serves both lists, so a folder row and a file row with the same name also count as a
  // duplicate. It holds views into the callers' rows, which outlive it.
  std::set<std::string_view> names;
  auto accept = [&](std::string_view name) {
    return isPlainName(name) && names.insert(name).second;
  };
  // Names are checked before anything on disk is looked at, and a single bad one fails the whole
  // selection instead of becoming a blocked entry.
  if (!std::ranges::all_of(folders, [&](const FolderSize& row) { return accept(row.path); }) ||
      !std::ranges::all_of(files, [&](const ImmediateFile& row) { return accept(row.path); })) {
    return std::unexpected(TrashSafetyError::scope);
  }

  auto identity = scope.validate(scope.root, environment.synchronised);
  if (!identity) return std::unexpected(identity.error());
  // The path may hold a different folder than the one explored, even where the scope itself is
  // still valid.
  if (*identity != rootIdentity) return std::unexpected(TrashSafetyError::scope);

  TrashReviewPlan plan;
  plan.id = Uuid::unique();
  plan.scope = scope;
  plan.rootIdentity = rootIdentity;
  plan.options = options;
  const LocationContext context = scope.locationContext();
  // Ready only when the entry is still the one the exploration listed.
  auto take = [&](std::expected<TrashReviewItem, TrashReviewFailure> item, const std::string& name,
                  const std::optional<FileIdentity>& listed) {
    if (!item) {
      plan.blocked.push_back(TrashReviewFailure::wrapping(item.error(), name));
    } else if (!listed || *listed != item->tree.at("").identity) {
      // A row listed without an identity ends here too: nothing proves that the entry just read is
      // the one the user picked.
      plan.blocked.push_back({Reason::changed, name, std::nullopt});
    } else {
      plan.items.push_back(std::move(*item));
    }
  };
  // Folders are taken before files, each in the order given, and plan.items keeps that order for
  // whatever later goes through the plan.
  for (const FolderSize& row : folders) {
    take(snapshot(scope.root, row.path, options, context, environment), row.path, row.identity);
  }
  for (const ImmediateFile& row : files) {
    take(snapshotFile(scope.root, row.path, options, context, environment), row.path, row.identity);
  }
  return plan;
}

}  // namespace quarvel
