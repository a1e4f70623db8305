#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelCodex/CodexCleanupCommand.h"
#include "QuarvelCodex/CodexCleanupFailure.h"
#include "QuarvelCodex/CodexCleanupPlan.h"
#include "QuarvelCodex/CodexInventoryCancellation.h"
#include "QuarvelCodex/CodexProcessReferences.h"
#include "QuarvelCore/PreferenceStore.h"
#include "QuarvelEngine/FileIdentity.h"
#include "QuarvelSystem/MonotonicClock.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "QuarvelTrash/ScopedTrashCapture.h"
#include "QuarvelTrash/TrashMoveOutcome.h"
#include "QuarvelTrash/TrashMover.h"
#include "QuarvelTrash/TrashReviewItem.h"

namespace quarvel {

// The snapshot's fixed limits beside the entry and depth limits, and a hook
// that sees each entry once it is stamped. Tests shorten the limits.
struct CodexSnapshotSettings {
  std::size_t pathBytes = 16 * 1024 * 1024;  // relative-path text of the whole walk
  std::chrono::nanoseconds duration = std::chrono::seconds(10);
  MonotonicClock clock = systemMonotonicClock();
  std::function<void(std::string_view relativePath)> visited;
};

// What the review reads besides the project itself. The app passes the
// standard store, roots and process reader; tests pass their own.
struct CodexCleanupContext {
  const PreferenceStore* decisions = nullptr;  // the Keep decisions; required
  // Taken afresh at every check, so a root that appears meanwhile counts.
  std::function<std::vector<std::string>()> protectedRoots;
  CodexProcessReferenceReader processes;
  CodexSnapshotSettings snapshot;  // its hook runs inside every walk
  // Called at each step of a careful move (tests and the probe); none by default.
  TrashMoveStepHook steps{};
};

// The checks that decide whether a regenerable folder of a Git project may
// leave it: the project root, Git's view of it, the folders' manifests and
// ignore rules, who uses the project, and the fingerprint of a folder.
// Blocking; every refusal is a CodexCleanupFailure.
struct CodexProjectCleanup {
  CodexProjectCleanup() = delete;

  static constexpr std::size_t standardEntries = 100'000;
  static constexpr std::size_t standardDepth = 40;
  static constexpr std::size_t readLimit = 4 * 1024 * 1024;

  // Path components no project may lie in or below. ".Trash-<uid>" folders
  // of other volumes are refused too.
  static constexpr std::array<std::string_view, 7> protectedComponents = {
      "System", "Library", "Applications", ".Trash", ".codex", "worktrees", ".chatgpt-projects"};
  static constexpr std::array<std::string_view, 12> evidenceFiles = {
      ".git/config",       ".git/index",          ".git/HEAD",        ".gitignore",
      ".git/info/exclude", "Package.swift",       "Package.resolved", "package.json",
      "package-lock.json", "npm-shrinkwrap.json", "yarn.lock",        "pnpm-lock.yaml"};
  static constexpr std::array<std::string_view, 4> lockfiles = {
      "package-lock.json", "npm-shrinkwrap.json", "yarn.lock", "pnpm-lock.yaml"};
  static constexpr std::array<std::string_view, 2> eligibleFolders = {".build", "node_modules"};

  // The home's ".codex", the Codex home the environment names (possibly the
  // same folder), and the user's Trash folder.
  static std::vector<std::string> protectedRoots(const std::string& home,
                                                 const Environment& environment);

  // The identity of an owned, local, writable plain Git checkout reached
  // without links, outside every protected root; `scope` otherwise.
  static CodexCleanupResult<FileIdentity> structuralRootIdentity(
      const std::string& path, const std::vector<std::string>& protectedRoots);

  // A small regular file of the project, read without links and checked to
  // be the same file from start to end.
  static CodexCleanupResult<std::string> read(const std::string& root, std::string_view relative);

  // Git about the project, with none of its optional locks, hooks, monitors
  // or outside ignore files.
  static CodexCleanupResult<CodexCommandResult> git(const std::string& root,
                                                    const std::vector<std::string>& arguments,
                                                    const CodexCommandRunner& runner);

  // The SHA-256 text of each evidence file present, after Git has confirmed
  // that the project is a plain repository whose top level is `root`.
  static CodexCleanupResult<std::map<std::string, std::string>> evidence(
      const std::string& root, const CodexCommandRunner& runner);

  // Whether the folder `name` of the project is backed by tracked manifests
  // and lockfiles, is ignored, and holds nothing Git tracks or would track.
  static CodexCleanupResult<void> authorize(std::string_view name, const std::string& root,
                                            const CodexCommandRunner& runner);

  // `active` when another process of the user refers to the root or below;
  // `verification` when the answer cannot be trusted.
  static CodexCleanupResult<void> checkActivity(const std::string& root,
                                                const CodexProcessReferenceReader& reader);

  // The fingerprint of every entry of the folder `name` inside `root`.
  static CodexCleanupResult<TrashReviewItem> snapshot(const std::string& root,
                                                      std::string_view name, bool isDirectory,
                                                      std::size_t maximumEntries,
                                                      std::size_t maximumDepth,
                                                      const CodexSnapshotSettings& settings = {});

  // Which of the project's regenerable folders may move, with the evidence
  // every later move re-checks. A folder that fails its own checks is
  // blocked and the review goes on; any other failure ends the review. A
  // recovery folder in the project blocks every folder.
  static CodexCleanupResult<CodexCleanupPlan> review(const std::string& root,
                                                     const CodexCommandRunner& runner,
                                                     const CodexCleanupContext& context);

  // Moves the selected ready folders, in plan order, through the careful
  // capture, re-checking the whole project for each. Stop is read before
  // each selected folder; the first folder that stays ends the batch. The
  // mover is told where the user left each folder. Each move is recorded in
  // the move journal at `movesFolder` first.
  static std::vector<TrashMoveOutcome> batch(const CodexCleanupPlan& plan,
                                             const std::set<std::string, std::less<>>& selected,
                                             const CodexInventoryCancellation& cancellation,
                                             const CodexCommandRunner& runner,
                                             const CodexCleanupContext& context,
                                             const TrashItemMover& mover,
                                             const std::string& movesFolder);

  // One folder of the plan; one that is not in it, with the same tree, is
  // refused without touching the disk.
  static TrashMoveOutcome move(const CodexCleanupPlan& plan, const TrashReviewItem& item,
                               const CodexCommandRunner& runner, const CodexCleanupContext& context,
                               const ScopedTrashCapture::Check& beforeCapture,
                               const TrashItemMover& mover, const std::string& movesFolder);
};

}  // namespace quarvel
